// Differential runs of random programs: each program is built by the reference and by our
// compilers, and the bytes of its globals are compared.
//
// The reference is the host's C compiler on the program's host text (RandomProgram.h: 16-bit int
// emulated); many programs share one host build (their names carry a prefix, a main runs each
// one's main and prints its globals), since one run of the host compiler costs far more than one
// of ours. Ours: compiled with the built-in library and assembled by our assembler, `qmain`
// called on our Z80 core, at both optimisation levels of both compilers.
//
// SDCC for the Z80 (`buildSdcc`) is the reference of the hand-written programs and fixtures; it
// is not the random programs' reference because its 4.2 release crashes or stops with an
// internal error on some of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/ccomp/RandomProgram.h"
#include "tests/lib/LibHarness.h"

namespace difftest {

// The end of one build's run: the bytes of the program's globals, in the order of its cells.
struct Outcome {
  bool ok = false;
  std::string error;  // why there are no bytes
  std::vector<uint8_t> bytes;
};

// Whether Fast C must agree too. While it is false the tests list Fast C's disagreements (and
// its known faults, which the fixtures mark) without failing on them; Small C must always agree.
constexpr bool kFastCStrict = true;

// One of the four builds of ours.
struct Build {
  libtest::Compiler compiler;
  int optimize;
  const char* name() const;
};
extern const Build kBuilds[4];

// True when sdcc, sdasz80 and makebin are on PATH.
bool haveSdcc();

// Builds a C source with SDCC in `dir` (an existing folder) into a 64 KB image whose symbols are
// SDCC's ("_" + C name for the globals); the crt0's halt is at the symbol "done".
libtest::Program buildSdcc(const std::string& source, const std::string& dir);

// Builds the host texts of `programs` (generated with the prefixes "p0_", "p1_"... and mains
// "p0_main"...) in one host build in `dir` and runs them; an outcome per program.
std::vector<Outcome> runReference(const std::vector<RandomProgram>& programs,
                                  const std::string& dir);

// Builds a C source with SDCC in `dir` and runs its main (renamed, since the reference's crt0
// calls a main of its own) on our Z80 core; `cells` are the globals read.
Outcome runSdcc(const std::string& source, const std::vector<GlobalCell>& cells,
                const std::string& dir);

// Builds a C source with one of our builds and runs its main; `cells` are the globals read.
Outcome runOurs(const std::string& source, const std::vector<GlobalCell>& cells,
                const Build& build);

// Builds a C source with one of our builds and runs its main: true when it returned within the
// budget, with main's value in `value` (or the reason in `error`).
bool runMain(const std::string& source, const Build& build, int16_t* value, std::string* error,
             uint64_t budget = 400000000);

// The first global that differs, as "name[byte] = ours, reference = theirs", or "".
std::string difference(const std::vector<GlobalCell>& cells, const Outcome& ours,
                       const Outcome& reference);

struct Disagreement {
  uint32_t seed;
  const Build* build;
  std::string what;  // the difference or the error
};

// A generator of random programs (RandomProgram.h, RandomDoubleProgram.h).
using ProgramGenerator = RandomProgram (*)(uint32_t seed, const std::string& prefix,
                                           const std::string& mainName);

// Generates the programs of seeds first .. first + count - 1 with `generate`, runs the
// reference in batches and the builds of ours on each (all four, or Small C's two with
// `smallCOnly`); every disagreement goes to `found`. `progress` (may be empty) is told the
// number of programs done after each batch.
void runSeeds(uint32_t first, int count, const std::string& scratchDir,
              const std::function<void(const Disagreement&)>& found,
              const std::function<void(int)>& progress = {},
              ProgramGenerator generate = generateProgram, bool smallCOnly = false);

}  // namespace difftest
