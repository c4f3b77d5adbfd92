// The Fast C operator table (CCompFOperatorTable.h): one row per operator code.
#include "ccomp/fastc/CCompFOperatorTable.h"

#include <algorithm>
#include <cstring>

namespace ccomp {

// The short names of the rows, kept to this file.
namespace operator_rows {

using K = OperatorKind;
using F = FoldRule;
using W = OperatorForm;

// Rows are filled by position, and LeftToRight and Unary are neighbouring bools, so these names
// keep a row readable: "R, U" in the row of "!" says right to left, one operand. L and U are both
// true, R and B both false, so the compiler accepts them in the wrong place; a new row needs the
// direction first, then the operand count.
constexpr bool L = true;   // left to right
constexpr bool R = false;  // right to left
// U also stands in the rows of "?", ":" and ",": each of them takes a single value at the point
// where it is reached, although the source shows operands on both sides.
constexpr bool U = true;   // unary
constexpr bool B = false;  // two operands

// Code, text, priority, left to right, unary, kind, form, folding, prefix form, the operator a
// compound assignment applies, signed and unsigned routine, commutative.
constexpr syOperator kRows[] = {
    {FOp::None, "", 0, R, B, K::None, W::Mark, F::Keep, FOp::None, FOp::None, "", "", false},
    {FOp::OpenParen, "(", kPriorityBracket, L, B, K::Bracket, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::CloseParen, ")", kPriorityBracket, L, B, K::Bracket, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::OpenBracket, "[", kPriorityBracket, L, B, K::Bracket, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::Subscript, "]", kPriorityBracket, R, B, K::Access, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::Arrow, "->", kPriorityPostfix, L, B, K::Access, W::Written, F::Keep, FOp::None, FOp::None,
     "", "", false},
    {FOp::Dot, ".", kPriorityPostfix, L, B, K::Access, W::Written, F::Keep, FOp::None, FOp::None,
     "", "", false},
    {FOp::PostIncrement, "++", kPriorityPostfix, L, U, K::Increment, W::Written, F::Refuse,
     FOp::PreIncrement, FOp::None, "", "", false},
    {FOp::PostDecrement, "--", kPriorityPostfix, L, U, K::Increment, W::Written, F::Refuse,
     FOp::PreDecrement, FOp::None, "", "", false},
    {FOp::Not, "!", kPriorityPrefix, R, U, K::Unary, W::Written, F::Fold, FOp::None, FOp::None,
     "CCLNEG", "CCLNEG", false},
    {FOp::Complement, "~", kPriorityPrefix, R, U, K::Unary, W::Written, F::Fold, FOp::None,
     FOp::None, "CCCOM", "CCCOM", false},
    {FOp::Multiply, "*", kPriorityMultiply, L, B, K::Arithmetic, W::Written, F::Fold,
     FOp::Dereference, FOp::None, "CCMULT", "CCMULT", true},
    {FOp::Divide, "/", kPriorityMultiply, L, B, K::Arithmetic, W::Written, F::Fold, FOp::None,
     FOp::None, "CCDIV", "CCUDIV", false},
    // The remainder is what the division routine leaves in DE.
    {FOp::Modulo, "%", kPriorityMultiply, L, B, K::Arithmetic, W::Written, F::Fold, FOp::None,
     FOp::None, "CCDIV", "CCUDIV", false},
    // An addition is written inline: ADD HL,DE.
    {FOp::Add, "+", kPriorityAdditive, L, B, K::Arithmetic, W::Written, F::Fold, FOp::UnaryPlus,
     FOp::None, "", "", true},
    {FOp::Subtract, "-", kPriorityAdditive, L, B, K::Arithmetic, W::Written, F::Fold, FOp::Negate,
     FOp::None, "CCSUB", "CCSUB", false},
    {FOp::ShiftLeft, "<<", kPriorityShift, L, B, K::Shift, W::Written, F::Fold, FOp::None,
     FOp::None, "CCASL", "CCASL", false},
    {FOp::ShiftRight, ">>", kPriorityShift, L, B, K::Shift, W::Written, F::Fold, FOp::None,
     FOp::None, "CCASR", "CLOGSR", false},
    {FOp::Less, "<", kPriorityRelational, L, B, K::Comparison, W::Written, F::Fold, FOp::None,
     FOp::None, "CCLT", "CCULT", false},
    {FOp::Greater, ">", kPriorityRelational, L, B, K::Comparison, W::Written, F::Fold, FOp::None,
     FOp::None, "CCGT", "CCUGT", false},
    {FOp::LessEqual, "<=", kPriorityRelational, L, B, K::Comparison, W::Written, F::Fold, FOp::None,
     FOp::None, "CCLE", "CCULE", false},
    {FOp::GreaterEqual, ">=", kPriorityRelational, L, B, K::Comparison, W::Written, F::Fold,
     FOp::None, FOp::None, "CCGE", "CCUGE", false},
    {FOp::Equal, "==", kPriorityEquality, L, B, K::Comparison, W::Written, F::Fold, FOp::None,
     FOp::None, "CCEQ", "CCEQ", false},
    {FOp::NotEqual, "!=", kPriorityEquality, L, B, K::Comparison, W::Written, F::Fold, FOp::None,
     FOp::None, "CCNE", "CCNE", false},
    {FOp::BitAnd, "&", kPriorityBitAnd, L, B, K::Bitwise, W::Written, F::Fold, FOp::AddressOf,
     FOp::None, "CCAND", "CCAND", true},
    {FOp::BitXor, "^", kPriorityBitXor, L, B, K::Bitwise, W::Written, F::Fold, FOp::None, FOp::None,
     "CCXOR", "CCXOR", true},
    {FOp::BitOr, "|", kPriorityBitOr, L, B, K::Bitwise, W::Written, F::Fold, FOp::None, FOp::None,
     "CCOR", "CCOR", true},
    // Not folded: their right operand is code that may not run.
    {FOp::LogicalAnd, "&&", kPriorityLogicalAnd, L, B, K::Logical, W::Written, F::Keep, FOp::None,
     FOp::None, "CCLAND", "CCLAND", true},
    {FOp::LogicalOr, "||", kPriorityLogicalOr, L, B, K::Logical, W::Written, F::Keep, FOp::None,
     FOp::None, "CCLOR", "CCLOR", true},
    {FOp::Question, "?", kPriorityConditional, L, U, K::Conditional, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::Colon, ":", kPriorityConditional, L, U, K::Conditional, W::Written, F::Skip, FOp::None,
     FOp::None, "", "", false},
    {FOp::Assign, "=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::AddAssign, "+=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep, FOp::None,
     FOp::Add, "", "", false},
    {FOp::SubtractAssign, "-=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::Subtract, "", "", false},
    {FOp::MultiplyAssign, "*=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::Multiply, "", "", false},
    {FOp::DivideAssign, "/=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::Divide, "", "", false},
    {FOp::ModuloAssign, "%=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::Modulo, "", "", false},
    {FOp::AndAssign, "&=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep, FOp::None,
     FOp::BitAnd, "", "", false},
    {FOp::XorAssign, "^=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep, FOp::None,
     FOp::BitXor, "", "", false},
    {FOp::OrAssign, "|=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep, FOp::None,
     FOp::BitOr, "", "", false},
    {FOp::ShiftLeftAssign, "<<=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::ShiftLeft, "", "", false},
    {FOp::ShiftRightAssign, ">>=", kPriorityAssignment, R, B, K::Assignment, W::Written, F::Keep,
     FOp::None, FOp::ShiftRight, "", "", false},
    // A comma element takes one operand: the argument it stores.
    {FOp::Comma, ",", kPriorityBracket, L, U, K::Argument, W::Written, F::Skip, FOp::None,
     FOp::None, "", "", false},
    {FOp::PreIncrement, "++", kPriorityPrefix, R, U, K::Increment, W::Prefix, F::Refuse, FOp::None,
     FOp::None, "", "", false},
    {FOp::PreDecrement, "--", kPriorityPrefix, R, U, K::Increment, W::Prefix, F::Refuse, FOp::None,
     FOp::None, "", "", false},
    {FOp::UnaryPlus, "+", kPriorityPrefix, R, U, K::Unary, W::Prefix, F::Keep, FOp::None, FOp::None,
     "", "", false},
    {FOp::Negate, "-", kPriorityPrefix, R, U, K::Unary, W::Prefix, F::Fold, FOp::None, FOp::None,
     "CCNEG", "CCNEG", false},
    {FOp::AddressOf, "&", kPriorityPrefix, R, U, K::Unary, W::Prefix, F::Keep, FOp::None, FOp::None,
     "", "", false},
    {FOp::Dereference, "*", kPriorityPrefix, R, U, K::Unary, W::Prefix, F::Keep, FOp::None,
     FOp::None, "", "", false},
    {FOp::ConditionalEnd, ":::", kPriorityMark, R, B, K::Mark, W::Mark, F::Skip, FOp::None,
     FOp::None, "", "", false},
    {FOp::AndTest, "#AND#", 0, R, U, K::Mark, W::Mark, F::Keep, FOp::None, FOp::None, "", "",
     false},
    {FOp::OrTest, "#OR#", 0, R, U, K::Mark, W::Mark, F::Keep, FOp::None, FOp::None, "", "", false},
    {FOp::Sequence, "#SEQ#", 0, R, U, K::Mark, W::Mark, F::Keep, FOp::None, FOp::None, "", "",
     false},
};

// Evaluated by the compiler, through the assertion below. OperatorRow uses a code as an index
// without searching, so two swapped rows would silently give an operator its neighbour's priority,
// folding rule and routine.
constexpr bool rowsInCodeOrder() {
  // The loop runs over the rows that exist, so it finds a row out of place (OpenParen has code 1
  // and must be row 1) but not one missing at the end; the comparison with Sequence covers that
  // case.
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<size_t>(kRows[i].Code) != i) return false;
  return true;
}
// Breaks the build when a code is inserted in the enum and its row is put elsewhere in the table,
// or the other way round.
static_assert(rowsInCodeOrder(), "the operator table's rows stand in the order of their codes");
// Sequence is the last code, 52, so the table must have 53 rows. This holds as long as Sequence
// stays last: a code added behind it has to be named here instead, or its missing row goes
// unnoticed.
static_assert(static_cast<size_t>(FOp::Sequence) + 1 == std::size(kRows),
              "every operator code has its row");

}  // namespace operator_rows

using operator_rows::kRows;

// A plain index with no range check, so the argument must be one of the named codes. None is
// allowed and gives the first row, with an empty text and priority 0. The reference points into
// the constant table and stays valid for the whole run.
const syOperator& OperatorRow(FOp op) { return kRows[static_cast<size_t>(op)]; }

// A view of the table itself, nothing is copied. It includes the None row, the prefix forms and
// the marks, which OperatorsByLength leaves out, so a text such as "++" occurs twice here.
std::span<const syOperator> OperatorTable() { return kRows; }

// Built on the first call and shared by later ones. The pointers lead into the constant table, so
// they stay valid and can be compared with the address of an OperatorRow result.
const std::vector<const syOperator*>& OperatorsByLength() {
  static const std::vector<const syOperator*> order = [] {
    std::vector<const syOperator*> v;
    // The prefix forms are left out because they repeat a written text: "-" is listed once, as
    // Subtract, and the Prefix field of that row leads on to Negate. The marks are not source
    // text, and the empty text of the None row would match at any position.
    for (const syOperator& row : kRows)
      if (row.Form == OperatorForm::Written) v.push_back(&row);
    // A stable sort is needed: it keeps operators of equal length in table order, which std::sort
    // does not promise. ">>=" comes before ">>", and that before ">"; among the two-character
    // texts "->" stays ahead of "++" because its row is earlier. The comparison must remain a
    // strict ">", since an ordering that calls equal lengths "before" each other is invalid for
    // the sort.
    std::stable_sort(v.begin(), v.end(), [](const syOperator* a, const syOperator* b) {
      return std::strlen(a->Text) > std::strlen(b->Text);
    });
    return v;
  }();
  return order;
}

}  // namespace ccomp
