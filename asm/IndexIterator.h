// An iterator over a table read by index whose operator[] gives values (a
// copy put together from compact records): range-for loops read such tables
// as they read vectors.
#pragma once

#include <cstddef>

namespace asmtext {

template <typename Table>
class IndexIterator {
 public:
  IndexIterator(const Table* table, size_t i) : table_(table), i_(i) {}
  auto operator*() const { return (*table_)[i_]; }
  IndexIterator& operator++() {
    ++i_;
    return *this;
  }
  bool operator==(const IndexIterator& o) const { return i_ == o.i_; }

 private:
  const Table* table_;
  size_t i_;
};

}  // namespace asmtext
