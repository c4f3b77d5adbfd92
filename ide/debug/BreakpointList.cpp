#include "ide/debug/BreakpointList.h"

#include <algorithm>

namespace ide::debug {

int BreakpointList::find(int line) const {
  const auto it = std::lower_bound(lines_.begin(), lines_.end(), line);
  return it != lines_.end() && *it == line ? static_cast<int>(it - lines_.begin()) : -1;
}

void BreakpointList::add(int line) {
  const auto it = std::lower_bound(lines_.begin(), lines_.end(), line);
  if (it == lines_.end() || *it != line) lines_.insert(it, line);
}

void BreakpointList::remove(int line) {
  const int index = find(line);
  if (index >= 0) lines_.erase(lines_.begin() + index);
}

bool BreakpointList::toggle(int line) {
  if (contains(line)) {
    remove(line);
    return false;
  }
  add(line);
  return true;
}

void BreakpointList::linesInserted(int first, int count) {
  if (count <= 0) return;
  for (int& line : lines_)
    if (line >= first) line += count;
}

void BreakpointList::linesDeleted(int first, int count, int lastLine) {
  if (count > 0) {
    std::erase_if(lines_, [&](int line) { return line >= first && line < first + count; });
    for (int& line : lines_)
      if (line >= first + count) line -= count;
  }
  dropBeyond(lastLine);
}

void BreakpointList::dropBeyond(int lastLine) {
  std::erase_if(lines_, [&](int line) { return line > lastLine; });
}

}  // namespace ide::debug
