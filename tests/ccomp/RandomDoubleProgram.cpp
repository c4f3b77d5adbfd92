#include "tests/ccomp/RandomDoubleProgram.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace difftest {

namespace {

// A bound of a double's value k / 2^frac: |k| is below 2^bits.
struct Bits {
  int bits = 0;
  int frac = 0;
};

// Bits the library's mantissa holds exactly (the host's double holds more).
constexpr int kExactBits = 39;
constexpr Bits kIntegerBits{16, 0};  // any 16-bit integer, signed or unsigned
constexpr int kResults = 48;         // slots of r, the values of the tests

Bits added(Bits a, Bits b) {
  const int frac = std::max(a.frac, b.frac);
  return {std::max(a.bits + frac - a.frac, b.bits + frac - b.frac) + 1, frac};
}
Bits multiplied(Bits a, Bits b) { return {a.bits + b.bits, a.frac + b.frac}; }
bool exact(Bits b) { return b.bits <= kExactBits; }

// In the order of kIntegerTypeNames.
enum class IntType { Int, Uns, Char, UChar };

const char* oursName(IntType t) { return kIntegerTypeNames[static_cast<int>(t)].ours; }
const char* hostName(IntType t) { return kIntegerTypeNames[static_cast<int>(t)].host; }
// The type suffix of the helper functions: argi, argu, argc, arguc, reti...
const char* suffix(IntType t) {
  static const char* const kNames[] = {"i", "u", "c", "uc"};
  return kNames[static_cast<int>(t)];
}

// The host's conversion of a double into `t`: the low 16 bits of the integer part, then the
// low byte for a char.
std::string converted(IntType t, const std::string& e) {
  return std::string("((") + hostName(t) + ")(long long)(" + e + "))";
}

struct IntTarget {
  std::string text;
  IntType type;
};

struct DoubleSlot {
  std::string text;
  Bits bits;
};

// A double operand: its text (the same for both) and its bound.
struct Operand {
  std::string text;
  Bits bits;
};

class DoubleGenerator {
 public:
  DoubleGenerator(uint32_t seed, std::string prefix, std::string mainName)
      : rng_(seed), prefix_(std::move(prefix)), mainName_(std::move(mainName)) {}

  RandomProgram run();

 private:
  std::mt19937 rng_;
  std::string prefix_, mainName_;
  std::string out_, host_, dump_;
  std::vector<GlobalCell> cells_;
  std::vector<IntTarget> ints_;
  std::vector<DoubleSlot> doubles_;
  int results_ = 0;

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  std::string name(const std::string& n) const { return prefix_ + n; }
  void line(const std::string& ours, const std::string& host) {
    out_ += "  " + ours + "\n";
    host_ += "  " + host + "\n";
  }
  void line(const std::string& text) { line(text, text); }
  // The declaration of `n` of type `t` for both, with a cell of `bytes` of the dump.
  void global(IntType t, const std::string& n, const std::string& suffixText, int bytes,
              const std::string& dump) {
    out_ += std::string(oursName(t)) + " " + name(n) + suffixText + ";\n";
    host_ += std::string(hostName(t)) + " " + name(n) + suffixText + ";\n";
    cells_.push_back({name(n), bytes});
    dump_ += dump;
  }
  std::string result() { return name("r") + "[" + std::to_string(results_++) + "]"; }

  Operand fraction();
  Operand operand(bool calls);
  DoubleSlot& slot() {
    return doubles_[static_cast<size_t>(pick(static_cast<int>(doubles_.size())))];
  }
  const IntTarget& intTarget() {
    return ints_[static_cast<size_t>(pick(static_cast<int>(ints_.size())))];
  }
  void statement();
  void setDouble();
  void convertInto();
  void compoundInto(bool asValue);
  void test();
  void step();
  void call();
};

// frac(k, 2^j): a fraction with a numerator of at most 11 bits, exact in both.
Operand DoubleGenerator::fraction() {
  // Often near 0 (0.0 included), where a test and a conversion are decided.
  const bool small = chance(20);
  const int k = small ? pick(5) - 2 : pick(4001) - 2000;
  const int j = small ? pick(3) : pick(5);
  int bits = 0;
  for (int m = std::abs(k); m; m >>= 1) ++bits;
  return {name("frac") + "(" + std::to_string(k) + ", " + std::to_string(1 << j) + ")", {bits, j}};
}

Operand DoubleGenerator::operand(bool calls) {
  const int kind = pick(calls ? 4 : 3);
  if (kind == 0) return fraction();
  const DoubleSlot& s = slot();
  if (kind == 3) return {name("fd") + "(" + s.text + ")", s.bits};
  return {s.text, s.bits};
}

void DoubleGenerator::setDouble() {
  DoubleSlot& d = slot();
  switch (pick(5)) {
    case 0: {
      const Operand f = fraction();
      line(d.text + " = " + f.text + ";");
      d.bits = f.bits;
      return;
    }
    case 1: {
      // An integer into a double, also through a double parameter.
      const IntTarget& x = intTarget();
      line(d.text + " = " + (chance(50) ? x.text : name("fd") + "(" + x.text + ")") + ";");
      d.bits = kIntegerBits;
      return;
    }
    default: {
      const Operand a = operand(true), b = operand(false);
      const int op = pick(3);
      const Bits bits = op == 2 ? multiplied(a.bits, b.bits) : added(a.bits, b.bits);
      if (!exact(bits)) {
        const Operand f = fraction();
        line(d.text + " = " + f.text + ";");
        d.bits = f.bits;
        return;
      }
      const char* const kOps[] = {" + ", " - ", " * "};
      const char* const kCompound[] = {" += ", " -= ", " *= "};
      // A compound assignment of the double itself, or an operator between two operands.
      if (b.text == d.text || chance(30)) {
        const Bits own = op == 2 ? multiplied(d.bits, b.bits) : added(d.bits, b.bits);
        if (exact(own)) {
          line(d.text + kCompound[op] + b.text + ";");
          d.bits = own;
          return;
        }
      }
      line(d.text + " = " + a.text + kOps[op] + b.text + ";");
      d.bits = bits;
      return;
    }
  }
}

void DoubleGenerator::convertInto() {
  const IntTarget& x = intTarget();
  const Operand a = operand(true);
  line(x.text + " = " + a.text + ";", x.text + " = " + converted(x.type, a.text) + ";");
}

void DoubleGenerator::compoundInto(bool asValue) {
  const IntTarget& x = intTarget();
  const int op = pick(4);
  Operand a = operand(true);
  if (op == 3) {
    // A divisor that is not 0: an integer by a small fraction, whose quotient is never close
    // enough to an integer for rounding to change its truncation.
    do a = fraction();
    while (a.text.find("(0,") != std::string::npos);
  } else if (!exact(op == 2 ? multiplied(kIntegerBits, a.bits) : added(kIntegerBits, a.bits))) {
    a = fraction();
  }
  const char* const kOps[] = {"+", "-", "*", "/"};
  const std::string ours = x.text + " " + kOps[op] + "= " + a.text;
  const std::string host =
      x.text + " = " + converted(x.type, x.text + " " + kOps[op] + " " + a.text);
  if (asValue && results_ < kResults) {
    const std::string r = result();
    line(r + " = (" + ours + ") + 1;", r + " = (" + host + ") + 1;");
  } else {
    line(ours + ";", host + ";");
  }
}

void DoubleGenerator::test() {
  if (results_ >= kResults) return;
  const std::string r = result();
  Operand l = operand(true);
  if (chance(25)) {
    // A difference that may be 0.0.
    const Operand b = operand(false);
    if (exact(added(l.bits, b.bits))) l = {"(" + l.text + " - " + b.text + ")", {}};
  }
  // @L the tested double, @R the result, @X an integer, @M another double.
  static const char* const kForms[] = {
      "if (@L) @R = 1; else @R = 2;",
      "@R = !@L;",
      "@R = @L ? 3 : 4;",
      "@R = @L && @X;",
      "@R = @X || @L;",
      "@R = @L || @M;",
      "n = 0; while (@L) { n = 1; break; } @R = n;",
      "n = 0; for (; @L; ) { n = 2; break; } @R = n;",
      "n = 0; do ++n; while (@L && n < 3); @R = n;",
      "@R = @L < @M;",
      "@R = !@L ? @X : 5;",
      "if (!@L) @R = 7;",
  };
  std::string text = kForms[pick(static_cast<int>(std::size(kForms)))];
  const std::pair<const char*, std::string> kParts[] = {
      {"@L", l.text}, {"@R", r}, {"@X", intTarget().text}, {"@M", slot().text}};
  for (const auto& [marker, part] : kParts)
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + part.size()))
      text.replace(at, 2, part);
  line(text);
}

void DoubleGenerator::step() {
  DoubleSlot& d = slot();
  const Bits bits = added(d.bits, {1, 0});
  if (!exact(bits)) return;
  const char* const kForms[] = {"X++", "X--", "++X", "--X"};
  const std::string form = kForms[pick(4)];
  std::string text = form;
  text.replace(text.find('X'), 1, d.text);
  if (chance(50) || results_ >= kResults || d.text == "e") {
    line(text + ";");
  } else {
    // The value of the step, against the value after it.
    const std::string r = result();
    line("e = " + text + "; " + r + " = e < " + d.text + ";");
    doubles_.back().bits = bits;  // e: the old or the new value, both within `bits`
  }
  d.bits = bits;
}

void DoubleGenerator::call() {
  const IntTarget& x = intTarget();
  const auto type = static_cast<IntType>(pick(4));
  const Operand a = operand(false);
  if (chance(60)) {
    // A double argument of an integer parameter (of a function defined before, or declared by
    // a prototype and defined after main).
    const std::string f = name(std::string(chance(50) ? "arg" : "proto") + suffix(type));
    line(x.text + " = " + f + "(" + a.text + ");",
         x.text + " = " + f + "(" + converted(type, a.text) + ");");
  } else {
    // A double returned by an integer function.
    line(x.text + " = " + name(std::string("ret") + suffix(type)) + "(" + a.text + ");");
  }
}

void DoubleGenerator::statement() {
  switch (pick(8)) {
    case 0:
    case 1:
      setDouble();
      break;
    case 2:
      convertInto();
      break;
    case 3:
      compoundInto(chance(30));
      break;
    case 4:
    case 5:
      test();
      break;
    case 6:
      step();
      break;
    default:
      call();
      break;
  }
}

RandomProgram DoubleGenerator::run() {
  global(IntType::Int, "gi", "", 2, "  W(" + name("gi") + ");\n");
  global(IntType::Uns, "gu", "", 2, "  W(" + name("gu") + ");\n");
  global(IntType::Char, "gc", "", 1, "  B(" + name("gc") + ");\n");
  global(IntType::UChar, "guc", "", 1, "  B(" + name("guc") + ");\n");
  global(IntType::Int, "t", "[3]", 6, "  for (k = 0; k < 3; k++) W(" + name("t") + "[k]);\n");
  global(IntType::UChar, "tc", "[3]", 3, "  for (k = 0; k < 3; k++) B(" + name("tc") + "[k]);\n");
  global(IntType::Int, "w", "", 2, "  W(" + name("w") + ");\n");
  global(IntType::Uns, "wu", "", 2, "  W(" + name("wu") + ");\n");
  global(IntType::Int, "r", "[" + std::to_string(kResults) + "]", 2 * kResults,
         "  for (k = 0; k < " + std::to_string(kResults) + "; k++) W(" + name("r") + "[k]);\n");
  const std::string s = name("s");
  out_ += "struct " + name("S") + " { int a; char b; unsigned c; unsigned char d; };\nstruct " +
          name("S") + " " + s + ";\n";
  host_ +=
      "struct " + name("S") + " { I a; C b; U c; UC d; };\nstruct " + name("S") + " " + s + ";\n";
  cells_.push_back({s, 6});  // packed: a, b, c, d
  dump_ += "  W(" + s + ".a); B(" + s + ".b); W(" + s + ".c); B(" + s + ".d);\n";
  const std::string doubles = "double " + name("d0") + ";\ndouble " + name("d1") + ";\ndouble " +
                              name("da") + "[3];\nstruct " + name("DS") +
                              " { int k; double x; };\nstruct " + name("DS") + " " + name("ds") +
                              ";\ndouble " + name("dw") + ";\ndouble *" + name("dp") + ";\n";
  const std::string pointers = "int *" + name("p") + ";\nunsigned *" + name("pu") + ";\n";
  out_ += doubles + pointers;
  host_ += doubles + "I *" + name("p") + ";\nU *" + name("pu") + ";\n";

  // The helpers: fractions made from ints, a double passed through, and a conversion into each
  // integer type by a parameter and by a return value.
  const std::string frac = "double " + name("frac") +
                           "(int a, int b) { double x; double y; x = a; y = b; return x / y; }\n";
  const std::string hostFrac =
      "double " + name("frac") + "(I a, I b) { double x; double y; x = a; y = b; return x / y; }\n";
  out_ += frac + "double " + name("fd") + "(double x) { return x; }\n";
  host_ += hostFrac + "double " + name("fd") + "(double x) { return x; }\n";
  std::string after, hostAfter;  // the functions defined after main
  for (int k = 0; k < 4; ++k) {
    const auto t = static_cast<IntType>(k);
    const std::string ours = oursName(t), host = hostName(t);
    const std::string take = name(std::string("arg") + suffix(t));
    const std::string give = name(std::string("ret") + suffix(t));
    out_ += ours + " " + take + "(" + ours + " x) { return x; }\n" + ours + " " + give +
            "(double x) { return x; }\n";
    host_ += host + " " + take + "(" + host + " x) { return x; }\n" + host + " " + give +
             "(double x) { return " + converted(t, "x") + "; }\n";
    const std::string proto = name(std::string("proto") + suffix(t));
    out_ += ours + " " + proto + "(" + ours + " x);\n";
    host_ += host + " " + proto + "(" + host + " x);\n";
    after += ours + " " + proto + "(" + ours + " x) { return x; }\n";
    hostAfter += host + " " + proto + "(" + host + " x) { return x; }\n";
  }

  ints_ = {{name("gi"), IntType::Int},
           {name("gu"), IntType::Uns},
           {name("gc"), IntType::Char},
           {name("guc"), IntType::UChar},
           {name("t") + "[1]", IntType::Int},
           {name("tc") + "[2]", IntType::UChar},
           {s + ".a", IntType::Int},
           {s + ".b", IntType::Char},
           {s + ".c", IntType::Uns},
           {s + ".d", IntType::UChar},
           {"*" + name("p"), IntType::Int},
           {"*" + name("pu"), IntType::Uns},
           {"n", IntType::Int}};
  doubles_ = {{name("d0"), {}},
              {name("d1"), {}},
              {name("da") + "[1]", {}},
              {name("ds") + ".x", {}},
              {"(*" + name("dp") + ")", {}},
              {"e", {}}};

  out_ += "int " + mainName_ + "() {\n  int n; double e;\n";
  host_ += "I " + mainName_ + "() {\n  I n; double e;\n";
  line(name("p") + " = &" + name("w") + "; " + name("pu") + " = &" + name("wu") + "; " +
       name("dp") + " = &" + name("dw") + "; n = 0;");
  for (IntTarget& x : ints_)
    if (x.text != "n") line(x.text + " = " + std::to_string(pick(601) - 300) + ";");
  for (DoubleSlot& d : doubles_) {
    const Operand f = fraction();
    line(d.text + " = " + f.text + ";");
    d.bits = f.bits;
  }
  for (int k = 0; k < 30; ++k) statement();
  // Each double ends in two results: its integer part and 64 times it.
  for (const DoubleSlot& d : doubles_) {
    if (results_ + 2 > kResults) break;
    const std::string r = result();
    line(r + " = " + d.text + ";", r + " = " + converted(IntType::Int, d.text) + ";");
    if (!exact(multiplied(d.bits, {7, 0}))) continue;
    const std::string r64 = result();
    line(r64 + " = " + d.text + " * " + name("frac") + "(64, 1);",
         r64 + " = " + converted(IntType::Int, d.text + " * " + name("frac") + "(64, 1)") + ";");
  }
  out_ += "  return 0;\n}\n" + after;
  host_ += "  return 0;\n}\n" + hostAfter;
  return {0, out_, cells_, host_, dump_};
}

}  // namespace

RandomProgram generateDoubleProgram(uint32_t seed, const std::string& prefix,
                                    const std::string& mainName) {
  RandomProgram p = DoubleGenerator(seed, prefix, mainName).run();
  p.seed = seed;
  return p;
}

}  // namespace difftest
