// Symbols, pending constants, forward references and the constant pre-pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using namespace asmtext;

namespace {
std::string cleanName(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n.back() == ':') n.pop_back();
  return CalcExpr::StripByteSuffix(n);
}

// Whether a word of the expression begins with the prefix.
bool namesPrefix(std::string_view expression, const std::string& prefix) {
  if (prefix.empty()) return false;
  for (size_t p = expression.find(prefix); p != std::string::npos;
       p = expression.find(prefix, p + 1))
    if (p == 0 || !(isWordChar(expression[p - 1]) || expression[p - 1] == '.')) return true;
  return false;
}
// Whether the text holds the lower-case word in any case: a cheap test before
// a line is split to see whether it is such a directive.
bool holdsWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  const size_t last = text.size() - word.size();
  for (size_t i = 0; i <= last; ++i) {
    if ((text[i] | 0x20) != word[0]) continue;
    size_t k = 1;
    while (k < word.size() && (text[i + k] | 0x20) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}
}  // namespace

// Appends a new symbol; error 20 when the name exists. pending: the value
// waits for the expression.
int z80asm::AddSymbol(const std::string& name, int64_t value, const std::string* pending, int kind,
                      int line, int pass, bool wholeName) {
  const std::string n = wholeName ? name : cleanName(name);
  // A "?" stands in a name where the editor's text had a character the
  // source's code page lacks: names of different characters would be one.
  if (n.find('?') != std::string::npos) {
    ReportError(AsmError::NameWithQuestionMark, line, {n});
    return -1;
  }
  if (FindSymbol(n) >= 0) {
    ReportError(AsmError::LabelExists, line, {n});
    return -1;
  }
  asmtext::SymbolTable::Record v;
  v.setValue(value);
  v.Line = line;
  v.Pass = static_cast<uint8_t>(pass);
  v.Kind = static_cast<uint8_t>(kind);
  if (pending) {
    v.State = 2;
    v.Location = LineAddress;
    v.LocationPastEnd = LinePastEnd;
  }
  const int index = Symbols.add(n, v);
  if (n[0] != '@' && FirstLocalSymbol == static_cast<size_t>(index)) ++FirstLocalSymbol;
  if (pending) Symbols.SetExpression(static_cast<size_t>(index), *pending);
  WarnNumberLikeName(n, line);
  return index;
}

void z80asm::WarnNumberLikeName(const std::string& name, int line) {
  // A name such as "each" or "beefh" is a hexadecimal number to the
  // evaluator, which reads numbers before names: every reference gets the number.
  if (name.empty() || isDigit(name[0])) return;
  int64_t value = 0;
  if (!parseLiteral(name, value)) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(value & 0xFFFF));
  const std::string number = (isDigit(digits[0]) ? "" : "0") + std::string(digits) + "h";
  ReportWarning(AsmWarning::NumberLikeName, line, {name, number});
}

int z80asm::DefineSymbol(const std::string& name, int64_t value, int kind, int line, int pass) {
  return AddSymbol(name, value, nullptr, kind, line, pass);
}

int z80asm::DefineSymbolExpr(const std::string& name, const std::string& expression, int kind,
                             int line, int pass) {
  NamedPastEnd.clear();
  Expr.Evaluate(expression);
  if (Expr.Error == CalcExpr::kOk) {
    const int index = AddSymbol(name, Expr.Value, nullptr, kind, line, pass);
    NotePastEnd(index);
    return index;
  }
  if (Expr.Error == CalcExpr::kUndefined) return AddSymbol(name, 0, &expression, kind, line, pass);
  ReportExpressionError(line);
  return -1;
}

void z80asm::ReportExpressionError(int line) {
  int code;
  const std::string text = Expr.ErrorText(code);
  ReportError(text, code, line);
}

int z80asm::FindSymbol(const std::string& name) const {
  std::string_view n = name;
  if (!n.empty() && n.back() == ':') n.remove_suffix(1);
  return Symbols.find(n);
}

int z80asm::FindResolvedSymbol(const std::string& name) const {
  const int i = FindSymbol(name);
  return i >= 0 && Symbols.record(static_cast<size_t>(i)).State == 0 ? i : -1;
}

int z80asm::FindSymbolByValue(uint16_t value) const {
  for (size_t i = 0; i < Symbols.size(); ++i)
    if (!Symbols.removed(i) && Symbols.record(i).value() == value) return static_cast<int>(i);
  return -1;
}

uint16_t z80asm::EvaluateOperand(const std::string& expression, int line, RefKind kind,
                                 bool warnUnfit) {
  NamedPastEnd.clear();
  const uint16_t value = Expr.Evaluate(expression);
  if (Expr.Error == CalcExpr::kOk) {
    if (PastEndLabel(Expr.Value, kind, expression, line)) return 0;
    if (warnUnfit) WarnUnlessFits(Expr.Value, kind, expression, line);
    return value;
  }
  if (Expr.Error == CalcExpr::kUndefined) {
    ReferenceElement r;
    r.PatchAddress = Address;
    r.ExpressionStart = static_cast<uint32_t>(ReferenceTexts.size());
    r.ExpressionLength = static_cast<uint32_t>(expression.size());
    ReferenceTexts += expression;
    r.Line = line;
    r.Kind = kind;
    r.Location = LineAddress;
    r.LocationPastEnd = LinePastEnd;
    PendingReferences.push_back(static_cast<uint32_t>(References.size()));
    if (namesPrefix(expression, "@"))
      LocalReferences.push_back(static_cast<uint32_t>(References.size()));
    References.push_back(r);
    return 0;
  }
  ReportExpressionError(line);
  return 0;
}

bool z80asm::GetSymbolValue(const std::string& name, int64_t& value) const {
  int high;
  std::string n = CalcExpr::SplitByteSuffix(name, high);
  // A structure's "h" or "l" member is its own name, not a byte suffix.
  if (n.size() != name.size() && FindResolvedSymbol(name) >= 0) {
    n = name;
    high = 0;
  }
  value = 0;
  const int i = FindResolvedSymbol(n);
  if (i < 0) return false;
  const int64_t v = Symbols.record(static_cast<size_t>(i)).value();
  value = high ? static_cast<uint16_t>(v + high) : v;
  if (v > 0xFFFF && !high && NamedPastEnd.empty() &&
      std::find(LabelsPastEnd.begin(), LabelsPastEnd.end(), n) != LabelsPastEnd.end())
    NamedPastEnd = n;
  return true;
}

void z80asm::NotePastEnd(int index) {
  // A constant made from an address past FFFFh ("$", such a label) is such
  // an address too: a field too small for it refuses it as it refuses them.
  if (index < 0 || NamedPastEnd.empty() || Expr.Value <= 0xFFFF) return;
  LabelsPastEnd.emplace_back(Symbols.Name(static_cast<size_t>(index)));
}

int64_t z80asm::GetLocation() const {
  if (!LinePastEnd) return LineAddress;
  if (NamedPastEnd.empty()) NamedPastEnd = "$";
  return int64_t{LineAddress} + 0x10000;
}

bool z80asm::PastEndLabel(int64_t value, RefKind kind, std::string_view expression, int line) {
  if (NamedPastEnd.empty()) return false;
  const int bits = kind == RefKind::Word ? 16 : 8;
  if (kind == RefKind::Relative || FitsField(value, bits)) return false;
  char address[16];
  std::snprintf(address, sizeof address, "%Xh", static_cast<unsigned>(value));
  ReportError(AsmError::AddressPastMemoryEnd, line, {expression, address});
  return true;
}

uint16_t z80asm::GetStructSize(const std::string& name) {
  for (const auto& s : Structs)
    if (s.Name == name) return s.Size;
  // A structure whose size waits for a constant is known later: so is the
  // value that names it.
  if (std::any_of(WaitingLayouts.begin(), WaitingLayouts.end(),
                  [&](const Layout& l) { return !l.IsEnum && l.Name == name; })) {
    Expr.Error = CalcExpr::kUndefined;
    return 0;
  }
  ReportError(AsmError::BadStruct, CurrentLine, {name});
  return 0;
}

int z80asm::ResolvePendingSymbols() {
  int resolved = 0;
  const uint16_t saved = LineAddress;
  const bool savedPastEnd = LinePastEnd;
  for (size_t i = 0; i < Symbols.size(); ++i) {
    auto& s = Symbols.record(i);
    if (s.State != 2 || s.Removed) continue;
    // A chain of constants takes a pass for each link: a stop request is
    // answered within a pass, not only between them.
    if (StopRequested()) break;
    LineAddress = s.Location;
    LinePastEnd = s.LocationPastEnd;
    NamedPastEnd.clear();
    Expr.Evaluate(Symbols.Expression(i));
    if (Expr.Error == CalcExpr::kOk) {
      s.setValue(Expr.Value);
      s.State = 0;
      NotePastEnd(static_cast<int>(i));
      ++resolved;
    } else if (Expr.Error != CalcExpr::kUndefined) {
      ReportExpressionError(s.Line);
      break;
    }
  }
  LineAddress = saved;
  LinePastEnd = savedPastEnd;
  return resolved;
}

void z80asm::ResolveReferences() { ResolveReferenceList(PendingReferences); }

void z80asm::ResolveReferencesBeforeFree(const std::string& prefix) {
  // A local prefix needs only the references that name a local label: a
  // free after every routine and every macro expansion then costs what is
  // pending there, not every forward reference of the program.
  ResolveReferenceList(prefix[0] == '@' ? LocalReferences : PendingReferences);
}

void z80asm::ResolveReferenceList(std::vector<uint32_t>& list) {
  // Only the references still pending are visited.
  const uint16_t saved = LineAddress;
  const bool savedPastEnd = LinePastEnd;
  size_t kept = 0;
  for (const uint32_t k : list) {
    ReferenceElement& r = References[k];
    if (!r.Pending()) continue;
    LineAddress = r.Location;
    LinePastEnd = r.LocationPastEnd;
    NamedPastEnd.clear();
    const uint16_t value = Expr.Evaluate(ReferenceExpression(r));
    if (Expr.Error == CalcExpr::kUndefined) {
      list[kept++] = k;
      continue;
    }
    if (Expr.Error != CalcExpr::kOk) {
      ReportExpressionError(r.Line);
      list[kept++] = k;
      continue;
    }
    if (PastEndLabel(Expr.Value, r.Kind, WrittenExpression(k), r.Line)) {
      r.Kind = RefKind::Patched;
      continue;
    }
    WarnUnlessFits(Expr.Value, r.Kind, WrittenExpression(k), r.Line);
    switch (r.Kind) {
      case RefKind::Word:
        PatchWord(r.PatchAddress, value);
        break;
      case RefKind::Byte:
        PatchByte(r.PatchAddress, value);
        break;
      case RefKind::Immediate:
      case RefKind::Port:
        if (FitsField(Expr.Value, 8))
          PatchByte(r.PatchAddress, value);
        else
          ReportError(r.Kind == RefKind::Port ? AsmError::PortTooBig : AsmError::ByteTooBig,
                      r.Line);
        break;
      case RefKind::Relative:
        PatchByte(r.PatchAddress,
                  RelativeDisplacement(Expr.Value, AfterRelativeJump(r.Location, r.LocationPastEnd),
                                       r.Line));
        break;
      case RefKind::Displacement:
        CheckIndexDisplacement(Expr.Value, r.Line);
        PatchByte(r.PatchAddress, value);
        break;
      case RefKind::Patched:
        break;
    }
    r.Kind = RefKind::Patched;
  }
  list.resize(kept);
  LineAddress = saved;
  LinePastEnd = savedPastEnd;
}

std::string z80asm::UndefinedNameIn(std::string_view expression) {
  // The evaluator stops at the first name it cannot value: that one.
  std::string missing;
  const auto lookUp = Expr.OnSymbol;
  Expr.OnSymbol = [&](const std::string& name, int64_t& value) {
    if (lookUp(name, value)) return true;
    if (missing.empty()) missing = CalcExpr::StripByteSuffix(name);
    return false;
  };
  Expr.Evaluate(expression);
  Expr.OnSymbol = lookUp;
  return missing;
}

void z80asm::ReportMissingReferences() {
  // Each pending constant waits for the first name of its expression that
  // has no value. Following those links from constant to constant, a walk
  // ends at a name that is no pending constant, or runs into a cycle, which
  // keeps every constant on it and before it from its value. Each link is
  // found once and each constant walked once, so that the report costs what
  // the chains hold; a stop request ends it at once.
  std::vector<size_t> pending;               // the pending constants, in table order
  std::unordered_map<size_t, size_t> place;  // symbol -> its place in pending
  for (size_t i = 0; i < Symbols.size(); ++i) {
    if (Symbols.record(i).State != 2 || Symbols.removed(i)) continue;
    place.emplace(i, pending.size());
    pending.push_back(i);
  }
  constexpr size_t kNone = SIZE_MAX;
  // The pending constant a name leads to, kNone for a name that is none.
  const auto waitsFor = [&](std::string_view expression) {
    const std::string name = UndefinedNameIn(expression);
    const int i = name.empty() ? -1 : FindSymbol(name);
    const auto found = i < 0 ? place.end() : place.find(static_cast<size_t>(i));
    return found == place.end() ? kNone : found->second;
  };
  std::vector<size_t> next(pending.size(), kNone);
  for (size_t k = 0; k < pending.size(); ++k) {
    if (StopRequested()) return;
    next[k] = waitsFor(Symbols.Expression(pending[k]));
  }
  // 0 not walked yet, 1 on the walk under way, 2 walked; cycle: 1 leads
  // into a cycle, 2 on one.
  std::vector<uint8_t> walked(pending.size(), 0), cycle(pending.size(), 0);
  std::vector<size_t> path;
  for (size_t start = 0; start < pending.size(); ++start) {
    if (walked[start]) continue;
    if (StopRequested()) return;
    path.clear();
    size_t k = start;
    for (; k != kNone && !walked[k]; k = next[k]) {
      walked[k] = 1;
      path.push_back(k);
    }
    uint8_t reached = k != kNone && cycle[k] ? 1 : 0;
    if (k != kNone && walked[k] == 1) {
      // The walk came back to itself: from k on the path is the cycle.
      reached = 1;
      for (auto on = std::find(path.begin(), path.end(), k); on != path.end(); ++on) cycle[*on] = 2;
    }
    for (const size_t on : path) {
      walked[on] = 2;
      if (!cycle[on]) cycle[on] = reached;
    }
  }
  // Each cycle is named once, at the line of its first definition.
  std::vector<uint8_t> named(pending.size(), 0);
  bool anyNamed = false;
  for (size_t k = 0; k < pending.size(); ++k) {
    if (cycle[k] != 2 || named[k]) continue;
    if (StopRequested()) return;
    std::string text;
    size_t on = k;
    do {
      named[on] = 1;
      text += std::string(Symbols.Name(pending[on])) + " -> ";
      on = next[on];
    } while (on != k);
    text += Symbols.Name(pending[k]);
    anyNamed = true;
    ReportError(AsmError::CircularDefinition, Symbols.record(pending[k]).Line, {text});
  }
  // Every reference still missing is named, unless its line has its own
  // error already (an unreadable operand is no missing label) or a cycle
  // named above keeps it from its value.
  std::vector<int> faulty;
  for (const auto& e : ErrorList) faulty.push_back(e.Row);
  std::sort(faulty.begin(), faulty.end());
  for (const uint32_t k : PendingReferences) {
    const ReferenceElement& r = References[k];
    if (!r.Pending() || std::binary_search(faulty.begin(), faulty.end(), r.Line)) continue;
    if (StopRequested()) return;
    const std::string expression(ReferenceExpression(r));
    if (anyNamed) {
      const size_t waits = waitsFor(expression);
      if (waits != kNone && cycle[waits]) continue;
    }
    ReportError(AsmError::MissingReference, r.Line, {WrittenExpression(k)});
  }
}

std::string_view z80asm::WrittenExpression(uint32_t k) const {
  const ReferenceElement& r = References[k];
  const auto written = WrittenReferences.find(k);
  if (written == WrittenReferences.end()) return ReferenceExpression(r);
  return std::string_view(ReferenceTexts).substr(written->second.first, written->second.second);
}

int z80asm::FirstPendingReference() const {
  for (const uint32_t k : PendingReferences)
    if (References[k].Pending()) return static_cast<int>(k);
  return -1;
}

namespace {
// Whether a symbol is a constant (" equ ") of a macro expansion. Written in
// place such a line defines a constant, no local label of a routine: a free
// of local labels leaves it, and its expansion's end takes it out only once
// it has its value.
bool expansionName(std::string_view name) {
  if (name.substr(0, 7) != "@Macro_") return false;
  size_t i = 7;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i > 7 && i < name.size() && name[i] == '_';
}
bool expansionConstant(const SymbolTable::Record& r, std::string_view name) {
  return r.Kind == 1 && expansionName(name);
}
// Only a constant, or a name defined with "=", waits for its value: a label
// never does.
bool waitingExpansionConstant(const SymbolTable::Record& r, std::string_view name) {
  return r.State == 2 && expansionName(name);
}
bool keptThroughFree(const SymbolTable::Record& r, std::string_view name) {
  return (r.Kind == 1 || r.State == 2) && expansionName(name);
}

// The name that begins at p of the expression, as the evaluator reads it.
std::string_view nameAt(std::string_view expression, size_t p) {
  size_t end = p;
  while (end < expression.size() && (isWordChar(expression[end]) || expression[end] == '.')) ++end;
  return expression.substr(p, end - p);
}
}  // namespace

int z80asm::FindNamedSymbol(std::string_view name) const {
  const int i = Symbols.find(name);
  return i >= 0 ? i : Symbols.find(CalcExpr::StripByteSuffix(name));
}

bool z80asm::NamesFreedSymbol(std::string_view expression, const std::string& prefix,
                              SymbolTable::Keep keep) const {
  if (prefix.empty()) return false;
  for (size_t p = expression.find(prefix); p != std::string::npos;
       p = expression.find(prefix, p + 1)) {
    if (p > 0 && (isWordChar(expression[p - 1]) || expression[p - 1] == '.')) continue;
    const int i = FindNamedSymbol(nameAt(expression, p));
    if (i < 0 ||
        !keep(Symbols.record(static_cast<size_t>(i)), Symbols.Name(static_cast<size_t>(i))))
      return true;
  }
  return false;
}

bool z80asm::NamesOnlyKeptConstants(std::string_view expression, int ending) const {
  for (size_t p = expression.find('@'); p != std::string::npos; p = expression.find('@', p + 1)) {
    if (p > 0 && (isWordChar(expression[p - 1]) || expression[p - 1] == '.')) continue;
    const std::string_view name = nameAt(expression, p);
    const int i = FindNamedSymbol(name);
    if (i < 0) return false;
    const size_t at = static_cast<size_t>(i);
    if (!waitingExpansionConstant(Symbols.record(at), Symbols.Name(at))) return false;
    // Kept only when its expansion has ended (or ends now): an open one may
    // still give it its value and take it out.
    const int e = ExpansionOfName(Symbols.Name(at));
    if (e < 0 || (e != ending && (static_cast<size_t>(e) >= Expansions.size() ||
                                  Expansions[static_cast<size_t>(e)].Last >= CurrentLine)))
      return false;
    p += name.size() - 1;
  }
  return true;
}

void z80asm::FreeLocalLabels(const std::string& prefix, int /*line*/) {
  bool refused = false;
  const bool local = !prefix.empty() && prefix[0] == '@';
  const int expansion = ExpansionOfPrefix(prefix);
  // What stays: through a free of local labels every constant of an
  // expansion (and one defined with "=" while it waits), through the end of
  // an expansion those still waiting.
  const SymbolTable::Keep keep = prefix == "@" ? keptThroughFree : waitingExpansionConstant;
  std::vector<uint32_t>& list = local ? LocalReferences : PendingReferences;
  size_t kept = 0;
  for (const uint32_t k : list) {
    ReferenceElement& r = References[k];
    if (!r.Pending()) continue;
    if (expansion >= 0) {
      // The expansion's labels and constants that have their values keep
      // them in the references that still wait (for a label further down),
      // as the same line written in place does: only the names go.
      const std::string_view written = ReferenceExpression(r);
      if (written.find(prefix) != std::string_view::npos) {
        const std::string valued = WithValuesOf(std::string(written), prefix);
        if (valued != written) {
          WrittenReferences.try_emplace(k, r.ExpressionStart, r.ExpressionLength);
          r.ExpressionStart = static_cast<uint32_t>(ReferenceTexts.size());
          r.ExpressionLength = static_cast<uint32_t>(valued.size());
          ReferenceTexts += valued;
        }
      }
    }
    const std::string_view expression = ReferenceExpression(r);
    if (NamesFreedSymbol(expression, prefix, keep)) {
      ReportError(AsmError::MissingLabel, r.Line, {WrittenExpression(k)});
      r.Kind = RefKind::Patched;  // reported once as missing; not again at the end
      refused = true;
      continue;
    }
    // A reference that names only constants kept past their expansion's
    // end names nothing a free takes out: the run's end fills it in.
    if (!(local && expansion >= 0 && NamesOnlyKeptConstants(expression, expansion)))
      list[kept++] = k;
  }
  list.resize(kept);
  if (refused) return;
  if (expansion >= 0 && PrepassMacroLabels) RemovePrepassLabels(prefix, expansion);
  // An expansion's symbols lie after its call row; a free of local labels
  // starts at the first that may be one.
  const size_t from = expansion >= 0 ? LocalLabelsFrom(prefix) : local ? FirstLocalSymbol : 0;
  Symbols.removePrefixed(prefix, from, {&PrepassConstantsFrom, &PrepassConstantsTo}, keep);
  // Once every local label is gone, none comes before the end.
  if (prefix == "@" || FirstLocalSymbol > Symbols.size()) FirstLocalSymbol = Symbols.size();
  // The records taken out are dropped once they are half the table, so that
  // each costs its share of one rebuild.
  if (Symbols.removedCount() * 2 > Symbols.size())
    Symbols.compact({&PrepassConstantsFrom, &PrepassConstantsTo, &FirstLocalSymbol});
}

void z80asm::DropKeptExpansionConstants() {
  // Every other symbol of an expansion left with its expansion's end.
  Symbols.removePrefixed("@Macro_", 0,
                         {&PrepassConstantsFrom, &PrepassConstantsTo, &FirstLocalSymbol},
                         [](const SymbolTable::Record& r, std::string_view name) {
                           return !expansionConstant(r, name);
                         });
}

void z80asm::ResolveExpansionConstants(const std::string& prefix, int k) {
  // The constants its lines define that wait for a value: those the
  // pre-pass defined on its rows, and those of its lines that name "$" or
  // are defined with "=". Each is the expansion's own, or one whose name
  // the call made (a parameter in it), global as written in place, whose
  // expression names the expansion's own labels or constants.
  std::vector<size_t> waiting;
  const auto take = [&](size_t i) {
    if (Symbols.removed(i) || Symbols.record(i).State != 2) return;
    if (Symbols.Name(i).substr(0, prefix.size()) == prefix ||
        namesPrefix(Symbols.Expression(i), prefix))
      waiting.push_back(i);
  };
  if (PrepassMacroLabels && static_cast<size_t>(k) < Expansions.size()) {
    const Expansion& e = Expansions[static_cast<size_t>(k)];
    for (size_t i = FirstPrepassConstantAt(e.First);
         i < PrepassConstantsTo && Symbols.record(i).Line <= e.Last; ++i)
      take(i);
  }
  for (size_t i = std::max(LocalLabelsFrom(prefix), PrepassConstantsTo); i < Symbols.size(); ++i)
    take(i);
  if (waiting.empty()) return;
  // Its own labels are all defined now, and those above the call: each
  // constant takes its value as a sweep after pass 1 would give it, a chain
  // of them one link a sweep.
  const uint16_t saved = LineAddress;
  const bool savedPastEnd = LinePastEnd;
  for (bool progress = true; progress;) {
    progress = false;
    for (const size_t i : waiting) {
      auto& s = Symbols.record(i);
      if (s.State != 2) continue;
      LineAddress = s.Location;
      LinePastEnd = s.LocationPastEnd;
      NamedPastEnd.clear();
      Expr.Evaluate(Symbols.Expression(i));
      if (Expr.Error != CalcExpr::kOk) continue;  // the sweeps after pass 1 report the others
      s.setValue(Expr.Value);
      s.State = 0;
      NotePastEnd(static_cast<int>(i));
      progress = true;
    }
  }
  LineAddress = saved;
  LinePastEnd = savedPastEnd;
  // What still waits (for a label further down) outlives the expansion:
  // the values of the expansion's own symbols take their names' places.
  for (const size_t i : waiting)
    if (Symbols.record(i).State == 2)
      Symbols.SetExpression(i, WithValuesOf(std::string(Symbols.Expression(i)), prefix));
}

std::string z80asm::WithValuesOf(const std::string& expression, const std::string& prefix) const {
  std::string out;
  out.reserve(expression.size());
  char quote = 0;
  for (size_t i = 0; i < expression.size();) {
    const char c = expression[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c)) {
      quote = c;
    } else if (expression.compare(i, prefix.size(), prefix) == 0 &&
               (i == 0 || !(isWordChar(expression[i - 1]) || expression[i - 1] == '.'))) {
      const std::string name(nameAt(expression, i));
      int64_t value = 0;
      if (GetSymbolValue(name, value))
        out += "(" + std::to_string(value) + ")";
      else
        out += name;
      i += name.size();
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

int z80asm::ExpansionOfName(std::string_view name) const {
  static constexpr std::string_view kMacroPrefix = "@Macro_";
  if (name.substr(0, kMacroPrefix.size()) != kMacroPrefix) return -1;
  const auto digit = [&](size_t at) {
    return at < name.size() && name[at] >= '0' && name[at] <= '9';
  };
  size_t k = 0, i = kMacroPrefix.size();
  if (!digit(i)) return -1;
  for (; digit(i) && k < MacroCallRows.size(); ++i) k = k * 10 + static_cast<size_t>(name[i] - '0');
  if (i >= name.size() || name[i] != '_' || k >= MacroCallRows.size()) return -1;
  return static_cast<int>(k);
}

int z80asm::ExpansionOfPrefix(const std::string& prefix) const {
  const int k = ExpansionOfName(prefix);
  return k >= 0 && prefix.find('_', 7) + 1 == prefix.size() ? k : -1;
}

size_t z80asm::LocalLabelsFrom(const std::string& prefix) const {
  // The labels of macro expansion k that pass 1 defines are defined by its
  // own lines, after its call row, at the end of the table (the expansions
  // inside it have freed theirs); those the pre-pass defined (its
  // constants) lie among the pre-pass's constants, which end the search:
  // the constants of every later expansion lie there too.
  const int k = ExpansionOfPrefix(prefix);
  if (k < 0) return 0;
  const int callRow = MacroCallRows[static_cast<size_t>(k)];
  size_t from = Symbols.size();
  while (from > PrepassConstantsTo && Symbols.record(from - 1).Line > callRow) --from;
  return from;
}

size_t z80asm::FirstPrepassConstantAt(int row) const {
  // The pre-pass defined its constants in row order.
  size_t lo = PrepassConstantsFrom, hi = PrepassConstantsTo;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Symbols.record(mid).Line < row)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void z80asm::RemovePrepassLabels(const std::string& prefix, int k) {
  if (static_cast<size_t>(k) >= Expansions.size()) return;
  const Expansion& e = Expansions[static_cast<size_t>(k)];
  // Those of the expansion's rows lie together; a constant still waiting
  // for a value stays until it has one.
  for (size_t i = FirstPrepassConstantAt(e.First);
       i < PrepassConstantsTo && Symbols.record(i).Line <= e.Last; ++i)
    if (!Symbols.removed(i) && Symbols.Name(i).substr(0, prefix.size()) == prefix &&
        !waitingExpansionConstant(Symbols.record(i), Symbols.Name(i)))
      Symbols.remove(i);
}

bool z80asm::UsesLocation(const std::string& expression) const {
  char quote = 0;
  for (size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
      continue;
    }
    if (c == '$' && (i + 1 >= expression.size() || !asmtext::isHexDigit(expression[i + 1])))
      return true;
  }
  return false;
}

std::string z80asm::JoinContinuationLines(int index, std::string definition) {
  int k = index + 1;
  const auto endsWithComma = [](const std::string& s) {
    const std::string t = trim(s);
    return !t.empty() && t.back() == ',';
  };
  while (endsWithComma(definition) && k < Rows.count()) {
    const std::string next(Rows.processed(k));
    if (!(Preprocess(next, k) || SkipState())) definition += next;
    Rows.setProcessed(k, {});
    ++k;
  }
  return definition;
}

std::string z80asm::SplitSizeSuffix(const std::string& item, int& size) {
  std::string sizeText;
  const std::string name = SizeSuffixText(item, sizeText);
  if (sizeText.empty()) return name;
  const uint16_t v = Expr.Evaluate(sizeText);
  size = Expr.Error == CalcExpr::kOk ? v : 0;
  return name;
}

std::string z80asm::SizeSuffixText(const std::string& item, std::string& sizeText) const {
  sizeText.clear();
  const size_t dot = item.find('.');
  if (dot == std::string::npos) return item;
  const std::string lower = base::text::lower(item);
  const size_t b = lower.find(".b"), w = lower.find(".w");
  if (b != std::string::npos && b + 2 == lower.size())
    sizeText = "1";
  else if (w != std::string::npos && w + 2 == lower.size())
    sizeText = "2";
  else
    sizeText = SubstituteDefine(trim(item.substr(dot + 1)));
  return item.substr(0, dot);
}

bool z80asm::ContinueLayout(Layout& layout, bool lastTry) {
  CurrentLine = layout.Row;
  const std::string word = layout.IsEnum ? "enum" : "struct";
  // The value of an item's expression: false when a name in it is not known
  // yet (the definition waits), or, on the last try, refused at the line.
  const auto evaluate = [&](const std::string& text, int64_t& value, bool& refused) {
    refused = false;
    Expr.Evaluate(text);
    value = Expr.Value;
    if (Expr.Error == CalcExpr::kOk) return true;
    if (Expr.Error != CalcExpr::kUndefined) {
      if (layout.IsEnum)
        ReportError(AsmError::BadEnumValue, layout.Row);
      else
        ReportExpressionError(layout.Row);
    } else if (lastTry) {
      const std::string missing = UndefinedNameIn(text);
      ReportError(AsmError::MissingReference, layout.Row, {missing.empty() ? text : missing});
    } else {
      return false;
    }
    refused = true;
    return true;
  };
  // Sizes and values are 16-bit values (-32768..65535, a negative one as its
  // two's complement); only what no 16-bit field can hold is refused.
  const auto outOfRange = [&](int64_t value) {
    ReportError(AsmError::ValueOutOfRange, layout.Row, {word, std::to_string(value)});
  };
  for (; layout.Next < layout.Items.size(); ++layout.Next) {
    const LayoutItem& item = layout.Items[layout.Next];
    int64_t size = 1;
    bool refused = false;
    if (!item.Size.empty()) {
      if (!evaluate(item.Size, size, refused)) return false;
      if (refused) {
        size = 0;
      } else if (!FitsField(size, 16)) {
        outOfRange(size);
        size = 0;
      }
    }
    if (layout.IsEnum) {
      int64_t value = layout.Offset;
      if (!item.Value.empty()) {
        if (!evaluate(item.Value, value, refused)) return false;
        if (refused) continue;
      }
      if (!FitsField(value, 16)) {
        outOfRange(value);
        continue;
      }
      // A member holds the value it was given, as a constant does: -1 stays
      // -1, which a byte takes as FFh and a word as FFFFh.
      DefineSymbol(item.Name, value, 0, layout.Row, 2);
      // The counter goes on in 16 bits: from -1 to 0, from FFFFh to 0 as well.
      const int64_t next = value + size;
      layout.Offset =
          FitsField(next, 16) ? static_cast<int32_t>(next) : static_cast<uint16_t>(next);
      continue;
    }
    // A negative size steps back over the members before it (members that
    // share their bytes); it cannot step back before the structure's start.
    if (layout.Offset + size < 0) {
      ReportError(AsmError::MemberBeforeStart, layout.Row, {item.Name, std::to_string(size)});
      size = 0;
    }
    // A member keeps its whole name: "h" and "l" members (win.h) are no
    // byte suffixes of the structure's name.
    AddSymbol(layout.Name + "." + item.Name, layout.Offset, nullptr, 0, layout.Row, 2, true);
    layout.Offset += static_cast<int32_t>(size);
    if (!layout.Members.empty()) layout.Members += ",";
    layout.Members += item.Name + "." + std::to_string(size);
  }
  if (!layout.IsEnum) {
    // A structure of more than 64 KB has no size a word could hold.
    if (layout.Offset > 0xFFFF)
      ReportError(AsmError::CountOutOfRange, layout.Row, {word, std::to_string(layout.Offset)});
    Structs.push_back({layout.Name, static_cast<uint16_t>(layout.Offset), layout.Members});
  }
  return true;
}

void z80asm::PrepassConstants() {
  ResetDefines(true);
  std::vector<bool> passedOver(static_cast<size_t>(Rows.count()), false);
  AsmRowStruct row;
  std::vector<Layout>& waiting = WaitingLayouts;
  waiting.clear();
  const auto split = [](const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
      const size_t comma = text.find(',', start);
      items.push_back(
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return items;
  };
  for (int i = 0; i < Rows.count(); ++i) {
    if (StopRequested()) break;
    ShowProgress(i);
    const std::string_view current = Rows.processed(i);
    if (current.empty()) continue;
    // Only a line that begins with "#" can be a preprocessor line.
    if ((current[0] == '#' && Preprocess(std::string(current), i)) || SkipState()) {
      passedOver[static_cast<size_t>(i)] = true;
      continue;
    }
    if (current[0] == '#' || !(holdsWord(current, "enum") || holdsWord(current, "struct")))
      continue;
    const std::string line(current);  // the steps below may rewrite line i
    SplitLine(line, row, -1);
    Layout layout;
    layout.Row = i;
    if (row.Directive == "enum") {
      const std::string text = JoinContinuationLines(i, row.Operand1);
      Rows.setProcessed(i, "enum " + text);
      layout.IsEnum = true;
      for (const std::string& raw : split(text)) {
        const std::string item = trim(raw);
        if (item.empty()) continue;
        LayoutItem entry;
        const size_t eq = item.find('=');
        std::string name = eq == std::string::npos ? item : trim(item.substr(0, eq));
        if (eq != std::string::npos) {
          entry.Value = SubstituteDefine(trim(item.substr(eq + 1)));
          // An empty value is no value: refused as one that does not evaluate.
          if (entry.Value.empty()) entry.Value = "()";
        }
        entry.Name = SizeSuffixText(name, entry.Size);
        layout.Items.push_back(std::move(entry));
      }
    } else if (row.Directive == "struct") {
      const std::string text = JoinContinuationLines(i, row.Operand1);
      Rows.setProcessed(i, "struct " + text);
      const std::vector<std::string> items = split(text);
      const std::string name = trim(items[0]);
      // The first definition of a name stands, as a symbol's does.
      if (std::any_of(Structs.begin(), Structs.end(),
                      [&](const StructElement& st) { return st.Name == name; }) ||
          std::any_of(waiting.begin(), waiting.end(),
                      [&](const Layout& l) { return !l.IsEnum && l.Name == name; })) {
        ReportError(AsmError::StructExists, i, {name});
        continue;
      }
      if (name.find(':') != std::string::npos) ReportError(AsmError::StructNameColon, i);
      if (name.find('.') != std::string::npos) ReportError(AsmError::StructNameDot, i);
      layout.Name = name;
      for (size_t k = 1; k < items.size(); ++k) {
        const std::string item = trim(items[k]);
        if (item.empty()) continue;
        if (item == "h" || item == "H" || item == "l" || item == "L") {
          ReportError(AsmError::SingleHLMember, i);
          continue;
        }
        LayoutItem entry;
        entry.Name = SizeSuffixText(item, entry.Size);
        layout.Items.push_back(std::move(entry));
      }
    } else {
      continue;
    }
    if (!ContinueLayout(layout, false)) waiting.push_back(std::move(layout));
  }
  // Constants may name symbols defined further down; they stay pending.
  PrepassConstantsFrom = Symbols.size();
  std::string line;
  for (int i = 0; i < Rows.count(); ++i) {
    if (passedOver[static_cast<size_t>(i)]) continue;
    const std::string_view view = Rows.processed(i);
    if (view.empty() || view[0] == '#' || !holdsWord(view, "equ")) continue;
    line = view;
    SplitLine(line, row, -1);
    if (row.Directive != "equ" || row.Label.empty()) continue;
    if (UsesLocation(row.Operand1)) continue;  // defined in pass 1 at its address
    CurrentLine = i;
    DefineSymbolExpr(row.Label, row.Operand1, 1, i, 2);
  }
  PrepassConstantsTo = Symbols.size();
  FinishWaitingLayouts(true, false);
}

void z80asm::FinishWaitingLayouts(bool resolve, bool lastTry) {
  // The waiting definitions, as the constants they name get values.
  std::vector<Layout>& waiting = WaitingLayouts;
  if (waiting.empty()) return;
  const int line = CurrentLine;
  for (bool progress = true; progress && !waiting.empty();) {
    if (resolve)
      while (!StopRequested() && ResolvePendingSymbols() > 0) {
      }
    progress = false;
    for (size_t k = 0; k < waiting.size();) {
      if (ContinueLayout(waiting[k], false)) {
        waiting.erase(waiting.begin() + static_cast<long>(k));
        progress = true;
      } else {
        ++k;
      }
    }
  }
  if (lastTry) {
    // What still names an unknown constant is refused at its line; a sizeof
    // of such a structure is then no structure at all.
    std::vector<Layout> refused = std::move(waiting);
    waiting.clear();
    for (Layout& layout : refused) ContinueLayout(layout, true);
  }
  CurrentLine = line;
}
