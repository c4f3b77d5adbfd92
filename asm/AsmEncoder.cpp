// The Z80 instruction encoder: table lookups, index-register operands and the
// instruction families.
#include <array>
#include <string_view>
#include <unordered_map>

#include "asm/Z80Instructions.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using base::text::lower;
using base::text::msg;
using namespace std::string_view_literals;  // word comparisons: sizes first

namespace {
// Looks at the two ends alone, so "(1)+(2)" passes as well; a lone "(" fails on its size.
bool inParens(const std::string& s) { return s.size() >= 2 && s.front() == '(' && s.back() == ')'; }

bool isIndexName(const std::string& w, const char* reg) {
  // ix, ixh, ixl, (ix), (ix+d), (ix-d) for reg "ix".
  if (w == reg) return true;
  if (w.size() == 3 && w.compare(0, 2, reg) == 0 && (w[2] == 'h' || w[2] == 'l')) return true;
  // The size test comes first so that w[3] exists. "(ixh)" fails here, its fourth character being
  // a letter.
  return w.size() >= 4 && w[0] == '(' && w.compare(1, 2, reg) == 0 &&
         (w[3] == ')' || w[3] == '+' || w[3] == '-');
}

int indexKind(const std::string& w) {
  if (isIndexName(w, "ix")) return 1;
  if (isIndexName(w, "iy")) return 2;
  return 0;
}

// The row of the instruction table for a mnemonic and operand shape, found
// while compiling (a shape the table lacks does not compile).
consteval int Form(std::string_view mnemonic, std::string_view operands) {
  const int form = z80vocab::FormIndex(mnemonic, operands);
  if (form < 0) throw "no such instruction form";
  return form;
}

// The forms of each mnemonic of the ALU group (by its position in that
// group): with a register, with (hl), with an immediate byte (-1: none).
struct AluForms {
  int Register, Memory, Immediate;
};
constexpr auto kAluForms = [] {
  std::array<AluForms, std::size(z80vocab::kAluGroup)> forms{};
  for (size_t g = 0; g < forms.size(); ++g) {
    const std::string_view m = z80vocab::kAluGroup[g];
    // Whether the table writes the mnemonic with a leading "a," settles the shape of all three
    // forms.
    const bool withA = z80vocab::FormIndex(m, "a,r0") >= 0;
    // The first eight carry the register in the low bits of the opcode, inc and dec in bits 3 to
    // 5: sub c is 91h, one above sub b, but inc c is 0Ch, eight above inc b.
    forms[g] = {z80vocab::FormIndex(m, withA   ? "a,r0"
                                       : g < 8 ? "r0"
                                               : "r3"),
                z80vocab::FormIndex(m, withA ? "a,(hl)" : "(hl)"),
                z80vocab::FormIndex(m, withA ? "a,n" : "n")};
  }
  return forms;
}();

// The forms of each mnemonic of the CB group: with a register, with (hl),
// with (ix+d) and a register that gets a copy of the result (-1: none).
struct CbForms {
  int Register, Memory, Copy;
};
constexpr auto kCbForms = [] {
  std::array<CbForms, std::size(z80vocab::kCbGroup)> forms{};
  for (size_t k = 0; k < forms.size(); ++k) {
    const std::string_view m = z80vocab::kCbGroup[k];
    // From position 8 on the mnemonics take a bit number before the register; the eight before
    // them do not.
    const bool bitOp = k >= 8;
    forms[k] = {z80vocab::FormIndex(m, bitOp ? "b3,r0" : "r0"),
                z80vocab::FormIndex(m, bitOp ? "b3,(hl)" : "(hl)"),
                z80vocab::FormIndex(m, bitOp ? "b3,(hl),r0" : "(hl),r0")};
  }
  return forms;
}();
}  // namespace

// Emits the prefix and opcode of a table row and returns their count. The size given to SetRowInfo
// already includes the operand bytes, so the caller must emit exactly layout.OperandBytes of them
// afterwards, or the row's size no longer matches what was written.
int z80asm::EmitForm(int form, int line, int first, int second) {
  const z80vocab::Instruction& row = z80vocab::kInstructions[form];
  const z80vocab::Layout& layout = z80vocab::kLayouts[form];
  const uint8_t code = z80vocab::Encode(row.Code, layout, first, second);
  int n;
  if (row.OpPage == z80vocab::kEdPage) {
    // No index register reaches an ED instruction.
    EmitByte(0xED);
    EmitByte(code);
    n = 2;
  } else {
    // EmitOpcode is given just the code byte, so the CB page has to be set in this member before
    // the call.
    CbGroup = row.OpPage == z80vocab::kCbPage;
    n = EmitOpcode(code);
  }
  // The index timing counts when a prefix is set and the row has such a timing; otherwise the
  // plain clocks stand.
  const bool indexed = IndexPrefix != 0 && !row.IndexClocks.empty();
  SetRowInfo(line, indexed ? row.IndexClocks : row.Clocks, n + layout.OperandBytes);
  return n;
}

int z80asm::MnemonicIndex(std::string_view word) {
  // Built on the first call and then shared by all objects, in the order of kMnemonics.
  static const asmtext::WordTable table = [] {
    asmtext::WordTable t;
    for (const auto& m : z80vocab::kMnemonics) t.add(m.Text);
    return t;
  }();
  return table.find(word);
}

int z80asm::RegisterIndex(const std::string& operand) { return z80vocab::RegisterCode(operand); }

// Expects lower case and takes off one pair of parentheses, so "hl" and "(hl)" both count. The
// encoders ask this before evaluating an operand, as a register name would otherwise be read as a
// symbol.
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
  // Address is moved so that a reference noted during evaluation points at the displacement byte
  // itself: for an instruction at 8000h that is 8002h, after DD and the opcode or CB. It is put
  // back at once because nothing has been emitted yet.
  Address = static_cast<uint16_t>(Address + 2);
  const int refsBefore = static_cast<int>(References.size());
  const uint16_t value = EvaluateOperand(expression, line, RefKind::Displacement);
  Address = saved;
  // The range is checked here just for a value without an error that added no entry to References.
  // After a failed check Displacement keeps its former value.
  if (static_cast<int>(References.size()) == refsBefore && Expr.Error == CalcExpr::kOk &&
      !CheckIndexDisplacement(Expr.Value, line))
    return false;
  // The low byte is the two's complement form: -5 is stored as FBh.
  Displacement = value & 0xFF;
  return true;
}

bool z80asm::CheckIndexDisplacement(int64_t value, int line) {
  // The value is read as a signed 16-bit number, so FFFBh counts as -5 wherever FitsField lets it
  // through.
  const bool fits = FitsField(value, 16) && static_cast<int16_t>(value) >= -128 &&
                    static_cast<int16_t>(value) <= 127;
  if (!fits) ReportError(AsmError::DisplacementRange, line);
  return fits;
}

// Replaces an index register by its hl counterpart and notes the prefix: "ixh" becomes "h", "iy"
// becomes "hl", "(ix+5)" becomes "(hl)". The encoders then need to know the hl forms alone, and
// EmitForm picks the timing by IndexPrefix. An operand without an index register comes back as
// typed.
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
    // HasDisplacement stays unset here. CheckIndexOperands decides by mnemonic whether a zero
    // displacement is added or the operand is refused.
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
      // For "(ix+5)" the text cut out is "+5", which becomes "5". "(ix+-5)" leaves "-5" and then
      // reads as 0-5.
      if (expr[0] == '+') expr.erase(0, 1);
      if (!expr.empty() && expr[0] == '-') expr = "0" + expr;
      EvaluateDisplacement(expr, line);
      return "(hl)";
    }
  }
  return operand;
}

// Compares the operands as typed in lower case (w1, w2) with their rewritten forms (r1, r2), so it
// has to run after RewriteIndexOperand. The cases that go through invalid set bad and return at
// once; those that call report alone record the error and leave bad false.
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
  // An instruction carries one index prefix, so ix and iy cannot both appear in it.
  if (k1 && k2 && k1 != k2) return invalid(w2);
  // With the prefix, (hl) itself turns into (ix+d), so a half register cannot be combined with a
  // plain (hl).
  if (HalfIndexRegister && (r1 == "(hl)"sv || r2 == "(hl)"sv)) return invalid(k1 ? w1 : w2);
  if (IndexPrefix) {
    // The prefix works on ex (sp),hl but not on ex de,hl, which would still swap de with hl.
    if (m == "ex"sv && w1 != "(sp)"sv) return invalid(k1 ? w1 : w2);
    if (m == "in"sv || m == "out"sv) return invalid(k1 ? w1 : w2);
    // adc and sbc on a register pair are ED instructions, which take no index prefix. A half
    // register as the second operand, as in "adc a,ixh", is not caught here.
    if ((m == "adc"sv || m == "sbc"sv) && (w1 == "ix"sv || w1 == "iy"sv)) return invalid(w1);
    // jp (ix) jumps to the address held in ix and has no displacement byte, so "jp (ix+5)" has no
    // encoding.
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
    // The prefix turns every h and l of such an instruction into an index half. "ld ixh,l" would
    // come out as ld ixh,ixl, so the plain l is reported.
    if (IndexPrefix && (r1 == "h"sv || r1 == "l"sv) && (r2 == "h"sv || r2 == "l"sv)) {
      const char* reg = IndexPrefix == 0xDD ? "ix" : "iy";
      const bool a = w1.compare(0, 2, reg) == 0, b = w2.compare(0, 2, reg) == 0;
      if (!(a && b)) report(a ? w2 : w1);
    }
    // ld wants the displacement written out, even when it is zero.
    if (w1 == "(ix)"sv || w1 == "(iy)"sv) report(w1);
    if (w2 == "(ix)"sv || w2 == "(iy)"sv) report(w2);
  }
  if (IndexPrefix && (m == "add"sv || m == "adc"sv || m == "sbc"sv)) {
    // The prefix changes both hl operands at once: "add hl,ix" would be encoded as DD 29, which is
    // add ix,ix. The mixed forms are therefore reported.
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

// Returns false without reporting an error when no row fits, so the caller can try something else
// or report it.
bool z80asm::EncodeNoOperand(const std::string& mnemonic, int line) {
  int form = 0;
  for (const auto& row : z80vocab::kInstructions) {
    if (!row.Copy && row.Operands.empty() && mnemonic == row.Mnemonic) {
      EmitForm(form, line);
      return true;
    }
    // Counted for skipped rows too, because form has to stay the row's position in the table for
    // EmitForm.
    ++form;
  }
  return false;
}

// Tries the shapes from the special to the general, and the order matters: "ld a,(bc)" must be met
// before the (nn) branch, which would refuse bc as a register name. Register codes 0 to 7 are the
// 8-bit operands with 6 for (hl), and 8 to 11 are the pairs with 10 for hl.
bool z80asm::EncodeLd(std::string op1, std::string op2, int line) {
  std::string o1 = lower(op1), o2 = lower(op2);
  const int O = RegisterIndex(o1);
  // This may add "+0" to op2, so o2 is made again, and P must be looked up after it.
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

  // sp is also one of the pairs, so without this test the line would end in the immediate branch
  // and be refused because hl is a register name.
  if (o1 == "sp"sv && o2 == "hl"sv) {
    EmitForm(Form("ld", "sp,hl"), line);
    return true;
  }
  if ((o1 == "i"sv || o1 == "r"sv) && o2 == "a"sv) {
    EmitForm(o1 == "i"sv ? Form("ld", "i,a") : Form("ld", "r,a"), line);
    return true;
  }
  if (o1 == "a"sv && (o2 == "i"sv || o2 == "r"sv)) {
    EmitForm(o2 == "i"sv ? Form("ld", "a,i") : Form("ld", "a,r"), line);
    return true;
  }
  if (O >= 0 && O <= 7 && P >= 0 && P <= 7) {
    // The opcode this pair would give, 76h, is halt.
    if (O == 6 && P == 6) return syntax();
    // The fields in operand order: (hl) has none.
    EmitForm(O == 6   ? Form("ld", "(hl),r0")
             : P == 6 ? Form("ld", "r3,(hl)")
                      : Form("ld", "r3,r0"),
             line, O == 6 ? P : O, P);
    return true;
  }
  if (o2 == "a"sv && (o1 == "(bc)"sv || o1 == "(de)"sv)) {
    EmitForm(o1 == "(bc)"sv ? Form("ld", "(bc),a") : Form("ld", "(de),a"), line);
    return true;
  }
  if (o1 == "a"sv && (o2 == "(bc)"sv || o2 == "(de)"sv)) {
    EmitForm(o2 == "(bc)"sv ? Form("ld", "a,(bc)") : Form("ld", "a,(de)"), line);
    return true;
  }
  if (O >= 8 && O <= 11 && inParens(op2)) {
    const std::string e = StripParentheses(op2, line);
    if (!value(e)) return syntax();
    // hl has a short form of its own, 2Ah; the other pairs use the ED page. The short form is also
    // the one an index prefix can work on, so "ld ix,(nn)" depends on this choice. The pair field
    // is the code less 8: de is 9 and gives 1.
    EmitForm(O == 10 ? Form("ld", "hl,(nn)") : Form("ld", "p4,(nn)"), line, O - 8);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    return true;
  }
  if (inParens(op1) && P >= 8 && P <= 11) {
    const std::string e = StripParentheses(op1, line);
    if (!value(e)) return syntax();
    EmitForm(P == 10 ? Form("ld", "(nn),hl") : Form("ld", "(nn),p4"), line, P - 8);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    return true;
  }
  // Comes after the tests for (bc), (de) and (hl), so what is left in the parentheses is an
  // address expression.
  if (inParens(op1) && o2 == "a"sv) {
    const std::string e = StripParentheses(op1, line);
    if (!value(e)) return syntax();
    EmitForm(Form("ld", "(nn),a"), line);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    return true;
  }
  if (inParens(op2) && o2 != "(hl)"sv && o1 == "a"sv) {
    const std::string e = StripParentheses(op2, line);
    if (!value(e)) return syntax();
    EmitForm(Form("ld", "a,(nn)"), line);
    EmitWord(EvaluateOperand(e, line, RefKind::Word));
    return true;
  }
  if (O >= 8 && O <= 11) {
    if (!value(op2)) return syntax();
    EmitForm(Form("ld", "p4,nn"), line, O - 8);
    EmitWord(EvaluateOperand(op2, line, RefKind::Word));
    return true;
  }
  // An operand in parentheses that reaches this point fits no form, as with "ld b,(1234h)", and
  // falls through to the syntax error.
  if (O >= 0 && O <= 7 && !inParens(op2)) {
    if (!value(op2)) return syntax();
    int byte;
    // "mpage(" is 6 characters and the closing parenthesis one more: "mpage(sys,u1)" has 13, so
    // the 6 from position 6 on are "sys,u1".
    const bool page = o2.compare(0, 6, "mpage(") == 0;
    if (page && o2.back() != ')') return syntax();
    EmitForm(O == 6 ? Form("ld", "(hl),n") : Form("ld", "r3,n"), line, O);
    if (page) {
      // Blanks are dropped because MemoryPageValue compares whole names.
      std::string pages;
      for (char c : o2.substr(6, o2.size() - 7))
        if (c != ' ' && c != '\t') pages += c;
      byte = MemoryPageValue(pages, line);
    } else {
      byte = EvaluateOperand(op2, line, RefKind::Byte);
    }
    EmitByte(byte);
    return true;
  }
  return syntax();
}

// The mnemonic must belong to the ALU group, as G is used as an index without a check. Positions 0
// to 7 are arithmetic and logic, 8 is inc and 9 is dec. The shape letter tells whether the
// accumulator is written ('a') or there is a single operand ('1').
bool z80asm::EncodeAlu(const std::string& mnemonic, const std::string& op1, int line,
                       const std::string& op2) {
  const int G = GroupIndex(AluGroupList, AluGroupIndex, mnemonic);
  const char S = AluShape[static_cast<size_t>(G)];
  const AluForms& forms = kAluForms[static_cast<size_t>(G)];
  const std::string o1 = lower(op1), o2 = lower(op2);
  const int R1 = RegisterIndex(o1), R2 = RegisterIndex(o2);
  const bool inc = G == 8, dec = G == 9;
  const auto immediate = [&](const std::string& text) {
    if (IsRegisterName(lower(text))) {
      ReportError(AsmError::SyntaxError, line);
      return false;
    }
    // The byte is evaluated before anything is emitted, so that a value out of range leaves no
    // half-written instruction. Address is therefore moved by hand to where the byte will land,
    // 8001h for an instruction at 8000h, and then put back.
    const uint16_t saved = Address;
    Address = static_cast<uint16_t>(Address + 1);
    const uint16_t v = EvaluateOperand(text, line, RefKind::Immediate, false);
    Address = saved;
    // A failed expression skips the range test but still emits its two bytes, so the instruction
    // keeps its length.
    if (Expr.Error == CalcExpr::kOk && !FitsField(Expr.Value, 8)) {
      ReportError(AsmError::ByteTooBig, line);
      return false;
    }
    EmitForm(forms.Immediate, line);
    EmitByte(v);
    return true;
  };

  if (G <= 7 && ((S == 'a' && o1 == "a"sv && R2 >= 0 && R2 <= 7) ||
                 (S == '1' && R1 >= 0 && R1 <= 7 && o2.empty()))) {
    // "add a,c" has R2 = 1 and gives 81h. Code 6 is (hl) and takes the memory form.
    const int reg = S == 'a' ? R2 : R1;
    EmitForm(reg == 6 ? forms.Memory : forms.Register, line, reg);
    return true;
  }
  if ((inc || dec) && R1 >= 0 && R1 <= 7 && o2.empty()) {
    EmitForm(R1 == 6 ? forms.Memory : forms.Register, line, R1);
    return true;
  }
  // 8-bit registers were handled above, so a register name that still gets here, as in "add a,de",
  // is refused inside immediate.
  if (G <= 7 && S == 'a' && o1 == "a"sv && !o2.empty()) return immediate(op2);
  if (G <= 7 && S == '1' && o2.empty()) return immediate(op1);
  // "inc hl" has code 10, field 2, and gives 23h.
  if ((inc || dec) && R1 >= 8 && R1 <= 11 && o2.empty()) {
    EmitForm(inc ? Form("inc", "p4") : Form("dec", "p4"), line, R1 - 8);
    return true;
  }
  // An ix operand arrives here as "hl", so "add ix,ix" takes this path too, with the prefix
  // already noted.
  if (o1 == "hl"sv && R2 >= 8 && R2 <= 11) {
    if (mnemonic == "add"sv) {
      EmitForm(Form("add", "hl,p4"), line, R2 - 8);
      return true;
    }
    if (mnemonic == "adc"sv || mnemonic == "sbc"sv) {
      EmitForm(mnemonic == "adc"sv ? Form("adc", "hl,p4") : Form("sbc", "hl,p4"), line, R2 - 8);
      return true;
    }
  }
  ReportError(AsmError::SyntaxError, line);
  return false;
}

bool z80asm::EncodePushPopRst(const std::string& mnemonic, const std::string& op, int line) {
  if (mnemonic == "rst"sv) {
    const uint16_t v = Expr.Evaluate(op);
    // The value before it is cut to 16 bits: rst 10008h is no rst 8.
    if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral || Expr.Value < 0 ||
        Expr.Value > 0x38) {
      ReportError(AsmError::BadOperand, line, {op});
      return false;
    }
    // The opcode holds the address divided by 8 in three bits: 38h gives 7 and the byte FFh, while
    // 9 has no field value and is refused.
    if (v % 8 != 0) {
      ReportError(AsmError::BadRstOperand, line, {op});
      return false;
    }
    EmitForm(Form("rst", "t3"), line, v / 8);
    return true;
  }
  // The stack pairs end in af where the other pairs end in sp, so they have a list of their own.
  // The position is the opcode field: push hl has 2 and gives E5h.
  static const char* const pairs[] = {"bc", "de", "hl", "af"};
  const std::string o = lower(op);
  for (int i = 0; i < 4; ++i) {
    if (o != pairs[i]) continue;
    EmitForm(mnemonic == "push"sv ? Form("push", "q4") : Form("pop", "q4"), line, i);
    return true;
  }
  ReportError(AsmError::BadOperand, line, {op});
  return false;
}

// The parenthesised operand is either (c), for the forms that go through the register, or a port
// number. An operand such as (hl) is kept out of port by IsRegisterName.
bool z80asm::EncodeInOut(const std::string& mnemonic, const std::string& op1, int line,
                         const std::string& op2) {
  const std::string o1 = lower(op1), o2 = lower(op2);
  const auto port = [&](int form, const std::string& operand) {
    const std::string e = StripParentheses(operand, line);
    // Text that comes back unchanged had no enclosing parentheses to take off, so it is no port
    // operand and nothing is emitted.
    if (e == operand) return false;
    // As for the immediate byte in EncodeAlu, evaluation comes before the opcode, and Address
    // points for that time at the port byte.
    const uint16_t saved = Address;
    Address = static_cast<uint16_t>(Address + 1);
    const uint16_t v = EvaluateOperand(e, line, RefKind::Port, false);
    Address = saved;
    if (Expr.Error == CalcExpr::kOk && !FitsField(Expr.Value, 8)) {
      ReportError(AsmError::PortTooBig, line);
      return false;
    }
    EmitForm(form, line);
    EmitByte(v);
    return true;
  };
  // The registers in, out and (c) reach: b c d e h l a.
  const auto byC = [](int r) { return (r >= 0 && r <= 5) || r == 7; };
  const int r1 = RegisterIndex(o1), r2 = RegisterIndex(o2);
  if (mnemonic == "in"sv) {
    if (o2 == "(c)"sv) {
      if (byC(r1)) {
        EmitForm(Form("in", "r3,(c)"), line, r1);
        return true;
      }
      // "in f,(c)": only the flags take what was read.
      if (o1 == "f"sv) {
        EmitForm(Form("in", "(c)"), line);
        return true;
      }
    } else if (o1 == "a"sv && !o2.empty() && o2[0] == '(' && !IsRegisterName(o2)) {
      return port(Form("in", "a,(n)"), op2);
    }
  } else {
    if (o1 == "(c)"sv) {
      // The zero is compared as text, so an expression with the value 0 does not match this form.
      if (o2 == "0"sv || byC(r2)) {
        EmitForm(o2 == "0"sv ? Form("out", "(c),0") : Form("out", "(c),r3"), line, r2);
        return true;
      }
    } else if (o2 == "a"sv && !o1.empty() && o1[0] == '(' && !IsRegisterName(o1)) {
      return port(Form("out", "(n),a"), op1);
    }
  }
  ReportError(AsmError::SyntaxError, line);
  return false;
}

// The position in ConditionList goes into the opcode as it is, so the list has to keep the Z80's
// order of conditions. cond is looked up without lower().
bool z80asm::EncodeRetCondition(const std::string& cond, int line) {
  const int c = ConditionList.indexOf(cond);
  if (c < 0) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  EmitForm(Form("ret", "c3"), line, c);
  return true;
}

bool z80asm::EncodeCallJp(const std::string& mnemonic, const std::string& op1, int line,
                          const std::string& op2) {
  const std::string o1 = lower(op1);
  const bool call = mnemonic == "call"sv;
  // Stands before the expression path, which would refuse (hl) as a register name. "jp (ix)" comes
  // this way as well, rewritten to (hl).
  if (!call && o1 == "(hl)"sv && op2.empty()) {
    EmitForm(Form("jp", "(hl)"), line);
    return true;
  }
  // "c" is a register and a condition; looking for a condition first makes "jp c,nn" conditional.
  // A condition without a target is an error, and so are two operands without a condition.
  const int c = ConditionList.indexOf(o1);
  std::string target = op1;
  int form;
  if (c >= 0) {
    if (op2.empty()) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    target = op2;
    form = call ? Form("call", "c3,nn") : Form("jp", "c3,nn");
  } else {
    if (!op2.empty()) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    form = call ? Form("call", "nn") : Form("jp", "nn");
  }
  if (IsRegisterName(lower(target))) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  // c is -1 for the unconditional forms, which have no condition field to take it.
  EmitForm(form, line, c);
  EmitWord(EvaluateOperand(target, line, RefKind::Word));
  return true;
}

bool z80asm::EncodeJrDjnz(const std::string& mnemonic, const std::string& op1, int line,
                          const std::string& op2) {
  int form, c = 0;
  std::string target = op1;
  if (op2.empty()) {
    form = mnemonic == "djnz"sv ? Form("djnz", "rel") : Form("jr", "rel");
  } else {
    c = ConditionList.indexOf(op1);
    // jr has room for two condition bits, so just the first four conditions fit: index 1 gives
    // 28h. djnz takes no condition.
    if (mnemonic == "djnz"sv || c < 0 || c > 3) {
      ReportError(AsmError::BadLineSyntax, line);
      return false;
    }
    form = Form("jr", "j3,rel");
    target = op2;
  }
  if (IsRegisterName(lower(target))) {
    ReportError(AsmError::BadLineSyntax, line);
    return false;
  }
  EmitForm(form, line, c);
  const int refsBefore = static_cast<int>(References.size());
  EvaluateOperand(target, line, RefKind::Relative);
  // Stays 0 when the target added a reference or failed to evaluate. The byte is emitted all the
  // same, so the instruction keeps its two bytes and later addresses do not move.
  uint8_t d = 0;
  if (static_cast<int>(References.size()) == refsBefore && Expr.Error == CalcExpr::kOk)
    d = RelativeDisplacement(Expr.Value, AfterRelativeJump(LineAddress, LinePastEnd), line);
  EmitByte(d);
  return true;
}

uint8_t z80asm::RelativeDisplacement(int64_t target, int64_t next, int line) {
  // Within 16 bits the distance wraps round the address space: from FFF0h to 0005h the difference
  // of -65515 becomes 21. A distance out of range is reported, and its low byte is still returned.
  const int64_t d = FitsField(target, 16) ? static_cast<int16_t>(target - next) : target - next;
  if (d < -128 || d > 127) ReportError(AsmError::JumpTooFar, line);
  return static_cast<uint8_t>(d);
}

// For the shifts op1 is the operand and op2 the register that gets a copy. For the bit operations
// op1 is the bit number, op2 the operand and op3 the copy register. As in EncodeAlu, the group
// index is used unchecked.
bool z80asm::EncodeCbGroup(const std::string& mnemonic, const std::string& op1, int line,
                           const std::string& op3, const std::string& op2) {
  const int K = GroupIndex(CbGroupList, CbGroupIndex, mnemonic);
  const CbForms& forms = kCbForms[static_cast<size_t>(K)];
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
    // The test is on the full value, as v holds 16 bits: a bit number of 65536 would be 0 there.
    if (Expr.Error != CalcExpr::kOk || !Expr.IsDecimalLiteral || Expr.Value < 0 ||
        Expr.Value >= 8) {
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
  if (!bitOp && !op2.empty()) {
    const int Y = RegisterIndex(lower(op2));
    // The indexed CB forms work on (ix+d), so a half register has no encoding here. The message
    // joins the index name and the rewritten letter to give "ixh" again.
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    // In an indexed CB opcode the register field 6 means that no register gets a copy, so (hl)
    // cannot be named as one.
    if (Y == 6) {
      ReportError(AsmError::BadCopyRegister, line);
      return false;
    }
    // The copy exists with a displacement only: "rlc (ix+2),b" gives DD CB 02 00, while "rlc
    // (hl),b" is refused.
    if (!(regOp == "(hl)"sv && HasDisplacement && Y >= 0 && Y <= 7)) return syntax();
    EmitForm(forms.Copy, line, Y);
  } else if (!bitOp) {
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op1});
      return false;
    }
    EmitForm(X == 6 ? forms.Memory : forms.Register, line, X);
  } else if (!op3.empty()) {
    const std::string o3 = lower(op3);
    const int Z = RegisterIndex(o3);
    if (Z == 6) {
      ReportError(AsmError::BadCopyRegister, line);
      return false;
    }
    // Caught by text before the general test, so an operand such as "ixl" is named in the message
    // instead of giving a plain syntax error.
    if (o3.find("hl") != std::string::npos || o3.find("ix") != std::string::npos ||
        o3.find("iy") != std::string::npos) {
      ReportError(AsmError::BadOperand, line, {op3});
      return false;
    }
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    // A mnemonic without a copy form in the table has -1 here, and that must not reach EmitForm as
    // a table index.
    if (forms.Copy < 0 || !(regOp == "(hl)"sv && HasDisplacement) || Z < 0 || Z > 7)
      return syntax();
    // Both fields are filled: "set 1,(ix+2),b" has bit 1 and register 0 and gives DD CB 02 C8.
    EmitForm(forms.Copy, line, bit, Z);
  } else {
    if (HalfIndexRegister) {
      ReportError(AsmError::BadOperand, line, {reg + op2});
      return false;
    }
    // "bit 7,(hl)" takes the memory form and gives CB 7E; with a register both the bit and X go
    // into the opcode.
    EmitForm(X == 6 ? forms.Memory : forms.Register, line, bit, X);
  }
  return true;
}

bool z80asm::EncodeMisc(const std::string& mnemonic, const std::string& op1, int line,
                        const std::string& op2) {
  const std::string o1 = lower(op1), o2 = lower(op2);
  if (mnemonic == "ex"sv) {
    if (o1 == "af"sv && o2 == "af'"sv) {
      EmitForm(Form("ex", "af,af'"), line);
      return true;
    }
    if (o1 == "(sp)"sv && o2 == "hl"sv) {
      EmitForm(Form("ex", "(sp),hl"), line);
      return true;
    }
    // ix has become "hl" by now, so the prefix is what tells "ex de,ix" from the real instruction.
    // "ex (sp),ix" above needs no such test, as that form takes the prefix.
    if (o1 == "de"sv && o2 == "hl"sv && IndexPrefix == 0) {
      EmitForm(Form("ex", "de,hl"), line);
      return true;
    }
  } else if (mnemonic == "in"sv && o1 == "(c)"sv && o2.empty()) {
    EmitForm(Form("in", "(c)"), line);
    return true;
  } else if (mnemonic == "im"sv && o2.empty() && (o1 == "0"sv || o1 == "1"sv || o1 == "2"sv)) {
    EmitForm(o1 == "0"sv ? Form("im", "0") : o1 == "1"sv ? Form("im", "1") : Form("im", "2"), line);
    return true;
  }
  ReportError(AsmError::BadLineSyntax, line);
  return false;
}

// Takes up to four names separated by commas, one for each position, and adds their values. The
// same name can count differently by position: "vid" is 04h in the second and 0 in the third. The
// values of the positions use separate bits, so "u0,u1,u2,u3" gives 10h + 0 + 20h + 80h = B0h.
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
    // An empty position adds nothing: ",,u2" gives 20h. An empty text gives 0, since start is then
    // past the end and the loop stops.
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

// In compatible mode an operand such as "(table+1)" is meant as a value, not as a memory address.
// The "+0" makes the text end outside the parentheses, so inParens fails in EncodeLd and the
// immediate branch takes it.
void z80asm::CompatImmediate(int reg, std::string& op2) {
  // Code 7 is a and 8 to 11 are the pairs, the targets for which ld also has a form with (nn).
  if (reg < 7 || reg > 11) return;
  if (!inParens(op2)) return;
  // Doubled parentheses at the start keep their meaning as a memory operand.
  if (op2.size() > 1 && op2[1] == '(') return;
  int p = CalcExpr::FirstOperatorPos(op2);
  // An operator at position 2 is passed over and the search goes on behind it. q counts from the
  // cut text, so 2 is added to get back to positions in op2.
  if (p == 2) {
    const int q = CalcExpr::FirstOperatorPos(op2.substr(2));
    p = q < 0 ? -1 : q + 2;
  }
  if (p < 0) return;
  op2 += "+0";
}
