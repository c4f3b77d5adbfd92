// The Fast C symbol table, the labels of C names, calls with their routine
// requests, and the macro hooks of the line reader.
#include <algorithm>

#include "ccomp/fastc/CCompF.h"

namespace ccomp {

// Index 0 means "no symbol". It and any index outside the table give one shared blank entry, so a
// caller can read the fields of a failed lookup without testing it first.
const FSYMBOL& CCompF::Sym(int index) const {
  static const FSYMBOL none;
  if (index <= 0 || index >= static_cast<int>(Symbols.size())) return none;
  return Symbols[index];
}

// slotsOfName_ lists the slots that may carry a name. Freeing or refilling a slot leaves its old
// entry behind, so the lookup checks the listed slots against the table and drops stale ones. If
// slot 5 held "a", was freed and now holds "b", searching for "a" removes 5 from that list.
int CCompF::FindSymbol(const std::string& name, SymbolScope scope) const {
  const auto entry = slotsOfName_.find(name);
  if (entry == slotsOfName_.end()) return 0;
  std::vector<int>& slots = entry->second;
  // The lowest slot of that name in that scope, as a search from the table's start finds.
  int found = 0;
  std::erase_if(slots, [&](int i) {
    const FSYMBOL& s = Symbols[static_cast<size_t>(i)];
    if (s.Scope == SymbolScope::Free || s.Name != name) return true;
    if (s.Scope == scope && (found == 0 || i < found)) found = i;
    return false;
  });
  return found;
}

// Unions are found as well, since FillSymbol stores them with type Struct.
int CCompF::FindStructTag(const std::string& name) const {
  for (size_t i = 1; i < Symbols.size(); ++i)
    if (Symbols[i].Scope == SymbolScope::InUse && Symbols[i].Type == TypeCode::Struct &&
        Symbols[i].Name == name)
      return static_cast<int>(i);
  return 0;
}

// Members lie in the slots from FirstMember up to, but not including, EndMember, and a struct
// defined inside the body has its tag and members in the same range. With a nested tag in slot 8
// whose EndMember is 11, i is set to 10 and the loop's step moves on to 11, past the inner members
// in 9 and 10.
std::vector<int> CCompF::DirectMembers(int tag) const {
  std::vector<int> members;
  if (tag <= 0 || tag >= static_cast<int>(Symbols.size())) return members;
  const FSYMBOL& t = Symbols[tag];
  const int end = std::min(t.EndMember, static_cast<int>(Symbols.size()));
  for (int i = t.FirstMember; i < end; ++i) {
    const FSYMBOL& s = Symbols[i];
    if (s.Scope == SymbolScope::InUse && s.Identity == IdentityCode::Pointer &&
        s.Type == TypeCode::Struct && s.EndMember > i) {
      // A tag defined inside the body: its members are its own.
      i = s.EndMember - 1;
      continue;
    }
    if (s.Scope == SymbolScope::Member) members.push_back(i);
  }
  return members;
}

int CCompF::FindMember(int tag, const std::string& name) const {
  for (int i : DirectMembers(tag))
    if (Symbols[i].Name == name) return i;
  return 0;
}

// No free slot lies below freeSlotHint_, which lets the scan start there; FreeSymbol must lower
// the hint to keep that true. The start is at least 1 because slot 0 stands for "none", the same 0
// that reports a full table.
int CCompF::FindFreeSlot() const {
  for (size_t i = std::max<size_t>(freeSlotHint_, 1); i < Symbols.size(); ++i) {
    if (Symbols[i].Scope == SymbolScope::Free) {
      freeSlotHint_ = i;
      return static_cast<int>(i);
    }
  }
  freeSlotHint_ = Symbols.size();
  return 0;
}

// The index must be a valid slot; it is not checked. The name stays in slotsOfName_ until a later
// FindSymbol drops it.
void CCompF::FreeSymbol(int index) {
  Symbols[static_cast<size_t>(index)].Scope = SymbolScope::Free;
  cellOwners_.erase(index);
  freeSlotHint_ = std::min(freeSlotHint_, static_cast<size_t>(index));
}

int CCompF::AllocSymbol(SymbolScope scope) {
  int i = FindFreeSlot();
  if (i == 0) {
    Symbols.emplace_back();
    i = static_cast<int>(Symbols.size()) - 1;
  }
  Symbols[i].Scope = scope;
  return i;
}

int CCompF::CountSymbols(SymbolScope scope) const {
  int n = 0;
  for (size_t i = 1; i < Symbols.size(); ++i)
    if (Symbols[i].Scope == scope) ++n;
  return n;
}

// Value and MacroText keep what the slot held before, so a caller that needs them must set them
// after this call.
void CCompF::FillSymbol(int index, const std::string& name, int tag, int pointeeTag,
                        SymbolStorage storage, TypeCode type, IdentityCode identity) {
  FSYMBOL& s = Symbols[index];
  s.Name = name;
  std::vector<int>& slots = slotsOfName_[name];
  // A freed slot refilled under the same name can still be in the list and must not go in twice.
  if (std::find(slots.begin(), slots.end(), index) == slots.end()) slots.push_back(index);
  s.Identity = identity;
  s.Unsigned = 0;
  if (type == TypeCode::UnsignedChar) {
    type = TypeCode::Char;
    s.Unsigned = 1;
  } else if (type == TypeCode::UnsignedInt) {
    type = TypeCode::Int;
    s.Unsigned = 1;
  } else if (type == TypeCode::Union) {
    type = TypeCode::Struct;
  }
  s.Type = type;
  s.Storage = storage;
  s.PointeeTag = pointeeTag;
  s.Tag = tag;
  s.Flags = 0;
  s.InnerPointee = TypeCode::None;
  s.Size = s.FirstMember = s.EndMember = 0;
}

// A duplicate is reported before a slot is taken, and the caller gets the existing symbol,
// unchanged.
int CCompF::AddSymbol(const std::string& name, IdentityCode identity, const std::string& macroText,
                      int tag, int pointeeTag, int value, SymbolStorage storage, TypeCode type) {
  if (const int existing = FindGlobal(name)) {
    AlreadyDefinedError();
    return existing;
  }
  const int i = AllocSymbol(SymbolScope::InUse);
  FillSymbol(i, name, tag, pointeeTag, storage, type, identity);
  Symbols[i].Value = value;
  Symbols[i].MacroText = macroText;
  return i;
}

// Locals share the InUse scope with globals and are told apart by the name LocalName builds.
// cellOwners_ ties the slot to the current FunctionName until FreeSymbol erases it.
int CCompF::AddLocal(const std::string& name, IdentityCode identity, int tag, int pointeeTag,
                     TypeCode type) {
  const std::string local = LocalName(name);
  if (const int existing = FindGlobal(local)) {
    AlreadyDefinedError();
    return existing;
  }
  const int i = AllocSymbol(SymbolScope::InUse);
  FillSymbol(i, local, tag, pointeeTag, SymbolStorage::None, type, identity);
  Symbols[i].MacroText.clear();
  cellOwners_[i] = FunctionName;
  return i;
}

// No duplicate check is made here: different structs may use the same member name, and FindMember
// separates them by the tag's slot range.
int CCompF::AddMember(const std::string& name, IdentityCode identity, int tag, int pointeeTag,
                      int offset, SymbolStorage storage, TypeCode type) {
  const int i = AllocSymbol(SymbolScope::Member);
  FillSymbol(i, name, tag, pointeeTag, storage, type, identity);
  Symbols[i].Value = offset;
  Symbols[i].MacroText.clear();
  return i;
}

std::string CCompF::OperandLabel(const ExprElement& e) const {
  return e.Local ? SymbolLabel(LocalName(e.Text)) : SymbolLabel(e.Text);
}

void CCompF::EmitCall(const std::string& name) {
  EmitInstruction("CALL " + name, "");
  LinkRoutine(name);
}

void CCompF::IndirectionCheck(DeclaratorCode declarator) {
  if (declarator == DeclaratorCode::PointerToPointer) Error("túl mélyreható indirekció");
}

std::string CCompF::GetMacroText(const std::string& name) {
  const int i = FindGlobal(name);
  return i && Symbols[i].Identity == IdentityCode::Macro ? Symbols[i].MacroText : std::string();
}

int CCompF::GetMacroValue(const std::string& name) {
  const int i = FindGlobal(name);
  return i && Symbols[i].Identity == IdentityCode::Macro ? Symbols[i].Value : 0;
}

// Defining a name that is already in the table ends in AddSymbol's error and keeps the old text.
void CCompF::DefineMacro() {
  // The name is read within the line: an empty "#define" must not take a
  // token of the next line.
  skipLineBlanks();
  const std::string name = IsAlpha(CurChar()) ? ReadSymbolName() : std::string();
  if (name.empty()) {
    Error("illegális symbol név");
    ClearLine();
    return;
  }
  if (RefuseFunctionLikeMacro(name)) return;
  skipLineBlanks();
  const std::string text(Line + LinePos);
  LinePos += static_cast<int>(text.size());
  // A defined macro counts 1 for "#ifdef".
  AddSymbol(name, IdentityCode::Macro, text, 0, 0, kStorageDefinition, SymbolStorage::None,
            TypeCode::None);
}

void CCompF::UndefineMacro() {
  const std::string name = directiveName();
  if (name.empty()) return;
  if (const int i = FindGlobal(name)) FreeSymbol(i);
}

}  // namespace ccomp
