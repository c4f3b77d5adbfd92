// Expressions: the code of one statement, exact to the tab, for each operator
// family, the folding of constants, pointer scaling and the tests against 0.
#include <gtest/gtest.h>

#include "CCompTestSupport.h"
#include "ccomp/base/ConstantFold.h"

namespace {

using cctest::compile;

// The code of the statement in a function whose locals are "int a[4]; int i;".
std::string statementCode(const std::string& statement, std::string* log = nullptr,
                          int* errors = nullptr) {
  const auto r = compile(
      "int x; unsigned u; int *p; int *q; char c; unsigned char uc; double d; int (*fp)();\n"
      "f() {\n  int a[4]; int i;\n  " +
      statement + "\n}\n");
  // Both outputs are optional. A caller that only compares code can leave them null, and the log
  // is handed over whether or not the compilation had errors.
  if (log) *log = r.log;
  if (errors) *errors = r.errors;
  std::string out;
  bool in = false;
  int skip = 4;  // the reservation of the locals
  for (const auto& l : r.lines) {
    // The compiler echoes each source line as a comment, a semicolon followed by the line with its
    // two spaces of indent. The comparison is exact, so the statement has to fit on one source
    // line. If no echo matches, the result is an empty string and the caller's comparison fails.
    if (l == ";  " + statement) {
      in = true;
      continue;
    }
    if (!in) continue;
    // The echo of the closing brace ends the statement's code and keeps the function's exit out of
    // it. The target label of a trailing if comes after this echo too, which is why the expected
    // code of such a case jumps to cc2 but never shows "cc2:".
    if (l.starts_with(";}")) break;
    // The locals are reserved after the echo of the first statement, so those lines come first and
    // are dropped. The decrement yields the old count, which is true for exactly four lines, and
    // the test before it stops the count at zero. If the reservation changes length, this number
    // has to follow or every expectation shifts.
    if (skip > 0 && skip--) continue;
    out += l + "\n";
  }
  return out;
}

TEST(CCompExpressions, StatementCode) {
  struct Case {
    const char* statement;
    // Compared as a whole string, tabs and the compiler's own comment lines included. Labels in
    // these cases start at cc2, so code that takes one more label earlier in the compilation
    // renumbers them all.
    const char* code;
    // A substring of the log, not the whole message. A case that expects an error still has its
    // code compared, since the compiler goes on emitting after reporting: 1 / 0 stores 0.
    const char* error;  // the first error, or ""
  };
  // Stack offsets follow from the locals: i is at SP+0 and a at SP+2, so a[3] is at 2 + 3 * 2 = 8.
  // In a[i] the address of a is pushed first, which moves SP down by 2, so i is then reached at
  // offset 2. Signed division by 8 adds 7 to a negative value before the arithmetic shift, to
  // round toward zero: -1 + 7 = 6, and 6 >> 3 is 0, where -1 >> 3 would be -1. The jump $+6 skips
  // those two instructions.
  const Case cases[] = {
      {"x = 2 + 3 * 4;",
       "\tLD\tHL,14\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (x == 0) x = 1;",
       "\tLD\tHL,(qx)\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tNZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (x != 0) x = 1;",
       "\tLD\tHL,(qx)\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (x < 0) x = 1;",
       "\tLD\tHL,(qx)\n"
       "\tXOR\tA\n"
       "\tOR\tH\n"
       "\tJP\tP,cc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (u < 0) x = 1;",
       "\tLD\tHL,(qu)\n"
       "\tJP\tcc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (u >= 0) x = 1;",
       "\tLD\tHL,(qu)\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (0 < x) x = 1;",
       "\tLD\tHL,(qx)\n"
       "\tXOR\tA\n"
       "\tOR\tH\n"
       "\tJP\tM,cc2\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"if (x & 0) x = 1;",
       "\tLD\tHL,(qx)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,0\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCAND\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"p = p + 1;",
       "\tLD\tHL,(qp)\n"
       "\tINC\tHL\n"
       "\tINC\tHL\n"
       "\tLD\t(qp),HL\n",
       ""},
      {"x = p - q;",
       "\tLD\tHL,(qp)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,(qq)\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCSUB\n"
       "\tEX\tDE,HL\n"
       "\tLD\tHL,1\n"
       "\tCALL\tCCASR\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = a[3];",
       "\tLD\tHL,8\n"
       "\tADD\tHL,SP\n"
       "\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = a[i];",
       "\tLD\tHL,2\n"
       "\tADD\tHL,SP\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,2\n"
       "\tADD\tHL,SP\n"
       "\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tADD\tHL,HL\n"
       "\tPOP\tDE\n"
       "\tADD\tHL,DE\n"
       "\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = x * 8;",
       "\tLD\tHL,(qx)\n"
       "\t; Fast Mul(2) belépési pont\n"
       ";\tGyors szorzás a következő konstans értékkel: 8\n"
       "\tADD\tHL,HL\n"
       "\tADD\tHL,HL\n"
       "\tADD\tHL,HL\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = x / 8;",
       "\tLD\tHL,(qx)\n"
       "\t; Fast Div belépési pont\n"
       "\tBIT\t7,H\n"
       "\tJR\tZ,$+6\n"
       "\tLD\tDE,7\n"
       "\tADD\tHL,DE\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,3\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCASR\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = u / 8;",
       "\tLD\tHL,(qu)\n"
       "\t; Fast Div belépési pont\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,3\n"
       "\tPOP\tDE\n"
       "\tCALL\tCLOGSR\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = 256 * x;",
       "\tLD\tHL,(qx)\n"
       "\t; Fast Mul(1) belépési pont\n"
       ";\tGyors szorzás a következő konstans értékkel: 256\n"
       "\tLD\tH,L\n"
       "\tLD\tL,0\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = 3 * u;",
       "\tLD\tHL,(qu)\n"
       "\t; Fast Mul(1) belépési pont\n"
       ";\tGyors szorzás a következő konstans értékkel: 3\n"
       "\tLD\tB,H\n"
       "\tLD\tC,L\n"
       "\tADD\tHL,BC\n"
       "\tADD\tHL,BC\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = 11 * x;",
       "\tLD\tHL,(qx)\n"
       "\tLD\tDE,11\n"
       "\tCALL\tCCMULT\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = x * 11;",
       "\tLD\tHL,(qx)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,11\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCMULT\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = uc;",
       "\tLD\tA,(quc)\n"
       "\tLD\tL,A\t;Fetch UCHAR\n"
       "\tLD\tH,0\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = c;",
       "\tLD\tA,(qc)\n"
       "\tCALL\tCC_SFETCH_HL\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = sizeof(int *);",
       "\tLD\tHL,2\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = -7 % 2;",
       "\tLD\tHL,-1\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = 1 / 0;",
       "\tLD\tHL,0\n"
       "\tLD\t(qx),HL\n",
       "4], (f) + 2: osztás nullával"},
      // The dialect has no floating constants: one message names it, the statement stores 0.
      {"x = 1.5;",
       "\tLD\tHL,0\n"
       "\tLD\t(qx),HL\n",
       "4], (f) + 2: lebegőpontos konstans nem használható a Small C-ben: 1.5"},
      {"fp(d);",
       "\tLD\tHL,(qfp)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,qd\n"
       "\tCALL\tDLOAD\n"
       "\tEX\t(SP),HL\n"
       "\tLD\tA,1\n"
       "\tCALL\tCCDCAL\n"
       "\t;  Stack felszabadítása\n"
       "\tPOP\tBC\n",
       "4], (f) + 2: double argumentum nem adható át függvény pointeren keresztül"},
      {"x = (x > 1) && (x < 5) || !x;",
       "\tLD\tHL,(qx)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,1\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCGT\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,(qx)\n"
       "\tPUSH\tHL\n"
       "\tLD\tHL,5\n"
       "\tPOP\tDE\n"
       "\tCALL\tCCLT\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tJP\tcc3\n"
       "cc2:\n"
       "\tLD\tHL,0\n"
       "cc3:\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tNZ,cc4\n"
       "\tLD\tHL,(qx)\n"
       "\tCALL\tCCLNEG\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tNZ,cc4\n"
       "\tLD\tHL,0\n"
       "\tJP\tcc5\n"
       "cc4:\n"
       "\tLD\tHL,1\n"
       "cc5:\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x = x ? 1 : 2;",
       "\tLD\tHL,(qx)\n"
       "\tLD\tA,H\n"
       "\tOR\tL\n"
       "\tJP\tZ,cc2\n"
       "\tLD\tHL,1\n"
       "\tJP\tcc3\n"
       "cc2:\n"
       "\tLD\tHL,2\n"
       "cc3:\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"x += 3;",
       "\tLD\tHL,(qx)\n"
       "\tINC\tHL\n"
       "\tINC\tHL\n"
       "\tINC\tHL\n"
       "\tLD\t(qx),HL\n",
       ""},
      {"c = *p++;",
       "\tLD\tHL,(qp)\n"
       "\tINC\tHL\n"
       "\tINC\tHL\n"
       "\tLD\t(qp),HL\n"
       "\tDEC\tHL\n"
       "\tDEC\tHL\n"
       "\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\tA,L\n"
       "\tLD\t(qc),A\n",
       ""},
      {"d = d * x;",
       "\tLD\tHL,qd\n"
       "\tCALL\tDLOAD\n"
       "\tCALL\tDPUSH\n"
       "\tLD\tHL,(qx)\n"
       "\tCALL\tQFLOAT\n"
       "\tCALL\tDMUL\n"
       "\tLD\tHL,qd\n"
       "\tCALL\tDSTORE\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string log;
    int errors = 0;
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // statement tells which case failed. Each case is a compilation of its own, so labels start
    // afresh.
    EXPECT_EQ(statementCode(c.statement, &log, &errors), c.code) << c.statement;
    // With an expected error only the message is looked for, not the number of errors. Without one
    // the count has to be zero, though warnings may still be in the log.
    if (*c.error)
      EXPECT_NE(log.find(c.error), std::string::npos) << c.statement << "\n" << log;
    else
      EXPECT_EQ(errors, 0) << c.statement << "\n" << log;
  }
}

TEST(CCompExpressions, ConstantsBeyond16BitsGiveAWarning) {
  struct Case {
    const char* statement;
    const char* code;
  };
  // A plain literal above 16 bits is emitted as written, as 70000 is, while a folded result is
  // reduced: 300 * 300 = 90000, less 65536, is 24464, and -70000 plus 131072 is 61072. In 65536 *
  // 65537 the low words are 0 and 1, hence 0. Both literals past 32 bits are 2^32 + 5 and keep
  // just the 5.
  const Case cases[] = {
      // Folding wraps at 16 bits, as the run-time code does.
      {"x = 300 * 300;", "\tLD\tHL,24464\n\tLD\t(qx),HL\n"},
      {"x = 70000;", "\tLD\tHL,70000\n\tLD\t(qx),HL\n"},
      {"x = -70000;", "\tLD\tHL,61072\n\tLD\t(qx),HL\n"},
      {"x = 0x12345;", "\tLD\tHL,74565\n\tLD\t(qx),HL\n"},
      {"x = 65536 * 65537;", "\tLD\tHL,0\n\tLD\t(qx),HL\n"},
      // Beyond 32 bits too.
      {"x = 4294967301;", "\tLD\tHL,5\n\tLD\t(qx),HL\n"},
      {"x = 0x100000005;", "\tLD\tHL,5\n\tLD\t(qx),HL\n"},
  };
  for (const auto& c : cases) {
    std::string log;
    int errors = 0;
    EXPECT_EQ(statementCode(c.statement, &log, &errors), c.code) << c.statement;
    // The oversized constant is a warning, so it must not raise the error count.
    EXPECT_EQ(errors, 0) << c.statement << "\n" << log;
    EXPECT_NE(log.find("4], (f) + 2: figyelmeztetés: a konstans nem fér el 16 biten"),
              std::string::npos)
        << c.statement << "\n"
        << log;
  }
  // The counterpart without a warning: 65535 fits as an unsigned and -32768 as a signed 16-bit
  // value, and their sum, 32767, fits as well. The generated code is ignored here.
  std::string log;
  statementCode("x = 65535 + -32768;", &log);
  EXPECT_EQ(log.find("figyelmeztetés"), std::string::npos) << log;
}

// A fold's wide value, which array sizes are read from, differs from its 16-bit value only by a
// multiple of 65536, so a wide value within the range of its type is the value C gives: every
// operator over operands at the edges of int and unsigned int, in every mix of the two types.
// (A shift counts 0 to 15 and no divisor is 0: C defines nothing else.)
TEST(ConstantFolding, WideValueAgreesWithTheValueInItsLowSixteenBits) {
  using ccomp::fold::Operation;
  std::vector<ccomp::fold::Constant> operands;
  // Signed operands first, with the narrow and the wide value equal at the start, so any
  // difference found later was made by the fold. The list holds both ends of the signed range,
  // values around zero and usable shift counts.
  for (const long long v : {0, 1, 2, 7, 15, -1, -7, 255, 256, 1000, 32767, -32767, -32768})
    operands.push_back({v, v, false});
  // The unsigned operands sit on both sides of 0x8000, where the same 16 bits would read as
  // negative if signedness were lost.
  for (const long long v : {0, 1, 7, 15, 255, 256, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF})
    operands.push_back({v, v, true});
  const auto agree = [](const ccomp::fold::Constant& c) {
    // The range is chosen by the type of the result, not by those of the operands.
    const bool inRange =
        c.isUnsigned ? c.wide >= 0 && c.wide <= 0xFFFF : c.wide >= -32768 && c.wide <= 32767;
    // Two conditions: the values always agree modulo 65536, and they are equal when the wide one
    // is in range. For signed 32767 + 1, a wide value of 32768 with a value of -32768 passes,
    // because the difference is 65536 and 32768 is out of range. In unsigned arithmetic 32768 is
    // in range, so the value must be 32768 too. The remainder is compared with zero, so the sign
    // of the difference doesn't matter.
    return (c.wide - c.value) % 65536 == 0 && (!inRange || c.wide == c.value);
  };
  // The loop depends on the order of the enumeration: values run from 0 without gaps, Not is the
  // last, and everything from Complement on is unary. An operator added after Not would not be
  // tested, and a binary one placed after Complement would be sent to the unary fold.
  for (int o = 0; o <= static_cast<int>(Operation::Not); ++o) {
    const auto op = static_cast<Operation>(o);
    const bool unary = op >= Operation::Complement;
    const bool shift = op == Operation::ShiftLeft || op == Operation::ShiftRight;
    for (const auto& a : operands) {
      if (unary) {
        EXPECT_TRUE(agree(ccomp::fold::unary(op, a).constant)) << o << " of " << a.value;
        continue;
      }
      for (const auto& b : operands) {
        // The operand lists are shared by all operators, so unusable counts such as -1 or 256 are
        // filtered here instead of being left out of the lists.
        if (shift && (b.value < 0 || b.value > 15)) continue;
        const auto r = ccomp::fold::binary(op, a, b);
        // Division by zero is recognised by the fault the fold reports, so the test needs no list
        // of dividing operators. A result with any other fault is still checked.
        if (r.fault == ccomp::fold::Fault::DivisionByZero) continue;
        EXPECT_TRUE(agree(r.constant)) << o << ": " << a.value << (a.isUnsigned ? "u" : "") << ", "
                                       << b.value << (b.isUnsigned ? "u" : "") << " gives "
                                       << r.constant.value << ", wide " << r.constant.wide;
      }
    }
  }
}

// A constant index or pointer offset is scaled by the element size in the
// same 32-bit arithmetic as every other constant: a product past 2^31 wraps
// (1073741825 * 2 is -2147483646) instead of reaching the assembler as a number
// it cannot read.
TEST(CCompExpressions, ScaledConstantOffsetsWrapAt32Bits) {
  struct Case {
    const char* statement;
    const char* code;
  };
  // p points to two-byte elements. The wrapped offset still addresses the right element, since
  // 2^31 is a multiple of 65536: the low 16 bits of -2147483646 are 2, just as those of 1073741825
  // * 2 are. Subtraction scales first and negates afterwards, which gives 2147483646 in the third
  // case. An offset that wraps to 0 leaves no addition in the code at all.
  const Case cases[] = {
      {"x = p[1073741825];",
       "\tLD\tHL,(qp)\n\tLD\tDE,-2147483646\n\tADD\tHL,DE\n\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qx),HL\n"},
      {"x = *(p + 1073741825);",
       "\tLD\tHL,(qp)\n\tLD\tDE,-2147483646\n\tADD\tHL,DE\n\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qx),HL\n"},
      {"x = *(p - 1073741825);",
       "\tLD\tHL,(qp)\n\tLD\tDE,2147483646\n\tADD\tHL,DE\n\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qx),HL\n"},
      // -2147483648 * 2 is 0 in 32 bits; negated, -2147483648 stays itself.
      {"x = p[-2147483648];", "\tLD\tHL,(qp)\n\tCALL\tCC_HL_FROM_ADDR_HL\n\tLD\t(qx),HL\n"},
      {"q = p - 1073741824;", "\tLD\tHL,(qp)\n\tLD\tDE,-2147483648\n\tADD\tHL,DE\n\tLD\t(qq),HL\n"},
      {"q = 1073741825 + p;", "\tLD\tHL,(qp)\n\tLD\tDE,-2147483646\n\tADD\tHL,DE\n\tLD\t(qq),HL\n"},
  };
  for (const auto& c : cases) {
    std::string log;
    int errors = 0;
    EXPECT_EQ(statementCode(c.statement, &log, &errors), c.code) << c.statement;
    EXPECT_EQ(errors, 0) << c.statement << "\n" << log;
  }
}

// A double where C takes only an integer is refused at its line, with a message that names the
// form: an array index, a pointer's offset, the value of a switch. The integer forms beside them
// compile.
TEST(CCompExpressions, ADoubleWhereOnlyAnIntegerGoesIsRefusedAtItsLine) {
  struct Case {
    const char* statement;
    const char* message;  // "" for a form that compiles
  };
  const Case cases[] = {
      {"x = a[d];", "double nem lehet tömbindex"},
      {"a[d] = 1;", "double nem lehet tömbindex"},
      {"x = p[d];", "double nem lehet tömbindex"},
      {"x = *(p + d);", "pointerhez nem adható double"},
      {"q = p - d;", "pointerhez nem adható double"},
      {"q = d + p;", "pointerhez nem adható double"},
      {"p += d;", "pointerhez nem adható double"},
      {"switch (d) { case 1: x = 1; }", "double értéken nem lehet switch"},
      {"x = a[x] + p[1];", ""},
      {"x = *(p + x);", ""},
      {"d = d + x;", ""},
      {"switch (x) { case 1: x = 1; }", ""},
  };
  for (const auto& c : cases) {
    const auto r = compile("int x; int *p; int *q; double d;\nf() {\n  int a[4];\n  " +
                           std::string(c.statement) + "\n}\n");
    if (!*c.message) {
      EXPECT_EQ(r.errors, 0) << c.statement << "\n" << r.log;
      continue;
    }
    // Exactly one error: the refused operand must not set off follow-up messages from the rest of
    // the statement.
    EXPECT_EQ(r.errors, 1) << c.statement << "\n" << r.log;
    EXPECT_NE(r.log.find(std::string("[Sor: 4], (f) + 2: ") + c.message), std::string::npos)
        << c.statement << "\n"
        << r.log;
  }
}

TEST(CCompExpressions, FastMultiplyKeepsAnEchoedLineBetweenItsOperands) {
  // The line break falls between the operator and its constant, so the second line is echoed after
  // x has been loaded but before the multiplication is chosen. The fast form drops the load of the
  // constant and has to keep that echo in its place.
  const auto r = compile("int x;\nf() {\n  x = x *\n  10;\n}\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  // The multiplication by 10 keeps x in BC, doubles HL twice to 4x, adds BC for 5x and doubles
  // again to 10x.
  EXPECT_EQ(r.function("qf"),
            "qf:\n"
            ";  x = x *\n"
            "\tLD\tHL,(qx)\n"
            ";  10;\n"
            "\t; Fast Mul(2) belépési pont\n"
            ";\tGyors szorzás a következő konstans értékkel: 10\n"
            "\tLD\tB,H\n"
            "\tLD\tC,L\n"
            "\tADD\tHL,HL\n"
            "\tADD\tHL,HL\n"
            "\tADD\tHL,BC\n"
            "\tADD\tHL,HL\n"
            "\tLD\t(qx),HL\n"
            ";}\n"
            "\tRET\n");
}

TEST(CCompExpressions, CallsAndArguments) {
  // All of f is on one source line, so no echo falls inside its code.
  const auto r = compile("int x;\nf() { printf(\"%d\", x); puts(x); }\n");
  // Arguments are pushed from left to right, and after the call the caller removes one word for
  // each with POP BC. The call of printf also passes its argument count in A, here 2, while puts
  // gets none. The text taken for the function runs on past its RET, so the string literal and the
  // line for qputs belong to the expectation.
  EXPECT_EQ(r.function("qf"),
            "qf:\n"
            "\tLD\tHL,cc1+0\n"
            "\tPUSH\tHL\n"
            "\tLD\tHL,(qx)\n"
            "\tPUSH\tHL\n"
            "\tLD\tA,2\n"
            "\tCALL\tqprintf\n"
            "\t;  Stack felszabadítása\n"
            "\tPOP\tBC\n"
            "\tPOP\tBC\n"
            "\tLD\tHL,(qx)\n"
            "\tPUSH\tHL\n"
            "\tCALL\tqputs\n"
            "\t;  Stack felszabadítása\n"
            "\tPOP\tBC\n"
            "\tRET\n"
            "cc1:\tDB\t37,100,0\n"
            "qputs:\tRET\n");
}

}  // namespace

namespace {

// An expression as long as a line may be (1,500 characters of subscripts, conditionals,
// comparisons and divisions) compiles whole: its code is staged in one piece, however long.
TEST(CCompExpressions, AnExpressionFillingTheLongestLineCompiles) {
  // The four terms mix operators that need labels, library calls and stack temporaries, so a long
  // sum of them nests all of these in one statement.
  const char* const kTerms[] = {"a[b & 7] * a[c & 7]", "(a[d & 7] ? a[e & 7] : f)",
                                "(g < h && a[i & 7] != j)", "a[k & 7] / (b | 1) % (c | 1)"};
  std::string e;
  // The loop stops at the first length of 1,440 or more. A term adds at most 33 characters with
  // its parentheses and plus sign, so even with the assignment around it the line stays below
  // 1,500. With these terms the expression ends at 1,443 characters and its line at 1,450.
  for (int n = 0; e.size() < 1440; ++n)
    e += (e.empty() ? "(" : " + (") + std::string(kTerms[n % 4]) + ")";
  const auto r =
      compile("int r, a[8];\nmain() {\n  int b, c, d, e, f, g, h, i, j, k;\n  r = " + e + ";\n}\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  // A division in the output shows that code was really generated for the terms, which an error
  // count of zero alone would not prove.
  EXPECT_NE(r.main().find("CCDIV"), std::string::npos);
}

}  // namespace
