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

namespace {

// UTF-16 with a byte-order mark, to UTF-8.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    text::appendUtf8(out, cp);
  }
  return out;
}

}  // namespace

bool StringList::loadFromFile(const std::string& path) {
  auto bytes = files::readText(path);
  if (!bytes) return false;
  std::string_view b(*bytes);
  if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
    setText(text::utf8ToCp1250(utf16ToUtf8(b, false)));
  } else if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
    setText(text::utf8ToCp1250(utf16ToUtf8(b, true)));
  } else {
    setText(text::decodeOwnedSourceFile(std::move(*bytes)));
  }
  return true;
}

bool StringList::saveToFile(const std::string& path, std::string* error) const {
  return files::writeFile(path, text::encodeSourceFile(text()), error);
}

}  // namespace base
