// Splitting a line into its parts, and pass 1 for one processed line.
#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

namespace {
// Position of the first ch outside quotes, npos when none.
size_t findOutsideQuotes(const std::string& s, char ch) {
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
  return std::string::npos;
}

std::string removeAllBlanks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// A word written directly before its "(" with nothing after it is a name and
// its parameter text.
void cutAtParenthesis(std::string& word, std::string& rest) {
  if (!rest.empty()) return;
  const size_t p = word.find('(');
  if (p == std::string::npos) return;
  rest = word.substr(p);
  word.resize(p);
}
}  // namespace

bool z80asm::SplitLine(const std::string& line, AsmRowStruct& row, int lineIndex) {
  return SplitLineParts(line, row, lineIndex, true);
}

bool z80asm::SplitLineParts(const std::string& line, AsmRowStruct& row, int lineIndex,
                            bool operands) {
  row = AsmRowStruct{};
  if (line.empty() || line == "0") return true;

  size_t blank = findOutsideQuotes(line, ' ');
  std::string word = blank == std::string::npos ? line : line.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : textAfterBlanks(line, blank + 1);

  if (!word.empty() && word[0] == '#' && base::text::lower(word) == "#macro") {
    row.Directive = "#macro";
    const size_t p = rest.find('(');
    if (p != std::string::npos) {
      row.Macro = trimEnd(rest.substr(0, p));
      row.Operand1 = RemoveBlanksOutsideQuotes(rest.substr(p));
    } else {
      row.Macro = rest;
    }
    return true;
  }
  cutAtParenthesis(word, rest);

  // 0 macro, 1 directive, 2 mnemonic, -1 none. A directive or mnemonic
  // leaves its lower-case form in lowerWord for the row.
  std::string lowerWord;
  const auto classify = [&](const std::string& w) {
    if (!Macros.empty() && FindMacro(w) >= 0) return 0;
    lowerWord = base::text::lower(w);
    if (IsDirectiveWord(lowerWord)) return 1;
    if (MnemonicIndex(lowerWord) >= 0) return 2;
    return -1;
  };
  int cls = classify(word);
  if (cls < 0) {
    row.Label = word;
    if (rest.empty()) return true;
    blank = rest.find(' ');
    word = blank == std::string::npos ? rest : rest.substr(0, blank);
    rest = blank == std::string::npos ? "" : textAfterBlanks(rest, blank + 1);
    cutAtParenthesis(word, rest);
    cls = classify(word);
    if (cls < 0) {
      const std::string message = msg("Hibás mnemonik: '") + word + "'";
      if (OnError)
        OnError(message);
      else
        ReportError(message, 3, lineIndex);
      return false;
    }
  }
  if (cls == 0) {
    row.Macro = word;
    row.Operand1 = RemoveBlanksOutsideQuotes(rest);
    return true;
  }
  if (cls == 1) {
    row.Directive = std::move(lowerWord);
    row.Operand1 = rest;
    return true;
  }

  row.Mnemonic = trim(lowerWord);
  if (!operands) return true;
  const std::string& m = row.Mnemonic;
  const size_t comma = findOutsideQuotes(rest, ',');
  if (comma != std::string::npos) {
    row.Operand1 = removeAllBlanks(rest.substr(0, comma));
    const std::string after = rest.substr(comma + 1);
    if (m == "ld" || m == "add" || m == "adc" || m == "sbc")
      row.Operand2 = trim(CollapseBlanks(after));
    else
      row.Operand2 = removeAllBlanks(after);
    const bool mpage = foldedAt(row.Operand2, 0, "mpage");
    if (foldedAt(row.Operand2, 0, "af'")) row.Operand2 = "af'";
    if (!mpage) {
      const size_t c2 = row.Operand2.find(',');
      if (c2 != std::string::npos) {
        row.Operand3 = row.Operand2.substr(c2 + 1);
        row.Operand2.resize(c2);
      }
    }
  } else if (m == "cp" || m == "or" || m == "xor" || m == "and" || m == "sub") {
    row.Operand1 = trim(CollapseBlanks(rest));
  } else {
    row.Operand1 = removeAllBlanks(rest);
  }
  return true;
}

bool z80asm::IsDirectiveWord(const std::string& lowerWord) const {
  // The word list never changes after construction; a set answers at once.
  if (DirectiveSet.empty())
    for (const auto& d : Directives) DirectiveSet.insert(base::text::lower(d));
  return DirectiveSet.count(lowerWord) != 0;
}

bool z80asm::ParseLine(const std::string& line, AsmRowStruct& row, std::string& comment) {
  comment.clear();
  const int cp = CommentPos(line);
  if (cp > 0) comment = line.substr(static_cast<size_t>(cp - 1));
  return SplitLine(NormaliseLine(line, 0, true), row, -1);
}

std::string z80asm::SubstituteDefine(const std::string& token) const {
  for (const auto& d : Defines)
    if (!d.Value.empty() && base::text::equalsIgnoreCase(d.Name, token)) return d.Value;
  return token;
}

int z80asm::GroupIndex(const base::StringList& list,
                       const std::unordered_map<std::string, int>& index, const std::string& word) {
  // The groups hold lower-case ASCII words, so a word without capitals or
  // non-ASCII bytes matches one only exactly and is found by hashing.
  for (const char c : word)
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return list.indexOf(word);
  const auto it = index.find(word);
  return it == index.end() ? -1 : it->second;
}

void z80asm::ApplyDefine(std::string& token) const {
  // Replaces in place: a word that names no define is not copied at all.
  for (const auto& d : Defines)
    if (!d.Value.empty() && base::text::equalsIgnoreCase(d.Name, token)) {
      token = d.Value;
      return;
    }
}

void z80asm::AssembleLine(const std::string& line, int index) {
  if (line.empty() || line == "0") return;
  if (Preprocess(line, index) || SkipState()) return;
  CurrentLine = index;
  LineAddress = static_cast<uint16_t>(Address - PhaseOffset);
  AsmRowStruct row;
  SplitLine(line, row, index);

  // Constants, enumerations and structures belong to the pre-pass; only a
  // constant that names "$" waits for its line's address.
  if (row.Directive == "equ") {
    if (!row.Label.empty() && UsesLocation(row.Operand1))
      DefineSymbolExpr(row.Label, row.Operand1, 1, index, 0);
    return;
  }
  if (row.Directive == "enum" || row.Directive == "struct") return;

  if (!row.Label.empty()) {
    if (row.Directive == "=") {
      DefineSymbolExpr(row.Label, row.Operand1, 0, index, 0);
      return;
    }
    DefineSymbol(row.Label, LineAddress, 0, index, 0);
  }
  if (row.Directive.empty() && row.Mnemonic.empty()) return;
  if (!row.Directive.empty()) {
    ExecuteDirective(row.Directive, row.Operand1, index);
    return;
  }

  std::string mnemonic = std::move(row.Mnemonic);
  std::string op1 = RemoveBlanksOutsideQuotes(row.Operand1);
  std::string op2 = RemoveBlanksOutsideQuotes(row.Operand2);
  std::string op3 = RemoveBlanksOutsideQuotes(row.Operand3);
  ApplyDefine(mnemonic);
  ApplyDefine(op1);
  ApplyDefine(op2);
  ApplyDefine(op3);
  RowIndex[static_cast<size_t>(index)].Address = Address;

  if (op1.empty() && op2.empty()) {
    if (!EncodeNoOperand(mnemonic, index)) ReportError(msg("Hibás sor szintaxis!"), 2, index);
    return;
  }
  if (!BracketsBalanced(op1, '(', ')') || !BracketsBalanced(op2, '(', ')')) {
    ReportError(msg("Hiányzó zárójel: ')'"), 100, index);
    return;
  }
  IndexPrefix = 0;
  Displacement = 0x100;
  HasDisplacement = false;
  HalfIndexRegister = false;
  CbGroup = false;

  // A third operand is read only by ld (as an error) and the CB group.
  if (!op3.empty() && mnemonic != "ld" && GroupIndex(CbGroupList, CbGroupIndex, mnemonic) < 0) {
    ReportError(msg("Szintaktikai hiba"), 2, index);
    return;
  }
  const std::string w1 = base::text::lower(op1), w2 = base::text::lower(op2);
  const int errorsBefore = ErrorCount;
  op1 = RewriteIndexOperand(op1, index);
  op2 = RewriteIndexOperand(op2, index);
  if (ErrorCount != errorsBefore) return;  // a bad displacement ends the line
  bool bad = false;
  CheckIndexOperands(mnemonic, w1, w2, base::text::lower(op1), base::text::lower(op2), index, bad);
  if (bad) return;

  bool ok = true;
  bool adjust = true;
  if (GroupIndex(CbGroupList, CbGroupIndex, mnemonic) >= 0) {
    ok = EncodeCbGroup(mnemonic, op1, index, op3, op2);
  } else if (mnemonic == "ld" && !op1.empty() && !op2.empty()) {
    if (!op3.empty()) {
      ReportError(msg("Szintaktikai hiba"), 2, index);
      adjust = false;
    } else {
      ok = EncodeLd(op1, op2, index);
    }
  } else if (GroupIndex(AluGroupList, AluGroupIndex, mnemonic) >= 0 && !op1.empty()) {
    ok = EncodeAlu(mnemonic, op1, index, op2);
  } else if ((mnemonic == "push" || mnemonic == "pop" || mnemonic == "rst") && !op1.empty()) {
    if (!op2.empty()) {
      ReportError(msg("Hibás sor szintaxis!"), 2, index);
      adjust = false;
    } else {
      ok = EncodePushPopRst(mnemonic, op1, index);
    }
  } else if ((mnemonic == "in" || mnemonic == "out") && !op1.empty() && !op2.empty()) {
    ok = EncodeInOut(mnemonic, op1, index, op2);
  } else if (mnemonic == "ret" && op2.empty()) {
    ok = EncodeRetCondition(op1, index);
  } else if ((mnemonic == "call" || mnemonic == "jp") && !op1.empty()) {
    ok = EncodeCallJp(mnemonic, op1, index, op2);
  } else if ((mnemonic == "jr" || mnemonic == "djnz") && !op1.empty()) {
    ok = EncodeJrDjnz(mnemonic, op1, index, op2);
  } else {
    ok = EncodeMisc(mnemonic, op1, index, op2);
    if (!ok) {
      ReportError(msg("Szintaktikai hiba"), 2, index);
      adjust = false;
    }
  }
  if (adjust) AdjustIndexClocks(index);
}
