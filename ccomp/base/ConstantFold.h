// Constant folding of both C compilers: an operator over constant operands becomes the constant
// it computes. Each constant carries two values:
//  - `value`, what the generated code computes: 16-bit int arithmetic, unsigned when an operand
//    is an unsigned int, wrapping as C on a 16-bit int machine does. Expressions, initialisers and
//    case labels get it.
//  - `wide`, what the same operations give without the 16-bit limit. An array's size is read
//    from it, so that a size whose arithmetic passes 65535 is seen as written rather than
//    allocated short: 256 * 256 (0 as an int) is 65536, which the compilers refuse, and
//    320 * 240 / 64 is 1200 (176 as an int). Over operands within 16 bits the two differ only
//    by a multiple of 65536, so where nothing passed the limit they are the same: an unsigned
//    result below 0 wraps as C says, a comparison or "!" is its truth value, and "/", "%" and
//    ">>" of an unsigned int take a negative operand as C converts it.
// Wide arithmetic stops at the limits of long long instead of overflowing.
#pragma once

#include <cstdint>

namespace ccomp::fold {

enum class Operation {
  // Two operands.
  Or,
  Xor,
  And,
  Multiply,
  Divide,
  Remainder,
  Add,
  Subtract,
  ShiftLeft,
  ShiftRight,
  Equal,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  // One operand.
  Complement,
  Negate,
  Not,
};

struct Constant {
  long long value = 0;
  long long wide = 0;
  bool isUnsigned = false;  // an unsigned int
};

// Why a fold has no value C defines; the value is still one the code could give.
enum class Fault {
  None,
  DivisionByZero,    // value 0
  QuotientOverflow,  // -32768 / -1 of ints
};

struct Result {
  Constant constant;
  // The 16-bit operation's result before it was cut to 16 bits.
  long long unwrapped = 0;
  Fault fault = Fault::None;
};

// The operands are taken as unsigned ints when either is one, but a shift follows its left
// operand alone; a comparison's result is an int.
Result binary(Operation op, const Constant& left, const Constant& right);
Result unary(Operation op, const Constant& operand);

// `value` cut to 16 bits: 0 to 65535 when unsigned, else -32768 to 32767.
long long wrap16(long long value, bool isUnsigned);

// A number's wide value with one more digit of `base`, held at the limit of long long.
long long appendDigit(long long wide, int base, int digit);

// a * b held at the limits of long long.
long long saturatingMultiply(long long a, long long b);

}  // namespace ccomp::fold
