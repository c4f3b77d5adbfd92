// The Fast C operators: a code for each (FOp) and the one table that says, for
// every code, how the source writes it, how tightly it binds, how the parser
// places it, how constant folding treats it and which runtime routine the code
// generator calls for it. The parser turns a spelling into its code once
// (CCompF::MatchOperator); the postfix list, folding and the code generator
// work on the code (ExprElement::Op) and read what they need from the table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ccomp {

// The operator priorities, tightest first. The parser compares them, so they
// stay plain numbers.
enum OperatorPriority : int {
  kPriorityBracket = 1,       // "(", ")", "[", "]" and ",": an open "(" or "[" holds what is inside
  kPriorityPostfix = 2,       // "->", ".", a call and a "++" or "--" after its operand
  kPriorityPrefix = 3,        // a unary operator in front of its operand
  kPriorityMultiply = 5,      // "*", "/", "%"
  kPriorityAdditive = 6,      // "+", "-"
  kPriorityShift = 7,         // "<<", ">>"
  kPriorityRelational = 9,    // "<", ">", "<=", ">="
  kPriorityEquality = 10,     // "==", "!="
  kPriorityBitAnd = 11,       // "&"
  kPriorityBitXor = 12,       // "^"
  kPriorityBitOr = 13,        // "|"
  kPriorityLogicalAnd = 14,   // "&&"
  kPriorityLogicalOr = 15,    // "||"
  kPriorityConditional = 16,  // "?" and ":"
  kPriorityAssignment = 17,   // "=" and the compound assignments
  kPriorityMark = 18,         // the end mark ":::" of a "?:", looser than every operator
};

// The operators, in the order of the table's rows.
enum class FOp : uint8_t {
  None,
  // As the source writes them.
  OpenParen,      // "(", also the one that opens a call's arguments
  CloseParen,     // ")"
  OpenBracket,    // "["
  Subscript,      // "]": the subscript, applied when its "]" is read
  Arrow,          // "->"
  Dot,            // "."
  PostIncrement,  // "++" after its operand
  PostDecrement,  // "--" after its operand
  Not,            // "!"
  Complement,     // "~"
  Multiply,       // "*"
  Divide,         // "/"
  Modulo,         // "%"
  Add,            // "+"
  Subtract,       // "-"
  ShiftLeft,      // "<<"
  ShiftRight,     // ">>"
  Less,           // "<"
  Greater,        // ">"
  LessEqual,      // "<="
  GreaterEqual,   // ">="
  Equal,          // "=="
  NotEqual,       // "!="
  BitAnd,         // "&"
  BitXor,         // "^"
  BitOr,          // "|"
  LogicalAnd,     // "&&"
  LogicalOr,      // "||"
  Question,       // "?"
  Colon,          // ":"
  Assign,         // "="
  AddAssign,      // "+="
  SubtractAssign,
  MultiplyAssign,
  DivideAssign,
  ModuloAssign,
  AndAssign,
  XorAssign,
  OrAssign,
  ShiftLeftAssign,
  ShiftRightAssign,
  Comma,  // ","
  // What a written operator is in front of its operand.
  PreIncrement,  // "++"
  PreDecrement,  // "--"
  UnaryPlus,     // "+"
  Negate,        // "-"
  AddressOf,     // "&"
  Dereference,   // "*"
  // The parser's own elements of the postfix list.
  ConditionalEnd,  // ":::", the end of a "?:"'s last operand
  AndTest,         // "#AND#", the test of the left operand of "&&"
  OrTest,          // "#OR#", the test of the left operand of "||"
  Sequence,        // "#SEQ#", a "," between parentheses: its left operand's value is dropped
};

// What an operator does, as the code generator dispatches it.
enum class OperatorKind : uint8_t {
  None,
  Bracket,      // "(", ")", "["
  Access,       // the subscript, "->", "."
  Increment,    // "++" and "--", in front of or after the operand
  Unary,        // "!", "~" and the prefix "+", "-", "&", "*"
  Arithmetic,   // "*", "/", "%", "+", "-"
  Shift,        // "<<", ">>"
  Comparison,   // "<", ">", "<=", ">=", "==", "!="
  Bitwise,      // "&", "^", "|"
  Logical,      // "&&", "||"
  Conditional,  // "?", ":"
  Assignment,   // "=" and the compound assignments
  Argument,     // ",", which stores an argument of a call
  Mark,         // the parser's own elements
};

// Where an operator comes from.
enum class OperatorForm : uint8_t {
  Written,  // read from the source as it stands
  Prefix,   // a written operator in prefix position
  Mark,     // made by the parser
};

// What constant folding does with an operator whose operands are numbers.
enum class FoldRule : uint8_t {
  Skip,    // never folded, and its operands are not looked at
  Keep,    // left to the code generator
  Fold,    // replaced by the number it computes
  Refuse,  // an error: it needs a variable ("++", "--")
};

// One row of the operator table.
struct syOperator {
  FOp Code;
  const char* Text;  // as written (a mark: as the postfix list shows it)
  int Priority;      // OperatorPriority; 0 for the tests of "&&" and "||"
  bool LeftToRight;
  bool Unary;  // takes one operand (or is part of "?:")
  OperatorKind Kind;
  OperatorForm Form;
  FoldRule Fold;
  // A written operator: what it becomes in prefix position (None: it stays).
  FOp Prefix;
  // A compound assignment: the operator it applies to the old value.
  FOp Applies;
  // The runtime routine the code calls, for signed and for unsigned operands;
  // "" where the code needs none or is written inline.
  const char* Routine;
  const char* UnsignedRoutine;
  // The operands may be loaded in either order.
  bool Commutative;
};

// The row of an operator.
const syOperator& OperatorRow(FOp op);

// The written operators in the order the reader tries them: longer texts
// first, equal lengths in table order, so that "<<=" is found before "<<" and
// "<<" before "<".
const std::vector<const syOperator*>& OperatorsByLength();

// Every row of the table, in the order of the codes.
std::span<const syOperator> OperatorTable();

}  // namespace ccomp
