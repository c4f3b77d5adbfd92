// A double means the same wherever it stands. Every context where a double meets an integer (a
// store through "=" and the compound assignments, an argument, a return value) x every integer
// target (int, unsigned, char, unsigned char; a local, an array element, a struct member, an
// object reached through a pointer), and every context that tests a double (if, while, for, do,
// "&&", "||", "!", "?:") or steps it ("++", "--") x every place the double stands in, is a
// function of a program; each function is called with the values 0.0, 0.5, -0.875, 1.5, 40000.0
// and 65536.0. The programs are built by Small C at both optimisation levels and run on our Z80
// core, and by the host's C compiler with 16-bit int emulated, the reference: every value must
// be the reference's.
//
// A double whose integer part does not fit the target is undefined in C; here its conversion
// keeps the integer part's low 16 bits (then the target's low byte for a char), which the host
// text writes as a conversion through long long, and never restarts the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

constexpr int kValueCount = 6;

// The program text for our compilers or for the host: "$I", "$U", "$C", "$UC" are int,
// unsigned, char and unsigned char ("I", "U", "C", "UC" of the host prelude), "$T" is `type`;
// "CV(e)" is e converted to `type`: ours converts by itself, the host through long long (the
// low 16 bits of the integer part, then the low byte for a char).
std::string spelled(std::string text, const std::string& type, bool host) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  for (size_t at = text.find("CV("); at != std::string::npos; at = text.find("CV(", at + 1)) {
    size_t end = at + 3;
    for (int depth = 0; end < text.size() && (text[end] != ')' || depth); ++end)
      depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
    if (host) {
      text.insert(end, ")");
      text.replace(at, 3, "(($T)(long long)(");
    } else {
      text.erase(end, 1);
      text.erase(at, 3);
    }
  }
  // Longest first: "$UC" before "$U".
  static const struct {
    const char *name, *token, *host;
  } kTypes[] = {{"unsigned char", "$UC", "UC"},
                {"unsigned", "$U", "U"},
                {"char", "$C", "C"},
                {"int", "$I", "I"}};
  for (const auto& t : kTypes)
    if (type == t.name) replace("$T", t.token);
  for (const auto& t : kTypes) replace(t.token, host ? t.host : t.name);
  return text;
}

// One function of a program, for ours and for the host: its locals and its body, with d the
// double parameter and n an int local that starts at 0; `nonzero`: not called with 0.0 (a
// division by it).
struct DoubleCase {
  std::string name;
  std::string locals, hostLocals;
  std::string ours, host;
  bool nonzero = false;
};

struct DoubleProgram {
  std::string source, hostSource;
  std::vector<std::string> names;  // of r[0], r[1]... (a case x a value)
};

const char* const kValueNames[kValueCount] = {"0.0", "0.5", "-0.875", "1.5", "40000.0", "65536.0"};

// The values are made from ints (the dialect has no floating constants).
const char kMakeValue[] =
    "double mk($I a, $I b, $I m) { double x; double y; x = a; y = b; x = x / y; y = m;"
    " return x * y; }\n";
const char kSetValues[] =
    "  v[0] = mk(0, 1, 1); v[1] = mk(1, 2, 1); v[2] = mk(-7, 8, 1); v[3] = mk(3, 2, 1);\n"
    "  v[4] = mk(200, 1, 200); v[5] = mk(256, 1, 256);\n";

// The program of `cases`: a function a case, main storing its value for each value into r.
// `after` and `hostAfter` follow main (functions that only a prototype declares before).
DoubleProgram doubleProgram(const std::string& globals, const std::string& hostGlobals,
                            const std::string& setup, const std::vector<DoubleCase>& cases,
                            const std::string& after = "", const std::string& hostAfter = "") {
  DoubleProgram p;
  std::string functions, hostFunctions, calls;
  for (size_t k = 0; k < cases.size(); ++k) {
    const DoubleCase& c = cases[k];
    const std::string head = "$I t" + std::to_string(k) + "(double d) { $I n; double e; ";
    const std::string start = "n = 0; " + setup;
    functions += head + c.locals + start + c.ours + "\n}\n";
    hostFunctions += head + c.hostLocals + start + c.host + "\n}\n";
    for (int j = 0; j < kValueCount; ++j) {
      if (!(c.nonzero && j == 0))
        calls += "  r[" + std::to_string(p.names.size()) + "] = t" + std::to_string(k) + "(v[" +
                 std::to_string(j) + "]);\n";
      p.names.push_back(c.name + " with " + kValueNames[j]);
    }
  }
  const std::string head = "$I r[" + std::to_string(p.names.size()) + "];\ndouble v[6];\n";
  p.source = spelled(head + globals + kMakeValue + functions + "$I main() {\n" + kSetValues +
                         calls + "  return 0;\n}\n" + after,
                     "", false);
  p.hostSource = spelled(head + hostGlobals + kMakeValue + hostFunctions + "$I p0_main() {\n" +
                             kSetValues + calls + "  return 0;\n}\n" + hostAfter,
                         "", true);
  return p;
}

std::string substituted(std::string text, char placeholder, const std::string& by) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + by.size()))
    text.replace(at, 1, by);
  return text;
}

// An integer target: its declarations and how it is written; "$T" is its type.
struct Target {
  const char* name;
  const char* globals;
  const char* locals;
  const char* setup;
  const char* text;
};

const Target kTargets[] = {
    {"local", "", "$T x; ", "", "x"},
    {"element", "$T t[3];\n", "", "", "t[1]"},
    {"member", "struct S { $I a; $T m; };\nstruct S s;\n", "", "", "s.m"},
    {"through a pointer", "$T g;\n$T *p;\n", "", "p = &g; ", "*p"},
};

// The contexts where a double is converted into an integer target X, which starts at 5.
struct Conversion {
  const char* name;
  const char* ours;
  const char* host;
  bool nonzero;
};

const Conversion kConversions[] = {
    {"=", "X = d; return X;", "X = CV(d); return X;", false},
    {"+=", "X += d; return X;", "X = CV(X + d); return X;", false},
    {"-=", "X -= d; return X;", "X = CV(X - d); return X;", false},
    {"*=", "X *= d; return X;", "X = CV(X * d); return X;", false},
    {"/=", "X /= d; return X;", "X = CV(X / d); return X;", true},
    {"value of +=", "return X += d;", "return X = CV(X + d);", false},
    {"value of -=", "return X -= d;", "return X = CV(X - d);", false},
};

DoubleProgram conversionProgram(const Target& target, const std::string& type) {
  std::vector<DoubleCase> cases;
  for (const Conversion& c : kConversions)
    cases.push_back({type + " " + target.name + ", " + c.name, spelled(target.locals, type, false),
                     spelled(target.locals, type, true), substituted(c.ours, 'X', target.text),
                     spelled(substituted(c.host, 'X', target.text), type, true), c.nonzero});
  return doubleProgram(spelled(target.globals, type, false), spelled(target.globals, type, true),
                       std::string(target.setup) + target.text + " = 5; ", cases);
}

// Where the tested double stands: L, a copy of d.
struct Place {
  const char* name;
  const char* globals;
  const char* locals;
  const char* setup;
  const char* text;
};

const Place kPlaces[] = {
    {"parameter", "", "", "", "d"},
    {"local", "", "double l; ", "l = d; ", "l"},
    {"global", "double gd;\n", "", "gd = d; ", "gd"},
    {"element", "double da[3];\n", "", "da[1] = d; ", "da[1]"},
    {"member", "struct DS { $I a; double x; };\nstruct DS ds;\n", "", "ds.x = d; ", "ds.x"},
    {"through a pointer", "double pd;\ndouble *dp;\n", "", "dp = &pd; *dp = d; ", "(*dp)"},
};

// Contexts that test or step L; the same C for both.
const char* const kTests[][2] = {
    {"if", "if (L) n = 1; return n;"},
    {"if else", "if (L) return 1; else return 2;"},
    {"while", "while (L) { n = 1; break; } return n;"},
    {"for", "for (; L; ) { n = 1; break; } return n;"},
    {"do", "do { ++n; if (n > 1) break; } while (L); return n;"},
    {"left of &&", "return L && 1;"},
    {"right of &&", "n = 1; return n && L;"},
    {"left of ||", "return L || 0;"},
    {"right of ||", "return n || L;"},
    {"!", "return !L;"},
    {"?:", "return L ? 1 : 2;"},
    {"value of ?:", "n = 1; return n ? !L : 3;"},
    // The step is 1.0: the old and the new value are told apart by 8 times their difference.
    {"postfix ++", "e = L++; n = 8; n = (L - d) * n; return n + (e == d) * 100;"},
    {"postfix --", "e = L--; n = 8; n = (L - d) * n; return n + (e == d) * 100;"},
    {"prefix ++", "e = ++L; n = 8; n = (L - d) * n; return n + (e == L) * 100;"},
    {"prefix --", "e = --L; n = 8; n = (L - d) * n; return n + (e == L) * 100;"},
    {"-- as a loop's step", "for (e = 0; e < L && n < 9; L--) ++n; return n;"},
};

DoubleProgram testProgram(const Place& place) {
  std::vector<DoubleCase> cases;
  for (const auto& t : kTests) {
    const std::string body = substituted(t[1], 'L', place.text);
    cases.push_back(
        {std::string(place.name) + ", " + t[0], place.locals, place.locals, body, body, false});
  }
  return doubleProgram(place.globals, place.globals, place.setup, cases);
}

// A double argument of an integer parameter (of a function defined before the call, or
// declared by a prototype and defined after main) and a double returned by an integer function,
// of each integer type; an integer argument of a double parameter.
DoubleProgram callProgram() {
  std::string globals, hostGlobals, after, hostAfter;
  std::vector<DoubleCase> cases;
  auto add = [](std::string& ours, std::string& host, const std::string& text,
                const std::string& type) {
    ours += spelled(text, type, false);
    host += spelled(text, type, true);
  };
  for (const std::string type : {"int", "unsigned", "char", "unsigned char"}) {
    const std::string k = std::to_string(cases.size());
    add(globals, hostGlobals,
        "$T take" + k + "($T x) { return x; }\n$T give" + k +
            "(double x) { return CV(x); }\n$T proto" + k + "($T x);\n",
        type);
    add(after, hostAfter, "$T proto" + k + "($T x) { return x; }\n", type);
    cases.push_back({type + " parameter", "", "", "return take" + k + "(d);",
                     spelled("return take" + k + "(CV(d));", type, true)});
    cases.push_back({type + " parameter of a prototype", "", "", "return proto" + k + "(d);",
                     spelled("return proto" + k + "(CV(d));", type, true)});
    cases.push_back({type + " function's value", "", "", "return give" + k + "(d);",
                     "return give" + k + "(d);"});
  }
  add(globals, hostGlobals,
      "$I twice(double x) { $I k; k = 2; x = x * k; return CV(x); }\n$I half(double x);\n", "int");
  add(after, hostAfter, "$I half(double x) { $I k; k = 2; x = x / k; return CV(x * k * k); }\n",
      "int");
  cases.push_back({"int argument of a double parameter", "", "", "n = d; return twice(n);",
                   spelled("n = CV(d); return twice(n);", "int", true)});
  cases.push_back({"int argument of a prototype's double parameter", "", "",
                   "n = d; return half(n);", spelled("n = CV(d); return half(n);", "int", true)});
  // The parameters of a prototype after a pointer and a function pointer keep their types.
  add(globals, hostGlobals, "$I last($C *s, $I (*f)(), $I x);\n", "int");
  add(after, hostAfter, "$I last($C *s, $I (*f)(), $I x) { return x; }\n", "int");
  cases.push_back({"int parameter after pointers in a prototype", "", "", "return last(0, 0, d);",
                   spelled("return last(0, 0, CV(d));", "int", true)});
  return doubleProgram(globals, hostGlobals, "", cases, after, hostAfter);
}

int16_t cellValue(const difftest::Outcome& o, size_t k) {
  return static_cast<int16_t>(o.bytes[2 * k] | o.bytes[2 * k + 1] << 8);
}

void expectAgreement(const DoubleProgram& p, const std::string& dir) {
  difftest::RandomProgram host;
  host.hostSource = p.hostSource;
  host.hostDump = "for (k = 0; k < " + std::to_string(p.names.size()) + "; k++) W(r[k]);\n";
  const difftest::Outcome reference = difftest::runReference({host}, dir).front();
  ASSERT_TRUE(reference.ok) << reference.error << "\n" << host.hostSource;
  for (const difftest::Build& build : difftest::kBuilds) {
    if (build.compiler != libtest::Compiler::SmallC) continue;  // Fast C has no double
    const std::vector<difftest::GlobalCell> cells = {{"r", 2 * static_cast<int>(p.names.size())}};
    const difftest::Outcome o = difftest::runOurs(p.source, cells, build);
    ASSERT_TRUE(o.ok) << build.name() << ": " << o.error << "\n" << p.source;
    for (size_t k = 0; k < p.names.size(); ++k)
      EXPECT_EQ(cellValue(o, k), cellValue(reference, k)) << build.name() << ": " << p.names[k];
  }
}

TEST(DoubleValue, ConvertsIntoEveryIntegerTarget) {
  tvc::test::TempDir dir;
  for (const Target& target : kTargets)
    for (const std::string type : {"int", "unsigned", "char", "unsigned char"})
      expectAgreement(conversionProgram(target, type), dir.path());
}

TEST(DoubleValue, IsTestedAndSteppedWhereverItStands) {
  tvc::test::TempDir dir;
  for (const Place& place : kPlaces) expectAgreement(testProgram(place), dir.path());
}

TEST(DoubleValue, IsConvertedForParametersAndResults) {
  tvc::test::TempDir dir;
  expectAgreement(callProgram(), dir.path());
}

}  // namespace
