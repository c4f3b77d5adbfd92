// The value of "++", "--", "=" and the compound assignments on a char or unsigned char is the
// byte stored, converted back as a read of the char gives it, in every context that uses the
// value: a condition, a return or switch value, an operand of "?:", "&&" and "||", an argument, an
// operand, a comma operator's value. Every context x operator x char type x kind of target is a
// function of one program a target and char type, built by both compilers at both optimisation
// levels and run on our Z80 core, and by the host's C compiler, the reference (SDCC 4.2 gives
// the value of "-=" and "<<=" on an unsigned char that is not a global with its sign wrong):
// each function's value must be the reference's.
//
// Fast C takes an assignment only as a whole expression: its assignments in the other contexts
// are left out of its programs.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

// What the value is used by. `body` uses E (the expression) and X (the char it changes); n is
// an int local that starts at 0.
struct ValueContext {
  const char* name;
  const char* body;
  bool whole;  // E is the whole expression of its statement
};

const ValueContext kValueContexts[] = {
    {"if", "if (E) n = 1; return n * 1000 + X;", true},
    {"while", "while (E) if (++n > 20) break; return n * 1000 + X;", true},
    {"for", "for (; E; ) if (++n > 20) break; return n * 1000 + X;", true},
    {"do", "do if (++n > 20) break; while (E); return n * 1000 + X;", true},
    {"return", "return E;", true},
    {"switch",
     "switch (E) { case -300: return -300; case -129: return -129; case -128: return -128;\n"
     "  case -56: return -56; case -44: return -44; case -2: return -2; case -1: return -1;\n"
     "  case 0: return 0; case 1: return 1; case 44: return 44; case 127: return 127;\n"
     "  case 128: return 128; case 144: return 144; case 212: return 212; case 254: return 254;\n"
     "  case 255: return 255; case 256: return 256; case 257: return 257; case 300: return 300;\n"
     "  case 400: return 400; case 510: return 510; }\n"
     "return 9999;",
     true},
    {"condition of ?:", "return (E) ? 1000 + X : X;", false},
    {"value of ?:", "return n ? 0 : (E);", false},
    {"left of &&", "return (E) && 1;", false},
    {"right of ||", "return n || (E);", false},
    {"argument", "return id(E);", false},
    {"first of two arguments", "return first(E, 7);", false},
    {"second of two arguments", "return second(7, E);", false},
    {"operand", "return 1 + (E);", false},
    {"value of a comma operator", "return (n, E);", false},
};

// E with X for the char, and where X starts for an unsigned and for a signed char.
struct CharOperator {
  const char* text;
  int unsignedStart, signedStart;
  bool assignment;
};

const CharOperator kCharOperators[] = {
    {"++X", 255, 127, false},     {"--X", 0, -128, false},     {"X++", 255, 127, false},
    {"X--", 0, -128, false},      {"X = 300", 0, 0, true},     {"X = 256", 5, 5, true},
    {"X += 200", 100, 100, true}, {"X -= 300", 0, 0, true},    {"X *= 3", 100, 100, true},
    {"X |= 256", 1, 1, true},     {"X <<= 1", 200, 100, true}, {"X ^= 511", 1, 1, true},
};

// The char each program changes: its declarations (TYPE for the char type) as globals, as a
// function's parameter or locals, how a function reaches it, and whether "++" and "--" apply
// (Fast C steps only a name or a member).
struct CharTarget {
  const char* name;
  const char* globals;
  const char* parameter;
  const char* locals;
  const char* text;
  bool steppable;
};

const CharTarget kCharTargets[] = {
    {"global", "TYPE g;\n", "", "", "g", true},
    {"parameter", "", "TYPE x", "", "x", true},
    {"local", "", "", "TYPE l; ", "l", true},
    {"member", "struct S { int a; TYPE m; };\nstruct S s;\nstruct S *sp;\n", "", "", "sp->m", true},
    {"element", "TYPE a[3];\n", "", "", "a[1]", false},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct CharProgram {
  std::string source;
  std::vector<std::string> names;  // of the values r[0], r[1]...
};

// The program of one target and char type: a function a case, main storing each one's value
// into r.
CharProgram charProgram(const CharTarget& target, const std::string& type, bool fastC) {
  CharProgram p;
  std::string functions, calls;
  const bool isUnsigned = type == "unsigned char";
  for (const ValueContext& context : kValueContexts) {
    for (const CharOperator& op : kCharOperators) {
      if (!op.assignment && !target.steppable) continue;
      if (op.assignment && fastC && !context.whole) continue;
      const std::string body =
          replaced(replaced(context.body, "E", op.text), "X", std::string(target.text));
      const std::string k = std::to_string(p.names.size());
      functions += "int t" + k + "(" + replaced(target.parameter, "TYPE", type) + ") { int n; " +
                   replaced(target.locals, "TYPE", type) + "n = 0; " + target.text + " = " +
                   std::to_string(isUnsigned ? op.unsignedStart : op.signedStart) + ";\n" + body +
                   "\n}\n";
      calls += "  r[" + k + "] = t" + k + (*target.parameter ? "(9);\n" : "();\n");
      p.names.push_back(type + " " + target.name + ", " + op.text + ", " + context.name);
    }
  }
  p.source =
      "int r[" + std::to_string(p.names.size()) + "];\n" + replaced(target.globals, "TYPE", type) +
      "int id(int v) { return v; }\n"
      "int first(int a, int b) { return a + b - b; }\n"
      "int second(int a, int b) { return b + a - a; }\n" +
      functions + "int main() {\n" + (std::string(target.text) == "sp->m" ? "  sp = &s;\n" : "") +
      calls + "  return 0;\n}\n";
  return p;
}

int16_t valueAt(const difftest::Outcome& o, size_t k) {
  return static_cast<int16_t>(o.bytes[2 * k] | o.bytes[2 * k + 1] << 8);
}

// The reference's outcome: the host's C compiler builds the program and prints r (no value of
// these programs leaves 16 bits, so the host's wider int gives the same ones).
difftest::Outcome referenceOf(const CharProgram& p, const std::string& dir) {
  difftest::RandomProgram host;
  host.hostSource = std::regex_replace(p.source, std::regex("\\bmain\\("), "p0_main(");
  host.hostDump = "for (k = 0; k < " + std::to_string(p.names.size()) + "; k++) W(r[k]);\n";
  return difftest::runReference({host}, dir).front();
}

TEST(CharValue, IsTheStoredByteInEveryContextThatUsesIt) {
  tvc::test::TempDir dir;
  for (const CharTarget& target : kCharTargets) {
    for (const std::string type : {"unsigned char", "char"}) {
      const CharProgram all = charProgram(target, type, false);
      const difftest::Outcome reference = referenceOf(all, dir.path());
      ASSERT_TRUE(reference.ok) << reference.error << "\n" << all.source;
      for (const difftest::Build& build : difftest::kBuilds) {
        const bool fastC = build.compiler == libtest::Compiler::FastC;
        const CharProgram p = charProgram(target, type, fastC);
        const std::vector<difftest::GlobalCell> ours = {
            {"r", 2 * static_cast<int>(p.names.size())}};
        const difftest::Outcome o = difftest::runOurs(p.source, ours, build);
        ASSERT_TRUE(o.ok) << build.name() << ": " << o.error << "\n" << p.source;
        // The cases of the build's program are those of the whole list in the same order.
        size_t at = 0;
        for (size_t k = 0; k < p.names.size(); ++k) {
          while (all.names[at] != p.names[k]) ++at;
          EXPECT_EQ(valueAt(o, k), valueAt(reference, at)) << build.name() << ": " << p.names[k];
        }
      }
    }
  }
}

}  // namespace
