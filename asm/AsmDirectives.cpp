// Directives of pass 1 and the memory blocks.
#include <algorithm>
#include <limits>
#include <optional>

#include "asm/AsmUtil.h"
#include "asm/MemBlockOperand.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

namespace {
// The integer forms incbin takes: decimal, $hex or 0xhex, with a sign.
bool parseInteger(const std::string& text, long long& value) {
  std::string t = trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.erase(0, 1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.erase(0, 1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.erase(0, 2);
  }
  if (t.empty() || t.size() > 10) return false;
  long long v = 0;
  for (char c : t) {
    if (base == 10 ? !asmtext::isDigit(c) : !asmtext::isHexDigit(c)) return false;
    v = v * base + asmtext::hexValue(c);
  }
  value = negative ? -v : v;
  return true;
}
// Whether a data item is one string: quoted text whose first closing quote
// (a doubled quote is none) is its last character. "'a'+1" is an expression.
bool isStringItem(std::string_view item) {
  if (item.size() < 2 || !isQuote(item[0]) || item.back() != item[0]) return false;
  size_t k = 1;
  while (k < item.size() &&
         !(item[k] == item[0] && (k + 1 == item.size() || item[k + 1] != item[0])))
    k += item[k] == item[0] ? 2 : 1;
  return k + 1 == item.size();
}
}  // namespace

namespace {
// What the driver does around a directive's handler.
enum DirectiveFlags : uint8_t {
  kPlaced = 1,  // the line's address is noted before the handler runs
  kSized = 2,   // the bytes the handler emitted are noted as the line's size
};

struct DirectiveEntry {
  std::string_view Word;  // lower case
  bool (z80asm::*Run)(std::string_view word, const std::string& operand, int index);
  uint8_t Flags;
};

// Every directive pass 1 acts on, with its handler. A directive word of the
// vocabulary that is not listed (equ, enum, struct, end, ...) only notes the
// line's address and its empty size: the pre-pass or the preprocessor has
// done its work.
constexpr DirectiveEntry kDirectiveTable[] = {
    {"org", &z80asm::DirectiveOrg, 0},
    {"phase", &z80asm::DirectivePhase, 0},
    {"endphase", &z80asm::DirectiveEndPhase, 0},
    {"#phase", &z80asm::DirectiveRefused, 0},
    {"#endphase", &z80asm::DirectiveRefused, 0},
    {"ds", &z80asm::DirectiveDs, kPlaced | kSized},
    {"db", &z80asm::DirectiveData, kPlaced | kSized},
    {"dw", &z80asm::DirectiveData, kPlaced | kSized},
    {"pstr", &z80asm::DirectiveString, kPlaced | kSized},
    {"cstr", &z80asm::DirectiveString, kPlaced | kSized},
    {"free", &z80asm::DirectiveFree, kPlaced | kSized},
    {"endp", &z80asm::DirectiveFree, kPlaced | kSized},
    {"freemacro", &z80asm::DirectiveFreeMacro, kPlaced | kSized},
    {"incbin", &z80asm::DirectiveIncbin, kPlaced},
    {"#incbin", &z80asm::DirectiveIncbin, kPlaced},
    {"prgentry", &z80asm::DirectivePrgEntry, kPlaced},
    {"#prgentry", &z80asm::DirectivePrgEntry, kPlaced},
    {"genbinary", &z80asm::DirectiveGenBinary, kPlaced},
    {"genbin", &z80asm::DirectiveGenBinary, kPlaced},
    {"#genbinary", &z80asm::DirectiveGenBinary, kPlaced},
    {"#genbin", &z80asm::DirectiveGenBinary, kPlaced},
    {"genlist", &z80asm::DirectiveGenList, kPlaced},
    {"#genlist", &z80asm::DirectiveGenList, kPlaced},
    {"memblock", &z80asm::DirectiveMemBlock, kPlaced},
    {"mblock", &z80asm::DirectiveMemBlock, kPlaced},
    {"endmb", &z80asm::DirectiveEndMemBlock, kPlaced},
};
}  // namespace

bool z80asm::ExecuteDirective(const std::string& directiveWord, const std::string& operand,
                              int index) {
  const std::string lowerWord = base::text::lower(SubstituteDefine(directiveWord));
  const DirectiveEntry* entry = nullptr;
  for (const auto& e : kDirectiveTable)
    if (e.Word == lowerWord) {
      entry = &e;
      break;
    }
  const uint8_t flags = entry ? entry->Flags : kPlaced | kSized;
  if (flags & kPlaced) Rows.setAddress(index, Address);
  if (entry && !(this->*entry->Run)(lowerWord, operand, index)) return false;
  if (flags & kSized)
    if (const int start = Rows.address(index); start >= 0)
      Rows.setSize(index, static_cast<uint16_t>(Address - start));
  return true;
}

bool z80asm::DirectiveLiteral(std::string_view word, const std::string& operand, int index,
                              uint16_t& value) {
  value = Expr.Evaluate(operand);
  if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral) {
    ReportError(AsmError::BadNumber, index);
    return false;
  }
  return AddressFits(word, index);
}

bool z80asm::AddressFits(std::string_view word, int index) {
  // An address or a count of bytes above 16 bits would be cut to its low
  // bits: org 10000h would go to 0000h.
  if (Expr.Value >= 0 && Expr.Value <= 0xFFFF) return true;
  ReportError(AsmError::CountOutOfRange, index, {word, std::to_string(Expr.Value)});
  return false;
}

bool z80asm::DirectiveOrg(std::string_view word, const std::string& operand, int index) {
  uint16_t v;
  if (!DirectiveLiteral(word, operand, index, v)) return false;
  Address = v;
  PastMemoryEnd = false;
  if (!OrgSeen || v < Origin) Origin = v;
  OrgSeen = true;
  return true;
}

bool z80asm::DirectivePhase(std::string_view word, const std::string& operand, int index) {
  uint16_t v;
  if (!DirectiveLiteral(word, operand, index, v)) return false;
  PhaseOffset = static_cast<int>(Address) - static_cast<int>(v);
  return true;
}

bool z80asm::DirectiveRefused(std::string_view word, const std::string&, int index) {
  // A word of the vocabulary that does nothing would leave the source's
  // intent undone without a word: the word without its "#" does it.
  ReportError(AsmError::UnsupportedDirective, index, {word, word.substr(1)});
  return false;
}

bool z80asm::DirectiveEndPhase(std::string_view, const std::string&, int) {
  PhaseOffset = 0;
  return true;
}

bool z80asm::DirectiveDs(std::string_view word, const std::string& operand, int index) {
  const size_t comma = operand.find(',');
  const std::string countText = trim(operand.substr(0, comma));
  const uint16_t count = Expr.Evaluate(countText);
  if (Expr.Error == CalcExpr::kUndefined) {
    // The count must be known where the bytes are reserved.
    ReportError(AsmError::MissingReference, index, {countText});
    return false;
  }
  if (Expr.Error != CalcExpr::kOk) {
    ReportExpressionError(index);
    return false;
  }
  if (!AddressFits(word, index)) return false;
  if (count == 0) return true;
  uint16_t fill = 0;
  if (comma != std::string::npos) {
    fill = Expr.Evaluate(trim(operand.substr(comma + 1)));
    if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral) {
      ReportError(AsmError::BadNumber, index);
      return false;
    }
    if (!FitsField(Expr.Value, 8)) {
      ReportError(AsmError::DsFillNotByte, index);
      return false;
    }
  }
  const std::string lowerCount = base::text::lower(countText);
  if (const size_t s = lowerCount.find("sizeof("); s != std::string::npos) {
    const size_t close = countText.find(')', s + 7);
    const std::string type =
        countText.substr(s + 7, close == std::string::npos ? std::string::npos : close - s - 7);
    const int sym = FindSymbolByValue(LineAddress);
    if (sym >= 0) Symbols.SetStructType(static_cast<size_t>(sym), trim(type));
  }
  for (int i = 0; i < count; ++i) EmitByte(fill);
  return true;
}

bool z80asm::DirectiveData(std::string_view word, const std::string& operand, int index) {
  const bool isDb = word == "db";
  std::string rest = operand;
  // Every item holds something: "db 1,,2", "db ,1" and "db 1," are faults,
  // not shorter lists.
  const std::string_view all = trimmedView(operand);
  const bool emptyItem = !all.empty() && (all.front() == ',' || all.back() == ',');
  for (std::string item = NextDataItem(rest); !item.empty() || emptyItem || !rest.empty();
       item = NextDataItem(rest)) {
    if (item.empty()) {
      ReportError(AsmError::BadDataItem, index);
      break;
    }
    if (item == "#HIBA#") {
      ReportError(AsmError::BadDataItem, index);
      break;
    }
    if (isStringItem(item)) {
      if (!isDb) {
        ReportError(AsmError::StringNotAllowed, index);
        break;
      }
      // A doubled quote stands for one.
      for (size_t k = 1; k + 1 < item.size(); k += item[k] == item[0] ? 2 : 1)
        EmitByte(TargetChar(static_cast<uint8_t>(item[k])));
      continue;
    }
    bool other = false;  // a word in db, a byte in dw
    const std::string_view suffix = isDb ? ".w" : ".b";
    const std::string_view wrapper = isDb ? "word(" : "byte(";
    std::string expr = item;
    if (expr.size() >= suffix.size() && foldedAt(expr, expr.size() - suffix.size(), suffix)) {
      other = true;
      expr.resize(expr.size() - 2);
    } else if (foldedAt(expr, 0, wrapper)) {
      if (expr.back() != ')') {
        ReportError(AsmError::MissingItemParen, index);
        break;
      }
      other = true;
      expr = expr.substr(5, expr.size() - 6);
    }
    const bool word16 = isDb == other;
    const uint16_t v = EvaluateOperand(expr, index, word16 ? RefKind::Word : RefKind::Byte);
    if (Expr.Error != CalcExpr::kOk && Expr.Error != CalcExpr::kUndefined) break;
    if (word16)
      EmitWord(v);
    else
      EmitByte(v);
  }
  return true;
}

bool z80asm::DirectiveString(std::string_view word, const std::string& operand, int index) {
  EmitString(operand, word == "pstr", index);
  return true;
}

bool z80asm::DirectiveFree(std::string_view, const std::string&, int index) {
  ResolveReferencesBeforeFree("@");
  FreeLocalLabels("@", index);
  return true;
}

bool z80asm::DirectiveFreeMacro(std::string_view, const std::string& operand, int index) {
  const std::string given = trim(operand);
  const std::string prefix = given.empty() ? "@Macro_" : given;
  // An expansion's constants first: the references to them follow.
  if (const int k = ExpansionOfPrefix(prefix); k >= 0) {
    ResolveExpansionConstants(prefix, k);
    // An entry that waits for a label further down keeps the values of the
    // expansion's own labels, as the line written in place does.
    const std::string& entry = EntryValued.empty() ? EntryExpression : EntryValued;
    if (EntryForward && entry.find(prefix) != std::string::npos)
      EntryValued = WithValuesOf(entry, prefix);
  }
  ResolveReferencesBeforeFree(prefix);
  FreeLocalLabels(prefix, index);
  return true;
}

bool z80asm::DirectiveIncbin(std::string_view, const std::string& operand, int index) {
  // Without a count the file is taken from the offset to its end.
  constexpr long long kToTheEnd = std::numeric_limits<long long>::max();
  long long offset = 0, count = kToTheEnd;
  if (operand.empty() || !isQuote(operand[0])) {
    // The file name stands in quotes; without them there is no file to take.
    ReportError(AsmError::BadIncbinParam, index);
    return false;
  }
  std::string name;
  if (OpenQuoteChar(operand)) {
    ReportError(AsmError::MissingIncbinQuote, index, {StringDelimiter});
    name = operand;
  } else {
    name = ParseIncbinParams(operand, offset, count, index);
  }
  if (offset < 0 || count < 0) return false;
  const std::string path = FindIncludeFile(name, index);
  if (path.empty()) return false;
  InputFiles.push_back({path, index});
  const std::optional<uint64_t> size = base::files::fileSize(path);
  if (!size) {
    ReportError(AsmError::FileNotReadable, index, {base::text::utf8ToCp1250(path)});
    return false;
  }
  if (static_cast<unsigned long long>(offset) >= *size) {
    ReportError(AsmError::BadIncbinOffset, index);
    return false;
  }
  // A count the file cannot give is refused: the bytes would be missing.
  const uint64_t rest = *size - static_cast<uint64_t>(offset);
  if (count != kToTheEnd && static_cast<uint64_t>(count) > rest) {
    ReportError(AsmError::IncbinPastEnd, index,
                {base::text::utf8ToCp1250(path), std::to_string(offset), std::to_string(count),
                 std::to_string(*size)});
    return false;
  }
  // Only the part that is taken is read: it has to fit the image.
  const uint64_t take = std::min(static_cast<uint64_t>(count), rest);
  if (take > kMaxIncbinBytes) {
    ReportError(AsmError::IncbinTooBig, index, {base::text::utf8ToCp1250(path)});
    return false;
  }
  const auto bytes =
      base::files::readFileRange(path, static_cast<uint64_t>(offset), static_cast<size_t>(take));
  if (!bytes) {
    ReportError(AsmError::FileNotReadable, index, {base::text::utf8ToCp1250(path)});
    return false;
  }
  for (const uint8_t b : *bytes) EmitByte(b);
  IncbinBytes[index] = static_cast<int>(bytes->size());
  return true;
}

bool z80asm::DirectivePrgEntry(std::string_view, const std::string& operand, int index) {
  EntryExpression = operand;
  EntryValued.clear();
  EntryLine = index;
  NamedPastEnd.clear();
  const uint16_t v = Expr.Evaluate(operand);
  EntryForward = Expr.Error == CalcExpr::kUndefined;
  if (Expr.Error == CalcExpr::kOk) {
    if (PastEndLabel(Expr.Value, RefKind::Word, operand, index)) return false;
    WarnUnlessFits(Expr.Value, 16, operand, index);
    EntryAddress = v;
  } else if (Expr.Error == CalcExpr::kUndefined) {
    EntryAddress = 0;  // a label further down: the end of the run looks again
  } else {
    ReportExpressionError(index);
    return false;
  }
  return true;
}

bool z80asm::DirectiveGenBinary(std::string_view, const std::string&, int) {
  OutputFlags |= 1;
  return true;
}

bool z80asm::DirectiveGenList(std::string_view, const std::string&, int) {
  OutputFlags |= 2;
  return true;
}

void z80asm::LeaveMemBlock() {
  // A block in progress ends where its bytes stop; the main image resumes.
  if (OpenBlockStart == 0) return;
  CloseMemBlock(OpenBlockStart, Address);
  Address = BlockResume;
  PastMemoryEnd = BlockResumePastEnd;
  OpenBlockStart = 0;
}

bool z80asm::DirectiveMemBlock(std::string_view word, const std::string& operand, int index) {
  LeaveMemBlock();
  std::string label;
  const std::string text = asmtext::memBlockStart(operand, &label);
  label = trim(label);
  const uint16_t start = Expr.Evaluate(trim(text));
  // A block without a readable start is refused: its bytes would land in
  // the program instead.
  if (trim(text).empty()) {
    ReportError(AsmError::BadBlockStart, index);
    return false;
  }
  if (Expr.Error != CalcExpr::kOk && Expr.Error != CalcExpr::kUndefined) {
    ReportExpressionError(index);
    return false;
  }
  if (Expr.Error == CalcExpr::kOk && !AddressFits(word, index)) return false;
  if (start == 0) {
    ReportError(AsmError::BadBlockStart, index);
    return false;
  }
  if (!label.empty()) DefineSymbol(label, start, 0, index, 0);
  OpenBlockStart = start;
  BlockResume = Address;
  BlockResumePastEnd = PastMemoryEnd;
  Address = OpenMemBlock(start);
  BlockFull = Address == 0;  // a block reopened after it reached FFFFh
  PastMemoryEnd = BlockFull;
  BlockOverrunLine = -1;
  return true;
}

bool z80asm::DirectiveEndMemBlock(std::string_view, const std::string&, int) {
  LeaveMemBlock();
  return true;
}

std::string z80asm::ParseIncbinParams(const std::string& operand, long long& offset,
                                      long long& count, int index) {
  const char q = operand[0];
  const size_t close = operand.find(q, 1);
  const std::string namePart = operand.substr(0, close + 1);
  const std::string after = trim(operand.substr(close + 1));
  if (!after.empty()) {
    if (after[0] != ',' || trim(after.substr(1)).empty()) {
      ReportError(AsmError::BadIncbinParam, index);
    } else {
      const std::string items = after.substr(1);
      const size_t comma = items.find(',');
      long long v;
      if (parseInteger(items.substr(0, comma), v)) {
        offset = v;
        if (v < 0) ReportError(AsmError::BadIncbinOffset, index);
      } else {
        ReportError(AsmError::BadNumber, index);
      }
      if (comma != std::string::npos) {
        if (parseInteger(items.substr(comma + 1), v)) {
          count = v;
          if (v < 0) ReportError(AsmError::BadNumber, index);
        } else {
          ReportError(AsmError::BadNumber, index);
        }
      }
    }
  }
  return StripDelimiters(namePart, q);
}

int z80asm::FindMemBlock(uint16_t start) const {
  for (size_t i = 0; i < MemBlocks.size(); ++i)
    if (MemBlocks[i].Start == start) return static_cast<int>(i);
  return -1;
}

uint16_t z80asm::OpenMemBlock(uint16_t start) {
  const int i = FindMemBlock(start);
  if (i >= 0) return MemBlocks[static_cast<size_t>(i)].End;
  MemBlocks.push_back({start, start});
  return start;
}

void z80asm::CloseMemBlock(uint16_t start, uint16_t address) {
  const int i = FindMemBlock(start);
  if (i >= 0) MemBlocks[static_cast<size_t>(i)].End = address;
}
