// Small text helpers shared by the assembler's sources (CP1250 text).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/Files.h"
#include "base/Text.h"

namespace asmtext {

inline bool isQuote(char c) { return c == '\'' || c == '"'; }

// Text that stands between two equal quotes, such as an include file's name.
inline bool isQuotedText(std::string_view s) {
  return s.size() >= 2 && isQuote(s[0]) && s.back() == s[0];
}

// An apostrophe right after "af" (ex af,af') opens no quote.
inline bool afApostrophe(std::string_view s, size_t i) {
  return s[i] == '\'' && i >= 2 && (s[i - 2] | 0x20) == 'a' && (s[i - 1] | 0x20) == 'f';
}

// A character that may stand inside a symbol name.
inline bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@' || static_cast<unsigned char>(c) >= 0x80;
}

// The text from position from on, without its leading blanks: a view into it.
inline std::string_view viewAfterBlanks(std::string_view s, size_t from) {
  while (from < s.size() && (s[from] == ' ' || s[from] == '\t')) ++from;
  return from < s.size() ? s.substr(from) : std::string_view();
}

inline std::string_view trimmedView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

inline std::string trimEnd(const std::string& s) {
  size_t b = s.size();
  while (b > 0 && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(0, b);
}

// Blanks and tabs off both ends.
inline std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Whether text at position i reads word (lower case), compared case-folded.
inline bool foldedAt(std::string_view text, size_t i, std::string_view word) {
  if (i > text.size() || text.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (base::text::toLower(static_cast<unsigned char>(text[i + k])) !=
        static_cast<unsigned char>(word[k]))
      return false;
  return true;
}

// Position of word (lower case) in the first n characters of text, compared
// case-folded; npos when absent.
inline size_t findFolded(std::string_view text, size_t n, std::string_view word) {
  const char first = word[0];
  for (size_t i = 0; i + word.size() <= n; ++i)
    if ((text[i] | 0x20) == first && foldedAt(text, i, word)) return i;
  return std::string::npos;
}

// Whether the whole text reads word (lower case), compared case-folded.
inline bool foldedEquals(std::string_view text, std::string_view word) {
  return text.size() == word.size() && foldedAt(text, 0, word);
}

// Every control character and blank off both ends.
inline std::string trimControl(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

inline bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The file name of a path written on either system.
inline std::string plainFileName(const std::string& path) {
  return base::files::fileNameOf(base::files::normalizeSeparators(path));
}

// The file of a "**** file ****" marker.
inline std::string withoutStars(const std::string& entry) {
  std::string out;
  for (char c : entry)
    if (c != '*') out += c;
  return trimControl(out);
}

inline std::string hex4(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// count bytes of memory from address, two hex digits each.
inline std::string hexBytes(const uint8_t* memory, int address, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", memory[(address + k) & 0xFFFF]);
    out += buf;
  }
  return out;
}

}  // namespace asmtext
