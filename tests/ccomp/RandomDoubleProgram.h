// Random Small C programs where doubles meet the rest of C, for differential testing against
// the host's C compiler (Fast C has no double).
//
// A program has double globals (scalars, an array element, a struct member, one reached through
// a pointer) and integer globals of every type in the same places, and moves values between
// them: a double made from ints, stored into every integer target by "=" and the compound
// assignments (also as the value of an operand), tested as a condition of if, while, for, do,
// "&&", "||", "!" and "?:", stepped by "++" and "--", passed to integer and double parameters
// (also of functions declared by a prototype and defined after main) and returned by integer
// and double functions. Every double value is exact in both the host's double and the library's
// 40-bit mantissa: the generator bounds the significant bits of each value (a sum or a product
// whose bits could pass 39 is not written) and divides only an integer by a double, whose
// quotient is truncated far from where rounding could change it.
//
// The host text writes each conversion of a double into an integer type through long long (the
// low 16 bits of the integer part), the conversion the library makes of a value whose integer
// part does not fit, and which C leaves undefined.
#pragma once

#include <cstdint>
#include <string>

#include "tests/ccomp/RandomProgram.h"

namespace difftest {

// The program of `seed` (its names begin with `prefix`, its main is `mainName`).
RandomProgram generateDoubleProgram(uint32_t seed, const std::string& prefix = "",
                                    const std::string& mainName = "main");

}  // namespace difftest
