// Small C global data: labels with their DB/DW/DS lines, initialisers, and
// the block at HeapStart that collects the uninitialised globals.
#include <cstdio>

#include "ccomp/smallc/CComp.h"

namespace ccomp {

void CComp::DefineGlobalData(const std::string& name, TypeCode elementType, tag_symbol* tag,
                             int indirectType, int count, IdentityCode identity) {
  OutName(name);
  OutColon();
  SkipBlanks();
  if (CurChar() == '=' && NextChar() != '=') {
    ++LinePos;
    LiteralPool.clear();
    LiteralLabel = NewLabel();
    if (count == 0) count = -1;
    const bool word = elementType == TypeCode::Int || elementType == TypeCode::UnsignedInt;
    if (MatchChar('{')) {
      if ((identity == IdentityCode::Variable || identity == IdentityCode::Pointer) &&
          elementType == TypeCode::Struct) {
        count = 0;
        if (identity == IdentityCode::Pointer) OutLine("DW $+2");
        InitStruct(tag);
      } else {
        InitList(word, elementType, tag, indirectType, count, identity);
      }
      NeedChar('}');
    } else {
      InitValue(word, identity, false, indirectType, count);
    }
    if ((identity == IdentityCode::Array && indirectType == BasicTypeIndex(TypeCode::Char)) ||
        elementType == TypeCode::Struct) {
      EmitSpace(elementType == TypeCode::Struct ? (tag ? tag->Size : 0) : (word ? 2 : 1), count);
      EmitDataList(false, true);
    } else {
      EmitDataList(word, false);
      EmitSpace(word ? 2 : 1, count);
    }
    return;
  }
  const int size =
      ElementSize(identity == IdentityCode::Pointer ? TypeCode::Int : elementType, tag, count);
  const std::string storage = size > 2    ? "\tDS " + std::to_string(size) + "\n"
                              : size == 2 ? std::string("\tDW 0\n")
                                          : std::string("\tDB 0\n");
  // The heap block lives in one section; a global met while another section is
  // current stays where it is written.
  const bool otherSection = HeapEndLine >= 0 && heapSection_ != CurrentSection;
  if (MblockOpen || HeapUsed + size > HeapSize || otherSection || !CurrentSection) {
    OutText(storage);
    return;
  }
  base::StringList& s = *CurrentSection;
  if (HeapEndLine < 0) {
    const int at = std::max(0, s.count() - 2);
    s.insert(at, "\t" + HeapBlockStart());
    s.insert(at + 1, "; --- GLOBAL HEAP ---");
    s.insert(at + 2, "\tendmb");
    HeapEndLine = at + 2;
    heapSection_ = CurrentSection;
  }
  OutText(storage);
  // The declaration's echo and its label line move into the block.
  int labelLine = s.count() - 2;
  if (labelLine - 1 > HeapEndLine && !s[labelLine - 1].empty() && s[labelLine - 1][0] == ';') {
    PlaceInHeap(std::move(s[labelLine - 1]));
    s.remove(labelLine - 1);
    --labelLine;
  }
  if (labelLine > HeapEndLine) {
    PlaceInHeap(std::move(s[labelLine]));
    s.remove(labelLine);
  }
  HeapUsed += size;
}

void CComp::EmitDataList(bool word, bool withLabel) {
  if (LiteralPool.empty()) return;
  for (size_t i = 0; i < LiteralPool.size(); i += 10) {
    std::string line;
    if (i == 0 && withLabel) line = InternalLabelName(LiteralLabel) + ":";
    line += word ? "\tDW " : "\tDB ";
    for (size_t j = i; j < LiteralPool.size() && j < i + 10; ++j) {
      if (j > i) line += ",";
      line += std::to_string(LiteralPool[j]);
    }
    OutText(line + "\n");
  }
}

void CComp::EmitSpace(int size, int count) {
  if (count > 0) OutText("\tDS " + std::to_string(static_cast<long long>(size) * count) + "\n");
}

void CComp::InitValue(bool word, IdentityCode identity, bool direct, int indirectType, int& count) {
  int index = 0;
  if (ReadStringLiteral(index)) {
    if (identity == IdentityCode::Variable ||
        (word && indirectType != BasicTypeIndex(TypeCode::Char)))
      Error("char pointer vagy array hozzárendelés kell");
    if (!direct) {
      count -= static_cast<int>(LiteralPool.size()) - index;
      if (identity == IdentityCode::Pointer) OutLine("DW $+2");
    } else {
      OutLine("DW " + InternalLabelName(LiteralLabel) + "+" + std::to_string(index));
      --count;
    }
    return;
  }
  long long value = 0;
  if (!ConstExpression(value)) return;
  if (identity == IdentityCode::Pointer) {
    // A pointer takes only 0, and always as a word of its own.
    if (value != 0) Error("nem rendelhető a pointer-hez");
    OutLine("DW " + std::to_string(value));
    --count;
    return;
  }
  if (!direct) {
    AddLiteral(static_cast<int>(value));
  } else {
    OutLine((word ? "DW " : "DB ") + std::to_string(value));
  }
  --count;
}

void CComp::InitList(bool word, TypeCode elementType, tag_symbol* tag, int indirectType, int& count,
                     IdentityCode identity) {
  while (count != 0) {
    if (identity == IdentityCode::Array && elementType == TypeCode::Struct) {
      NeedChar('{');
      InitStruct(tag);
      --count;
      NeedChar('}');
    } else {
      InitValue(word, identity,
                identity == IdentityCode::Array && indirectType == BasicTypeIndex(TypeCode::Char),
                indirectType, count);
    }
    if (!MatchChar(',')) break;
  }
}

void CComp::InitStruct(tag_symbol* tag) {
  if (!tag) return;
  for (symb* m = tag->FirstMember; m < tag->EndMembers; ++m) {
    int count = 1;
    InitValue(m->Type == TypeCode::Int || m->Identity == IdentityCode::Pointer, m->Identity, true,
              m->IndirectType, count);
    if (MatchChar(',')) continue;
    if (m + 1 == tag->EndMembers) break;
    Error("túl sok adat");
    break;
  }
}

}  // namespace ccomp
