// Random programs in the dialect both compilers share (RandomProgram.h), built by the host's C
// compiler with 16-bit int emulated as the reference and by our four builds; every global must
// end with the reference's bytes.
//
// CCOMP_DIFF_PROGRAMS and CCOMP_DIFF_FIRST_SEED widen the run on demand (bench_ccomp_differential
// runs thousands with timing). Small C must agree on every program. Fast C's disagreements fail
// the test only once difftest::kFastCStrict is set; until then they are counted and the first
// ones listed, and the faults they show are kept as reduced fixtures in data/agree/, each marked
// with its fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>

#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"
#include "tests/ccomp/RandomDoubleProgram.h"

namespace {

int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

TEST(RandomDifferential, ProgramsAgreeWithTheReference) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no host C compiler (cc)";
  const int count = envNumber("CCOMP_DIFF_PROGRAMS", 240);
  const auto first = static_cast<uint32_t>(envNumber("CCOMP_DIFF_FIRST_SEED", 1));
  tvc::test::TempDir dir;
  std::map<std::string, int> fastC;  // disagreements per build
  difftest::runSeeds(first, count, dir.path(), [&](const difftest::Disagreement& d) {
    const bool strict = d.build->compiler == libtest::Compiler::SmallC || difftest::kFastCStrict;
    if (strict) {
      ADD_FAILURE() << "seed " << d.seed << ", " << d.build->name() << ": " << d.what << "\n"
                    << difftest::generateProgram(d.seed).source;
    } else if (fastC[d.build->name()]++ < 3) {
      std::printf("seed %u, %s: %s\n", d.seed, d.build->name(), d.what.substr(0, 200).c_str());
    }
  });
  for (const auto& [build, n] : fastC)
    std::printf("%s: %d of %d programs disagree (known faults, not yet strict)\n", build.c_str(), n,
                count);
}

}  // namespace

namespace {

// Whether the source holds a call of a function or library routine with, in one of its
// arguments, a call of a function whose own body calls that function or routine.
bool holdsACallThatReachesItsCaller(const std::string& source) {
  std::map<std::string, std::string> bodies;
  const std::regex head(R"(\n[a-z ]+ \*?(f\d)\()");
  for (std::sregex_iterator it(source.begin(), source.end(), head), end; it != end; ++it) {
    const size_t from = static_cast<size_t>(it->position());
    bodies[(*it)[1]] = source.substr(from, source.find("\n}\n", from) - from);
  }
  const std::regex nested(R"(\b(f\d|U?Min|U?Max)\([^;]*\b(f\d)\()");
  for (std::sregex_iterator it(source.begin(), source.end(), nested), end; it != end; ++it) {
    const auto inner = bodies.find((*it)[2]);
    if (inner != bodies.end() &&
        inner->second.find(std::string((*it)[1]) + "(", 1) != std::string::npos)
      return true;
  }
  return false;
}

// The generator writes each of the forms that once went wrong unseen: compound assignments on
// pointers held in arrays or reached through pointers to pointers, calls through a function
// pointer with calls in their arguments, calls of functions and library routines with calls in
// an argument after the first (also calls that reach the outer callee), the value of ++/--
// and of assignments on a char (as a value, a condition, a return or switch value),
// operators on constants with unsigned hex numbers, which the compilers fold, stores through
// a pointer moved by an operator over elements, members and locals, and the value of compound
// assignments (on every type and on pointers) as an operand.
TEST(RandomProgramForms, EachFormIsWritten) {
  const std::pair<const char*, std::regex> kForms[] = {
      {"held pointer stepped", std::regex(R"(a\dh\[[01]\] [-+]= \d)")},
      {"pointer to pointers stepped", std::regex(R"(\*a\dhh [-+]= \d|a\dhh\[[01]\] [-+]= \d)")},
      {"struct pointer held and stepped", std::regex(R"(svh\[[01]\] [-+]= \d)")},
      {"call through a pointer around a call", std::regex(R"(fp\)?\([^;]*f\d\()")},
      {"call around a call through a pointer", std::regex(R"(f\d\([^;]*fp\)?\()")},
      {"char ++/-- as a value", std::regex(R"(= (\+\+|--)[a-z]|= [a-z0-9>-]+(\+\+|--);)")},
      {"library routine around a call", std::regex(R"(U?M(in|ax)\([^;]*\b(f\d|U?M(in|ax))\()")},
      {"call in an argument after the first",
       std::regex(R"(\b(f\d|U?Min|U?Max)\([^;(),]+, [^;]*\b(f\d|U?Min|U?Max)\()")},
      {"char value as a condition",
       std::regex(R"((if|while) \((\+\+|--)[a-z]|(if|while) \([a-z0-9>-]+ [-+*&|^<>]*= )")},
      {"char value returned", std::regex(R"(return ((\+\+|--)[a-z]|[a-z0-9>-]+ [-+*&|^<>]*= ))")},
      {"char value switched on",
       std::regex(R"(switch \(((\+\+|--)[a-z]|[a-z0-9>-]+ [-+*&|^<>]*= |[a-z0-9>-]+(\+\+|--)\)))")},
      {"store through a pointer moved by an operator",
       std::regex(R"(\*\([pa]\d [-+] \(*[-~!]?\(*[a-z][^;]*\) [-+*/%&|^<>]*= )")},
      {"member store through a struct pointer moved by an operator",
       std::regex(R"(\((sp|sv) [-+] \([^;]*\)->[abcd] [-+*/%&|^<>]*= )")},
      {"compound assignment's value compared",
       std::regex(R"(\(\([^;]* [-+*/%&|^<>]+= [^;]*\) (<|>|<=|>=|==|!=) )")},
      {"compound assignment's value divided, reduced or shifted",
       std::regex(R"(\(\([^;]* [-+*/%&|^<>]+= [^;]*\) (/|%|>>|<<) )")},
      {"pointer compound assignment's value",
       std::regex(R"(\(\((p\d|sp) [-+]= \d\) - (a\d|sv)\)|\*\(p\d [-+]= \d\);)")},
      {"folded unsigned hex",
       std::regex(R"(\(0x[89A-F][0-9A-F]{3} [-+*/%&|^<>=!]+ (\d+|\(-\d+\)|0x[0-9A-F]{4})\)|)"
                  R"(\((\d+|\(-\d+\)) [-+*/%&|^<>=!]+ 0x[89A-F][0-9A-F]{3}\))")},
  };
  std::string all;
  for (uint32_t seed = 1; seed <= 200; ++seed) all += difftest::generateProgram(seed).source;
  for (const auto& [name, form] : kForms) EXPECT_TRUE(std::regex_search(all, form)) << name;
  bool reaching = false;
  for (uint32_t seed = 1; seed <= 200 && !reaching; ++seed)
    reaching = holdsACallThatReachesItsCaller(difftest::generateProgram(seed).source);
  EXPECT_TRUE(reaching) << "call in an argument that reaches the outer callee";
}

}  // namespace

namespace {

// Random programs where doubles meet integers (RandomDoubleProgram.h), built by Small C at both
// optimisation levels against the host's C compiler; CCOMP_DIFF_DOUBLE_PROGRAMS and
// CCOMP_DIFF_FIRST_SEED widen the run.
TEST(RandomDoubleDifferential, ProgramsAgreeWithTheReference) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no host C compiler (cc)";
  const int count = envNumber("CCOMP_DIFF_DOUBLE_PROGRAMS", 120);
  const auto first = static_cast<uint32_t>(envNumber("CCOMP_DIFF_FIRST_SEED", 1));
  tvc::test::TempDir dir;
  difftest::runSeeds(
      first, count, dir.path(),
      [&](const difftest::Disagreement& d) {
        ADD_FAILURE() << "seed " << d.seed << ", " << d.build->name() << ": " << d.what << "\n"
                      << difftest::generateDoubleProgram(d.seed).source;
      },
      {}, difftest::generateDoubleProgram, true);
}

// The double generator writes each form where a double meets the rest of C.
TEST(RandomDoubleProgramForms, EachFormIsWritten) {
  const std::pair<const char*, std::regex> kForms[] = {
      {"double into an integer target",
       std::regex(R"(\n  (gu|gc|t\[1\]|s\.[abcd]|\*p) = (d0|frac)\b)")},
      {"compound assignment of a double into an integer",
       std::regex(R"(\n  (gi|gu|gc|guc|t\[1\]|tc\[2\]|s\.[abcd]|\*pu?|n) [-+*/]= )")},
      {"compound assignment's value", std::regex(R"(= \([^;]* [-+*/]= [^;]*\) \+ 1;)")},
      {"double as a condition", std::regex(R"((if|while) \(!?(d0|d1|da\[1\]|ds\.x|\(\*dp\)|e)\))")},
      {"double in a for condition", std::regex(R"(for \(; )")},
      {"double in a do condition", std::regex(R"(while \([^;]* && n < 3\);)")},
      {"double left of &&", std::regex(R"(= (d0|d1|da\[1\]|ds\.x|\(\*dp\)|e|fd\([^)]*\)) && )")},
      {"double right of ||", std::regex(R"( \|\| (d0|d1|da\[1\]|ds\.x|\(\*dp\)|e);)")},
      {"! of a double", std::regex(R"(= !(d0|d1|da\[1\]|ds\.x|\(\*dp\)|e);)")},
      {"double condition of ?:", std::regex(R"(= (d0|d1|da\[1\]|ds\.x|\(\*dp\)|e) \? )")},
      {"difference as a condition", std::regex(R"(\(\w[^;()]* - [^;()]*\)( \?|\)| &&| <|;))")},
      {"postfix ++/-- of a double", std::regex(R"((d0|d1|da\[1\]|ds\.x|\(\*dp\))(\+\+|--))")},
      {"prefix ++/-- of a double", std::regex(R"((\+\+|--)(d0|d1|da\[1\]|ds\.x|\(\*dp\)))")},
      {"value of a double's step", std::regex(R"(e = (\+\+|--)?[^;]*(\+\+|--)?; r\[)")},
      {"double argument of an integer parameter", std::regex(R"(= arg(i|u|c|uc)\()")},
      {"double argument of a prototype's integer parameter", std::regex(R"(= proto(i|u|c|uc)\()")},
      {"double returned by an integer function", std::regex(R"(= ret(i|u|c|uc)\()")},
      {"integer argument of a double parameter", std::regex(R"(= fd\((gi|gu|gc|guc|n|\*p|s\.)\b)")},
      {"integer into a double",
       std::regex(R"(\n  (d0|d1|da\[1\]|ds\.x|\(\*dp\)|e) = (gi|gu|gc|guc|n)\b)")},
  };
  std::string all;
  for (uint32_t seed = 1; seed <= 100; ++seed) all += difftest::generateDoubleProgram(seed).source;
  for (const auto& [name, form] : kForms) EXPECT_TRUE(std::regex_search(all, form)) << name;
}

}  // namespace
