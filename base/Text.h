// Text conversion at the boundary between the 8-bit Windows-1250 strings that
// the assembler, the compilers and the data formats work on, and the UTF-8
// that files, Qt and the terminal see.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::text {

// Every one of the 256 CP1250 codes to UTF-8 (the five unassigned codes map to
// the C1 control characters of the same value, so nothing is lost).
std::string cp1250ToUtf8(std::string_view cp1250);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Decodes one UTF-8 sequence at bytes[i] into cp; returns its length, or 0
// when the bytes there are no well-formed sequence (a stray or cut-short one,
// an overlong form, a surrogate, anything above U+10FFFF).
size_t decodeUtf8At(std::string_view bytes, size_t i, char32_t& cp);
// The length of the UTF-8 character at bytes[i] (1 for a byte that begins no
// well-formed sequence) and its code point in cp (the byte itself then).
size_t utf8CharAt(std::string_view bytes, size_t i, char32_t& cp);
// Whether one UTF-8 character has no CP1250 form (it reaches CP1250 text as "?").
bool lacksCp1250Form(std::string_view utf8Char);

// UTF-8 to CP1250. A character with no CP1250 form, and every byte of a
// malformed sequence, becomes "?".
std::string utf8ToCp1250(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Bytes as UTF-8 text: each well-formed UTF-8 sequence stands for itself, and
// each other byte (a stray one in a UTF-8 file, or every accented letter of
// a CP1250 file) for the CP1250 character of its value. strayBytes, when
// given, counts the bytes read by the code page.
std::string utf8WithCp1250Strays(std::string_view bytes, size_t* strayBytes = nullptr);

// Source files: the bytes EF BB BF at the start are a mark and are dropped;
// the rest is read by utf8WithCp1250Strays. Returns CP1250.
std::string decodeSourceFile(std::string_view bytes);
// The same in the bytes' own buffer: a large source is held once while it
// is decoded.
std::string decodeOwnedSourceFile(std::string&& bytes);

// A file's text that starts with a UTF-16 byte-order mark (FF FE or FE FF), as
// UTF-8 without the mark (always valid: a unit that is no character, such as a
// lone surrogate, becomes U+FFFD); nullopt when there is no such mark.
std::optional<std::string> utf16FileToUtf8(std::string_view bytes);
// A text file read as UTF-8: a UTF-16 or UTF-8 byte-order mark is honoured and
// dropped; without one, the bytes are read by utf8WithCp1250Strays.
std::string decodeTextFileToUtf8(std::string_view bytes);

// The form a source file is written in: UTF-8 without a byte-order mark.
std::string encodeSourceFile(std::string_view cp1250);

// A UTF-8 message literal of our own source, for joining to CP1250 text.
inline std::string msg(std::string_view utf8Literal) { return utf8ToCp1250(utf8Literal); }

// Case folding for CP1250 letters (ASCII and the accented ones).
unsigned char toUpper(unsigned char c);
unsigned char toLower(unsigned char c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace base::text
