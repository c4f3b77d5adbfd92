// Small C names: the symbol tables, the macro hooks, declarations of globals,
// structs, locals and functions, #include and the assembler struct lines.

#include "base/Files.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "ccomp/smallc/CComp.h"

namespace ccomp {

namespace {
constexpr uint64_t kMaxIncludeSize = 1024 * 1024;

// The type a symbol stores for a type keyword's code.
TypeCode mappedType(TypeCode typeCode) {
  return typeCode == TypeCode::UnsignedChar  ? TypeCode::Char
         : typeCode == TypeCode::UnsignedInt ? TypeCode::Int
                                             : typeCode;
}

// The element type of a pointer that is a word of an array, a function's result or the target
// of a pointer to pointer: an int, unsigned when what it finally points to is, so that its
// symbol keeps the sign of the char or int a dereference reaches.
TypeCode pointerWord(TypeCode pointee) {
  return pointee == TypeCode::UnsignedChar || pointee == TypeCode::UnsignedInt
             ? TypeCode::UnsignedInt
             : TypeCode::Int;
}

}  // namespace

symb* CComp::FindGlobal(const std::string& name) {
  const auto it = globalIndex_.find(name);
  return it == globalIndex_.end() ? nullptr : GlobalSymbols.data() + it->second;
}

symb* CComp::FindLocal(const std::string& name) {
  for (symb* s = LocalSymbols.data(); s < LocalNext; ++s)
    if (s->Name == name) return s;
  return nullptr;
}

tag_symbol* CComp::FindTag(const std::string& name) {
  for (tag_symbol* t = Tags.data(); t < TagNext; ++t)
    if (t->Name == name) return t;
  return nullptr;
}

symb* CComp::FindMember(tag_symbol* tag, const std::string& name) {
  if (!tag) return nullptr;
  for (symb* m = tag->FirstMember; m < tag->EndMembers; ++m)
    if (m->Name == name) return m;
  return nullptr;
}

int CComp::TagIndexOf(const tag_symbol* tag) const {
  return tag ? static_cast<int>(tag - Tags.data()) : 0;
}

tag_symbol* CComp::TagAt(int index) {
  if (index < 0 || Tags.data() + index >= TagNext) return nullptr;
  return Tags.data() + index;
}

void CComp::InitSymbol(symb& s, const std::string& name, IdentityCode identity, TypeCode type,
                       int storage, int indirectType, int tagIndex) {
  s = symb{};
  s.Name = name;
  s.Identity = identity;
  s.Type = mappedType(type);
  s.Unsigned = type == TypeCode::UnsignedChar || type == TypeCode::UnsignedInt ? 1 : 0;
  s.Storage = storage;
  s.IndirectType = indirectType;
  s.TagIndex = tagIndex;
}

symb* CComp::TakeSlot(const symb* found, symb*& next, const symb* end,
                      std::string_view fullMessage) {
  if (found) {
    AlreadyDefinedError();
    return nullptr;
  }
  if (next >= end) {
    Error(fullMessage);
    return nullptr;
  }
  return next++;
}

symb* CComp::AddGlobal(const std::string& name, IdentityCode identity, const std::string& text,
                       int tagIndex, int indirectType, int offset, int storage, TypeCode type) {
  symb* const found = FindGlobal(name);
  symb* const s = TakeSlot(found, GlobalNext, GlobalSymbols.data() + kGlobalCount,
                           "global symbol tábla túlcsordult");
  if (!s) return found;
  InitSymbol(*s, name, identity, type, storage, indirectType, tagIndex);
  s->Offset = offset;
  s->Text = text;
  globalIndex_[name] = static_cast<int>(s - GlobalSymbols.data());
  if (identity != IdentityCode::Macro) CheckLabelClash(name);
  return s;
}

void CComp::CheckLabelClash(const std::string& name) {
  // Only a name of 48 characters or more can share its label with another one.
  if (name.size() < 48 || !IsAlpha(name[0])) return;
  const auto [it, added] = longLabelOwners_.try_emplace(LabelName(name), name);
  if (added) return;
  ErrorCp(base::text::msg("a két globális név címkéje azonos (az első 48 karakter számít, a kis- "
                          "és nagybetű nem): ") +
          it->second + ", " + name);
}

symb* CComp::AddLocal(const std::string& name, IdentityCode identity, int tagIndex,
                      int indirectType, TypeCode type) {
  symb* const found = FindLocal(name);
  symb* const s =
      TakeSlot(found, LocalNext, LocalSymbols.data() + kLocalCount, "symbol tábla túlcsordult");
  if (!s) return found;
  InitSymbol(*s, name, identity, type, 0, indirectType, tagIndex);
  return s;
}

symb* CComp::AddMember(const std::string& name, IdentityCode identity, int tagIndex,
                       int indirectType, int offset, TypeCode type) {
  if (MemberNext >= Members.data() + kMemberCount) {
    Error("symbol tábla túlcsordult");
    Abort();
  }
  InitSymbol(*MemberNext, name, identity, type, 0, indirectType, tagIndex);
  MemberNext->Offset = offset;
  return MemberNext++;
}

int CComp::TypeIndex(TypeCode typeCode, tag_symbol* tag) const {
  const TypeCode t = mappedType(typeCode);
  if (t == TypeCode::Struct || typeCode == TypeCode::Union)
    return FirstStructType + TagIndexOf(tag);
  return BasicTypeIndex(t);
}

int CComp::ElementSize(TypeCode type, tag_symbol* tag, int count) const {
  switch (type) {
    case TypeCode::Double:
      return count * 6;
    case TypeCode::Int:
    case TypeCode::UnsignedInt:
      return count * 2;
    case TypeCode::Struct:
      return count * (tag ? tag->Size : 0);
    default:
      return count;
  }
}

// --- Macro hooks ---------------------------------------------------------

std::string CComp::GetMacroText(const std::string& name) {
  const symb* s = FindGlobal(name);
  return s && s->Identity == IdentityCode::Macro ? s->Text : std::string();
}

int CComp::GetMacroValue(const std::string& name) {
  const symb* s = FindGlobal(name);
  return s && s->Identity == IdentityCode::Macro ? s->Offset : 0;
}

void CComp::DefineMacro() {
  skipLineBlanks();
  if (!IsAlpha(CurChar())) {
    // Reported without skipping a token, which could take one from the next line.
    Error("illegális symbol név");
    ClearLine();
    return;
  }
  const std::string name = ReadSymbolName();
  if (RefuseFunctionLikeMacro(name)) return;
  skipLineBlanks();
  const std::string text = Line + LinePos;
  LinePos += static_cast<int>(text.size());
  AddGlobal(name, IdentityCode::Macro, text, 0, 0, 1, 0, TypeCode::None);
}

void CComp::UndefineMacro() {
  const std::string name = directiveName();
  symb* s = name.empty() ? nullptr : FindGlobal(name);
  if (!s || s->Identity != IdentityCode::Macro) return;  // only macros are removed
  // Later entries move up by one; pointers kept to them follow.
  for (symb* p = s; p + 1 < GlobalNext; ++p) *p = std::move(*(p + 1));
  --GlobalNext;
  *GlobalNext = symb{};
  globalIndex_.clear();
  for (symb* p = GlobalSymbols.data(); p < GlobalNext; ++p)
    globalIndex_[p->Name] = static_cast<int>(p - GlobalSymbols.data());
  for (symb*& t : TypeSymbols)
    if (t && t > s) --t;
  if (CurrentFunction && CurrentFunction > s) --CurrentFunction;
}

void CComp::EchoSourceLine() {
  OutText(";");
  OutText(Line);
  OutText("\n");
}

// --- Declarations ----------------------------------------------------------

bool CComp::DeclareGlobal(int storage, tag_symbol* definingTag, bool isStruct) {
  const TypeCode t = ReadTypeKeyword();
  if (IsBasicType(t)) {
    DeclareVariables(t, storage, isStruct, nullptr, definingTag);
  } else if (t == TypeCode::Struct || t == TypeCode::Union) {
    const std::string name = ReadSymbolName();
    if (name.empty()) IllegalSymbolError();
    tag_symbol* tag = FindTag(name);
    if (!tag) tag = DefineStruct(name, storage, t == TypeCode::Struct);
    DeclareVariables(TypeCode::Struct, storage, isStruct, tag, definingTag);
  } else if (storage == 3) {
    DeclareVariables(TypeCode::Int, storage, isStruct, nullptr, definingTag);
  } else {
    return false;
  }
  return true;
}

tag_symbol* CComp::DefineStruct(const std::string& name, int storage, bool isStruct) {
  DepthGuard guard(*this);
  if (TagNext >= Tags.data() + kTagCount) {
    Error("symbol tábla túlcsordult");
    Abort();
  }
  tag_symbol* tag = TagNext++;
  *tag = tag_symbol{name, 0, MemberNext, MemberNext};
  symb* type = AddGlobal("0struct" + std::to_string(StructCount++), IdentityCode::Pointer, "",
                         TagIndexOf(tag), 0, 1, 0, TypeCode::Struct);
  TypeSymbols.push_back(type);
  NeedChar('{');
  // Members are declared like variables; "extern" has no meaning inside.
  (void)storage;
  while (DeclareGlobal(1, tag, isStruct)) {
  }
  NeedChar('}');
  tag->EndMembers = MemberNext;
  long long bytes = 0;
  for (const auto& field : StructFields(*tag)) bytes += field.second;
  if (bytes > 0xFFFF)
    ErrorCp(base::text::msg("a struktúra nem fér el a memóriában: ") + std::to_string(bytes) +
            base::text::msg(" bájt (legfeljebb 65535 bájt)"));
  return tag;
}

void CComp::FunctionHead::fault(const SourcePlace& place, std::string_view utf8Message) {
  Faults.push_back({place, base::text::msg(utf8Message)});
}

void CComp::SkipParameterRest() {
  for (int depth = 0;;) {
    const char c = SkipBlanks();
    if (!c || c == ';' || c == '{' || c == '}' || (depth == 0 && (c == ',' || c == ')'))) return;
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    ++LinePos;
  }
}

void CComp::ReadParameterList(FunctionHead& head) {
  LocalNext = LocalSymbols.data();
  for (bool firstParameter = true; !MatchChar(')'); firstParameter = false) {
    const char first = SkipBlanks();
    // A list that never closes ends where a statement or a body would; it declares nothing.
    if (InputDone() || first == ';' || first == '{' || first == '}') {
      head.fault(currentPlace(), "hiányzó token");
      return;
    }
    const SourcePlace place = currentPlace();
    // "void" alone in the list, wherever its lines break, says what "()" says.
    const bool voidWord = firstParameter && MatchWord("void");
    if (voidWord && SkipBlanks() == ')') continue;
    const TypeCode t = voidWord ? TypeCode::None : ReadTypeKeyword();
    if (t == TypeCode::None) {
      // "..." or a name without a type: a declaration may hold it, its parameters then uncounted.
      head.Counted = false;
      head.fault(place, "hibás paraméter: típus kell");
      SkipParameterRest();
    } else {
      tag_symbol* tag = nullptr;
      if (t == TypeCode::Struct || t == TypeCode::Union) {
        const std::string tagName = ReadSymbolName();
        tag = FindTag(tagName);
        if (!tag && SkipBlanks() == '{') tag = DefineStruct(tagName, 1, t == TypeCode::Struct);
        if (!tag) head.fault(currentPlace(), "hiányzó token");
      }
      ReadParameter(t, tag, head);
    }
    const char c = SkipBlanks();
    if (c == ',') {
      ++LinePos;
    } else if (c != ')') {
      head.fault(currentPlace(), "hiányzó ','");
      SkipParameterRest();
      MatchChar(',');
    }
  }
  head.Closed = true;
}

void CComp::ReadParameter(TypeCode typeCode, tag_symbol* tag, FunctionHead& head) {
  const DeclaratorCode declarator = ReadDeclarator();
  const SourcePlace namePlace = currentPlace();
  const std::string name = ReadSymbolName();
  IdentityCode identity = IdentityCode::Variable;
  TypeCode type = typeCode;
  int indirect = 0;
  if (declarator == DeclaratorCode::FunctionPointer) {
    identity = IdentityCode::Pointer;
    // A declaration may name the pointed function's parameters; a body's head has "()".
    if (!MatchChar(')') || !MatchText("()")) {
      head.fault(currentPlace(), "hiányzó token");
      SkipParameterRest();
    }
  } else {
    // A parameter array is passed as a pointer to its first element.
    const bool array = MatchChar('[');
    if (array) {
      while (CurChar() && CurChar() != ']') ++LinePos;
      if (!MatchChar(']')) head.fault(currentPlace(), "hiányzó token");
    }
    ApplyStars(declarator, array, typeCode, tag, identity, type, indirect);
    if (array) identity = IdentityCode::Pointer;
  }
  if (typeCode == TypeCode::Struct && identity == IdentityCode::Variable) {
    // A struct is not passed by value; the parameter is read on as a pointer to it.
    head.fault(namePlace, kStructValueMessage);
    identity = IdentityCode::Pointer;
  }
  const bool value = identity == IdentityCode::Variable;
  head.Types.push_back({value && typeCode == TypeCode::Double ? TypeCode::Double : TypeCode::Int,
                        value && typeCode == TypeCode::UnsignedInt});
  if (name.empty()) {
    head.fault(namePlace, "illegális symbol név");
    return;
  }
  if (FindLocal(name)) {
    head.fault(namePlace, "már definiálva");
    return;
  }
  const int number = static_cast<int>(LocalNext - LocalSymbols.data());
  if (number >= kLocalCount) {
    head.fault(namePlace, "symbol tábla túlcsordult");
    head.fault(namePlace, "túl sok paraméter");
    return;
  }
  symb* s = AddLocal(name, identity, TagIndexOf(tag), indirect, type);
  s->Offset = number;
  s->PointsToFunction = declarator == DeclaratorCode::FunctionPointer;
}

void CComp::DeclareFunction(const std::string& name, FunctionHead& head) {
  LocalNext = LocalSymbols.data();
  if (!head.Closed) {
    // A list that never closed: what went wrong in it is told.
    for (const HeadFault& fault : head.Faults) errorAt(fault.Place, fault.Message);
    return;
  }
  if (!head.Counted) head.Types.clear();  // no types to convert the arguments to
  // "()" says nothing of the parameters.
  if (head.Counted && !head.Types.empty())
    NotePrototypeParameters(name, static_cast<int>(head.Types.size()));
  if (symb* function = FindGlobal(name); function && function->Identity == IdentityCode::Function)
    function->Parameters = std::move(head.Types);
}

void CComp::CheckIndirection() { Error("túl mélyreható indirekció"); }

DeclaratorCode CComp::ReadNamedDeclarator(std::string& name) {
  const DeclaratorCode declarator = ReadDeclarator();
  name = ReadSymbolName();
  if (name.empty()) IllegalSymbolError();
  if (declarator == DeclaratorCode::FunctionPointer) NeedText(")()");
  return declarator;
}

void CComp::ApplyStars(DeclaratorCode declarator, bool suffixed, TypeCode type, tag_symbol* tag,
                       IdentityCode& identity, TypeCode& elementType, int& indirect) {
  const bool stars =
      declarator == DeclaratorCode::Pointer || declarator == DeclaratorCode::PointerToPointer;
  if (!stars) return;
  if (!suffixed) identity = IdentityCode::Pointer;
  if (suffixed || declarator == DeclaratorCode::PointerToPointer) {
    elementType = pointerWord(type);
    indirect = TypeIndex(type, tag);
  }
}

void CComp::DeclareVariables(TypeCode type, int storage, bool isStruct, tag_symbol* declaredTag,
                             tag_symbol* definingTag) {
  for (;;) {
    if (AtStatementEnd()) break;
    int count = 1, indirect = 0;
    long long arrayCount = 0;
    TypeCode elementType = type;
    IdentityCode identity = IdentityCode::Variable;
    std::string name;
    const DeclaratorCode declarator = ReadNamedDeclarator(name);
    if (declarator == DeclaratorCode::FunctionPointer) {
      identity = IdentityCode::Pointer;
    } else {
      if (MatchChar('(')) {
        identity = IdentityCode::Function;
        count = 0;
      } else if (MatchChar('[')) {
        identity = IdentityCode::Array;
        arrayCount = ReadArraySize();
      }
      const bool suffixed = identity != IdentityCode::Variable;
      if (suffixed && declarator == DeclaratorCode::PointerToPointer) CheckIndirection();
      ApplyStars(declarator, suffixed, type, declaredTag, identity, elementType, indirect);
      if (identity == IdentityCode::Array)
        count = FitArrayCount(arrayCount, elementType, declaredTag);
    }
    if (definingTag) {
      const int size = ElementSize(identity == IdentityCode::Pointer ? TypeCode::Int : elementType,
                                   declaredTag, count);
      int offset = 0;
      if (isStruct) {
        offset = definingTag->Size;
        definingTag->Size += size;
      } else {
        definingTag->Size = std::max(definingTag->Size, size);
      }
      if (!name.empty()) {
        symb* m = AddMember(name, identity, TagIndexOf(declaredTag), indirect, offset, elementType);
        m->PointsToFunction = declarator == DeclaratorCode::FunctionPointer;
      }
      if (identity == IdentityCode::Function) NeedChar(')');
    } else if (!name.empty()) {
      if (storage != 3 && identity != IdentityCode::Function)
        DefineGlobalData(name, elementType, declaredTag, indirect, count, identity);
      symb* existing = FindGlobal(name);
      if (!existing) {
        if (symb* added =
                AddGlobal(name, identity, "", TagIndexOf(declaredTag), indirect,
                          identity == IdentityCode::Function ? 3 : storage,
                          storage == 3 || identity == IdentityCode::Function ? 1 : 2, elementType))
          added->PointsToFunction = declarator == DeclaratorCode::FunctionPointer;
      } else if (existing->Identity != identity || existing->Type != mappedType(elementType) ||
                 existing->IndirectType != indirect) {
        AlreadyDefinedError();
      } else if (storage == 1 && identity != IdentityCode::Function) {
        if (existing->Offset == 3)
          existing->Offset = 1;
        else
          AlreadyDefinedError();
      }
      if (identity == IdentityCode::Function) {
        if (storage == 1) {
          // A body ends the declaration; a ";" or "," after the parameters lets it go on.
          if (!DefineFunction(&name)) return;
        } else {
          FunctionHead head;
          ReadParameterList(head);
          DeclareFunction(name, head);
        }
      }
    }
    if (!MatchChar(',')) break;
  }
  NeedSemicolon();
}

long long CComp::ReadArraySize() {
  if (MatchChar(']')) return 0;
  // The size as written, not cut to 16 bits: 256 * 256 is 65536 elements, which do not fit.
  long long value = 1, size = 1;
  if (!ConstExpression(value, &size)) size = 1;
  size = ArrayCount(size);
  NeedChar(']');
  return size;
}

int CComp::FitArrayCount(long long count, TypeCode elementType, tag_symbol* tag) {
  const long long elementBytes = std::max(ElementSize(elementType, tag, 1), 1);
  const long long bytes = fold::saturatingMultiply(count, elementBytes);
  if (bytes <= 0xFFFF) return static_cast<int>(count);
  ErrorCp(base::text::msg("a tömb nem fér el a memóriában: ") + std::to_string(count) +
          base::text::msg(" elem, ") + std::to_string(bytes) +
          base::text::msg(" bájt (legfeljebb 65535 bájt)"));
  return static_cast<int>(0xFFFF / elementBytes);
}

void CComp::DeclareLocals(TypeCode type, tag_symbol* tag) {
  if (InSwitch || GotoUsed) Error("ezen a helyen nem engedélyezett (switch/goto)");
  if (DeclaredLocals < 0) {
    Error("először deklarálni kell a blokkban");
    DeclaredLocals = 0;
  }
  for (;;) {
    if (AtStatementEnd()) break;
    int indirect = 0, size = 0;
    IdentityCode identity = IdentityCode::Variable;
    TypeCode elementType = type;
    std::string name;
    const DeclaratorCode declarator = ReadNamedDeclarator(name);
    if (declarator == DeclaratorCode::FunctionPointer) {
      identity = IdentityCode::Pointer;
      size = 2;
    } else {
      const bool array = MatchChar('[');
      const long long arrayCount = array ? ReadArraySize() : 0;
      if (array) identity = IdentityCode::Array;
      ApplyStars(declarator, array, type, tag, identity, elementType, indirect);
      const int count = array ? FitArrayCount(arrayCount, elementType, tag) : 0;
      size = array                               ? ElementSize(elementType, tag, count)
             : identity == IdentityCode::Pointer ? 2
             : type == TypeCode::Double          ? 6
             : type == TypeCode::Char            ? 1
             : type == TypeCode::Struct          ? (tag ? tag->Size : 0)
                                                 : 2;
    }
    DeclaredLocals += size;
    if (!name.empty()) {
      if (symb* s = AddLocal(name, identity, TagIndexOf(tag), indirect, elementType)) {
        s->Offset = StackLevel - DeclaredLocals;
        s->PointsToFunction = declarator == DeclaratorCode::FunctionPointer;
      }
    }
    if (!MatchChar(',')) break;
  }
  EndLocalDeclaration();
}

bool CComp::DefineFunction(const std::string* givenName) {
  std::string name;
  if (!givenName) {
    name = ReadSymbolName();
    if (name.empty()) {
      Error("Nem megengedett funkció vagy deklaráció");
      ClearLine();
      return false;
    }
  } else {
    name = *givenName;
  }
  // The head is read whole, over as many lines and remarks as it takes: a ";" after the
  // parameter list (or the "," of a declaration list) makes it a declaration, which writes and
  // defines nothing. Reports in the head and about it are the function's, at its first line.
  const bool wasInFunction = InFunction;
  const int previousFunctionLine = FunctionLine;
  std::string previousFunctionName = std::move(FunctionName);
  FunctionLine = LineNumber;  // errors count their lines from the function's first line
  InFunction = true;
  FunctionName = name;
  LocalNext = LocalSymbols.data();
  SourcePlace head = currentPlace();
  const auto headError = [this, &head](std::string_view utf8Message) {
    errorAt(head, base::text::msg(utf8Message));
  };
  const bool opened = givenName || MatchChar('(');
  FunctionHead parameters;
  WrittenLabel label;
  // The label goes before the echo of the head's further lines, where the text has always had
  // it: after the "(" of a list with parameters or without a type. A typed head with "()" is
  // the function's from what follows it on: its label, its first line for the reports.
  const bool typedEmpty = givenName && SkipBlanks() == ')';
  if (opened && !typedEmpty) label = WriteFunctionLabel(name);
  if (opened) ReadParameterList(parameters);
  const char after = opened ? SkipBlanks() : 0;
  const bool declaration = parameters.Closed && (after == ';' || (givenName && after == ','));
  if (typedEmpty && !declaration) {
    FunctionLine = LineNumber;
    head = currentPlace();
    label = WriteFunctionLabel(name);
  }
  if (declaration) {
    WithdrawLabel(label);
    if (!givenName) {
      // Without a type the declaration gives the name its entry (an int function).
      symb* known = FindGlobal(name);
      if (!known)
        AddGlobal(name, IdentityCode::Function, "", 0, 0, 3, 1, TypeCode::Int);
      else if (known->Identity != IdentityCode::Function || known->Type != TypeCode::Int ||
               known->IndirectType != 0)
        headError("már definiálva");
      MatchChar(';');
    }
    DeclareFunction(name, parameters);
    InFunction = wasInFunction;
    FunctionLine = previousFunctionLine;
    FunctionName = std::move(previousFunctionName);
    return true;
  }
  LastStatement = StatementKind::None;
  InnerBlockLocals = 0;
  GotoUsed = false;
  DeclaredLocals = -1;  // nothing of an earlier, broken function carries over
  BlockLevel = 0;
  InSwitch = false;
  Loops.clear();
  LiteralPool.clear();
  LiteralLabel = NewLabel();
  CurrentFunction = FindGlobal(name);
  if (CurrentFunction) CurrentFunction->Storage = 2;
  if (!givenName) {
    if (CurrentFunction) {
      if (CurrentFunction->Identity != IdentityCode::Function ||
          CurrentFunction->Type != TypeCode::Int || CurrentFunction->IndirectType != 0)
        headError("már definiálva");
      else if (CurrentFunction->Offset == 3)
        CurrentFunction->Offset = 1;
      else
        headError("már definiálva");
    } else {
      CurrentFunction = AddGlobal(name, IdentityCode::Function, "", 0, 0, 1, 2, TypeCode::Int);
    }
  } else if (!CurrentFunction) {
    headError("hiányzó deklaráció");
  } else if (CurrentFunction->Offset == 1) {
    headError("már definiálva");  // a second body for the same name
  } else {
    CurrentFunction->Offset = 1;
  }
  if (!opened) {
    Error("hiányzó kezdő zárójel");
    Stop = true;
    ClearLine();  // the compile ends here, also in the middle of a line
    InFunction = false;
    return false;
  }
  DefinesFunction(name);
  StackLevel = 0;
  for (const HeadFault& fault : parameters.Faults) errorAt(fault.Place, fault.Message);
  NoteDefinitionParameters(name, static_cast<int>(LocalNext - LocalSymbols.data()), head);
  // Offsets from the last parameter back: 2 for the last, 0 is the return address.
  int offset = 2;
  for (symb* p = LocalNext; p > LocalSymbols.data();) {
    --p;
    p->Offset = offset;
    offset += p->Type == TypeCode::Double && p->Identity == IdentityCode::Variable ? 6 : 2;
  }
  if (CurrentFunction && CurrentFunction->Identity == IdentityCode::Function) {
    CurrentFunction->Parameters.clear();
    for (const symb* p = LocalSymbols.data(); p < LocalNext; ++p) {
      const bool isDouble = p->Type == TypeCode::Double && p->Identity == IdentityCode::Variable;
      CurrentFunction->Parameters.push_back(
          {isDouble ? TypeCode::Double : TypeCode::Int,
           p->Type == TypeCode::Int && p->Identity == IdentityCode::Variable && p->Unsigned});
    }
  }
  // A header at the end of the source has no body: no function is defined.
  SkipBlanks();
  if (InputDone()) Error("Hiányzó kezdő '{' !");
  Statement();
  if (!LastStatementLeaves()) EmitReturn(false);
  EmitDataList(false, true);
  InFunction = false;
  // The routines this function asked for follow it.
  AppendLines(*CurrentSection, Linker->Pending, true);
  CurrentSection = &Linker->Main;
  FlushDeferred();
  return false;
}

CComp::WrittenLabel CComp::WriteFunctionLabel(const std::string& name) {
  WrittenLabel label;
  if (!CurrentSection) return label;
  const base::StringList& s = *CurrentSection;
  label.Section = CurrentSection;
  label.Line = s.empty() ? 0 : s.count() - 1;
  label.Before = s.empty() ? std::string() : s[label.Line];
  OutName(name);
  OutColon();
  NewLine();
  return label;
}

void CComp::WithdrawLabel(const WrittenLabel& label) {
  if (!label.Section || label.Section->count() <= label.Line + 1) return;
  base::StringList& s = *label.Section;
  // The line the label ended goes back to what it held; what followed it continues it.
  s.put(label.Line, label.Before + s[label.Line + 1]);
  s.remove(label.Line + 1);
}

void CComp::ResetFunctionContext() {
  InFunction = false;
  FunctionLine = 0;
  CurrentFunction = nullptr;
  FunctionName.clear();
}

std::vector<std::string> CComp::IncludeCandidates(const std::string& written) const {
  std::string name = textutil::trim(written);
  if (!name.empty() && (name[0] == '"' || name[0] == '<'))
    name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
  std::vector<std::string> files;
  const std::string utf8Name = base::text::cp1250ToUtf8(name);
  if (utf8Name.empty()) return files;
  std::vector<std::string> folders;
  folders.push_back(SourceFolder.empty() ? "." : SourceFolder);
  folders.insert(folders.end(), IncludeFolders.begin(), IncludeFolders.end());
  for (const auto& folder : folders)
    if (const auto path = base::files::resolveInFolder(folder, utf8Name);
        path && base::files::isRegularFile(*path))
      files.push_back(*path);
  return files;
}

void CComp::IncludeFile() {
  SkipBlanks();
  LogLine(base::text::cp1250ToUtf8(Line), base::colors::kBlack);
  // Each file looked at is an input, also one then refused (a header that a header includes
  // among them): no output of the build may be written over it.
  const std::vector<std::string> candidates = IncludeCandidates(Line + LinePos);
  ReadFiles.insert(ReadFiles.end(), candidates.begin(), candidates.end());
  if (!IncludeStream.empty()) {
    Error("egymásba ágyazott file-ok include-olása nem megengedett");
    ClearLine();
    return;
  }
  std::string text;
  bool found = false;
  for (const auto& path : candidates) {
    const auto size = base::files::fileSize(path);
    if (!size || *size > kMaxIncludeSize) continue;
    // Lines end at CR LF, LF or a lone CR, as in the editor.
    base::StringList lines;
    if (!lines.loadFromFile(path)) continue;
    text = lines.text();
    found = true;
    break;
  }
  if (!found || text.empty()) {
    Error("Nem lehet megnyitni az include file-t");
  } else {
    AddSource(text, true);
    ResetFunctionContext();
  }
  ClearLine();
}

void CComp::EmitStructDefinitions() {
  for (tag_symbol* t = Tags.data(); t < TagNext; ++t) {
    bool known = false;
    for (const auto& n : StructNames) known = known || n == t->Name;
    if (known) continue;
    StructNames.add(t->Name);
    OutText("\tstruct " + t->Name + ",\n");
    const auto fields = StructFields(*t);
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto& [name, bytes] = fields[i];
      const std::string suffix = bytes == 2  ? ".w"
                                 : bytes > 2 ? std::to_string(bytes).insert(0, 1, '.')
                                             : ".b";
      OutText("\t" + name + suffix + (i + 1 < fields.size() ? ",\n" : "\n"));
    }
  }
}

std::vector<std::pair<std::string, int>> CComp::StructFields(const tag_symbol& t) const {
  std::vector<std::pair<std::string, int>> fields;
  const symb* end = t.FirstMember;
  while (end < t.EndMembers && !end->Name.empty()) ++end;
  for (const symb* m = t.FirstMember; m < end; ++m) {
    const int next = m + 1 < t.EndMembers ? (m + 1)->Offset : t.Size;
    fields.emplace_back(m->Name, std::max(next - m->Offset, 1));
  }
  return fields;
}

}  // namespace ccomp
