#include "base/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace base::text {
namespace {

// Code points of CP1250 bytes 80h..FFh. Unassigned bytes keep their own value.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The end of the run of ASCII bytes that begins at i.
size_t asciiRun(std::string_view s, size_t i) {
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

char fromCodePoint(uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // Most Latin-1 letters (the Hungarian ones but two among them) keep their value.
  if (cp < 0x100 && kHigh[cp - 0x80] == cp) return static_cast<char>(cp);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

size_t decodeUtf8At(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp1250ToUtf8(std::string_view cp1250) {
  std::string out;
  out.reserve(cp1250.size() + cp1250.size() / 4);
  for (size_t i = 0; i < cp1250.size();) {
    // A run of ASCII goes over as it is, in one piece.
    const size_t ascii = asciiRun(cp1250, i);
    out.append(cp1250, i, ascii - i);
    if ((i = ascii) == cp1250.size()) break;
    appendUtf8(out, kHigh[static_cast<unsigned char>(cp1250[i++]) - 0x80]);
  }
  return out;
}

size_t utf8CharAt(std::string_view bytes, size_t i, char32_t& cp) {
  if (const size_t n = decodeUtf8At(bytes, i, cp)) return n;
  cp = static_cast<unsigned char>(bytes[i]);
  return 1;
}

bool lacksCp1250Form(std::string_view utf8Char) {
  return utf8Char.size() > 1 && utf8ToCp1250(utf8Char) == "?";
}

std::string utf8ToCp1250(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t ascii = asciiRun(utf8, i);
    out.append(utf8, i, ascii - i);
    if ((i = ascii) == utf8.size()) break;
    char32_t cp = 0;
    const size_t len = decodeUtf8At(utf8, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
    } else {
      out += fromCodePoint(cp);
      i += len;
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = decodeUtf8At(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8WithCp1250Strays(std::string_view bytes, size_t* strayBytes) {
  size_t strays = 0;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = decodeUtf8At(bytes, i, cp);
    if (len == 0) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      appendUtf8(out, kHigh[c - 0x80]);  // a byte below 80h is always well-formed
      ++strays;
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  if (strayBytes) *strayBytes = strays;
  return out;
}

std::string decodeSourceFile(std::string_view bytes) {
  return decodeOwnedSourceFile(std::string(bytes));
}

std::string decodeOwnedSourceFile(std::string&& bytes) {
  std::string text = std::move(bytes);
  const size_t mark = std::string_view(text).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Plain ASCII reads the same in both encodings and stays where it is.
  size_t in = asciiRun(text, mark);
  if (in == text.size() && mark == 0) return text;
  // Decoded in place: a character never takes more bytes in CP1250 than in
  // the file, so what is written never overtakes what is still to be read,
  // and a large source is held once, not as the file, its UTF-8 reading and
  // its CP1250 text side by side.
  text.erase(0, mark);
  in -= mark;
  size_t out = in;
  const std::string_view view = text;
  while (in < view.size()) {
    char32_t cp = 0;
    const size_t len = decodeUtf8At(view, in, cp);
    // A byte that begins no well-formed sequence is the CP1250 character of
    // its value (bytes below 80h always begin one).
    if (len == 0) cp = kHigh[static_cast<unsigned char>(view[in]) - 0x80];
    text[out++] = fromCodePoint(cp);
    in += len == 0 ? 1 : len;
  }
  text.resize(out);
  return text;
}

std::optional<std::string> utf16FileToUtf8(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const bool little = bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) return std::nullopt;
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(big ? (a << 8) | b : (b << 8) | a);
  };
  // A unit that is no character (half of a pair without the other half, or a
  // last byte without its partner) becomes U+FFFD where it stood: the text
  // stays valid UTF-8, and every other character is kept.
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  size_t i = 2;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xE000) {
      const char32_t lo = cp < 0xDC00 && i + 3 < bytes.size() ? unit(i + 2) : 0;
      if (lo >= 0xDC00 && lo < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else {
        cp = kReplacement;
      }
    }
    appendUtf8(out, cp);
  }
  if (i < bytes.size()) appendUtf8(out, kReplacement);
  return out;
}

std::string decodeTextFileToUtf8(std::string_view bytes) {
  if (auto utf8 = utf16FileToUtf8(bytes)) return std::move(*utf8);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return utf8WithCp1250Strays(bytes);
}

std::string encodeSourceFile(std::string_view cp1250) { return cp1250ToUtf8(cp1250); }

unsigned char toUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  switch (c) {  // pairs that do not sit 20h apart
    case 0x9A:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
      return c - 0x10;
    case 0xB3:
      return 0xA3;
    case 0xB9:
      return 0xA5;
    case 0xBA:
      return 0xAA;
    case 0xBE:
      return 0xBC;
    case 0xBF:
      return 0xAF;
    default:
      break;
  }
  if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return c - 0x20;
  return c;
}

unsigned char toLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F:
      return c + 0x10;
    case 0xA3:
      return 0xB3;
    case 0xA5:
      return 0xB9;
    case 0xAA:
      return 0xBA;
    case 0xBC:
      return 0xBE;
    case 0xAF:
      return 0xBF;
    default:
      break;
  }
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(toUpper(static_cast<unsigned char>(ch)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(toLower(static_cast<unsigned char>(ch)));
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toUpper(static_cast<unsigned char>(a[i])) != toUpper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace base::text
