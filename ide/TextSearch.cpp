#include "ide/TextSearch.h"

#include <QChar>
#include <vector>

namespace ide {

namespace {

// A character of the text: its folded code point and where it starts.
struct Unit {
  char32_t folded;
  long offset;
};

// Bytes that are not part of a UTF-8 sequence get code points of their own
// beyond Unicode, so that they match only the same byte.
constexpr char32_t kStrayByteBase = 0x110000;

int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one character at `i`; returns its length in bytes.
int decodeAt(const QByteArray& text, long i, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text.at(i));
  const int length = sequenceLength(lead);
  if (length == 1) {
    code = lead;
    return 1;
  }
  if (length == 0 || i + length > text.size()) {
    code = kStrayByteBase + lead;
    return 1;
  }
  char32_t value = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text.at(i + k));
    if ((next & 0xC0) != 0x80) {
      code = kStrayByteBase + lead;
      return 1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    code = kStrayByteBase + lead;
    return 1;
  }
  code = value;
  return length;
}

char32_t fold(char32_t code) { return code >= kStrayByteBase ? code : QChar::toCaseFolded(code); }

std::vector<Unit> decode(const QByteArray& text) {
  std::vector<Unit> units;
  units.reserve(static_cast<size_t>(text.size()));
  for (long i = 0; i < text.size();) {
    char32_t code = 0;
    const int length = decodeAt(text, i, code);
    units.push_back({fold(code), i});
    i += length;
  }
  return units;
}

// Word characters as the editor counts them: letters, digits, '_' and every
// character outside ASCII.
bool isWordCharacter(char32_t code) {
  if (code >= 0x80) return true;
  return code == '_' || QChar::isLetterOrNumber(code);
}

}  // namespace

TextMatch FindIgnoringCase(const QByteArray& text, const QString& pattern, long from, long to,
                           bool backwards, bool wholeWord) {
  std::vector<char32_t> wanted;
  for (const char32_t code : pattern.toUcs4()) wanted.push_back(fold(code));
  if (wanted.empty()) return {};
  const std::vector<Unit> units = decode(text);
  const size_t n = units.size();
  const size_t m = wanted.size();
  if (m > n) return {};
  auto offsetOf = [&](size_t index) { return index < n ? units[index].offset : text.size(); };
  auto matchesAt = [&](size_t index) {
    for (size_t k = 0; k < m; ++k)
      if (units[index + k].folded != wanted[k]) return false;
    if (!wholeWord) return true;
    const bool before = index > 0 && isWordCharacter(units[index - 1].folded);
    const bool after = index + m < n && isWordCharacter(units[index + m].folded);
    return !before && !after;
  };
  if (backwards) {
    for (size_t index = n - m + 1; index-- > 0;) {
      if (units[index].offset >= from) continue;
      if (matchesAt(index)) return {units[index].offset, offsetOf(index + m)};
    }
    return {};
  }
  for (size_t index = 0; index + m <= n; ++index) {
    if (units[index].offset < from) continue;
    if (offsetOf(index + m) > to) break;
    if (matchesAt(index)) return {units[index].offset, offsetOf(index + m)};
  }
  return {};
}

}  // namespace ide
