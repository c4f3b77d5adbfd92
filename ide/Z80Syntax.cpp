#include "ide/Z80Syntax.h"

#include <cstdint>

#include "asm/Z80Vocabulary.h"
#include "base/Text.h"

namespace ide {
namespace {

bool isIdentChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The end (exclusive) of a token that runs to the next closing character,
// inclusive, or to the end of the line. An opener tripled ("""  or [[[) starts
// the search after the two repeats.
int delimitedEnd(std::string_view line, int pos, char opener, char closer) {
  const int n = static_cast<int>(line.size());
  int i = pos + 1;
  if (i + 1 < n && line[i] == opener && line[i + 1] == opener) i += 2;
  while (i < n && line[i] != closer) ++i;
  return i < n ? i + 1 : n;
}

}  // namespace

Z80Scanner::Z80Scanner() {
  // The words of the assembler's vocabulary that the highlighter colours.
  for (const auto& w : z80vocab::kMnemonics)
    if (w.Uses & z80vocab::kHighlighter) Enter(FKeywords, w.Text, tkKey);
  for (const auto& w : z80vocab::kDirectives)
    if (w.Uses & z80vocab::kHighlighter) Enter(FDirectivesKeywords, w.Text, tkDirectives);
  for (const auto& r : z80vocab::kRegisters)
    if (r.Uses & z80vocab::kHighlighter) Enter(FRegisterKeywords, r.Text, tkRegister);
}

unsigned Z80Scanner::HashKey(std::string_view word, int* length) {
  uint32_t h = 0;
  int len = 0;
  while (len < static_cast<int>(word.size()) && isIdentChar(word[len])) {
    h = h * 197u + static_cast<uint32_t>(lowerAscii(word[len])) * 14u;
    ++len;
  }
  if (length) *length = len;
  return h % kBuckets;
}

void Z80Scanner::Enter(Table& table, std::string_view word, TtkTokenKind kind) {
  auto& chain = table[HashKey(word)];
  // Chains stay ordered by length so that a lookup can stop early.
  auto at = chain.begin();
  while (at != chain.end() && at->keyword.size() <= word.size()) ++at;
  chain.insert(at, Entry{std::string(word), kind});
}

bool Z80Scanner::Lookup(const Table& table, std::string_view word, TtkTokenKind* kind) {
  for (const Entry& e : table[HashKey(word)]) {
    if (e.keyword.size() > word.size()) break;
    if (e.keyword.size() == word.size() && base::text::equalsIgnoreCase(e.keyword, word)) {
      *kind = e.kind;
      return true;
    }
  }
  return false;
}

TtkTokenKind Z80Scanner::IdentKind(std::string_view word) const {
  TtkTokenKind kind = tkIdentifier;
  if (Lookup(FKeywords, word, &kind) || Lookup(FDirectivesKeywords, word, &kind) ||
      Lookup(FRegisterKeywords, word, &kind))
    return kind;
  return tkIdentifier;
}

Z80Token Z80Scanner::Next(std::string_view line, int pos) const {
  const int n = static_cast<int>(line.size());
  const auto at = [&](int i) -> unsigned char { return i < n ? line[i] : 0; };
  const unsigned char c = at(pos);
  auto token = [&](TtkTokenKind kind, int end) { return Z80Token{kind, pos, end - pos}; };

  if (c == 0) return token(tkNull, pos + 1);
  if (c == '\n') return token(tkSpace, pos + 1);
  if (c == '\r') return token(tkSpace, at(pos + 1) == '\n' ? pos + 2 : pos + 1);
  if (c <= 32) {
    int i = pos;
    while (i < n && at(i) != 0 && at(i) <= 32) ++i;
    return token(tkSpace, i);
  }
  switch (c) {
    case ';':
      return token(tkComment, n);
    case '/':
      return at(pos + 1) == '/' ? token(tkComment, n) : token(tkSymbol, pos + 1);
    case '#':
      return token(tkPreProc, n);
    case '"':
      return token(tkString, delimitedEnd(line, pos, '"', '"'));
    case '\'':
      // The quote of the alternate pair af' stands alone.
      if (pos >= 3 && lowerAscii(at(pos - 2)) == 'a' && lowerAscii(at(pos - 1)) == 'f')
        return token(tkString, pos + 1);
      return token(tkString, delimitedEnd(line, pos, '\'', '\''));
    case '[':
      return token(tkSquareBracket, delimitedEnd(line, pos, '[', ']'));
    case '<':
      return token(tkSymbol, at(pos + 1) == '=' || at(pos + 1) == '>' ? pos + 2 : pos + 1);
    case '>':
      return token(tkSymbol, at(pos + 1) == '=' ? pos + 2 : pos + 1);
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case ':':
    case '=':
    case '^':
    case '{':
    case '}':
      return token(tkSymbol, pos + 1);
    default:
      break;
  }
  if (c == '$' || isDigit(c)) {
    int i = pos;
    while (i < n) {
      const unsigned char d = lowerAscii(at(i));
      if (!(d == '$' || isDigit(d) || (d >= 'a' && d <= 'f'))) break;
      ++i;
    }
    return token(tkNumber, i);
  }
  if (isIdentChar(c)) {
    int len = 0;
    HashKey(line.substr(static_cast<size_t>(pos)), &len);
    return token(IdentKind(line.substr(static_cast<size_t>(pos), static_cast<size_t>(len))),
                 pos + len);
  }
  return token(tkIdentifier, pos + 1);
}

std::vector<Z80Token> Z80Scanner::Tokens(std::string_view line) const {
  std::vector<Z80Token> out;
  int pos = 0;
  while (pos < static_cast<int>(line.size())) {
    out.push_back(Next(line, pos));
    pos += out.back().length;
  }
  return out;
}

FoldMark Z80Scanner::FoldMarkOf(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::string_view rest = line.substr(i);
  auto startsWith = [&](std::string_view prefix) {
    return rest.size() >= prefix.size() &&
           base::text::equalsIgnoreCase(rest.substr(0, prefix.size()), prefix);
  };
  if (startsWith(";{") || startsWith("#macro")) return FoldMark::Start;
  if (startsWith(";}") || startsWith("#endm")) return FoldMark::End;
  return FoldMark::None;
}

}  // namespace ide
