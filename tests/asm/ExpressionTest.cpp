/*
 * Expressions are evaluated as strings through CalcExpr, and the 16-bit result, the Error field
 * and the code from ErrorText are compared with tables. The location, symbols and sizeof come from
 * callbacks that makeEvaluator fills with fixed answers, so no assembler is needed. Each
 * expression gets a fresh evaluator, which keeps an error or a literal flag from one case out of
 * the next. The last test calls the static helpers that split a byte suffix and find an operator.
 */
#include <gtest/gtest.h>

#include <climits>

#include "asm/CalcExpr.h"
#include "base/Text.h"

namespace {
// The sizeof callback keeps a copy of the pointer, so a string passed here must outlive the
// evaluator. With null the names are simply not recorded.
CalcExpr makeEvaluator(std::string* sizeofAsked = nullptr) {
  CalcExpr e;
  e.OnLocation = [] { return uint16_t{0x1000}; };
  e.OnSymbol = [](const std::string& name, int64_t& value) {
    // A symbol named "h" shows that the hexadecimal suffix needs digits before it: "h" gives 7,
    // while "ah" is the number 10.
    if (name == "h")
      value = 7;
    else if (name == "five")
      value = 5;
    else
      return false;
    // The result tells whether the name is known; false is what turns "undefined+1" into error 1.
    return true;
  };
  e.OnSizeof = [sizeofAsked](const std::string& name) {
    if (sizeofAsked) *sizeofAsked += name + ";";
    return uint16_t{9};
  };
  return e;
}
}  // namespace

TEST(CalcExpr, ValuesPrecedenceAndLiterals) {
  struct Case {
    const char* expr;
    int value;
  };
  // Results are the low 16 bits: 70000 gives 70000 - 65536 = 4464. Division truncates toward zero,
  // so 7/-2 is -3, or 0xFFFD, while sqrt rounds to nearest: 12 gives 3 and 13 gives 4. Addition
  // binds tighter than a shift, so 1<<2+1 is 1<<3. In 40000*60000/65536 the product 2400000000
  // passes the signed limit but fits unsigned, giving 36621. A shift count of 33 acts as 1.
  const Case cases[] = {{"2+3*4", 14},
                        {"(2+3)*4", 20},
                        {"1|2&3", 3},
                        {"1^3|2", 2},
                        {"1<<2+1", 8},
                        {"10-4-3", 3},
                        {"100/10/5", 2},
                        {"-1", 0xFFFF},
                        {"0-1", 0xFFFF},
                        {"70000", 4464},
                        {"7/-2", 0xFFFD},
                        {"high(1234h)", 0x12},
                        {"low(1234h)", 0x34},
                        {"not(0)", 0xFFFF},
                        {"abs(0-5)", 5},
                        {"sqrt(10)", 3},
                        {"sqrt(12)", 3},
                        {"sqrt(13)", 4},
                        {"'A'", 65},
                        {"'AB'", 0x4142},
                        {"'+'", 43},
                        {"0FFh", 255},
                        {"0ffh", 255},
                        {"$ff", 255},
                        {"ah", 10},
                        {"each", 0xEAC},
                        {"h", 7},
                        {"$", 0x1000},
                        {"$+2", 0x1002},
                        {"1 >> 1", 0},
                        {"256>>4", 16},
                        {"HIGH(1234h)+1", 0x13},
                        {"five*(2+(3-1))", 20},
                        {"2147483647", 0xFFFF},
                        {"0002147483647", 0xFFFF},
                        {"(0-2147483647-1)/(0-1)", 0},
                        // Every intermediate that fits 32 bits, read signed or
                        // unsigned, is exact (fixed-point scaling).
                        {"40000*60000/65536", 0x8F0D},
                        {"0FFFFh*0FFFFh >> 16", 0xFFFE},
                        {"80000000h >> 16", 0x8000},
                        {"0FFFFFFFFh >> 24", 0xFF},
                        {"4294967295/65536", 0xFFFF},
                        {"2147483648/65536", 0x8000},
                        {"2147483647+1", 0},
                        {"0-2147483648", 0},
                        {"0-(0-2147483647-1)", 0},
                        {"65536*32768 >> 16", 0x8000},
                        {"2147483648+2147483647", 0xFFFF},
                        {"-1 >> 4", 0xFFFF},
                        {"not(0FFFFFFFFh)", 0},
                        {"(0FFFFFFFFh ^ -1) + 1", 1},
                        {"0FFFFFFFFh << 4 >> 4", 0xFFFF},
                        // The least 32-bit number, as a compiler writes it.
                        {"-2147483648", 0},
                        {"1+-2147483648", 1},
                        {"-002147483647-1", 0},
                        {"1<<33", 2},
                        {"sizeof(point)*2", 18}};
  for (const auto& c : cases) {
    CalcExpr e = makeEvaluator();
    EXPECT_EQ(e.Evaluate(c.expr), c.value) << c.expr;
    EXPECT_EQ(e.Error, 0) << c.expr;
  }
  // 'á' in CP1250 reads as its target code.
  CalcExpr e = makeEvaluator();
  // The letter takes two bytes in UTF-8, and a quoted pair such as 'AB' is a two-character value,
  // so the text is converted to one byte per character first.
  EXPECT_EQ(e.Evaluate(base::text::utf8ToCp1250("'á'")), 0x90);
}

// Parentheses and sign runs of any depth reduce to their value; a long line
// of them is no reason for an error.
TEST(CalcExpr, DeepNestingAndSignRuns) {
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  struct Case {
    std::string expr;
    int value;
  };
  // The repeated cases would need a call frame per level in a plainly recursive evaluator. 100001
  // minus signs are an odd number, so the result is -1, or 0xFFFF. The first inner high turns
  // 1234h into 12h, the next gives 0, and the rest keep it there.
  const Case cases[] = {
      {"--1", 1},
      {"1--1", 2},
      {"1-(-1)-((--1))", 1},
      {"((((high(((1234h)))))))", 0x12},
      {"abs((((0-5))))+(((1)+((2))))*3", 14},
      {repeat("(", 100000) + "five" + repeat(")", 100000), 5},
      {repeat("-", 100001) + "1", 0xFFFF},
      {repeat("high(", 50000) + "1234h" + repeat(")", 50000), 0},
      {"1" + repeat("+(1)", 500), 501},
  };
  for (const auto& c : cases) {
    CalcExpr e = makeEvaluator();
    // Only the first 40 characters go into a failure message, as some of these expressions run to
    // hundreds of thousands.
    EXPECT_EQ(e.Evaluate(c.expr), c.value) << c.expr.substr(0, 40);
    EXPECT_EQ(e.Error, 0) << c.expr.substr(0, 40);
  }
}

TEST(CalcExpr, ErrorsAndTheirCodes) {
  // The error is the evaluator's own Error number, the code what ErrorText stores through its
  // argument. Codes are not unique: errors 4 and 10 both give 6.
  struct Case {
    const char* expr;
    int error;
    int code;
  };
  // The limit applies to each step, not just the result: 0FFFFFFFFh*2/2 would end within 32 bits,
  // but its product does not fit. A literal that is too large itself gives error 10, an operation
  // that leaves the range error 4.
  const Case cases[] = {{"8/0", 3, 7},
                        {"(1+2", 2, 100},
                        {"1+", 10, 6},
                        {"-five", 10, 6},
                        {"undefined+1", 1, 0},
                        {"", 10, 6},
                        {"(1)(2)", 10, 6},
                        {"sqrt(0-4)", 10, 6},
                        {"sizeof((5))", 10, 6},
                        // Decimal numbers beyond 32 bits: neither wrapped nor symbols.
                        {"4294967297", 10, 6},
                        {"4294967296", 10, 6},
                        {"1+99999999999", 10, 6},
                        {"-4294967295", 10, 6},
                        // Sums, differences, products and quotients beyond 32 bits do not wrap.
                        {"10000h*10000h", 4, 6},
                        {"-002147483648-1", 4, 6},
                        {"0FFFFFFFFh+1", 4, 6},
                        {"0-2147483648-1", 4, 6},
                        {"65536*65536", 4, 6},
                        {"0FFFFFFFFh*2/2", 4, 6},
                        {"0FFFFFFFFh/(0-1)", 4, 6},
                        {"abs(0-0FFFFFFFFh)", 4, 6},
                        {"1 2", 10, 6},
                        {"0Ch 000h", 10, 6}};
  for (const auto& c : cases) {
    CalcExpr e = makeEvaluator();
    // A failed evaluation returns 0, which is also a valid value, so callers must look at Error to
    // tell them apart.
    EXPECT_EQ(e.Evaluate(c.expr), 0) << c.expr;
    EXPECT_EQ(e.Error, c.error) << c.expr;
    // No case expects -1, so an ErrorText that leaves the code unset fails here.
    int code = -1;
    e.ErrorText(code);
    EXPECT_EQ(code, c.code) << c.expr;
  }
}

TEST(CalcExpr, DecimalLiteralFlagAndSizeofNames) {
  // Despite the flag's name, hexadecimal and character literals set it too, as does a signed
  // number.
  for (const char* literal : {"42", "-42", "$2A", "2Ah", "'*'"}) {
    CalcExpr e = makeEvaluator();
    e.Evaluate(literal);
    EXPECT_TRUE(e.IsDecimalLiteral) << literal;
  }
  // A lone "$" is the location rather than a hexadecimal prefix, and "40+2" is computed, so
  // neither counts as a literal.
  for (const char* other : {"$", "40+2", "five"}) {
    CalcExpr e = makeEvaluator();
    e.Evaluate(other);
    EXPECT_FALSE(e.IsDecimalLiteral) << other;
  }
  std::string asked;
  CalcExpr e = makeEvaluator(&asked);
  // The callback is asked once per occurrence, with the bare name, whichever case sizeof is
  // written in.
  e.Evaluate("sizeof(point)+SIZEOF(point)");
  EXPECT_EQ(asked, "point;point;");
}

TEST(CalcExpr, ByteSuffixAndOperatorPosition) {
  int high = -1;
  EXPECT_EQ(CalcExpr::SplitByteSuffix("label.H", high), "label");
  EXPECT_EQ(high, 1);
  EXPECT_EQ(CalcExpr::SplitByteSuffix("label.l", high), "label");
  EXPECT_EQ(high, 0);
  // Without a suffix the name comes back whole; what happens to high is not checked here.
  EXPECT_EQ(CalcExpr::SplitByteSuffix("label", high), "label");
  // Counted from one, 5 is the place of "*", not of the earlier "+". Without an operator the
  // answer is -1, parentheses not counting as one.
  EXPECT_EQ(CalcExpr::FirstOperatorPos("(a+b*c)"), 5);
  EXPECT_EQ(CalcExpr::FirstOperatorPos("(label)"), -1);
}
