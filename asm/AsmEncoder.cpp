// The Z80 instruction encoder: table lookups, index-register operands and the
// instruction families.
#include <string_view>
#include <unordered_map>

#include "asm/Z80Vocabulary.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using base::text::lower;
using base::text::msg;
using namespace std::string_view_literals;  // word comparisons: sizes first

namespace {
bool inParens(const std::string& s) { return s.size() >= 2 && s.front() == '(' && s.back() == ')'; }

bool isIndexName(const std::string& w, const char* reg) {
  // ix, ixh, ixl, (ix), (ix+d), (ix-d) for reg "ix".
  if (w == reg) return true;
  if (w.size() == 3 && w.compare(0, 2, reg) == 0 && (w[2] == 'h' || w[2] == 'l')) return true;
  return w.size() >= 4 && w[0] == '(' && w.compare(1, 2, reg) == 0 &&
         (w[3] == ')' || w[3] == '+' || w[3] == '-');
}

int indexKind(const std::string& w) {
  if (isIndexName(w, "ix")) return 1;
  if (isIndexName(w, "iy")) return 2;
  return 0;
}
}  // namespace

int z80asm::MnemonicIndex(std::string_view word) {
  static const asmtext::WordTable table = [] {
    asmtext::WordTable t;
    for (const auto& m : z80vocab::kMnemonics) t.add(m.Text);
    return t;
  }();
  return table.find(word);
}

int z80asm::RegisterIndex(const std::string& operand) { return z80vocab::RegisterCode(operand); }

bool z80asm::IsRegisterName(const std::string& lowerOperand) const {
  std::string_view w = lowerOperand;
  if (inParens(lowerOperand)) w = w.substr(1, w.size() - 2);
  for (const auto& r : z80vocab::kRegisters)
    if ((r.Uses & z80vocab::kAssembler) && w == r.Text) return true;
  return false;
}

bool z80asm::EvaluateDisplacement(const std::string& expression, int line) {
  // The displacement byte follows the prefix and the opcode (or CB).
  const uint16_t saved = Address;
  Address = static_cast<uint16_t>(Address + 2);
  const int refsBefore = static_cast<int>(References.size());
  const uint16_t value = EvaluateOperand(expression, line, RefKind::Displacement);
  Address = saved;
  if (static_cast<int>(References.size()) == refsBefore && Expr.Error == CalcExpr::kOk) {
    const int16_t d = static_cast<int16_t>(value);
    if (d < -128 || d > 127) {
      ReportError(AsmError::DisplacementRange, line);
      return false;
    }
  }
  Displacement = value & 0xFF;
  return true;
}

std::string z80asm::RewriteIndexOperand(const std::string& operand, int line) {
  if (operand.empty()) return operand;
  const std::string w = lower(operand);
  for (const char* reg : {"ix", "iy"}) {
    const uint16_t prefix = reg[1] == 'x' ? 0xDD : 0xFD;
    if (w.size() == 3 && w.compare(0, 2, reg) == 0 && (w[2] == 'h' || w[2] == 'l')) {
      IndexPrefix = prefix;
      HalfIndexRegister = true;
      return std::string(1, w[2]);
    }
    if (w == reg) {
      IndexPrefix = prefix;
      return "hl";
    }
    if (w.size() == 4 && w[0] == '(' && w.compare(1, 2, reg) == 0 && w[3] == ')') {
      IndexPrefix = prefix;
      return "(hl)";
    }
    if (w.size() > 5 && w[0] == '(' && w.compare(1, 2, reg) == 0 && (w[3] == '+' || w[3] == '-') &&
        w.back() == ')') {
      IndexPrefix = prefix;
      HasDisplacement = true;
      // "(ix-5)" reads as 0-5, "(ix+(2*3))" keeps its inner parentheses.
      std::string expr = operand.substr(3, operand.size() - 4);
      if (expr[0] == '+') expr.erase(0, 1);
      if (!expr.empty() && expr[0] == '-') expr = "0" + expr;
      EvaluateDisplacement(expr, line);
      return "(hl)";
    }
  }
  return operand;
}

void z80asm::CheckIndexOperands(const std::string& m, const std::string& w1, const std::string& w2,
                                const std::string& r1, const std::string& r2, int line, bool& bad) {
  bad = false;
  const auto report = [&](const std::string& operand) {
    ReportError(AsmError::BadOperandQuoted, line, {operand});
  };
  const auto invalid = [&](const std::string& operand) {
    report(operand);
    bad = true;
  };
  // Forms the Z80 does not have.
  const int k1 = indexKind(w1), k2 = indexKind(w2);
  if (k1 && k2 && k1 != k2) return invalid(w2);
  if (HalfIndexRegister && (r1 == "(hl)"sv || r2 == "(hl)"sv)) return invalid(k1 ? w1 : w2);
  if (IndexPrefix) {
    if (m == "ex"sv && w1 != "(sp)"sv) return invalid(k1 ? w1 : w2);
    if (m == "in"sv || m == "out"sv) return invalid(k1 ? w1 : w2);
    if ((m == "adc"sv || m == "sbc"sv) && (w1 == "ix"sv || w1 == "iy"sv)) return invalid(w1);
    if (m == "jp"sv && HasDisplacement) return invalid(w1);
  }
  // An (ix) without displacement is (ix+0) except for jp (ix) and ld, which
  // refuses it below.
  if (IndexPrefix && !HasDisplacement && m != "jp"sv && m != "ld"sv &&
      (r1 == "(hl)"sv || r2 == "(hl)"sv)) {
    HasDisplacement = true;
    Displacement = 0;
  }

  if (m == "ld"sv) {
    if (IndexPrefix && (r1 == "h"sv || r1 == "l"sv) && (r2 == "h"sv || r2 == "l"sv)) {
      const char* reg = IndexPrefix == 0xDD ? "ix" : "iy";
      const bool a = w1.compare(0, 2, reg) == 0, b = w2.compare(0, 2, reg) == 0;
      if (!(a && b)) report(a ? w2 : w1);
    }
    if (w1 == "(ix)"sv || w1 == "(iy)"sv) report(w1);
    if (w2 == "(ix)"sv || w2 == "(iy)"sv) report(w2);
  }
  if (IndexPrefix && (m == "add"sv || m == "adc"sv || m == "sbc"sv)) {
    if ((r1 == "hl"sv && w1 == "hl"sv && (w2 == "ix"sv || w2 == "iy"sv)) ||
        (w2 == "hl"sv && (w1 == "ix"sv || w1 == "iy"sv)))
      report(w2);
  }
  if (IndexPrefix && !HasDisplacement && HalfIndexRegister) {
    static const char* const shifts[] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"};
    bool shift = false;
    for (const char* s : shifts) shift |= m == s;
    if (!shift && (r1 == "(hl)"sv || r2 == "(hl)"sv)) {
      const char* reg = IndexPrefix == 0xDD ? "ix" : "iy";
      report(std::string(reg) + (r1 == "(hl)"sv ? r2 : r1));
    }
  }
}

bool z80asm::EncodeNoOperand(const std::string& mnemonic, int line) {
  for (const auto& n : z80vocab::kSingleOpcodes) {
    if (mnemonic != n.Mnemonic) continue;
    if (n.Ed) EmitByte(0xED);
    EmitByte(n.Code);
    SetRowInfo(line, n.Clocks, n.Ed ? 2 : 1);
    return true;
  }
  return false;
}

bool z80asm::EncodeLd(std::string op1, std::string op2, int line) {
  std::string o1 = lower(op1), o2 = lower(op2);
  const int O = RegisterIndex(o1);
  if (CompatMode) {
    CompatImmediate(O, op2);
    o2 = lower(op2);
  }
  const int P = RegisterIndex(o2);
  const auto syntax = [&] {
    ReportError(AsmError::SyntaxError, line);
    return false;
  };
  // An expression operand that is a register name is no form of ld.
  const auto value = [&](const std::string& text) { return !IsRegisterName(lower(text)); };

  if (o1 == "sp"sv && o2 == "hl"sv) {
    SetRowInfo(line, "6", EmitOpcode(0xF9));
    return true;
  }
  if ((o1 == "i"sv || o1 == "r"sv) && o2 == "a"sv) {
    EmitByte(0xED);
    EmitByte(o1 == "i"sv ? 0x47 : 0x4F);
    SetRowInfo(line, "9", 2);
    return true;
  }
  if (o1 == "a"sv && (o2 == "i"sv || o2 == "r"sv)) {
    EmitByte(0xED);
    EmitByte(o2 == "i"sv ? 0x57 : 0x5F);
    SetRowInfo(line, "9", 2);
    return true;
  }
  if (O >= 0 && O <= 7 && P >= 0 && P <= 7) {
    if (O == 6 && P == 6) return syntax();
    const int n = EmitOpcode(static_cast<uint8_t>(0x40 + 8 * O + P));
    SetRowInfo(line, (O == 6 || P == 6) ? "7" : "4", n);
    return true;
  }
  if (o2 == "a"sv && (o1 == "(bc)"sv || o1 == "(de)"sv)) {
    SetRowInfo(line, "7", EmitOpcode(o1 == "(bc)"sv ? 0x02 : 0x12));
    return true;
  }
  if (o1 == "a"sv && (o2 == "(bc)"sv || o2 == "(de)"sv)) {
    SetRowInfo(line, "7", EmitOpcode(o2 == "(bc)"sv ? 0x0A : 0x1A));
    return true;
  }
  if (O >= 8 && O <= 11 && inParens(op2)) {
    const std::string e = StripParentheses(op2, line);
    if (!value(e)) return syntax();
    int n;
    if (O == 10) {
      n = EmitOpcode(0x2A);
    } else {
      EmitByte(0xED);
      n = 1 + EmitOpcode(O == 8 ? 0x4B : O == 9 ? 0x5B : 0x7B);
    }
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    SetRowInfo(line, O == 10 ? "16" : "20", n + 2);
    return true;
  }
  if (inParens(op1) && P >= 8 && P <= 11) {
    const std::string e = StripParentheses(op1, line);
    if (!value(e)) return syntax();
    int n;
    if (P == 10) {
      n = EmitOpcode(0x22);
    } else {
      EmitByte(0xED);
      n = 1 + EmitOpcode(P == 8 ? 0x43 : P == 9 ? 0x53 : 0x73);
    }
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    SetRowInfo(line, P == 10 ? "16" : "20", n + 2);
    return true;
  }
  if (inParens(op1) && o2 == "a"sv) {
    const std::string e = StripParentheses(op1, line);
    if (!value(e)) return syntax();
    EmitByte(0x32);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    SetRowInfo(line, "13", 3);
    return true;
  }
  if (inParens(op2) && o2 != "(hl)"sv && o1 == "a"sv) {
    const std::string e = StripParentheses(op2, line);
    if (!value(e)) return syntax();
    EmitByte(0x3A);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    SetRowInfo(line, "13", 3);
    return true;
  }
  if (O >= 8 && O <= 11) {
    if (!value(op2)) return syntax();
    const int n = EmitOpcode(static_cast<uint8_t>(0x01 + 16 * (O - 8)));
    EmitWord(EvaluateOperand(op2, line, RefKind::Word));
    SetRowInfo(line, "10", n + 2);
    return true;
  }
  if (O >= 0 && O <= 7 && !inParens(op2)) {
    if (!value(op2)) return syntax();
    int byte;
    const bool page = o2.compare(0, 6, "mpage(") == 0;
    if (page && o2.back() != ')') return syntax();
    const bool plainHl = O == 6 && IndexPrefix == 0;
    const int n = EmitOpcode(static_cast<uint8_t>(0x06 + 8 * O));
    if (page) {
      std::string pages;
      for (char c : o2.substr(6, o2.size() - 7))
        if (c != ' ' && c != '\t') pages += c;
      byte = MemoryPageValue(pages, line);
    } else {
      byte = EvaluateOperand(op2, line, RefKind::Byte);
    }
    EmitByte(byte);
    SetRowInfo(line, plainHl ? "10" : "7", n + 1);
    return true;
  }
  return syntax();
}

bool z80asm::EncodeAlu(const std::string& mnemonic, const std::string& op1, int line,
                       const std::string& op2) {
  const int G = GroupIndex(AluGroupList, AluGroupIndex, mnemonic);
  const char S = AluShape[static_cast<size_t>(G)];
  const std::string o1 = lower(op1), o2 = lower(op2);
  const int R1 = RegisterIndex(o1), R2 = RegisterIndex(o2);
  const bool inc = G == 8, dec = G == 9;
  const auto immediate = [&](const std::string& text) {
    if (IsRegisterName(lower(text))) {
      ReportError(AsmError::SyntaxError, line);
      return false;
    }
    const uint16_t saved = Address;
    Address = static_cast<uint16_t>(Address + 1);
    const uint16_t v = EvaluateOperand(text, line, RefKind::Byte);
    Address = saved;
    if (v > 255) {
      ReportError(AsmError::ByteTooBig, line);
      return false;
    }
    EmitByte(0xC6 + 8 * G);
    EmitByte(v);
    SetRowInfo(line, "7", 2);
    return true;
  };

  if (G <= 7 && ((S == 'a' && o1 == "a"sv && R2 >= 0 && R2 <= 7) ||
                 (S == '1' && R1 >= 0 && R1 <= 7 && o2.empty()))) {
    const int reg = S == 'a' ? R2 : R1;
    const int n = EmitOpcode(static_cast<uint8_t>(0x80 + 8 * G + reg));
    SetRowInfo(line, (R1 == 6 || R2 == 6) ? "7" : "4", n);
    return true;
  }
  if ((inc || dec) && R1 >= 0 && R1 <= 7 && o2.empty()) {
    const int n = EmitOpcode(static_cast<uint8_t>((inc ? 0x04 : 0x05) + 8 * R1));
    SetRowInfo(line, R1 == 6 ? "11" : "4", n);
    return true;
  }
  if (G <= 7 && S == 'a' && o1 == "a"sv && !o2.empty()) return immediate(op2);
  if (G <= 7 && S == '1' && o2.empty()) return immediate(op1);
  if ((inc || dec) && R1 >= 8 && R1 <= 11 && o2.empty()) {
    const int n = EmitOpcode(static_cast<uint8_t>((inc ? 0x03 : 0x0B) + 16 * (R1 - 8)));
    SetRowInfo(line, "6", n);
    return true;
  }
  if (o1 == "hl"sv && R2 >= 8 && R2 <= 11) {
    if (mnemonic == "add"sv) {
      SetRowInfo(line, "11", EmitOpcode(static_cast<uint8_t>(0x09 + 16 * (R2 - 8))));
      return true;
    }
    if (mnemonic == "adc"sv || mnemonic == "sbc"sv) {
      EmitByte(0xED);
      EmitByte((mnemonic == "adc"sv ? 0x4A : 0x42) + 16 * (R2 - 8));
      SetRowInfo(line, "15", 2);
      return true;
    }
  }
  ReportError(AsmError::SyntaxError, line);
  return false;
}

bool z80asm::EncodePushPopRst(const std::string& mnemonic, const std::string& op, int line) {
  if (mnemonic == "rst"sv) {
    const uint16_t v = Expr.Evaluate(op);
    if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral || v > 0x38) {
      ReportError(AsmError::BadOperand, line, {op});
      return false;
    }
    if (v % 8 != 0) {
      ReportError(AsmError::BadRstOperand, line, {op});
      return false;
    }
    EmitByte(0xC7 + v);
    SetRowInfo(line, "11", 1);
    return true;
  }
  static const char* const pairs[] = {"bc", "de", "hl", "af"};
  const std::string o = lower(op);
  for (int i = 0; i < 4; ++i) {
    if (o != pairs[i]) continue;
    const bool push = mnemonic == "push"sv;
    const int n = EmitOpcode(static_cast<uint8_t>((push ? 0xC5 : 0xC1) + 16 * i));
    SetRowInfo(line, push ? "11" : "10", n);
    return true;
  }
  ReportError(AsmError::BadOperand, line, {op});
  return false;
}

bool z80asm::EncodeInOut(const std::string& mnemonic, const std::string& op1, int line,
                         const std::string& op2) {
  const std::string o1 = lower(op1), o2 = lower(op2);
  const auto ed = [&](int code) {
    EmitByte(0xED);
    EmitOpcode(static_cast<uint8_t>(code));
    SetRowInfo(line, "12", 2);
    return true;
  };
  const auto port = [&](uint8_t opcode, const std::string& operand) {
    const std::string e = StripParentheses(operand, line);
    if (e == operand) return false;
    const uint16_t saved = Address;
    Address = static_cast<uint16_t>(Address + 1);
    const uint16_t v = EvaluateOperand(e, line, RefKind::Byte);
    Address = saved;
    if (v > 255) {
      ReportError(AsmError::PortTooBig, line);
      return false;
    }
    EmitByte(opcode);
    EmitByte(v);
    SetRowInfo(line, "11", 2);
    return true;
  };
  const int r1 = RegisterIndex(o1), r2 = RegisterIndex(o2);
  if (mnemonic == "in"sv) {
    if (o2 == "(c)"sv) {
      if (o1 == "a"sv) return ed(0x78);
      if (r1 >= 0 && r1 <= 5) return ed(0x40 + 8 * r1);
    } else if (o1 == "a"sv && !o2.empty() && o2[0] == '(' && !IsRegisterName(o2)) {
      return port(0xDB, op2);
    }
  } else {
    if (o1 == "(c)"sv) {
      if (o2 == "0"sv) return ed(0x71);
      if (o2 == "a"sv) return ed(0x79);
      if (r2 >= 0 && r2 <= 5) return ed(0x41 + 8 * r2);
    } else if (o2 == "a"sv && !o1.empty() && o1[0] == '(' && !IsRegisterName(o1)) {
      return port(0xD3, op1);
    }
  }
  ReportError(AsmError::SyntaxError, line);
  return false;
}

bool z80asm::EncodeRetCondition(const std::string& cond, int line) {
  const int c = ConditionList.indexOf(cond);
  if (c < 0) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  EmitByte(0xC0 + 8 * c);
  SetRowInfo(line, "11/5", 1);
  return true;
}

bool z80asm::EncodeCallJp(const std::string& mnemonic, const std::string& op1, int line,
                          const std::string& op2) {
  const std::string o1 = lower(op1);
  const bool call = mnemonic == "call"sv;
  if (!call && o1 == "(hl)"sv && op2.empty()) {
    SetRowInfo(line, "4", EmitOpcode(0xE9));
    return true;
  }
  const int c = ConditionList.indexOf(o1);
  std::string target = op1;
  uint8_t opcode;
  const char* clocks;
  if (c >= 0) {
    if (op2.empty()) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    target = op2;
    opcode = static_cast<uint8_t>((call ? 0xC4 : 0xC2) + 8 * c);
    clocks = call ? "17/10" : "10";
  } else {
    if (!op2.empty()) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    opcode = call ? 0xCD : 0xC3;
    clocks = call ? "17" : "10";
  }
  if (IsRegisterName(lower(target))) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  const int n = EmitOpcode(opcode);
  EmitWord(EvaluateOperand(target, line, RefKind::Word));
  SetRowInfo(line, clocks, n + 2);
  return true;
}

bool z80asm::EncodeJrDjnz(const std::string& mnemonic, const std::string& op1, int line,
                          const std::string& op2) {
  uint8_t opcode;
  const char* clocks;
  std::string target = op1;
  if (op2.empty()) {
    opcode = mnemonic == "djnz"sv ? 0x10 : 0x18;
    clocks = mnemonic == "djnz"sv ? "13/8" : "12";
  } else {
    const int c = ConditionList.indexOf(op1);
    if (mnemonic == "djnz"sv || c < 0 || c > 3) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    opcode = static_cast<uint8_t>(0x20 + 8 * c);
    clocks = "12/7";
    target = op2;
  }
  if (IsRegisterName(lower(target))) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  EmitByte(opcode);
  const int refsBefore = static_cast<int>(References.size());
  const uint16_t value = EvaluateOperand(target, line, RefKind::Relative);
  uint8_t d = 0;
  if (static_cast<int>(References.size()) == refsBefore && Expr.Error == CalcExpr::kOk)
    d = RelativeDisplacement(Address, value, line, PhaseOffset);
  EmitByte(d);
  SetRowInfo(line, clocks, 2);
  return true;
}

uint8_t z80asm::RelativeDisplacement(uint16_t address, uint16_t target, int line, int phaseOffset) {
  // Compared modulo 64 KB, as the processor adds the displacement.
  const int d = static_cast<int16_t>(static_cast<uint16_t>(target - (address + 1) + phaseOffset));
  if (d < -128 || d > 127) ReportError(AsmError::JumpTooFar, line);
  return static_cast<uint8_t>(d);
}

bool z80asm::EncodeCbGroup(const std::string& mnemonic, const std::string& op1, int line,
                           const std::string& op3, const std::string& op2) {
  const int K = GroupIndex(CbGroupList, CbGroupIndex, mnemonic);
  const bool bitOp = K >= 8;
  const std::string regOp = lower(bitOp ? op2 : op1);
  const int X = RegisterIndex(regOp);
  const char* reg = IndexPrefix == 0xFD ? "iy" : "ix";
  const auto syntax = [&] {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  };
  int bit = 0;
  if (bitOp) {
    const uint16_t v = Expr.Evaluate(op1);
    if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral || v >= 8) {
      ReportError(AsmError::BadBitNumber, line);
      return false;
    }
    bit = v;
  }
  if (X < 0) return syntax();
  if (X >= 8) {
    ReportError(AsmError::RegisterNotUsable, line);
    return false;
  }
  CbGroup = true;
  int opcode;
  int clocks;
  if (!bitOp && !op2.empty()) {
    const int Y = RegisterIndex(lower(op2));
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    if (Y == 6) {
      ReportError(AsmError::BadCopyRegister, line);
      return false;
    }
    if (!(regOp == "(hl)"sv && HasDisplacement && Y >= 0 && Y <= 7)) return syntax();
    opcode = 8 * K + Y;
    clocks = 11;
  } else if (!bitOp) {
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op1});
      return false;
    }
    opcode = 8 * K + X;
    clocks = HasDisplacement ? 11 : 8;
  } else if (!op3.empty()) {
    const std::string o3 = lower(op3);
    const int Z = RegisterIndex(o3);
    if (Z == 6) {
      ReportError(AsmError::BadCopyRegister, line);
      return false;
    }
    if (o3.find("hl") != std::string::npos || o3.find("ix") != std::string::npos ||
        o3.find("iy") != std::string::npos) {
      ReportError(AsmError::BadOperand, line, {op3});
      return false;
    }
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    if (K == 8 || !(regOp == "(hl)"sv && HasDisplacement) || Z < 0 || Z > 7) return syntax();
    opcode = 0x40 + 64 * (K - 8) + 8 * bit + Z;
    clocks = 11;
  } else {
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    opcode = 0x40 + 64 * (K - 8) + 8 * bit + X;
    clocks = (HasDisplacement && K != 8) ? 11 : 8;
  }
  if (regOp == "(hl)"sv && IndexPrefix == 0) clocks = K == 8 ? 12 : 15;
  const int n = EmitOpcode(static_cast<uint8_t>(opcode));
  SetRowInfo(line, std::to_string(clocks), n);
  return true;
}

bool z80asm::EncodeMisc(const std::string& mnemonic, const std::string& op1, int line,
                        const std::string& op2) {
  const std::string o1 = lower(op1), o2 = lower(op2);
  if (mnemonic == "ex"sv) {
    if (o1 == "af"sv && o2 == "af'"sv) {
      EmitByte(0x08);
      SetRowInfo(line, "4", 1);
      return true;
    }
    if (o1 == "(sp)"sv && o2 == "hl"sv) {
      SetRowInfo(line, "19", EmitOpcode(0xE3));
      return true;
    }
    if (o1 == "de"sv && o2 == "hl"sv && IndexPrefix == 0) {
      EmitByte(0xEB);
      SetRowInfo(line, "4", 1);
      return true;
    }
  } else if (mnemonic == "in"sv && o1 == "(c)"sv && o2.empty()) {
    EmitByte(0xED);
    EmitByte(0x70);
    SetRowInfo(line, "12", 2);
    return true;
  } else if (mnemonic == "im"sv && o2.empty() && (o1 == "0"sv || o1 == "1"sv || o1 == "2"sv)) {
    EmitByte(0xED);
    EmitByte(o1 == "0"sv ? 0x46 : o1 == "1"sv ? 0x56 : 0x5E);
    SetRowInfo(line, "8", 2);
    return true;
  }
  ReportError(AsmError::BadLineSyntax, line);
  return false;
}

void z80asm::AdjustIndexClocks(int line) {
  if (IndexPrefix == 0 || line < 0 || line >= Rows.count()) return;
  const ClockText clocks = Rows.clocks(line);
  if (clocks.empty()) return;
  int v = 0;
  for (char c : clocks.view()) {
    if (c < '0' || c > '9') return;
    v = v * 10 + (c - '0');
  }
  v += HasDisplacement ? 12 : 4;
  Rows.setClocks(line, std::to_string(v));
}

uint8_t z80asm::MemoryPageValue(const std::string& pages, int line) {
  struct Name {
    const char* name;
    uint8_t value;
  };
  static const std::vector<Name> table[4] = {
      {{"sys", 0x00}, {"cart", 0x08}, {"u0", 0x10}, {"u3", 0x18}},
      {{"u1", 0x00}, {"vid", 0x04}},
      {{"vid", 0x00}, {"u2", 0x20}},
      {{"cart", 0x00}, {"sys", 0x40}, {"u3", 0x80}, {"ext", 0xC0}}};
  const std::string text = lower(pages);
  int sum = 0;
  size_t start = 0;
  for (int page = 0; page < 4 && start <= text.size(); ++page) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string name = text.substr(start, comma - start);
    start = comma + 1;
    if (name.empty()) continue;
    bool found = false;
    for (const auto& n : table[page])
      if (name == n.name) {
        sum += n.value;
        found = true;
      }
    if (!found) ReportError(AsmError::BadMemoryPage, line);
    if (comma == text.size()) break;
  }
  return static_cast<uint8_t>(sum);
}

void z80asm::CompatImmediate(int reg, std::string& op2) {
  if (reg < 7 || reg > 11) return;
  if (!inParens(op2)) return;
  if (op2.size() > 1 && op2[1] == '(') return;
  int p = CalcExpr::FirstOperatorPos(op2);
  if (p == 2) {
    const int q = CalcExpr::FirstOperatorPos(op2.substr(2));
    p = q < 0 ? -1 : q + 2;
  }
  if (p < 0) return;
  op2 += "+0";
}
