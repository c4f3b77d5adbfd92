#include "ccomp/base/ConstantFold.h"

#include <climits>

namespace ccomp::fold {

namespace {

long long saturate(__int128 v) {
  if (v > LLONG_MAX) return LLONG_MAX;
  if (v < LLONG_MIN) return LLONG_MIN;
  return static_cast<long long>(v);
}

bool isComparison(Operation op) {
  switch (op) {
    case Operation::Equal:
    case Operation::NotEqual:
    case Operation::Less:
    case Operation::LessEqual:
    case Operation::Greater:
    case Operation::GreaterEqual:
      return true;
    default:
      return false;
  }
}

bool isShift(Operation op) { return op == Operation::ShiftLeft || op == Operation::ShiftRight; }

// The operation on integers, held at the limits of long long; a shift by `count`. On 16-bit
// operands with the count taken modulo 32 it is what the run-time code computes, before the
// result is cut to 16 bits: the library's shift routines shift by counts up to 128 in full, so
// that by 16 to 31 places every bit of a 16-bit value has gone (a left shift gives 0, an
// arithmetic right shift the sign in every bit), as a shift of 32 bits by the count leaves it.
long long apply(Operation op, long long a, long long b, int count) {
  switch (op) {
    case Operation::Or:
      return a | b;
    case Operation::Xor:
      return a ^ b;
    case Operation::And:
      return a & b;
    case Operation::Multiply:
      return saturatingMultiply(a, b);
    case Operation::Divide:  // as C and the runtime divide: truncated toward zero
      if (!b) return 0;
      return a == LLONG_MIN && b == -1 ? LLONG_MAX : a / b;
    case Operation::Remainder:  // with the sign of the dividend
      return b && b != -1 ? a % b : 0;
    case Operation::Add:
      return saturate(static_cast<__int128>(a) + b);
    case Operation::Subtract:
      return saturate(static_cast<__int128>(a) - b);
    case Operation::ShiftLeft:
      return saturate(static_cast<__int128>(a) * (static_cast<__int128>(1) << count));
    case Operation::ShiftRight:
      return a >> count;
    case Operation::Equal:
      return a == b;
    case Operation::NotEqual:
      return a != b;
    case Operation::Less:
      return a < b;
    case Operation::LessEqual:
      return a <= b;
    case Operation::Greater:
      return a > b;
    case Operation::GreaterEqual:
      return a >= b;
    default:
      return 0;
  }
}

}  // namespace

long long wrap16(long long value, bool isUnsigned) {
  return isUnsigned ? static_cast<long long>(static_cast<uint16_t>(value))
                    : static_cast<long long>(static_cast<int16_t>(value));
}

long long saturatingMultiply(long long a, long long b) {
  return saturate(static_cast<__int128>(a) * b);
}

long long appendDigit(long long wide, int base, int digit) {
  return saturate(static_cast<__int128>(saturatingMultiply(wide, base)) + digit);
}

Result binary(Operation op, const Constant& left, const Constant& right) {
  const bool isUnsigned = left.isUnsigned || (!isShift(op) && right.isUnsigned);
  const long long a = wrap16(left.value, isUnsigned);
  const long long b = wrap16(right.value, isUnsigned);
  const bool division = op == Operation::Divide || op == Operation::Remainder;
  Result r;
  if (division && b == 0)
    r.fault = Fault::DivisionByZero;
  else if (division && !isUnsigned && a == INT16_MIN && b == -1)
    r.fault = Fault::QuotientOverflow;
  r.unwrapped = apply(op, a, b, static_cast<int>(b & 31));
  r.constant.isUnsigned = isUnsigned && !isComparison(op);
  r.constant.value = wrap16(r.unwrapped, r.constant.isUnsigned);
  if (isComparison(op)) {
    r.constant.wide = r.constant.value;
    return r;
  }
  long long wa = left.wide, wb = right.wide;
  // "/", "%" and ">>" of an unsigned int see a negative operand as C converts it; the other
  // operations give the same low 16 bits either way.
  if (isUnsigned && (division || op == Operation::ShiftRight)) {
    if (wa < 0) wa = a;
    if (wb < 0 && op != Operation::ShiftRight) wb = b;
  }
  // A wide shift counts in full (up to 63); a negative count as the 16-bit one does.
  const int count = wb < 0 ? static_cast<int>(b & 31) : wb > 63 ? 63 : static_cast<int>(wb);
  r.constant.wide = apply(op, wa, wb, count);
  if (r.constant.isUnsigned && r.constant.wide < 0) r.constant.wide = r.constant.value;
  return r;
}

Result unary(Operation op, const Constant& operand) {
  Result r;
  r.constant.isUnsigned = operand.isUnsigned && op != Operation::Not;
  const long long v = operand.value;
  r.unwrapped = op == Operation::Complement ? ~v : op == Operation::Negate ? -v : v == 0;
  r.constant.value = wrap16(r.unwrapped, r.constant.isUnsigned);
  r.constant.wide = op == Operation::Complement ? ~operand.wide
                    : op == Operation::Negate   ? saturate(-static_cast<__int128>(operand.wide))
                                                : r.constant.value;
  if (r.constant.isUnsigned && r.constant.wide < 0) r.constant.wide = r.constant.value;
  return r;
}

}  // namespace ccomp::fold
