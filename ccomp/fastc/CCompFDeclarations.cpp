// Fast C declarations: types, declarators, struct and union tags with their
// assembler structure directives, globals with their storage and initial
// values, the GLOBAL HEAP block, literal pools and string literals.
#include <cstdio>
#include <cstdlib>

#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

// A size in bytes held within one past the 64 KB address space: anything
// larger fails at assembly all the same, and the sums built from it stay
// far from overflowing.
int boundedSize(long long bytes) { return static_cast<int>(bytes > 0x10000 ? 0x10000 : bytes); }

bool isStructKeyword(TypeCode t) { return t == TypeCode::Struct || t == TypeCode::Union; }

}  // namespace

// "float" is matched here and folded into Double, so one test refuses both types; Int is returned
// so that the declarators behind the keyword are still read.
TypeCode CCompF::ReadType() {
  // There is no floating-point arithmetic: a program with double or float is
  // refused rather than compiled to code that computes nothing. The rest is
  // read as int.
  const bool isFloat = MatchWord("float");
  const TypeCode type = isFloat ? TypeCode::Double : ReadTypeKeyword();
  if (type != TypeCode::Double) return type;
  Error(std::string("lebegőpontos típus nem használható a Fast C-ben: ") +
        (isFloat ? "float" : "double"));
  return TypeCode::Int;
}

// Reads one declaration, its list included, and returns false when no type stands at the input;
// DefineStructTag ends its member loop on that. enclosingTag is 0 outside a struct or union, and
// isStruct describes the enclosing one, not the type being read.
bool CCompF::ParseDeclaration(int storage, int enclosingTag, bool isStruct) {
  const TypeCode type = ReadType();
  if (isStructKeyword(type)) {
    const std::string name = ReadSymbolName();
    int tag = 0;
    if (name.empty()) {
      IllegalSymbolError();
    } else {
      // A known tag is used as it stands; an unknown one must bring its member list, as
      // DefineStructTag demands a '{'.
      tag = FindStructTag(name);
      if (!tag) tag = DefineStructTag(name, storage, type == TypeCode::Struct);
    }
    // A union is passed on as Struct too: the difference lies only in the member offsets and the
    // size worked out while its body was read.
    DeclareList(TypeCode::Struct, storage, isStruct, tag, enclosingTag);
    return true;
  }
  if (type != TypeCode::None) {
    DeclareList(type, storage, isStruct, 0, enclosingTag);
    return true;
  }
  // "extern name;" without a type declares an int.
  if (storage == kStorageExtern) {
    DeclareList(TypeCode::Int, storage, isStruct, 0, enclosingTag);
    return true;
  }
  return false;
}

// Enters the tag first, with size 0, then reads the members, each of which enlarges Size through
// DeclareList. FirstMember and EndMember bound the symbols added meanwhile, the end being one past
// the last; a tag defined inside the body adds its own symbols to the same range.
int CCompF::DefineStructTag(const std::string& name, int storage, bool isStruct) {
  const int tag = AddSymbol(name, IdentityCode::Pointer, "", 0, 0, kStorageDefinition,
                            SymbolStorage::None, TypeCode::Struct);
  Symbols[tag].FirstMember = static_cast<int>(Symbols.size());
  NeedChar('{');
  while (!InputDone() && ParseDeclaration(storage, tag, isStruct)) {
  }
  NeedChar('}');
  Symbols[tag].EndMember = static_cast<int>(Symbols.size());
  // The assembler's "struct" directive lays a union's members out one after the other, each
  // but the last as one byte: that too must fit in 64 KB.
  const long long members = static_cast<long long>(DirectMembers(tag).size());
  const int size = Symbols[tag].Size;
  // With a size of 65534, two members take 1 + 65534 = 65535 bytes and pass, three take 65536 and
  // are refused. A size above 0xFFFF has had its message already.
  if (!isStruct && members > 1 && size <= 0xFFFF && members - 1 + size > 0xFFFF)
    Error("túl sok adat");
  return tag;
}

// Turns count from elements into bytes in place; types not listed take one byte each. 40000 ints
// give 80000 bytes: the error is reported and count becomes 65536.
void CCompF::ScaleBySize(TypeCode type, int tag, int& count) {
  // 65535 elements of a 65536-byte struct would overflow an int, so the product is formed in 64
  // bits.
  long long bytes = count;
  switch (type) {
    case TypeCode::Double:
      bytes *= 6;
      break;
    case TypeCode::Int:
    case TypeCode::UnsignedInt:
      bytes *= 2;
      break;
    case TypeCode::Struct:
    case TypeCode::Union:
      bytes *= Sym(tag).Size;
      break;
    default:
      break;
  }
  if (bytes > 0xFFFF) Error("túl sok adat");
  count = boundedSize(bytes);
}

// Reads the declarators up to the semicolon. With enclosingTag 0 each becomes a global or a
// function, otherwise a member that enlarges the enclosing tag. A function body ends the list at
// once, without a semicolon.
void CCompF::DeclareList(TypeCode type, int storage, bool isStruct, int tag, int enclosingTag) {
  for (;;) {
    if (SkipBlanks() == ';' || InputDone()) break;
    TypeCode elementType = type;
    int count = 1;
    int flags = 0;
    IdentityCode identity;
    const DeclaratorCode declarator = ReadDeclarator();
    const std::string name = ReadSymbolName();
    if (name.empty()) {
      IllegalSymbolError();
      if (InputDone()) break;
    }
    if (declarator == DeclaratorCode::FunctionPointer) {
      NeedText(")()");
      identity = IdentityCode::Pointer;
      flags = FSYMBOL::kFunctionPointer;
    } else if (MatchChar('(')) {
      IndirectionCheck(declarator);
      // A returned pointer is a 16-bit word and is typed Int; the type it points to is kept in
      // InnerPointee below.
      if (declarator == DeclaratorCode::Pointer) elementType = TypeCode::Int;
      identity = IdentityCode::Function;
      count = 0;
    } else if (MatchChar('[')) {
      IndirectionCheck(declarator);
      // The elements are words, so "char *t[10]" becomes 10 Ints, 20 bytes, with Char in
      // InnerPointee.
      if (declarator == DeclaratorCode::Pointer) elementType = TypeCode::Int;
      count = ArraySize();
      identity = IdentityCode::Array;
    } else if (declarator == DeclaratorCode::PointerToPointer) {
      identity = IdentityCode::Pointer;
      elementType = TypeCode::Int;
    } else {
      identity =
          declarator == DeclaratorCode::Pointer ? IdentityCode::Pointer : IdentityCode::Variable;
    }
    if (name.empty()) {
      // Nothing to declare; the rest of the list is read.
    } else if (enclosingTag == 0) {
      const bool function = identity == IdentityCode::Function;
      if (storage == kStorageDefinition && !function)
        DefineGlobal(name, elementType, tag, count, identity);
      // Signedness is left out of the comparison with an earlier declaration, and a union compares
      // as a struct.
      TypeCode mapped = elementType;
      if (mapped == TypeCode::UnsignedChar) mapped = TypeCode::Char;
      if (mapped == TypeCode::UnsignedInt) mapped = TypeCode::Int;
      if (mapped == TypeCode::Union) mapped = TypeCode::Struct;
      if (const int found = FindGlobal(name)) {
        FSYMBOL& s = Symbols[found];
        // A symbol with a PointeeTag is refused even when identity and type agree. Otherwise a
        // repeated extern passes silently, and a definition is accepted once after an extern.
        if (s.Identity != identity || s.Type != mapped || s.PointeeTag != 0) {
          AlreadyDefinedError();
        } else if (storage == kStorageDefinition && !function) {
          // The definition of a global declared extern before.
          if (s.Value == kStorageExtern) {
            s.Value = kStorageDefinition;
            s.Storage = SymbolStorage::DefinedHere;
          } else {
            AlreadyDefinedError();
          }
        }
      } else {
        // A function is only declared until its body is read.
        const int i = AddSymbol(name, identity, "", tag, 0, function ? kStorageExtern : storage,
                                storage == kStorageExtern || function ? SymbolStorage::DeclaredOnly
                                                                      : SymbolStorage::DefinedHere,
                                elementType);
        Symbols[i].Flags = flags;
        if (!function &&
            (declarator == DeclaratorCode::PointerToPointer ||
             (identity == IdentityCode::Array && declarator == DeclaratorCode::Pointer)))
          Symbols[i].InnerPointee = type;
        // What a function returning a pointer returns points to this type.
        if (function && declarator == DeclaratorCode::Pointer) Symbols[i].InnerPointee = type;
      }
      if (function && storage == kStorageDefinition) {
        // After "()" a ',' or ';' makes it a prototype; anything else starts the body, and
        // DefineFunction is told that the ')' has been read.
        if (MatchChar(')')) {
          const char c = SkipBlanks();
          if (c != ',' && c != ';') {
            DefineFunction(name, true);
            return;
          }
        } else if (!DefineFunction(name, false)) {
          return;
        }
      } else if (function && !MatchChar(')') && !DefineFunction(name, false)) {
        // An extern function's parameter list, over as many lines as it takes, declares it as
        // any prototype does (a body after it defines it).
        return;
      }
    } else {
      FSYMBOL& owner = Symbols[enclosingTag];
      // Struct members follow each other without padding: in "char c; int n;" c lies at 0, n at 1
      // and the size is 3. Union members all start at 0.
      const int offset = isStruct ? owner.Size : 0;
      const int member =
          AddMember(name, identity, tag, 0, offset, SymbolStorage::None, elementType);
      int size = count;
      if (identity == IdentityCode::Pointer) {
        size = 2;
      } else {
        ScaleBySize(elementType, tag, size);
      }
      if (identity == IdentityCode::Function) size = 0;
      // A member that is a pointer to pointers or an array of pointers.
      if (declarator == DeclaratorCode::PointerToPointer ||
          (identity == IdentityCode::Array && declarator == DeclaratorCode::Pointer))
        Symbols[member].InnerPointee = type;
      // Looked up again because AddMember may have grown Symbols and moved its elements, which
      // would leave owner dangling.
      FSYMBOL& t = Symbols[enclosingTag];
      if (isStruct) {
        const long long total = static_cast<long long>(t.Size) + size;
        // Reported only by the member that crosses the limit; later members find Size above 0xFFFF
        // already and stay quiet.
        if (total > 0xFFFF && t.Size <= 0xFFFF) Error("túl sok adat");
        t.Size = boundedSize(total);
      } else if (size > t.Size) {
        t.Size = size;
      }
    }
    if (!MatchChar(',')) break;
  }
  NeedSemicolon();
}

// Writes the label as an open line and completes it with data. An initialised global stays where
// it is in the section; one without a value moves into the GLOBAL HEAP block while there is room.
void CCompF::DefineGlobal(const std::string& name, TypeCode type, int tag, int count,
                          IdentityCode identity) {
  EmitText(SymbolLabel(name) + ":", false);
  if (MatchChar('=')) {
    LiteralPool.clear();
    poolOfWords_ = false;
    LiteralLabel = NewLabel();
    // "[]" starts at -1, so counting down never meets 0 and the list sets the length: three values
    // leave -4, and ReserveRest adds nothing. "int a[5]" with three values leaves 2, reserved as
    // "DS 4".
    if (count == 0) count = -1;
    const int elementSize = type == TypeCode::Int || type == TypeCode::UnsignedInt ? 2 : 1;
    if (MatchChar('{')) {
      if ((identity == IdentityCode::Variable || identity == IdentityCode::Pointer) &&
          type == TypeCode::Struct) {
        count = 0;
        // The pointer's own cell holds the address just behind it, where the struct's data is
        // written next.
        if (identity == IdentityCode::Pointer) EmitText("DW $+2\n", true);
        StructInitialiser(tag);
      } else {
        InitialiserList(elementSize, type, tag, count, identity);
      }
      NeedChar('}');
    } else {
      InitialiserItem(elementSize, identity, false, count);
    }
    if (type == TypeCode::Struct) {
      // The remaining array elements are reserved before the pool, so that the array stays
      // contiguous; the pool needs its label because the members refer to their strings through
      // it.
      ReserveRest(Sym(tag).Size, count);
      WriteLiteralPool(1, true);
    } else {
      // Here the values themselves are in the pool, so it comes first and the unfilled rest
      // follows.
      WriteLiteralPool(poolOfWords_ ? 2 : elementSize, false);
      ReserveRest(elementSize, count);
    }
    // A label with nothing after it would share its line with what follows.
    base::StringList& s = *CurrentSection;
    if (!s.empty() && !s[s.count() - 1].empty()) EmitText("\n", false);
    return;
  }
  // "int t[100]" gives 200 bytes and "DS 200"; a pointer counts as an int whatever it points to.
  int size = count;
  ScaleBySize(identity == IdentityCode::Pointer ? TypeCode::Int : type, tag, size);
  const std::string directive = size == 2  ? "DW 0"
                                : size < 3 ? "DB 0"
                                           : "DS " + std::to_string(size);
  // Inside an open block, or when the size would exceed what is left of HeapSize, the variable
  // stays in the current section.
  if (MblockOpen != 0 || HeapUsed + size > HeapSize) {
    EmitText(directive + "\n", true);
    return;
  }
  base::StringList& s = *CurrentSection;
  if (HeapEndLine < 0 || !heapSection_) {
    // The open last line is the label just written, so this is the line before it. The three
    // inserts at the same index come out in reverse order: block start, comment, then "endmb" at
    // at + 2.
    int at = s.count() - 2;
    if (at < 0) at = 0;
    InsertLine("endmb", at, true);
    InsertLine("; --- GLOBAL HEAP ---", at, false);
    InsertLine(HeapBlockStart(), at, true);
    HeapEndLine = at + 2;
    heapSection_ = CurrentSection;
  }
  // The newline opens an empty last line, which puts the finished label line at count - 2 and the
  // echoed declaration at count - 3.
  EmitText(directive + "\n", true);
  const bool inHeapSection = &s == heapSection_;
  // The echoed declaration line and the label line go into the block.
  const int echo = s.count() - 3;
  if (echo >= 0 && !s[echo].empty() && s[echo][0] == ';' &&
      !(inHeapSection && echo == HeapEndLine)) {
    PlaceInHeap(std::move(s[echo]));
    s.remove(echo);
    // Removing a line above "endmb" moves it up by one, and HeapEndLine must follow.
    if (inHeapSection && echo < HeapEndLine) --HeapEndLine;
  }
  // Taken from the new count, so it finds the label line whether or not an echo was removed.
  const int label = s.count() - 2;
  if (label >= 0) {
    PlaceInHeap(std::move(s[label]));
    s.remove(label);
    if (inHeapSection && label < HeapEndLine) --HeapEndLine;
  }
  HeapUsed += size;
}

// Takes one string or constant and lowers count by the elements it fills. Struct members are
// written in place (inlineItem); other values collect in LiteralPool until WriteLiteralPool.
void CCompF::InitialiserItem(int elementSize, IdentityCode identity, bool inlineItem, int& count) {
  int start = 0;
  const size_t before = LiteralPool.size();
  if (ReadStringLiteral(start)) {
    if (identity == IdentityCode::Variable || elementSize != 1)
      Error("char pointer vagy array hozzárendelés kell");
    if (inlineItem) {
      // The member gets the string's address, as its offset in the pool; the bytes follow behind
      // the struct data.
      EmitText("DW " + InternalLabelName(LiteralLabel) + "+" + std::to_string(start) + "\n", true);
      --count;
    } else {
      // A literal that adds 4 bytes to the pool leaves 6 of a "char s[10]" to reserve.
      count -= static_cast<int>(LiteralPool.size() - before);
      if (identity == IdentityCode::Pointer) EmitText("DW $+2\n", true);
    }
    return;
  }
  int value = 0;
  if (!EvalConstExpression(value, "}];")) return;
  const bool pointer = identity == IdentityCode::Pointer;
  // The only constant a pointer accepts is 0.
  if (pointer && value != 0) Error("nem rendelhető a pointer-hez");
  if (inlineItem) {
    EmitText(
        std::string(elementSize == 2 || pointer ? "DW " : "DB ") + std::to_string(value) + "\n",
        true);
  } else {
    AddLiteral(value);
    // The element size of a "char *" is 1, but its cell needs two bytes, so the whole pool is
    // written with DW.
    if (pointer) poolOfWords_ = true;
  }
  --count;
}

void CCompF::InitialiserList(int elementSize, TypeCode type, int tag, int& count,
                             IdentityCode identity) {
  // Stops once the declared count is filled; surplus values are left for the caller, which then
  // misses its '}'.
  while (count != 0 && !InputDone()) {
    if (identity == IdentityCode::Array && type == TypeCode::Struct) {
      NeedChar('{');
      StructInitialiser(tag);
      --count;
      NeedChar('}');
    } else {
      InitialiserItem(elementSize, identity, false, count);
    }
    if (!MatchChar(',')) break;
  }
}

// Writes one item per direct member, in declaration order. A list that ends before the last member
// is reported as an error.
void CCompF::StructInitialiser(int tag) {
  const std::vector<int> members = DirectMembers(tag);
  for (size_t k = 0; k < members.size(); ++k) {
    const FSYMBOL& m = Symbols[members[k]];
    int unused = 0;
    InitialiserItem(m.Type == TypeCode::Int ? 2 : 1, m.Identity, true, unused);
    if (!MatchChar(',')) {
      if (k + 1 < members.size()) Error("túl sok adat");
      return;
    }
  }
}

void CCompF::WriteLiteralPool(int elementSize, bool withLabel) {
  if (LiteralPool.empty()) return;
  if (withLabel) EmitText(InternalLabelName(LiteralLabel) + ":", false);
  for (size_t i = 0; i < LiteralPool.size(); i += 10) {
    std::string line = elementSize == 1 ? "DB " : "DW ";
    for (size_t k = i; k < LiteralPool.size() && k < i + 10; ++k) {
      if (k > i) line += ",";
      line += std::to_string(LiteralPool[k]);
    }
    EmitText(line + "\n", true);
  }
}

// A count of 0 or less, from a full array or one sized by its values, reserves nothing.
void CCompF::ReserveRest(int elementSize, int count) {
  if (count > 0) EmitInstruction("DS " + std::to_string(elementSize * count), "");
}

int CCompF::ArraySize() {
  // 0 stands for a size left open, which DefineGlobal takes from the initialiser.
  if (MatchChar(']')) return 0;
  // The size as written, not cut to 16 bits: 256 * 256 is 65536 elements, which do not fit.
  int value = 0;
  long long size = 1;
  if (!EvalConstExpression(value, "}];", &size))
    size = 1;
  else
    size = ArrayCount(size);
  // No array outgrows the 64 KB address space; a bounded count keeps every
  // size computed from it in range.
  if (size > 0xFFFF) {
    Error("túl sok adat");
    size = 0xFFFF;
  }
  NeedChar(']');
  return static_cast<int>(size);
}

// Returns the label number, or -1 for malformed quotes. A positive line is an insertion point and
// is advanced past every line written, so the next literal lands behind this one; otherwise the
// text is appended to the section.
int CCompF::WriteStringLiteral(const std::string& quoted, int& line) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    Error("hibás string kifejezés");
    return -1;
  }
  const std::string text = quoted.substr(1, quoted.size() - 2);
  const int label = NewLabel();
  const auto put = [&](const std::string& s, bool indent) {
    if (line <= 0) {
      EmitText(s + "\n", indent);
    } else {
      InsertLine(s, line, indent);
      ++line;
    }
  };
  put(InternalLabelName(label) + ":", false);
  std::vector<int> bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      int length = 0;
      bytes.push_back(TakeEscapeSequence(text.c_str() + i + 1, length));
      // length counts the characters after the backslash and the loop's own step covers the
      // backslash: for "\n" it is 1, and i moves on by 2.
      i += static_cast<size_t>(length);
    } else {
      bytes.push_back(TargetCharCode(text[i]));
    }
  }
  bytes.push_back(0);
  for (size_t i = 0; i < bytes.size(); i += 10) {
    std::string l = "\tDB ";
    for (size_t k = i; k < bytes.size() && k < i + 10; ++k) {
      if (k > i) l += ",";
      l += std::to_string(bytes[k]);
    }
    put(l, true);
  }
  return label;
}

// Writes the directive once per tag name, since StructNames remembers those done. A tag of size 0
// has nothing to lay out and is skipped.
void CCompF::EmitStructDirectives() {
  for (size_t i = 1; i < Symbols.size(); ++i) {
    const FSYMBOL& tag = Symbols[i];
    if (tag.Scope != SymbolScope::InUse || tag.Type != TypeCode::Struct || tag.Size == 0) continue;
    if (StructNames.indexOf(tag.Name) >= 0) continue;
    StructNames.add(tag.Name);
    EmitInstruction("struct " + tag.Name + ",", "");
    const std::vector<int> members = DirectMembers(static_cast<int>(i));
    for (size_t k = 0; k < members.size(); ++k) {
      const int offset = Symbols[members[k]].Value;
      // A member's width is the distance to the next offset, or to the end for the last. Offsets
      // 0, 1, 3 with size 8 give ".b", ".w" and ".5". In a union the distance is 0, hence ".b",
      // until the last member takes the full size.
      const int next = k + 1 < members.size() ? Symbols[members[k + 1]].Value : tag.Size;
      const int d = next - offset;
      std::string line = Symbols[members[k]].Name;
      line += d == 2 ? ".w" : d > 2 ? "." + std::to_string(d) : ".b";
      if (k + 1 < members.size()) line += ",";
      EmitInstruction(line, "");
    }
  }
}

}  // namespace ccomp
