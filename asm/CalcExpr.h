// The assembler's 16-bit integer expression evaluator. It knows no symbols:
// its owner answers "$", symbol values and structure sizes through three
// closures. Text is CP1250.
//
// Precedence, tightest first: * /, + -, &, |, ^, << >> (also < >). Functions:
// high low sqrt abs not sizeof. Literals: decimal, $hex, hexh, 'c', 'cc'.
// Every value is a 32-bit value, read signed or unsigned (-80000000h to
// FFFFFFFFh): a sum, difference, product or quotient outside that is an
// error (kOverflow); the bitwise operators and the shifts wrap at 32 bits.
// The result is the low 16 bits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CalcExpr {
 public:
  enum ErrorCode {
    kOk = 0,
    kUndefined = 1,
    kParentheses = 2,
    kDivByZero = 3,
    kOverflow = 4,  // a sum, difference, product or quotient beyond 32 bits
    kMalformed = 10
  };

  CalcExpr();

  // Evaluates; sets Error, IsDecimalLiteral and Value. Any error gives 0.
  uint16_t Evaluate(std::string_view expression);

  // Message and assembler error code of the current Error ("" and 0 for none
  // and for an undefined symbol, which the owner handles itself).
  std::string ErrorText(int& code) const;

  // "name.H" -> "name", high 1; "name.l" -> "name", high 0; else name, 0.
  static std::string SplitByteSuffix(std::string_view name, int& high);
  static std::string StripByteSuffix(std::string_view name);

  // 1-based position of the first operator, searched class by class; -1 when
  // there is none.
  static int FirstOperatorPos(std::string_view text);

  std::vector<std::string> Functions;
  std::function<int64_t()> OnLocation;  // past FFFFh at the end of the memory
  std::function<bool(const std::string& name, int64_t& value)> OnSymbol;
  // It may set Error to kUndefined for a structure whose size is not known
  // yet: the expression is then undefined as with an unknown symbol.
  std::function<uint16_t(const std::string& name)> OnSizeof;
  int Error = 0;
  bool IsDecimalLiteral = false;
  // The last result before it was cut to 16 bits (-80000000h to
  // FFFFFFFFh): whoever places it in a field of 8 or 16 bits checks that it
  // fits.
  int64_t Value = 0;

 private:
  enum class Kind : uint8_t { Number, Operator, Open, Close, Function, Word };
  struct Token {
    Kind kind;
    char op = 0;        // operator character, function id for Function
    int64_t value = 0;  // Number
    std::string text;   // Word (symbol name, "$"), Function name
  };

  // The value of a plain literal, "$" or name; false when the text needs the
  // full evaluation.
  bool EvaluateSimple(std::string_view expression, int64_t& value);
  int64_t EvaluateFull(std::string_view expression);
  void Tokenize(std::string_view expression);
  bool ResolveOperands();
  void ReduceSizeof();
  // The one value of the tokens (numbers, operators, parentheses,
  // functions); false with Error set otherwise.
  bool ReduceAll(int64_t& result);
  // a op b: kOk, kDivByZero or kOverflow.
  static int ApplyOperator(char op, int64_t a, int64_t b, int64_t& result);
  static bool ApplyFunction(char id, int64_t v, int64_t& result);

  std::vector<Token> Tokens;
};

// Text helpers shared by the evaluator and the assembler.
namespace asmtext {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Whether the text is decimal digits only (a number, whether it fits or not).
bool isDecimalDigits(std::string_view token);
// A number as the evaluator's literals read it ("12", "$1F", "1Fh", "'A'"),
// 0 to FFFFFFFFh.
bool parseLiteral(std::string_view token, int64_t& value);
// Whether a value is a 32-bit value, read signed or unsigned.
inline bool isValue32(int64_t v) { return v >= INT32_MIN && v <= int64_t{UINT32_MAX}; }
}  // namespace asmtext
