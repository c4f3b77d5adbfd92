#include "base/StringList.h"

#include <algorithm>

#include "base/Files.h"
#include "base/Text.h"

namespace base {

int StringList::add(std::string line) {
  lines_.push_back(std::move(line));
  return count() - 1;
}

void StringList::insert(int index, std::string line) {
  lines_.insert(lines_.begin() + index, std::move(line));
}

void StringList::put(int index, std::string line) {
  lines_[static_cast<size_t>(index)] = std::move(line);
}

void StringList::remove(int index) { lines_.erase(lines_.begin() + index); }

int StringList::indexOf(std::string_view s) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].size() == s.size() && text::equalsIgnoreCase(lines_[i], s))
      return static_cast<int>(i);
  return -1;
}

std::string StringList::text() const {
  std::string out;
  size_t size = 0;
  for (const auto& l : lines_) size += l.size() + 2;
  out.reserve(size);
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void StringList::setText(std::string_view t) {
  lines_.clear();
  lines_.reserve(static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + 1);
  // Each line ends at its LF, or before that at a CR (CR LF ends it once).
  size_t start = 0;
  while (start < t.size()) {
    const size_t lf = t.find('\n', start);
    const size_t end = lf == std::string_view::npos ? t.size() : lf;
    const size_t cr = t.substr(start, end - start).find('\r');
    if (cr != std::string_view::npos) {
      lines_.emplace_back(t.substr(start, cr));
      start += cr + 1;
      if (start < t.size() && t[start] == '\n') ++start;
      continue;
    }
    lines_.emplace_back(t.substr(start, end - start));
    start = end + 1;
  }
}

std::optional<std::string> loadSourceText(const std::string& path) {
  auto bytes = files::readText(path);
  if (!bytes) return std::nullopt;
  if (auto utf8 = text::utf16FileToUtf8(*bytes)) return text::utf8ToCp1250(*utf8);
  return text::decodeOwnedSourceFile(std::move(*bytes));
}

std::string sourceReadFailureText(const std::string& path) {
  if (files::isLargerThan(path, files::kMaxWholeFileSize))
    return "a forrásfájl túl nagy: " + path + " (legfeljebb " +
           std::to_string(files::kMaxWholeFileSize >> 20) + " MB)";
  return "a forrásfájl nem olvasható: " + path;
}

bool StringList::loadFromFile(const std::string& path) {
  auto text = loadSourceText(path);
  if (!text) return false;
  setText(*text);
  return true;
}

bool StringList::saveToFile(const std::string& path, std::string* error) const {
  return files::writeFile(path, text::encodeSourceFile(text()), error);
}

}  // namespace base
