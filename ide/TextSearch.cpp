#include "ide/TextSearch.h"

#include <QChar>
#include <QList>
#include <string_view>
#include <vector>

#include "base/Text.h"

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

// Decodes one character at `i`; returns its length in bytes.
int decodeAt(const QByteArray& text, long i, char32_t& code) {
  const std::string_view bytes(text.constData(), static_cast<size_t>(text.size()));
  const size_t length = base::text::decodeUtf8At(bytes, static_cast<size_t>(i), code);
  if (length == 0) {
    code = kStrayByteBase + static_cast<unsigned char>(text.at(i));
    return 1;
  }
  return static_cast<int>(length);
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
