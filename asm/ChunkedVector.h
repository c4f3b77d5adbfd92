// A sequence of records in blocks of a fixed count that never move: it
// grows without copying what it holds, so a table of hundreds of thousands
// of rows never stands twice in memory while it grows, nor keeps room for
// up to as many again as a vector does.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace asmtext {

template <typename T, unsigned kBlockBits = 12>
class ChunkedVector {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return blocks_[i >> kBlockBits][i & kMask]; }
  const T& operator[](size_t i) const { return blocks_[i >> kBlockBits][i & kMask]; }
  T& back() { return (*this)[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == blocks_.size() << kBlockBits)
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlockSize));
    (*this)[size_++] = value;
  }
  // Room for the block pointers of rows records; the blocks come as they fill.
  void reserve(size_t records) { blocks_.reserve((records + kMask) >> kBlockBits); }
  // Frees every block.
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }
  // The records as one vector.
  std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size_);
    for (size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
  static constexpr size_t kMask = kBlockSize - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

}  // namespace asmtext
