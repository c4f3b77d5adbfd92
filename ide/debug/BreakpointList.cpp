#include "ide/debug/BreakpointList.h"

#include <algorithm>
#include <unordered_map>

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

namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<int> CLineOfEachLine(const std::vector<std::string>& cSource,
                                 const std::vector<std::string>& text) {
  // Each C text, trimmed, with the C lines (0-based, in order) that hold it:
  // a comment line finds the first of them at or after the next C line at
  // once, however many C lines lie between (and a comment of the library's
  // finds none without reading the C source again).
  std::unordered_map<std::string, std::vector<size_t>> linesOf;
  for (size_t c = 0; c < cSource.size(); ++c) linesOf[trimmed(cSource[c])].push_back(c);
  std::vector<int> owner(text.size(), 0);
  size_t next = 0;  // the next C line to look for, 0-based
  int current = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string& line = text[i];
    if (!line.empty() && line[0] == ';') {
      const std::string body = trimmed(line.substr(1));
      const auto found = body.empty() ? linesOf.end() : linesOf.find(body);
      if (found != linesOf.end()) {
        const auto c = std::lower_bound(found->second.begin(), found->second.end(), next);
        if (c != found->second.end()) {
          current = static_cast<int>(*c) + 1;
          next = *c + 1;
        }
      }
    }
    owner[i] = current;
  }
  return owner;
}

std::vector<int> RemapGeneratedBreakpoints(
    const std::vector<std::string>& cSource, const std::vector<std::string>& oldText,
    const std::vector<std::string>& newText, const std::vector<int>& lines,
    const std::function<bool(const std::string&)>& isInstruction) {
  const std::vector<int> oldOwner = CLineOfEachLine(cSource, oldText);
  const std::vector<int> newOwner = CLineOfEachLine(cSource, newText);
  BreakpointList result;
  for (int line : lines) {
    if (line < 1 || line > static_cast<int>(oldText.size())) continue;
    const int cLine = oldOwner[line - 1];  // 0: the code before the first C line
    // Its place among the instruction lines of its C line (0: the first).
    int ordinal = 0;
    for (int i = line - 2; i >= 0 && oldOwner[i] == cLine; --i)
      if (isInstruction(oldText[i])) ++ordinal;
    int target = 0;
    int seen = 0;
    for (size_t i = 0; i < newText.size(); ++i) {
      if (newOwner[i] != cLine || !isInstruction(newText[i])) continue;
      target = static_cast<int>(i) + 1;
      if (seen++ == ordinal) break;
    }
    if (target > 0) result.add(target);
  }
  return result.lines();
}

GeneratedBreakpointOwners::Marks GeneratedBreakpointOwners::Compiled(const std::string& program,
                                                                     Marks current) {
  if (owner_.empty() || owner_ == program) {
    owner_ = program;
    return current;
  }
  aside_[owner_] = std::move(current);
  owner_ = program;
  Marks own;
  if (const auto it = aside_.find(program); it != aside_.end()) {
    own = std::move(it->second);
    aside_.erase(it);
  }
  return own;
}

}  // namespace ide::debug
