// Splitting a line into its parts, and pass 1 for one processed line.
#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using namespace asmtext;
using namespace std::string_view_literals;  // word comparisons: sizes first

namespace {
// Position of the first ch outside quotes, npos when none.
size_t findOutsideQuotes(std::string_view s, char ch) {
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == ch) {
      return i;
    } else if (isQuote(c) && !afApostrophe(s, i)) {
      quote = c;
    }
  }
  return std::string_view::npos;
}

void assignWithoutBlanks(std::string& out, std::string_view s) {
  out.clear();
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
}

// A word written directly before its "(" with nothing after it is a name and
// its parameter text.
void cutAtParenthesis(std::string_view& word, std::string_view& rest) {
  if (!rest.empty()) return;
  const size_t p = word.find('(');
  if (p == std::string_view::npos) return;
  rest = word.substr(p);
  word = word.substr(0, p);
}

// The first word of text (up to the blank at blank) and the text after it.
void splitAtBlank(std::string_view text, size_t blank, std::string_view& word,
                  std::string_view& rest) {
  word = blank == std::string_view::npos ? text : text.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view() : viewAfterBlanks(text, blank + 1);
}

// The lower-case form of a word that may be a directive or a mnemonic, in
// buffer; empty when the word cannot be one (too long, or not ASCII).
template <size_t N>
std::string_view lowerKeyword(std::string_view word, char (&buffer)[N]) {
  if (word.size() > N) return {};
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (static_cast<unsigned char>(c) >= 0x80) return {};
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return {buffer, word.size()};
}

// The text without blanks outside quotes; a text without blanks is kept as
// it is, without a copy.
std::string withoutBlanksOutsideQuotes(std::string&& text) {
  if (text.find(' ') == std::string::npos && text.find('\t') == std::string::npos)
    return std::move(text);
  return z80asm::RemoveBlanksOutsideQuotes(text);
}

// Whether an operand could name ix or iy (it holds an "i" in either case).
bool mayNameIndexRegister(const std::string& operand) {
  for (const char c : operand)
    if ((c | 0x20) == 'i') return true;
  return false;
}

// Whether a word reads as a name: no digit first, then letters, digits,
// "_", "@" and ".".
bool looksLikeName(std::string_view word) {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
  for (const char c : word)
    if (!isWordChar(c) && c != '.') return false;
  return true;
}

// Whether an instruction's operand text is malformed in a way the split
// would hide: an empty operand (a comma first, last or after another), or
// two words side by side with only blanks between ("80 00h", "1 2"), which
// would be read as one.
bool malformedOperands(std::string_view text) {
  text = trimmedView(text);
  if (text.empty()) return false;
  char quote = 0;
  int depth = 0;
  bool empty = true;       // the operand since the last comma holds nothing yet
  bool afterWord = false;  // a word character came last, before any blanks
  bool blanks = false;     // blanks since the last character
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ' ' || c == '\t') {
      blanks = true;
      continue;
    }
    const bool word = isWordChar(c) || c == '$' || c == '.';
    if (word && afterWord && blanks) return true;
    blanks = false;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      if (empty) return true;
      empty = true;
      afterWord = false;
      continue;
    }
    empty = false;
    afterWord = word || (isQuote(c) && afApostrophe(text, i));
    if (isQuote(c) && !afApostrophe(text, i)) quote = c;
  }
  return empty;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const auto w : words)
    if (word == w) return true;
  return false;
}
}  // namespace

bool z80asm::SplitLine(std::string_view line, AsmRowStruct& row, int lineIndex) {
  return SplitLineParts(line, row, lineIndex, true);
}

bool z80asm::SplitLineParts(std::string_view line, AsmRowStruct& row, int lineIndex,
                            bool operands) {
  // The row's strings are emptied, not replaced, so that a row used for line
  // after line keeps its buffers.
  for (std::string* part : {&row.Label, &row.Mnemonic, &row.Operand1, &row.Operand2, &row.Operand3,
                            &row.Directive, &row.Macro})
    part->clear();
  row.BadOperands = false;
  if (line.empty() || line == "0") return true;

  std::string_view word, rest;
  splitAtBlank(line, findOutsideQuotes(line, ' '), word, rest);

  if (!word.empty() && word[0] == '#' && foldedEquals(word, "#macro")) {
    row.Directive = "#macro";
    const size_t p = rest.find('(');
    if (p != std::string_view::npos) {
      row.Macro = trimEnd(std::string(rest.substr(0, p)));
      row.Operand1 = RemoveBlanksOutsideQuotes(rest.substr(p));
    } else {
      row.Macro = rest;
    }
    return true;
  }
  cutAtParenthesis(word, rest);

  // 0 macro, 1 directive, 2 mnemonic, -1 none. A directive or mnemonic
  // leaves its lower-case form in lowerWord for the row.
  char lowerBuffer[16];
  std::string_view lowerWord;
  const auto classify = [&](std::string_view w) {
    if (!Macros.empty() && FindMacro(std::string(w)) >= 0) return 0;
    lowerWord = lowerKeyword(w, lowerBuffer);
    if (lowerWord.empty()) return -1;
    if (IsDirectiveWord(lowerWord)) return 1;
    if (MnemonicIndex(lowerWord) >= 0) return 2;
    return -1;
  };
  int cls = classify(word);
  if (cls < 0) {
    const std::string_view first = word;
    row.Label = word;
    if (rest.empty()) return true;
    // A blank inside quotes splits no word: a labelled macro call keeps a
    // quoted argument that holds one.
    splitAtBlank(rest, findOutsideQuotes(rest, ' '), word, rest);
    // The word after a label that is neither a word of the language nor
    // reads as a name ("a,5", "(hl)", "1") is an operand: then the first
    // word was the mistyped mnemonic, as it is on an indented line.
    cutAtParenthesis(word, rest);
    const bool operandNext = !looksLikeName(word);
    cls = classify(word);
    if (cls < 0) {
      // A "#" word is no label (the preprocessor takes every line that opens
      // with one): it is the word to name.
      std::string_view bad =
          !first.empty() && first.back() != ':' &&
                  (first[0] == '#' || operandNext || IndentedSourceLine(lineIndex))
              ? first
              : word;
      // A line that opens with an operand has no word to name: quote the line.
      if (bad.empty()) bad = line;
      if (OnError)
        OnError(AsmErrorMessage(AsmError::BadMnemonic, {bad}));
      else
        ReportError(AsmError::BadMnemonic, lineIndex, {bad});
      return false;
    }
  }
  if (cls == 0) {
    row.Macro = word;
    row.Operand1 = RemoveBlanksOutsideQuotes(rest);
    return true;
  }
  if (cls == 1) {
    row.Directive = lowerWord;
    row.Operand1 = rest;
    return true;
  }

  row.Mnemonic = lowerWord;
  if (!operands) return true;
  row.BadOperands = malformedOperands(rest);
  const std::string_view m = lowerWord;
  const size_t comma = findOutsideQuotes(rest, ',');
  if (comma != std::string_view::npos) {
    assignWithoutBlanks(row.Operand1, rest.substr(0, comma));
    const std::string_view after = rest.substr(comma + 1);
    if (isOneOf(m, {"ld", "add", "adc", "sbc"}))
      row.Operand2 = trimmedView(CollapseBlanks(after));
    else
      assignWithoutBlanks(row.Operand2, after);
    const bool mpage = foldedAt(row.Operand2, 0, "mpage");
    if (foldedAt(row.Operand2, 0, "af'")) row.Operand2 = "af'";
    if (!mpage) {
      // A comma inside a quoted character (ld a,',') separates nothing.
      const size_t c2 = findOutsideQuotes(row.Operand2, ',');
      if (c2 != std::string::npos) {
        row.Operand3.assign(row.Operand2, c2 + 1);
        row.Operand2.resize(c2);
      }
    }
  } else if (isOneOf(m, {"cp", "or", "xor", "and", "sub"})) {
    row.Operand1 = trimmedView(CollapseBlanks(rest));
  } else {
    assignWithoutBlanks(row.Operand1, rest);
  }
  return true;
}

bool z80asm::IndentedSourceLine(int index) const {
  if (index < 0 || index >= Rows.count() || Rows.isMarker(index)) return false;
  const std::string_view text = Rows.raw(index);
  return !text.empty() && (text[0] == ' ' || text[0] == '\t');
}

void z80asm::WarnIndentedLoneWord(const std::string& word, int index) {
  // A word written alone on an indented line is more often a mistyped
  // mnemonic than a label; written at the start of its line or with a colon
  // it is plainly a label.
  if (word.back() == ':' || index < 0 || index >= LineMap.count()) return;
  const std::string& entry = LineMap[index];
  const size_t tab = entry.find(":\t");
  if (tab == std::string::npos || entry[0] == '*' || entry[0] == '#') return;
  const std::string_view text = std::string_view(entry).substr(tab + 2);
  if (text.empty() || (text[0] != ' ' && text[0] != '\t')) return;
  const int cp = CommentPos(text);
  const std::string_view code = cp > 0 ? text.substr(0, static_cast<size_t>(cp - 1)) : text;
  if (trimmedView(code) != word) return;
  ReportWarning(AsmWarning::IndentedLoneWord, index, {word});
}

bool z80asm::IsDirectiveWord(std::string_view lowerWord) const {
  // The word list never changes after construction; a table answers at once.
  if (DirectiveTable.empty())
    for (const auto& d : Directives) DirectiveTable.add(base::text::lower(d));
  return DirectiveTable.find(lowerWord) >= 0;
}

bool z80asm::ParseLine(const std::string& line, AsmRowStruct& row, std::string& comment) {
  comment.clear();
  std::string_view code = line;
  if (const int cp = CommentPos(line); cp > 0) {
    comment = line.substr(static_cast<size_t>(cp - 1));
    code.remove_suffix(comment.size());
  }
  if (!SplitLine(NormaliseCode(line, code, 0, true), row, -1)) return false;
  // Operands that pass 1 refuses are no line to read back either.
  if (row.BadOperands) {
    if (OnError) OnError(AsmErrorMessage(AsmError::SyntaxError));
    return false;
  }
  return true;
}

int z80asm::GroupIndex(const base::StringList& list, const asmtext::WordTable& index,
                       const std::string& word) {
  // The groups hold lower-case ASCII words, so a word without capitals or
  // non-ASCII bytes matches one only exactly and is found by hashing.
  for (const char c : word)
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return list.indexOf(word);
  return index.find(word);
}

void z80asm::ApplyDefine(std::string& token) const {
  // Replaces in place: a word that names no define is not copied at all.
  for (const auto& d : Defines)
    if (!d.Value.empty() && base::text::equalsIgnoreCase(d.Name, token)) {
      token = d.Value;
      return;
    }
}

std::string z80asm::SubstituteDefine(const std::string& token) const {
  std::string text = token;
  ApplyDefine(text);
  return text;
}

void z80asm::AssembleLine(const std::string& line, int index) {
  if (line.empty() || line == "0") return;
  if (Preprocess(line, index) || SkipState()) return;
  CurrentLine = index;
  LineAddress = static_cast<uint16_t>(Address - PhaseOffset);
  LinePastEnd = LogicalAddress() > 0xFFFF;
  AsmRowStruct row;
  SplitLine(line, row, index);

  // Constants, enumerations and structures belong to the pre-pass; only a
  // constant that names "$" waits for its line's address.
  if (row.Directive == "equ"sv) {
    if (!row.Label.empty() && UsesLocation(row.Operand1))
      DefineSymbolExpr(row.Label, row.Operand1, 1, index, 0);
    return;
  }
  if (row.Directive == "enum"sv || row.Directive == "struct"sv) return;

  if (!row.Label.empty()) {
    if (row.Directive == "="sv) {
      // Such a constant is defined here, after the pre-pass: a structure
      // or enumeration whose size or value names it goes on from here.
      if (DefineSymbolExpr(row.Label, row.Operand1, 0, index, 0) >= 0)
        FinishWaitingLayouts(false, false);
      return;
    }
    // A label past the end of the memory keeps its address, not wrapped
    // to 0000h: a field too small for it refuses it.
    const int address = LogicalAddress();
    if (address > 0xFFFF && DefineSymbol(row.Label, address, 0, index, 0) >= 0)
      LabelsPastEnd.push_back(CalcExpr::StripByteSuffix(
          row.Label.back() == ':' ? row.Label.substr(0, row.Label.size() - 1) : row.Label));
    else if (address <= 0xFFFF)
      DefineSymbol(row.Label, LineAddress, 0, index, 0);
  }
  if (row.Directive.empty() && row.Mnemonic.empty()) {
    if (!row.Label.empty() && row.Macro.empty()) WarnIndentedLoneWord(row.Label, index);
    return;
  }
  if (!row.Directive.empty()) {
    ExecuteDirective(row.Directive, row.Operand1, index);
    return;
  }

  if (row.BadOperands) {
    ReportError(AsmError::SyntaxError, index);
    return;
  }
  std::string mnemonic = std::move(row.Mnemonic);
  std::string op1 = withoutBlanksOutsideQuotes(std::move(row.Operand1));
  std::string op2 = withoutBlanksOutsideQuotes(std::move(row.Operand2));
  std::string op3 = withoutBlanksOutsideQuotes(std::move(row.Operand3));
  ApplyDefine(mnemonic);
  ApplyDefine(op1);
  ApplyDefine(op2);
  ApplyDefine(op3);
  Rows.setAddress(index, Address);
  IndexPrefix = 0;
  Displacement = 0x100;
  HasDisplacement = false;
  HalfIndexRegister = false;
  CbGroup = false;

  if (op1.empty() && op2.empty()) {
    if (!EncodeNoOperand(mnemonic, index)) ReportError(AsmError::BadLineSyntax, index);
    return;
  }
  if (!BracketsBalanced(op1, '(', ')') || !BracketsBalanced(op2, '(', ')')) {
    ReportError(AsmError::MissingCloseParen, index);
    return;
  }

  // A third operand is read only by ld (as an error) and the CB group.
  const int cbIndex = GroupIndex(CbGroupList, CbGroupIndex, mnemonic);
  if (!op3.empty() && mnemonic != "ld"sv && cbIndex < 0) {
    ReportError(AsmError::SyntaxError, index);
    return;
  }
  // Only an operand that names ix or iy has anything to rewrite or refuse.
  if (mayNameIndexRegister(op1) || mayNameIndexRegister(op2)) {
    const std::string w1 = base::text::lower(op1), w2 = base::text::lower(op2);
    const int errorsBefore = ErrorCount;
    op1 = RewriteIndexOperand(op1, index);
    op2 = RewriteIndexOperand(op2, index);
    if (ErrorCount != errorsBefore) return;  // a bad displacement ends the line
    bool bad = false;
    CheckIndexOperands(mnemonic, w1, w2, base::text::lower(op1), base::text::lower(op2), index,
                       bad);
    if (bad) return;
  }

  if (cbIndex >= 0) {
    EncodeCbGroup(mnemonic, op1, index, op3, op2);
  } else if (mnemonic == "ld"sv && !op1.empty() && !op2.empty()) {
    if (!op3.empty())
      ReportError(AsmError::SyntaxError, index);
    else
      EncodeLd(op1, op2, index);
  } else if (GroupIndex(AluGroupList, AluGroupIndex, mnemonic) >= 0 && !op1.empty()) {
    EncodeAlu(mnemonic, op1, index, op2);
  } else if ((mnemonic == "push"sv || mnemonic == "pop"sv || mnemonic == "rst"sv) && !op1.empty()) {
    if (!op2.empty())
      ReportError(AsmError::BadLineSyntax, index);
    else
      EncodePushPopRst(mnemonic, op1, index);
  } else if ((mnemonic == "in"sv || mnemonic == "out"sv) && !op1.empty() && !op2.empty()) {
    EncodeInOut(mnemonic, op1, index, op2);
  } else if (mnemonic == "ret"sv && op2.empty()) {
    EncodeRetCondition(op1, index);
  } else if ((mnemonic == "call"sv || mnemonic == "jp"sv) && !op1.empty()) {
    EncodeCallJp(mnemonic, op1, index, op2);
  } else if ((mnemonic == "jr"sv || mnemonic == "djnz"sv) && !op1.empty()) {
    EncodeJrDjnz(mnemonic, op1, index, op2);
  } else if (!EncodeMisc(mnemonic, op1, index, op2)) {
    ReportError(AsmError::SyntaxError, index);
  }
}
