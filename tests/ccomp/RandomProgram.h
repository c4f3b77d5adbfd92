// Random C programs in the dialect both compilers share, for differential testing against a
// reference compiler.
//
// A program is a few global scalars, arrays, pointers and a struct array, a few functions that
// call only functions defined before them (no recursion) and a main. A function returns a
// scalar or a pointer into one of the arrays (a call stores it in that array's pointer, which
// later reads dereference); a condition may choose the pointer that is read through, or the
// struct whose member is assigned ("(c ? sp : sv + 1)->a = ..."). Every program is free of
// undefined behaviour by construction: the generator tracks the range of each int expression
// and narrows an operand (with % or &) before an operator whose result could leave int; a
// divisor is never 0 and never -1; a shift count is 0 to 15 and a left shift of an int only
// moves a non-negative value that stays below 32768; an index is masked into its array; a call
// is a whole statement (or the right side of && and ||), so no expression reads what a call in
// it writes; a call in another call's arguments (of a function, of a library routine such as
// Min, or through main's function pointer, either way round; mostly in an argument after the
// first, and one that may enter the outer callee where there is one) has only constants and the
// calling function's own variables beside it. A char changed by "++", "--", "=" or a compound
// assignment is the whole condition of an if or a loop (which one of the loop counters ends
// too), the value a function returns or a switch's value. Pointers held in an array of
// pointers or reached through a pointer to pointers are set into an array and moved by compound
// assignments that stay inside it; "t = ++c" steps a char that nothing else in the statement
// reads. A store may go through a pointer or an array moved by an operator over elements,
// members and locals ("*(p + (a[i] ^ s.c & 3)) = v", "(sp + !a[0])->b += v"). The value of a
// compound assignment (on every type, and on pointers) is the operand of a comparison, a
// division, a remainder, a shift or a difference in the lines Small C reads; Fast C, whose
// dialect takes an assignment only as a whole expression, reads the same assignment and then
// the target ("#ifdef SMALL_C"). The language is what both dialects take: no casts, no long, no
// float, no initialised locals, declarations at the start of a function, constants below 32768
// except hex numbers beyond 0x7FFF, which are unsigned ints (some stand in operators on constants
// only, which the compilers fold).
//
// The outcome is the bytes of the globals the program leaves, listed in `globals`.
//
// The generator writes each program twice: once for our compilers and once for the host's C
// compiler as the reference, with 16-bit int emulated: the host text declares short, unsigned
// short and signed char in place of the 16-bit types and writes every unsigned operation with
// its operands converted to unsigned short and its result cut back to 16 bits (int operations
// need no cut: they never leave int), so the host computes what a 16-bit int C gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace difftest {

struct GlobalCell {
  std::string name;  // as written in the source (without a compiler's label prefix)
  int bytes;
};

struct RandomProgram {
  uint32_t seed = 0;
  std::string source;
  std::vector<GlobalCell> globals;
  // The same program for the host compiler (it needs the typedefs of kHostPrelude) and the
  // statements that print the globals' bytes, in the order of `globals`, through the prelude's
  // W (a word, low byte first) and B (a byte).
  std::string hostSource;
  std::string hostDump;
};

extern const char kHostPrelude[];

// The dialect's integer types in the order int, unsigned, char, unsigned char: each one's name
// in our source and in the host text (a typedef of kHostPrelude).
struct IntegerTypeName {
  const char* ours;
  const char* host;
};
extern const IntegerTypeName kIntegerTypeNames[4];

// The program of `seed`. Every global, function and struct tag name begins with `prefix`, so
// that several programs can share one translation unit; main is called `mainName`.
RandomProgram generateProgram(uint32_t seed, const std::string& prefix = "",
                              const std::string& mainName = "main");

}  // namespace difftest
