#include "ide/LineLayout.h"

#include <algorithm>

#include "asm/AsmErrors.h"
#include "asm/AsmUtil.h"
#include "asm/CalcExpr.h"
#include "asm/Z80Vocabulary.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/StringList.h"
#include "base/Text.h"

namespace ide {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A character of a word: symbol names, numbers ($1F, 0FFh, 1.5), "#" words
// and the "$" of the location counter.
bool wordChar(char c) {
  return asmtext::isWordChar(c) || c == '.' || c == '$' || c == '#' || c == '?';
}

// Where the code of a line begins after a leading "[...]": the position after
// the "]", or npos when the line has no such lead.
size_t afterLeadingBracket(const std::string& line) {
  const size_t lead = line.find_first_not_of(" \t");
  if (lead == std::string::npos || line[lead] != '[') return std::string::npos;
  const size_t close = line.find(']', lead);
  return close == std::string::npos ? std::string::npos : close + 1;
}

// A leading "[...]" that the clock-cycle view did not write: the user's own
// note, which the assembler passes over and the formatter keeps.
bool hasOwnNote(const std::string& line) {
  return afterLeadingBracket(line) != std::string::npos && !z80asm::BeginsWithClockNote(line);
}

// A register or condition word ("bc", "z"): a name that stands for an address
// only where the source defines it as a label.
bool isRegisterWord(const std::string& lower) {
  for (const z80vocab::Register& r : z80vocab::kRegisters)
    if (r.Text == lower) return true;
  for (const std::string_view c : z80vocab::kConditions)
    if (c == lower) return true;
  return false;
}

// The words of an expression that could name a symbol, lower case.
std::vector<std::string> expressionWords(const std::string& expression) {
  std::vector<std::string> words;
  for (size_t i = 0; i < expression.size();) {
    // "point.y" and "base.h" are one name each.
    const auto inName = [&](size_t k) {
      return asmtext::isWordChar(expression[k]) || expression[k] == '.';
    };
    if (!inName(i)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < expression.size() && inName(j)) ++j;
    words.push_back(base::text::lower(expression.substr(i, j - i)));
    i = j;
  }
  return words;
}

// The line without a clock-cycle note in front, which the formatter drops and
// the clock-cycle view puts back.
std::string withoutAnnotation(const std::string& line) {
  const size_t after = afterLeadingBracket(line);
  if (after == std::string::npos || hasOwnNote(line)) return line;
  return line.substr(after);
}

// The assembler's own verdict on an instruction line standing alone: the
// message of the first error it reports there, empty when it takes the line.
// A name the line uses without defining it counts as defined, since the
// source may define it anywhere; an operand that no name could complete
// ("ix+", "%1010") stays refused.
std::string refusalOfLine(const std::string& line, const LineContext& context) {
  thread_local z80asm scratch;
  base::StringList lines;
  // Only the defines whose names the line holds can change how it reads, so
  // a source's many defines cost nothing on the lines that use none.
  if (context.defines && context.defineNames) {
    const std::string lower = base::text::lower(line);
    for (size_t d = 0; d < context.defines->size(); ++d) {
      const std::string& name = (*context.defineNames)[d];
      if (!name.empty() && lower.find(name) != std::string::npos) lines.add((*context.defines)[d]);
    }
  }
  const int row = lines.count();
  lines.add(line);
  scratch.Assemble(lines, "");
  for (const ErrorListElement& e : scratch.ErrorList) {
    // Names and structures may be defined anywhere in the source.
    if (e.Row != row || e.Error == AsmError::MissingReference || e.Error == AsmError::BadStruct)
      continue;
    const std::string text = e.Text.substr(std::string("Hiba!!  ").size());
    return text.substr(0, text.find(base::text::msg("   Hibakód: ")));
  }
  CalcExpr anyName;
  anyName.OnLocation = [] { return uint16_t{0}; };
  anyName.OnSizeof = [](const std::string&) { return uint16_t{0}; };
  // Names, structure members ("point.y") among them.
  anyName.OnSymbol = [](const std::string& name, int64_t& value) {
    value = 0;
    if (name.empty() || asmtext::isDigit(name[0]) || name[0] == '.') return false;
    for (const char c : name)
      if (!asmtext::isWordChar(c) && c != '.') return false;
    return true;
  };
  for (const ReferenceElement& r : scratch.References) {
    if (!r.Pending() || r.Line != row) continue;
    const std::string expression(scratch.ReferenceExpression(r));
    for (const std::string& word : expressionWords(expression))
      if (isRegisterWord(word) &&
          (!context.registerLabels ||
           std::find(context.registerLabels->begin(), context.registerLabels->end(), word) ==
               context.registerLabels->end()))
        return AsmErrorMessage(AsmError::MissingReference, {expression});
    anyName.Evaluate(expression);
    if (anyName.Error != CalcExpr::kOk && anyName.Error != CalcExpr::kDivByZero)
      return AsmErrorMessage(AsmError::MissingReference, {expression});
  }
  return {};
}

// Whether the assembler's verdict on the line alone is its verdict in the
// source: an instruction (the assembler continues no instruction onto the next
// line), a "#define" or "#undef", a block word written with "#" (always
// refused), data that neither continues the line before nor goes on to the
// next, or a line the formatter cannot read at all.
bool judgedAlone(z80asm& assembler, const std::string& line, int flags) {
  AsmRowStruct row;
  std::string comment;
  auto previous = std::move(assembler.OnError);
  assembler.OnError = nullptr;
  const bool read = assembler.ParseLine(line, row, comment);
  assembler.OnError = std::move(previous);
  if (!read) return true;
  if (!row.Macro.empty()) return false;
  const std::string directive = base::text::lower(row.Directive);
  if (!row.Mnemonic.empty() || directive == "#define" || directive == "#undef" ||
      directive == "#phase" || directive == "#endphase")
    return true;
  const bool data = directive == "db" || directive == "dw" || directive == "ds" ||
                    directive == "pstr" || directive == "cstr";
  const int cp = z80asm::CommentPos(line);
  const std::string_view code =
      asmtext::trimmedView(cp > 0 ? std::string_view(line).substr(0, cp - 1) : line);
  return data && !(flags & 4) && (code.empty() || code.back() != ',');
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

SourceContext::SourceContext(const base::StringList& lines) {
  inMacro_.resize(static_cast<size_t>(lines.count()));
  bool inside = false;
  for (int i = 0; i < lines.count(); ++i) {
    const std::string_view code = asmtext::trimmedView(lines[i]);
    const std::string word = code.empty() || code[0] != '#'
                                 ? std::string()
                                 : base::text::lower(std::string(code.substr(0, 7)));
    if (word.rfind("#endm", 0) == 0) inside = false;
    inMacro_[static_cast<size_t>(i)] = inside;
    if (word.rfind("#macro", 0) == 0) inside = true;
    // "z:" or "bc equ 5": a register or condition word as a label.
    const size_t wordEnd = code.find_first_of(" \t:;");
    const std::string first = base::text::lower(std::string(code.substr(0, wordEnd)));
    if (!first.empty() && isRegisterWord(first) &&
        std::find(registerLabels_.begin(), registerLabels_.end(), first) == registerLabels_.end())
      registerLabels_.push_back(first);
    if (word == "#define") {
      defines_.push_back(lines[i]);
      // "#define NAME value": the name is the word after the directive.
      const std::string_view rest = asmtext::trimmedView(code.substr(7));
      const size_t end = rest.find_first_of(" \t;");
      defineNames_.push_back(base::text::lower(std::string(rest.substr(0, end))));
    }
  }
}

LineContext SourceContext::of(int index) const {
  const bool inside = index >= 0 && static_cast<size_t>(index) < inMacro_.size() &&
                      inMacro_[static_cast<size_t>(index)];
  return {inside, &defines_, &defineNames_, &registerLabels_, {}};
}

std::vector<std::string> RefusalsInSource(const z80asm& settingsFrom, const base::StringList& lines,
                                          const std::string& path) {
  z80asm scratch;
  scratch.IncludeDirs = settingsFrom.IncludeDirs;
  scratch.SourceDir = settingsFrom.SourceDir;
  scratch.Assemble(lines, path);
  std::vector<std::string> refusals(static_cast<size_t>(lines.count()));
  const std::string module = base::files::fileNameOf(path);
  for (const ErrorListElement& e : scratch.ErrorList) {
    // The source's own lines, not those of a file it includes.
    if ((e.Module != path && e.Module != module) || e.Line < 1 || e.Line > lines.count()) continue;
    std::string& refusal = refusals[static_cast<size_t>(e.Line - 1)];
    if (refusal.empty()) refusal = e.Text.substr(std::min(e.Text.size(), sizeof("Hiba!!  ") - 1));
  }
  return refusals;
}

std::vector<std::string> LineReading(const std::string& line) {
  const Split s = splitLine(line);
  std::vector<std::string> reading = codeTokens(s.code);
  reading.push_back(";" + s.comment);
  return reading;
}

LaidOutLine LayOutSourceLine(z80asm& assembler, const std::string& line, int flags,
                             const LineContext& context) {
  // An empty line stays empty, and a line of blanks becomes one (the
  // clock-cycle view leaves blanks on lines it has nothing to say about).
  if (blankLine(line)) return {{}, {}};
  // A line the assembler refuses stays as typed, with the assembler's own
  // word. Lines of a macro definition are read only where the macro is called.
  std::string refusal;
  if (!context.refusedInSource.empty())
    refusal = context.refusedInSource;
  else if (!context.inMacroDefinition && judgedAlone(assembler, line, flags))
    refusal = refusalOfLine(line, context);
  // A note of the user's own in front stays with its line as typed.
  // (Behind the clock-cycle view's note, when the view is on.)
  if (const std::string typed = withoutAnnotation(line); hasOwnNote(typed))
    return {typed, std::move(refusal)};
  if (!refusal.empty()) return {withoutAnnotation(line), std::move(refusal)};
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
