// Fast C expression code: the walk over the postfix list, saving HL, the
// operator dispatch with the calling convention (arguments stored straight
// into the callee's parameter cells), operand loading, the binary operators,
// the multiply helpers and the patching of lines just written.
#include <cstdlib>

#include "base/Text.h"
#include "ccomp/fastc/CCompF.h"

namespace ccomp {

namespace {

int toInt(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool isCommutative(const ExprElement& op) {
  if (op.Unary) return false;
  const std::string& t = op.Text;
  return t == "+" || t == "*" || t == "^" || t == "&" || t == "|" || t == "&&" || t == "||";
}

}  // namespace

int CCompF::CompileExpression(int mode) {
  if (mode == 1) NeedChar('(');
  const int r = ParseExpression(";");
  // After an error nothing further is read: the rest of the line goes too,
  // so that the statements around wind down instead of meeting it again.
  if (r == 3) {
    Stop = true;
    ClearLine();
    return 0;
  }
  if (UnmatchedParen && mode == 0) {
    Error("hiányzó kezdő zárójel '('");
    Stop = true;
    ClearLine();
    return 0;
  }
  if ((mode == 1 || mode == 2) && SkipBlanks() != ',') NeedChar(')');
  ExprStack.Clear();
  TernaryLabels.Clear();
  LogicLabels.Clear();
  for (PostfixPos = 0; PostfixPos < Postfix.Count(); ++PostfixPos) {
    const ExprElement e = Postfix.At(PostfixPos);
    if (e.Kind == ElementKind::Operator) {
      if (FoldConstant(e.Text, e.Unary)) continue;
      SpillHL(e.Unary || e.Text == "," ? 1 : 2);
      GenerateOperator(e);
    } else if (e.Kind == ElementKind::Call) {
      SpillHL(e.ArgCount ? 1 : 0);
      GenerateOperator(e);
    } else {
      ExprStack.Push(e);
    }
  }
  return 1;
}

void CCompF::SpillHL(int n) {
  for (int i = ExprStack.Count() - 1 - n; i >= 0; --i) {
    ExprElement& e = ExprStack.At(i);
    if (e.isHL()) {
      e.Text = "#PUSH#";
      EmitInstruction("PUSH HL", "");
      return;
    }
  }
}

int CCompF::LookupElement(ExprElement& e) {
  e.Local = true;
  if (const int i = FindLocal(e.Text)) return i;
  e.Local = false;
  return FindGlobal(e.Text);
}

int CCompF::LookupName(const std::string& name) {
  if (const int i = FindLocal(name)) return i;
  return FindGlobal(name);
}

void CCompF::PushResult(int symbol, int deref, bool assignTarget) {
  ExprElement r("#HL#", 1000, ElementKind::Computed, 0, 0, false);
  r.Symbol = symbol;
  r.Deref = deref;
  r.AssignTarget = assignTarget;
  ExprStack.Push(r);
}

void CCompF::GenerateOperator(const ExprElement& e) {
  if (e.Kind == ElementKind::Operator && e.Text == ",") {
    if (ExprStack.IsEmpty()) {
      SyntaxError();
      return;
    }
    ExprElement arg = ExprStack.Pop();
    LoadOperand(arg, e, false, false);
    const int i = e.ArgCount;
    const int f = LookupName(e.Callee);
    if (e.SaveArguments) {
      // The cell would be overwritten by the call of the same function inside
      // a later argument: the value waits on the stack until the outer CALL.
      EmitInstruction("PUSH HL", "");
    } else if (Sym(f).Flags == FSYMBOL::kFunctionPointer) {
      EmitInstruction("LD DE,(" + SymbolLabel(Sym(f).Name) + ")", "");
      EmitInstruction("LD BC,-" + std::to_string(2 * i + 2), "");
      EmitCall("CC_STORE_FUNC_PARAM");
    } else {
      EmitInstruction("LD (" + SymbolLabel(e.Callee) + "-" + std::to_string(2 * i + 2) + "),HL",
                      "");
    }
    return;
  }
  if (e.Kind == ElementKind::Call) {
    if (e.ArgCount != 0 && ExprStack.IsEmpty()) {
      SyntaxError();
      return;
    }
    ExprElement call = e;
    const int s = LookupElement(call);
    if (Sym(s).Flags == FSYMBOL::kFunctionPointer) {
      if (e.ArgCount != 0) {
        ExprElement arg = ExprStack.Pop();
        LoadOperand(arg, e, false, false);
        EmitInstruction("LD DE,(" + OperandLabel(call) + ")", "");
        EmitInstruction("CALL CC_CALL_PARAM", "");
        EmitCall("CC_CALL_FUNC");
      } else {
        EmitInstruction("LD HL,(" + OperandLabel(call) + ")", "");
        EmitCall("CCDCAL");
      }
    } else {
      if (e.ArgCount != 0) {
        ExprElement arg = ExprStack.Pop();
        LoadOperand(arg, e, false, false);
      }
      if (e.SaveArguments) {
        for (int k = e.ArgCount - 2; k >= 0; --k) {
          EmitInstruction("POP DE", "");
          EmitInstruction("LD (" + SymbolLabel(e.Text) + "-" + std::to_string(2 * k + 2) + "),DE",
                          "");
        }
      }
      EmitCall(SymbolLabel(e.Text));
      NoteCall(e.Text);
    }
    PushResult(0, kDerefNone, false);
    const FSYMBOL& f = Sym(s);
    ExprStack.Top().UnsignedValue =
        f.Identity == IdentityCode::Function && f.Unsigned && !f.isChar();
    return;
  }
  if (FoldConstant(e.Text, e.Unary)) return;
  OperatorStartLine = CurrentSection ? CurrentSection->count() - 1 : 0;
  const int need = e.Unary || e.Text == ":::" ? 1 : 2;
  if (ExprStack.Count() < need) {
    SyntaxError();
    return;
  }
  if (e.Text == "?" || e.Text == ":" || e.Text == ":::") {
    GenerateTernary(e);
    return;
  }
  if (e.Text == kAndTest || e.Text == kOrTest) {
    ExprElement left = ExprStack.Pop();
    GenerateLogicTest(left, e);
    return;
  }
  if ((e.Text == "&&" || e.Text == "||") && !LogicLabels.IsEmpty() &&
      ExprStack.At(ExprStack.Count() - 2).Text == kLogicLeft) {
    ExprElement right = ExprStack.Pop();
    ExprStack.Pop();
    GenerateLogicEnd(right, e);
    return;
  }
  if (e.Unary) {
    ExprElement operand = ExprStack.Pop();
    GenerateUnary(operand, e);
    return;
  }
  ExprElement l = ExprStack.At(ExprStack.Count() - 2);
  ExprElement r = ExprStack.Top();
  ExprStack.Pop();
  ExprStack.Pop();
  bool exchange = false;
  if ((e.Text == "+" || e.Text == "*") && l.Kind == ElementKind::Number) exchange = true;
  const auto pointerLike = [this](const ExprElement& x) {
    return x.Symbol && !x.Element &&
           (x.AddressOf || Sym(x.Symbol).isPointer() || Sym(x.Symbol).isArray());
  };
  if (e.Text == "+" && l.Symbol && !pointerLike(l) && pointerLike(r)) exchange = true;
  ExprElement& a = exchange ? r : l;
  ExprElement& b = exchange ? l : r;
  if (GenerateAccess(a, b, e)) return;
  if (GenerateAssignment(a, b, e)) return;
  const int loaded = LoadOperand(a, e, false, true);
  LoadOperand(b, e, loaded == 2, false);
  GenerateBinary(a, b, e);
}

void CCompF::NoteCall(const std::string& callee) {
  // Parameters and locals live in static cells: a function that is entered
  // again before it returns overwrites its own. Warned where the call that
  // closes the cycle is compiled, naming the function entered again.
  if (FunctionName.empty()) return;
  callGraph_[FunctionName].insert(callee);
  std::set<std::string> seen{callee};
  std::vector<std::string> open{callee};
  while (!open.empty()) {
    const std::string f = open.back();
    open.pop_back();
    if (f == FunctionName) {
      Warning("rekurzív hívás, a Fast C függvényei nem hívhatják újra magukat: " + callee);
      return;
    }
    const auto it = callGraph_.find(f);
    if (it == callGraph_.end()) continue;
    for (const std::string& g : it->second)
      if (seen.insert(g).second) open.push_back(g);
  }
}

void CCompF::fetchIntoHL(int deref, bool unsignedChar) {
  if (deref == kDerefSignedChar && !unsignedChar) {
    EmitCall("CC_LOAD_SCHAR_HL");
  } else if (deref == kDerefSignedChar || deref == kDerefUnsignedChar) {
    EmitInstruction("LD L,(HL)", "");
    EmitInstruction("LD H,0", "");
  } else if (deref == kDerefWord) {
    EmitCall("CC_HL_FROM_ADDR_HL");
  }
  // kDerefOther: an array or a struct, whose value is its address.
}

int CCompF::LoadOperand(ExprElement& e, const ExprElement& op, bool toDE, bool first) {
  if (e.isHL()) {
    if (e.Deref == kDerefNone) {
      if (!first) return 1;
      if (isCommutative(op)) return 2;
      EmitInstruction("EX DE,HL", "");
      return 1;
    }
    fetchIntoHL(e.Deref, false);
    if (first) EmitInstruction("EX DE,HL", "");
    e.Deref = kDerefNone;
    return 1;
  }
  const bool de = first || toDE;
  const std::string reg = de ? "DE" : "HL";
  if (e.isPushed()) {
    EmitInstruction("POP " + reg, "");
    return 1;
  }
  switch (e.Kind) {
    case ElementKind::Number:
      EmitInstruction("LD " + reg + "," + e.Text, "");
      break;
    case ElementKind::Identifier: {
      if (!e.Symbol) {
        EmitInstruction("LD " + reg + "," + SymbolLabel(e.Text), "");
        LinkRoutine(SymbolLabel(e.Text));
        break;
      }
      const FSYMBOL& s = Sym(e.Symbol);
      const std::string label = OperandLabel(e);
      if (s.isPointer()) {
        EmitInstruction("LD " + reg + ",(" + label + ")", "");
      } else if (s.isArray() || s.Identity == IdentityCode::Function ||
                 (s.Identity == IdentityCode::Variable && s.Type == TypeCode::Struct)) {
        // The value of an array, a struct or a function name is its address.
        EmitInstruction("LD " + reg + "," + label, "");
      } else if (s.isChar()) {
        EmitInstruction("LD A,(" + label + ")", "");
        if (s.Unsigned) {
          EmitInstruction(de ? "LD E,A" : "LD L,A",
                          base::text::msg("UFetch  (előjel nélküli byte 16 bitre bővítés)"));
          EmitInstruction(de ? "LD D,0" : "LD H,0", "");
        } else {
          EmitCall(de ? "CC_SFETCH_DE" : "CC_SFETCH_HL");
        }
      } else if (s.Type == TypeCode::Double) {
      } else {
        EmitInstruction("LD " + reg + ",(" + label + ")", "");
      }
      break;
    }
    case ElementKind::String: {
      const int k = WriteStringLiteral(e.Text, DataEndLine);
      if (k >= 1) EmitInstruction("LD " + reg + "," + InternalLabelName(k), "");
      break;
    }
    default:
      break;
  }
  return 1;
}

int CCompF::ElementSize(int symbol) const {
  const FSYMBOL& s = Sym(symbol);
  if (s.isChar()) return 1;
  if (s.Type == TypeCode::Struct && s.Tag) return Sym(s.Tag).Size;
  return 2;
}

void CCompF::GenerateBinary(const ExprElement& left, const ExprElement& right,
                            const ExprElement& op) {
  // An element reached through a pointer or array is a plain value here.
  FSYMBOL ls = Sym(left.Symbol), rs = Sym(right.Symbol);
  if (left.Element) ls.Identity = IdentityCode::Variable;
  if (right.Element) rs.Identity = IdentityCode::Variable;
  // An array name is the address of its first element, and "&" gives the
  // address of its operand: both scale as a pointer.
  if (ls.isArray() || left.AddressOf) ls.Identity = IdentityCode::Pointer;
  if (rs.isArray() || right.AddressOf) rs.Identity = IdentityCode::Pointer;
  // Only an unsigned int makes the operation unsigned: a char of either kind
  // is promoted to int first.
  const bool uns =
      ls.isUnsignedInt() || rs.isUnsignedInt() || left.UnsignedValue || right.UnsignedValue;
  // Addresses compare without sign.
  const bool unsCompare = uns || ls.isPointer() || rs.isPointer();
  const std::string& t = op.Text;
  const bool rightNumber = right.Kind == ElementKind::Number;
  const bool leftNumber = left.Kind == ElementKind::Number;
  // The left value into HL, the constant's load already deleted. A trailing
  // "EX DE,HL" is undone only when this operator's operand load wrote it: one
  // written before (the remainder's, as in x % 10 * 3) is part of the value.
  const auto leftIntoHL = [&]() {
    if (!left.isHL()) {
      EmitInstruction("EX DE,HL", "");
    } else if (LastInstructionLine() >= OperatorStartLine &&
               CleanLine(LastInstructionLine()) == "EX DE,HL") {
      DeleteLine(LastInstructionLine());
    }
  };
  const auto scaleIndex = [&](int s) {
    if (s == 1 || HasFastMultiply(static_cast<unsigned>(s))) {
      FastMultiply(s);
    } else {
      EmitInstruction("PUSH DE", "");
      EmitInstruction("LD DE," + std::to_string(s), "");
      EmitCall("CCMULT");
      EmitInstruction("POP DE", "");
    }
  };
  if (t == "+") {
    if (rightNumber) {
      int v = toInt(right.Text);
      if (ls.isPointer()) {
        v = wrappedConstant(static_cast<long long>(v) * ElementSize(left.Symbol));
        PatchConstant(LastInstructionLine(), v);
      }
      if (v >= 0 && v < 5) {
        DeleteLine(LastInstructionLine());
        leftIntoHL();
        for (int i = 0; i < v; ++i) EmitInstruction("INC HL", "");
      } else {
        EmitInstruction("ADD HL,DE", "");
      }
    } else if (ls.isPointer() && !rs.isPointer()) {
      if (left.isHL() && left.Deref == kDerefNone) EmitInstruction("EX DE,HL", "");
      scaleIndex(ElementSize(left.Symbol));
      EmitInstruction("ADD HL,DE", "");
    } else {
      EmitInstruction("ADD HL,DE", "");
    }
  } else if (t == "-") {
    if (rightNumber) {
      int v = toInt(right.Text);
      if (ls.isPointer()) v = wrappedConstant(static_cast<long long>(v) * ElementSize(left.Symbol));
      if (v >= 0 && v < 5) {
        DeleteLine(LastInstructionLine());
        leftIntoHL();
        for (int i = 0; i < v; ++i) EmitInstruction("DEC HL", "");
      } else {
        PatchConstant(LastInstructionLine(), wrappedConstant(-static_cast<long long>(v)));
        EmitInstruction("ADD HL,DE", "");
      }
    } else if (leftNumber) {
      if (rs.isPointer())
        PatchConstant(
            LastInstructionLine() - 1,
            wrappedConstant(static_cast<long long>(toInt(left.Text)) * ElementSize(right.Symbol)));
      EmitCall("CCSUB");
    } else if (ls.isPointer() && !rs.isPointer()) {
      scaleIndex(ElementSize(left.Symbol));
      EmitCall("CCSUB");
    } else if (rs.isPointer() && !ls.isPointer()) {
      const int s = ElementSize(right.Symbol);
      if (s == 1 || HasFastMultiply(static_cast<unsigned>(s))) {
        EmitInstruction("EX DE,HL", "");
        FastMultiply(s);
        EmitInstruction("EX DE,HL", "");
      } else {
        EmitInstruction("PUSH HL", "");
        EmitInstruction("LD HL," + std::to_string(s), "");
        EmitCall("CCMULT");
        EmitInstruction("EX DE,HL", "");
        EmitInstruction("POP HL", "");
      }
      EmitCall("CCSUB");
    } else {
      EmitCall("CCSUB");
      const int s = ElementSize(left.Symbol);
      if (ls.isPointer() && rs.isPointer() && s > 1) {
        EmitInstruction("EX DE,HL", "");
        EmitInstruction("LD HL," + std::to_string(s), "");
        EmitCall("CCDIV");
      }
    }
  } else if (t == "*") {
    const int v = rightNumber ? toInt(right.Text) : 0;
    if (rightNumber && (v == 1 || (v > 0 && HasFastMultiply(static_cast<unsigned>(v))))) {
      DeleteLine(LastInstructionLine());
      leftIntoHL();
      FastMultiply(v);
    } else {
      EmitCall("CCMULT");
    }
  } else if (t == "/" || t == "%") {
    bool mod = t == "%";
    const std::string divide = uns ? "CCUDIV" : "CCDIV";
    int power = -1;
    if (rightNumber) {
      const int v = toInt(right.Text);
      for (int i = 0; i < 14; ++i)
        if (PowersOfTwo[i] == v) power = i;
    }
    if (!rightNumber) {
      EmitCall(divide);
    } else if (toInt(right.Text) == 1 && !mod) {
      DeleteLine(LastInstructionLine());
      if (left.isHL())
        DeleteLine(LastInstructionLine());
      else
        EmitInstruction("EX DE,HL", "");
    } else if (power >= 0 && uns) {
      // A signed quotient truncates toward zero, as the constant folding and
      // the runtime division do; a shift would round negative ones down, so
      // only unsigned operands take the shortcut.
      base::StringList& s = *CurrentSection;
      if (!s.empty() && s[s.count() - 1].empty()) {
        std::string clean = CleanLine(LastInstructionLine());
        for (char& c : clean) c = ToUpper(c);
        if (clean.find("LD HL,") != std::string::npos) DeleteLine(LastInstructionLine());
      }
      if (mod) {
        EmitInstruction("LD HL," + std::to_string(PowersOfTwo[power] - 1),
                        base::text::msg("FastMod belépési pont.."));
        EmitCall("CCAND");
        mod = false;
      } else {
        EmitInstruction("LD HL," + std::to_string(power + 1),
                        base::text::msg("FastDiv belépési pont.."));
        EmitCall("CLOGSR");
      }
    } else {
      EmitCall(divide);
    }
    if (mod) EmitInstruction("EX DE,HL", "");
  } else if (t == "<<") {
    EmitCall("CCASL");
  } else if (t == ">>") {
    // An unsigned char is promoted to int: "~" or "-" of one is negative.
    EmitCall(ls.isUnsignedInt() || left.UnsignedValue ? "CLOGSR" : "CCASR");
  } else if (t == "&") {
    EmitCall("CCAND");
  } else if (t == "^") {
    EmitCall("CCXOR");
  } else if (t == "|") {
    EmitCall("CCOR");
  } else if (t == "&&") {
    EmitCall("CCLAND");
  } else if (t == "||") {
    EmitCall("CCLOR");
  } else if (t == "<") {
    EmitCall(unsCompare ? "CCULT" : "CCLT");
  } else if (t == ">") {
    EmitCall(unsCompare ? "CCUGT" : "CCGT");
  } else if (t == "<=") {
    EmitCall(unsCompare ? "CCULE" : "CCLE");
  } else if (t == ">=") {
    EmitCall(unsCompare ? "CCUGE" : "CCGE");
  } else if (t == "==") {
    EmitCall("CCEQ");
  } else if (t == "!=") {
    EmitCall("CCNE");
  }
  // A pointer plus or minus an integer is a pointer of the same kind; every
  // other result, a difference of two pointers included, is an integer.
  const ExprElement* pointer = nullptr;
  if (ls.isPointer() && !rs.isPointer() && (t == "+" || t == "-"))
    pointer = &left;
  else if (rs.isPointer() && !ls.isPointer() && t == "+")
    pointer = &right;
  PushResult(pointer ? pointer->Symbol : 0, kDerefNone, op.AssignTarget);
  if (pointer) {
    ExprStack.Top().AddressOf = pointer->AddressOf;
  } else if (t != "&&" && t != "||" && t != "<" && t != ">" && t != "<=" && t != ">=" &&
             t != "==" && t != "!=") {
    // Unsigned int when an operand is one (the shifts: the left operand);
    // an unsigned char is promoted to int.
    ExprStack.Top().UnsignedValue =
        IsUnsignedIntValue(left) || (t != "<<" && t != ">>" && IsUnsignedIntValue(right));
  }
}

bool CCompF::IsUnsignedIntValue(const ExprElement& e) const {
  const FSYMBOL& s = Sym(e.Symbol);
  return e.UnsignedValue || (s.Unsigned && !s.isChar() && (e.Element || !s.isPointer()));
}

// --- Multiply helpers and line patching ------------------------------------

bool CCompF::FastMultiply(int n) {
  static const char* const D = "ADD HL,HL";
  static const char* const A = "ADD HL,BC";
  const auto copy = [this]() {
    EmitInstruction("LD B,H", "");
    EmitInstruction("LD C,L", "");
  };
  const auto d = [this](int times) {
    for (int i = 0; i < times; ++i) EmitInstruction(D, "");
  };
  const auto a = [this]() { EmitInstruction(A, ""); };
  const auto t3 = [&]() {
    copy();
    a();
    a();
  };
  const auto t5 = [&]() {
    copy();
    d(2);
    a();
  };
  const auto t6 = [&]() {
    t3();
    d(1);
  };
  if (n != 1) EmitText(";\t" + FastMultiplyComment + std::to_string(n) + "\n", true);
  bool known = true;
  switch (n) {
    case 1:
      break;
    case 2:
      d(1);
      break;
    case 3:
      t3();
      break;
    case 4:
      d(2);
      break;
    case 5:
      t5();
      break;
    case 6:
      t6();
      break;
    case 7:
      t6();
      a();
      break;
    case 8:
      d(3);
      break;
    case 9:
      t3();
      t3();
      break;
    case 10:
      t5();
      d(1);
      break;
    case 12:
      d(1);
      t6();
      break;
    case 14:
      d(1);
      t6();
      a();
      break;
    case 15:
      t3();
      t5();
      break;
    case 16:
      d(4);
      break;
    case 32:
      d(5);
      break;
    case 64:
      d(6);
      break;
    case 128:
      d(7);
      break;
    case 256:
      EmitInstruction("LD H,L", "");
      EmitInstruction("LD L,0", "");
      break;
    default:
      known = false;
      break;
  }
  EmitText("\n", false);
  return known;
}

void CCompF::ScaleHL(int size, bool saveDE) {
  if (size == 1 || HasFastMultiply(static_cast<unsigned>(size))) {
    FastMultiply(size);
    return;
  }
  if (saveDE) EmitInstruction("PUSH DE", "");
  EmitInstruction("LD DE," + std::to_string(size), "");
  EmitCall("CCMULT");
  if (saveDE) EmitInstruction("POP DE", "");
}

void CCompF::AddToHL(int n) {
  if (n >= 1 && n <= 3) {
    for (int i = 0; i < n; ++i) EmitInstruction("INC HL", "");
  } else if (n <= -1 && n >= -3) {
    for (int i = 0; i < -n; ++i) EmitInstruction("DEC HL", "");
  } else if (n != 0) {
    EmitInstruction("LD DE," + std::to_string(n), "");
    EmitInstruction("ADD HL,DE", "");
  }
}

int CCompF::LastInstructionLine() const {
  if (!CurrentSection) return -1;
  return CurrentSection->count() - 2;
}

void CCompF::DeleteLine(int index) {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return;
  CurrentSection->remove(index);
}

std::string CCompF::CleanLine(int index) const {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return {};
  return StripAsmLine((*CurrentSection)[index]);
}

void CCompF::PatchConstant(int index, int value) {
  if (!CurrentSection || index < 0 || index >= CurrentSection->count()) return;
  std::string& line = (*CurrentSection)[index];
  if (line.find("LD\t") == std::string::npos && line.find("LD ") == std::string::npos) return;
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return;
  line = line.substr(0, comma + 1) + std::to_string(value);
}

void CCompF::RetargetLoad(int index, const std::string& from, const std::string& to) {
  const auto complete = [](const std::string& r) { return r.back() == ',' ? r : r + ","; };
  const std::string f = complete(from), t = complete(to);
  if (CurrentSection && index >= 0 && index < CurrentSection->count()) {
    std::string& line = (*CurrentSection)[index];
    if (line.find("LD\t") != std::string::npos || line.find("LD ") != std::string::npos) {
      for (size_t at = line.find(f); at != std::string::npos; at = line.find(f, at + t.size()))
        line.replace(at, f.size(), t);
      return;
    }
  }
  EmitInstruction("EX DE,HL", "");
}

int CCompF::FindOperatorLine(const std::string& prefix) {
  if (!CurrentSection) return 0;
  const int last = CurrentSection->count() - 1;
  const int stop = OperatorStartLine > 1 ? OperatorStartLine : 1;
  for (int i = last; i >= stop; --i)
    if (CleanLine(i).rfind(prefix, 0) == 0) return i;
  return 0;
}

void CCompF::RemoveOperatorLine(const std::string& prefix) {
  if (const int i = FindOperatorLine(prefix)) DeleteLine(i);
}

void CCompF::SyntaxError() { Error("szintaktikai hiba."); }

}  // namespace ccomp
