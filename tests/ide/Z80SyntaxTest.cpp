#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ide/Z80Syntax.h"

namespace ide {
namespace {

using Tokens = std::vector<std::pair<std::string, TtkTokenKind>>;

// The tokens of a line without the blanks between them.
Tokens scan(std::string_view line) {
  static const Z80Scanner scanner;
  Tokens out;
  int end = 0;
  for (const Z80Token& t : scanner.Tokens(line)) {
    EXPECT_EQ(t.start, end) << "tokens must cover the line without gaps";
    end = t.start + t.length;
    if (t.kind != tkSpace) out.emplace_back(std::string(line.substr(t.start, t.length)), t.kind);
  }
  EXPECT_EQ(end, static_cast<int>(line.size()));
  return out;
}

struct ScanCase {
  const char* line;
  Tokens tokens;
};

TEST(Z80Scanner, TokensOfLines) {
  const std::vector<ScanCase> cases = {
      {"LD A,(IX+5)",
       {{"LD", tkKey},
        {"A", tkRegister},
        {",", tkIdentifier},
        {"(", tkSymbol},
        {"IX", tkRegister},
        {"+", tkSymbol},
        {"5", tkNumber},
        {")", tkSymbol}}},
      {"ex af,af'",
       {{"ex", tkKey},
        {"af", tkRegister},
        {",", tkIdentifier},
        {"af", tkRegister},
        {"'", tkString}}},
      {"db 'x',0", {{"db", tkDirectives}, {"'x'", tkString}, {",", tkIdentifier}, {"0", tkNumber}}},
      {"ld a,0FFh",
       {{"ld", tkKey},
        {"a", tkRegister},
        {",", tkIdentifier},
        {"0FF", tkNumber},
        {"h", tkRegister}}},
      {"ld a,$FF", {{"ld", tkKey}, {"a", tkRegister}, {",", tkIdentifier}, {"$FF", tkNumber}}},
      {"a // note ; x", {{"a", tkRegister}, {"// note ; x", tkComment}}},
      {"8 / 2", {{"8", tkNumber}, {"/", tkSymbol}, {"2", tkNumber}}},
      {"rld", {{"rld", tkIdentifier}}},
      {"rrd ; c", {{"rrd", tkIdentifier}, {"; c", tkComment}}},
      {"#include x", {{"#include x", tkPreProc}}},
      {"[12] nop", {{"[12]", tkSquareBracket}, {"nop", tkKey}}},
      {"[[[x]y] z",
       {{"[[[x]", tkSquareBracket}, {"y", tkIdentifier}, {"]", tkIdentifier}, {"z", tkIdentifier}}},
      {"\"\"\"ab\" q", {{"\"\"\"ab\"", tkString}, {"q", tkIdentifier}}},
      {"db \"open", {{"db", tkDirectives}, {"\"open", tkString}}},
      {"a<=b<>c>=d<e>f",
       {{"a", tkRegister},
        {"<=", tkSymbol},
        {"b", tkRegister},
        {"<>", tkSymbol},
        {"c", tkRegister},
        {">=", tkSymbol},
        {"d", tkRegister},
        {"<", tkSymbol},
        {"e", tkRegister},
        {">", tkSymbol},
        {"f", tkIdentifier}}},
      {"@loop: %101 ~",
       {{"@", tkIdentifier},
        {"loop", tkIdentifier},
        {":", tkSymbol},
        {"%", tkIdentifier},
        {"101", tkNumber},
        {"~", tkIdentifier}}},
      {"Org PrgEntry GENBIN",
       {{"Org", tkDirectives}, {"PrgEntry", tkDirectives}, {"GENBIN", tkDirectives}}},
      // The words only one side of the vocabulary knows.
      {"labels freemacro byte rrd",
       {{"labels", tkDirectives},
        {"freemacro", tkIdentifier},
        {"byte", tkDirectives},
        {"rrd", tkIdentifier}}},
      {"ixl iyh pc sp_x",
       {{"ixl", tkRegister}, {"iyh", tkRegister}, {"pc", tkRegister}, {"sp_x", tkIdentifier}}},
      {"x'y'", {{"x", tkIdentifier}, {"'y'", tkString}}},
      {"af'", {{"af", tkRegister}, {"'", tkString}}},  // too short for the af' rule: quote opens
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(scan(c.line), c.tokens);
  }
}

TEST(Z80Scanner, LineEndsAndControlCharacters) {
  static const Z80Scanner scanner;
  EXPECT_EQ(scanner.Next("\r\nx", 0).length, 2);
  EXPECT_EQ(scanner.Next("\rx", 0).length, 1);
  EXPECT_EQ(scanner.Next("\nx", 0).kind, tkSpace);
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(scanner.Next(withNul, 1).kind, tkNull);
  EXPECT_EQ(scanner.Next(" \t\x01 x", 0).length, 4);
  EXPECT_EQ(scanner.Next("\xE9x", 0).kind, tkIdentifier);  // above 126: one character
  EXPECT_EQ(scanner.Next("\xE9x", 0).length, 1);
}

TEST(Z80Scanner, HashAndKeywordLookup) {
  // h = h * 197 + c * 14, wrapping at 32 bits, modulo 4561.
  uint32_t h = 0;
  for (char c : std::string("djnz")) h = h * 197u + static_cast<uint32_t>(c) * 14u;
  int length = 0;
  EXPECT_EQ(Z80Scanner::HashKey("DJNZ,x", &length), h % 4561);
  EXPECT_EQ(length, 4);
  const Z80Scanner scanner;
  // Every word of the three lists is found, in any case; near-misses are not.
  for (const char* w : {"adc", "XOR", "rrca", "sll", "genlist", "ENDMB", "prgentry", "R", "iyl"})
    EXPECT_NE(scanner.IdentKind(w), tkIdentifier) << w;
  for (const char* w : {"ldirx", "lda", "ix2", "cpx", "en", "mem"})
    EXPECT_EQ(scanner.IdentKind(w), tkIdentifier) << w;
}

TEST(Z80Scanner, FoldMarks) {
  const std::vector<std::pair<const char*, FoldMark>> cases = {
      {"  ;{ block", FoldMark::Start}, {";{", FoldMark::Start},  {"#Macro m", FoldMark::Start},
      {"\t#MACRO", FoldMark::Start},   {"#endm", FoldMark::End}, {"  ;} x", FoldMark::End},
      {"; {", FoldMark::None},         {"", FoldMark::None},     {"   ", FoldMark::None},
      {"ld a,b ;{", FoldMark::None},   {"#end", FoldMark::None}, {"#endmacro", FoldMark::End},
  };
  for (const auto& [line, mark] : cases) EXPECT_EQ(Z80Scanner::FoldMarkOf(line), mark) << line;
}

}  // namespace
}  // namespace ide
