// The token scanner and fold rule of the Z80 assembly highlighter, free of any
// editor: it works on the bytes of one line. The Qt lexer (SynHighlighterZ80.h)
// turns its tokens into styles and its fold marks into fold levels.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

// In this order; the values are the style numbers of the lexer.
enum TtkTokenKind {
  tkComment,
  tkIdentifier,
  tkKey,
  tkNull,
  tkNumber,
  tkSpace,
  tkString,
  tkSymbol,
  tkUnknown,
  tkDirectives,
  tkRegister,
  tkSquareBracket,
  tkPreProc,
};
constexpr int kTokenKindCount = tkPreProc + 1;

struct Z80Token {
  TtkTokenKind kind;
  int start;
  int length;
};

enum class FoldMark { None, Start, End };

class Z80Scanner {
 public:
  Z80Scanner();

  static constexpr unsigned kBuckets = 4561;
  // The hash of the identifier characters at the start of word (lower-cased).
  static unsigned HashKey(std::string_view word, int* length = nullptr);
  // Mnemonic, directive or register kind of an identifier, else tkIdentifier.
  TtkTokenKind IdentKind(std::string_view word) const;

  // Scans the token that starts at pos of line.
  Z80Token Next(std::string_view line, int pos) const;
  // Every token of the line, in order.
  std::vector<Z80Token> Tokens(std::string_view line) const;

  // ";{" or "#MACRO" opens a fold at this line, ";}" or "#ENDM" closes one.
  static FoldMark FoldMarkOf(std::string_view line);

 private:
  struct Entry {
    std::string keyword;
    TtkTokenKind kind;
  };
  using Table = std::array<std::vector<Entry>, kBuckets>;
  static void Enter(Table& table, std::string_view word, TtkTokenKind kind);
  static bool Lookup(const Table& table, std::string_view word, TtkTokenKind* kind);

  Table FKeywords;
  Table FDirectivesKeywords;
  Table FRegisterKeywords;
};

}  // namespace ide
