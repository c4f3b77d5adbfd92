#include "ide/LineLayout.h"

#include "asm/AsmErrors.h"
#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

namespace ide {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A character of a word: symbol names, numbers ($1F, 0FFh, 1.5), "#" words
// and the "$" of the location counter.
bool wordChar(char c) {
  return asmtext::isWordChar(c) || c == '.' || c == '$' || c == '#' || c == '?';
}

// The line without a clock-cycle annotation "[...]" in front, which the
// formatter drops and the clock-cycle view puts back.
std::string withoutAnnotation(const std::string& line) {
  const size_t lead = line.find_first_not_of(" \t");
  if (lead == std::string::npos || line[lead] != '[') return line;
  const size_t close = line.find(']', lead);
  if (close == std::string::npos) return line;
  return line.substr(close + 1);
}

struct Split {
  std::string code, comment;  // both trimmed
};

Split splitLine(const std::string& line) {
  const std::string text = withoutAnnotation(line);
  const int cp = z80asm::CommentPos(text);
  Split s;
  s.code = std::string(asmtext::trimmedView(cp > 0 ? text.substr(0, cp - 1) : text));
  if (cp > 0) s.comment = std::string(asmtext::trimmedView(text.substr(cp - 1)));
  return s;
}

std::vector<std::string> codeTokens(const std::string& code) {
  std::vector<std::string> tokens;
  const size_t n = code.size();
  for (size_t i = 0; i < n;) {
    const char c = code[i];
    if (isBlank(c)) {
      ++i;
    } else if (c == '"' || (c == '\'' && !asmtext::afApostrophe(code, i))) {
      // A quoted text is taken as it stands, blanks and letter case included.
      const size_t close = code.find(c, i + 1);
      const size_t end = close == std::string::npos ? n : close + 1;
      tokens.push_back("\"" + code.substr(i, end - i));
      i = end;
    } else if (wordChar(c)) {
      size_t j = i;
      while (j < n && (wordChar(code[j]) || asmtext::afApostrophe(code, j))) ++j;
      // Keywords may change case on the way (LD becomes ld); names never do.
      tokens.push_back(base::text::lower(code.substr(i, j - i)));
      i = j;
    } else {
      tokens.emplace_back(1, c);
      ++i;
    }
  }
  return tokens;
}

bool blankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The fault of a line whose layout would read differently, named for the
// user: an operand left empty, or operands the formatter would join.
std::string describeFault(z80asm& assembler, const std::string& line) {
  AsmRowStruct row;
  std::string comment;
  assembler.ParseLine(line, row, comment);
  std::string code = splitLine(line).code;
  if (!row.Label.empty() && code.rfind(row.Label, 0) == 0)
    code = std::string(asmtext::trimmedView(code.substr(row.Label.size())));
  const std::string word = !row.Mnemonic.empty() ? row.Mnemonic : row.Directive;
  const std::vector<std::string> tokens = codeTokens(code);
  bool emptyOperand = !tokens.empty() && tokens.back() == ",";
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i + 1] == "," && (tokens[i] == "," || (i == 0 && tokens[i] == word)))
      emptyOperand = true;
  if (emptyOperand) return base::text::msg("Hiányzó operandus: '") + code + "'";
  size_t wordEnd = 0;
  while (wordEnd < code.size() && !isBlank(code[wordEnd])) ++wordEnd;
  const std::string operands(asmtext::trimmedView(std::string_view(code).substr(wordEnd)));
  if (operands.empty()) return AsmErrorMessage(AsmError::BadLineSyntax);
  return AsmErrorMessage(AsmError::BadOperandQuoted, {operands});
}

}  // namespace

std::vector<std::string> LineReading(const std::string& line) {
  const Split s = splitLine(line);
  std::vector<std::string> reading = codeTokens(s.code);
  reading.push_back(";" + s.comment);
  return reading;
}

LaidOutLine LayOutSourceLine(z80asm& assembler, const std::string& line, int flags) {
  // An empty line stays empty, and a line of blanks becomes one (the
  // clock-cycle view leaves blanks on lines it has nothing to say about).
  if (blankLine(line)) return {{}, {}};
  std::string firstError;
  auto previous = std::move(assembler.OnError);
  // The first error is the line's fault; what follows is only the formatter
  // reading on past it.
  assembler.OnError = [&firstError](const std::string& message) {
    if (firstError.empty()) firstError = message;
  };
  std::string laid = assembler.FormatLine(line, flags, 8);
  std::string fault = firstError;
  // The reader's own word for operands it cannot take is a bare syntax error;
  // the user is told which operand is wrong.
  const bool misread = LineReading(laid) != LineReading(line);
  if ((fault.empty() && misread) || fault == AsmErrorMessage(AsmError::SyntaxError))
    fault = describeFault(assembler, line);
  assembler.OnError = std::move(previous);
  if (fault.empty()) return {std::move(laid), {}};
  // Kept as typed; only a clock-cycle annotation goes, as it does from every
  // re-laid line.
  return {withoutAnnotation(line), std::move(fault)};
}

}  // namespace ide
