// A listing that a peephole pass walks from front to back, editing lines at and just after its
// position. The lines before the position are final and sit in a vector; the rest wait in a
// deque, so that removing or inserting a line near the position costs the same in a listing
// of any length (in the listing's own vector every later line would move, and a pass over a
// long program would take time growing with its square).
//
// Indexes are those of the whole listing, as with base::StringList. A pass calls settle(i)
// when it will touch no line before i again; an edit before the settled part still works, by
// taking lines back.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/StringList.h"

namespace ccomp {

class ListingWalk {
 public:
  explicit ListingWalk(base::StringList& list)
      : list_(list),
        rest_(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())) {
    list_.clear();
  }
  // Gives the lines back to the listing.
  ~ListingWalk() {
    std::vector<std::string>& lines = list_.lines();
    lines = std::move(done_);
    lines.insert(lines.end(), std::make_move_iterator(rest_.begin()),
                 std::make_move_iterator(rest_.end()));
  }
  ListingWalk(const ListingWalk&) = delete;
  ListingWalk& operator=(const ListingWalk&) = delete;

  int count() const { return static_cast<int>(done_.size() + rest_.size()); }
  std::string& operator[](int i) {
    const size_t at = static_cast<size_t>(i);
    return at < done_.size() ? done_[at] : rest_[at - done_.size()];
  }
  const std::string& operator[](int i) const {
    const size_t at = static_cast<size_t>(i);
    return at < done_.size() ? done_[at] : rest_[at - done_.size()];
  }
  void put(int i, std::string line) { (*this)[i] = std::move(line); }
  void remove(int i) {
    unsettleFrom(i);
    rest_.erase(rest_.begin() + (i - static_cast<int>(done_.size())));
  }
  void insert(int i, std::string line) {
    unsettleFrom(i);
    rest_.insert(rest_.begin() + (i - static_cast<int>(done_.size())), std::move(line));
  }
  // The pass reads and edits no line before `position` any more.
  void settle(int position) {
    while (static_cast<int>(done_.size()) < position && !rest_.empty()) {
      done_.push_back(std::move(rest_.front()));
      rest_.pop_front();
    }
  }

 private:
  void unsettleFrom(int i) {
    while (static_cast<int>(done_.size()) > i) {
      rest_.push_front(std::move(done_.back()));
      done_.pop_back();
    }
  }

  base::StringList& list_;
  std::vector<std::string> done_;
  std::deque<std::string> rest_;
};

}  // namespace ccomp
