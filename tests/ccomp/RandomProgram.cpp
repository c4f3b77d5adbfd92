#include "tests/ccomp/RandomProgram.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

namespace difftest {

const char kHostPrelude[] =
    "#include <stdio.h>\n"
    "typedef short I;\n"
    "typedef unsigned short U;\n"
    "typedef signed char C;\n"
    "typedef unsigned char UC;\n"
    "static void B(int v) { printf(\" %02x\", v & 255); }\n"
    "static void W(int v) { B(v); B(v >> 8); }\n"
    "static I Min(I a, I b) { return a < b ? a : b; }\n"
    "static I Max(I a, I b) { return a > b ? a : b; }\n"
    "static U UMin(U a, U b) { return a < b ? a : b; }\n"
    "static U UMax(U a, U b) { return a > b ? a : b; }\n";

const IntegerTypeName kIntegerTypeNames[4] = {
    {"int", "I"}, {"unsigned", "U"}, {"char", "C"}, {"unsigned char", "UC"}};

namespace {

// Scalar types (in the order of kIntegerTypeNames); an rvalue is promoted to Int or Uns.
enum class Ty { Int, Uns, Char, UChar };

const char* typeName(Ty t) { return kIntegerTypeNames[static_cast<int>(t)].ours; }

const char* hostTypeName(Ty t) { return kIntegerTypeNames[static_cast<int>(t)].host; }

int sizeOf(Ty t) { return t == Ty::Int || t == Ty::Uns ? 2 : 1; }

// An rvalue: its text for our compilers and for the host (parenthesised when it has an
// operator), its promoted type and, for Int, the range its value stays in.
struct Expr {
  std::string text, host;
  Ty ty = Ty::Int;
  long lo = -32768, hi = 32767;
};

// An expression whose host text is its text.
Expr same(const std::string& text, Ty ty, long lo, long hi) {
  Expr e;
  e.text = e.host = text;
  e.ty = ty;
  e.lo = lo, e.hi = hi;
  if (ty == Ty::Uns) e.lo = 0, e.hi = 65535;
  return e;
}

// A read of a scalar of type `ty`: promoted, in the range of its type.
Expr read(const std::string& text, const std::string& host, Ty ty) {
  Expr e = same(text, ty == Ty::Uns ? Ty::Uns : Ty::Int, -32768, 32767);
  e.host = host;
  if (ty == Ty::Char) e.lo = -128, e.hi = 127;
  if (ty == Ty::UChar) e.lo = 0, e.hi = 255;
  return e;
}

// Host text of `e` as an unsigned 16-bit value.
std::string asU(const Expr& e) { return "(U)" + e.host; }
// Host text of `e` widened to the host's unsigned int, for arithmetic that wraps.
std::string asWide(const Expr& e) { return "(unsigned)" + e.host; }

struct Var {
  std::string name;
  Ty ty;
};

struct Array {
  std::string name;
  Ty ty;
  int n;  // a power of two
};

// A pointer points into the lower half of its array, so an index below n / 2 stays inside.
struct Pointer {
  std::string name;
  const Array* target;
};

struct Member {
  const char* name;
  Ty ty;
};
const Member kMembers[] = {{"a", Ty::Int}, {"b", Ty::Char}, {"c", Ty::Uns}, {"d", Ty::UChar}};
constexpr int kStructs = 4;  // elements of the struct array; its pointer points into the first 2

struct Function {
  std::string name;
  Ty result;
  std::vector<Var> params;
  // A function that returns a pointer returns one into the lower half of this pointer's array,
  // and a call stores it in this pointer.
  const Pointer* into = nullptr;
  // The functions and library routines its calls may enter, through others too.
  std::set<std::string> reaches;
};

// Routines of the built-in library that the host prelude writes out: two ints in, one out.
const char* const kLibraryRoutines[] = {"Min", "Max", "UMin", "UMax"};

class Generator {
 public:
  Generator(uint32_t seed, std::string prefix, std::string mainName)
      : rng_(seed), prefix_(std::move(prefix)), mainName_(std::move(mainName)) {}

  RandomProgram run();

 private:
  std::mt19937 rng_;
  std::string prefix_, mainName_;
  std::string out_, host_, dump_;
  std::vector<GlobalCell> cells_;

  std::vector<Var> globals_;
  std::vector<Array> arrays_;
  std::vector<Pointer> pointers_;
  std::vector<Function> functions_;  // those defined so far
  std::string structArray_, structPointer_;
  std::string structTag_;
  // Main's pointer to one of the functions (empty when there is none to point to) and that
  // function.
  std::string functionPointer_;
  const Function* pointedTo_ = nullptr;
  bool constantsOnly_ = false;  // leaves are constants (a folded constant expression)
  // Leaves are elements, members and locals only (the offset of a computed store).
  bool storageOnly_ = false;

  // The function being written.
  std::vector<Var> locals_;    // parameters and assignable locals
  std::vector<Var> counters_;  // loop counters: read anywhere, written only by their loop
  int countersInUse_ = 0;
  int loopDepth_ = 0;
  int statementBudget_ = 0;
  int indent_ = 1;
  int callsMade_ = 0;
  bool inMain_ = false;
  std::set<std::string> reaches_;  // what the calls of the function being written may enter

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  int range(int lo, int hi) { return lo + pick(hi - lo + 1); }
  Ty randomType() { return static_cast<Ty>(pick(4)); }

  // Calls are few and out of inner loops, so that a program's run stays short.
  bool callBudgetLeft() const {
    return callsMade_ < (inMain_ ? 4 : 2) && loopDepth_ <= (inMain_ ? 1 : 0);
  }
  bool callAllowed() const { return !functions_.empty() && callBudgetLeft(); }

  void line(const std::string& text, const std::string& host) {
    out_ += std::string(2 * indent_, ' ') + text + "\n";
    host_ += std::string(2 * indent_, ' ') + host + "\n";
  }
  void line(const std::string& text) { line(text, text); }
  void top(const std::string& text, const std::string& host) {
    out_ += text;
    host_ += host;
  }

  Expr constant();
  Expr leaf(int depth);
  Expr pointerChoice(const std::string& pointer, const std::string& array, int half, int depth,
                     bool inTarget = false);
  Expr expr(int depth);
  Expr binary(int depth);
  Expr unary(int depth);
  Expr narrowed(const Expr& e, long bound);
  Expr nonNegativeBelow(const Expr& e, long mask);
  Expr index(int n, int depth);
  Expr divisor(int depth);

  std::string lvalue(Ty* ty, std::string* host);
  void statement(int depth);
  void block(int depth, int count);
  void assignment();
  void compoundAssignment();
  void call();
  const Function* scalarFunction();
  void arguments(const Function& f, std::string* text, std::string* host);
  void ifStatement(int depth);
  void loop(int depth);
  bool openLoop(int least, std::string* counter, std::string* limit);
  void closeLoop();
  void switchStatement(int depth);
  void mix(const Expr& e);
  void pointerAssignment();
  void heldPointerStep();
  void charStepValue();
  Expr charValue();
  void charLoop(int depth);
  void callThroughPointer();
  Expr storageOffset(int n);
  std::string computedTarget(Ty* ty, std::string* host);
  std::string plainTarget(Ty* ty, std::string* host);
  void compoundValueOperand();
  void pointerCompoundValue();
  void smallCOnly(const std::vector<std::string>& smallC, const std::vector<std::string>& other,
                  const std::vector<std::string>& host);
  void noteCall(const std::string& name);
  void nestedCall();
  std::string innerCall(const std::string& outer, std::string* host);
  Expr simpleArgument();
  std::string simpleArguments(const Function& f, int callAt, const std::string& callText,
                              const std::string& callHost, std::string* host);

  void declare(Ty ty, const std::string& name, const std::string& suffix);
  void declareGlobals();
  void function(int index);
  Expr pointerResult(const Pointer& p);
  void mainFunction();
  void beginFunction(const std::vector<Var>& params, int locals);
};

Expr Generator::constant() {
  static const long kValues[] = {0,   1,   2,    3,    7,    8,    15,    16,    100,
                                 127, 128, 255,  256,  1000, 4096, 12345, 32767, -1,
                                 -2,  -7,  -100, -128, -129, -256, -32767};
  if (chance(5)) {
    const char c = static_cast<char>('a' + pick(26));
    return same(std::string("'") + c + "'", Ty::Int, c, c);
  }
  if (chance(8)) {
    // A hex number beyond int: an unsigned int.
    static const char* const kHex[] = {"0x8000", "0x8F87", "0x9000", "0xFFFF", "0xC001", "0xA5A5"};
    const std::string h = kHex[pick(sizeof kHex / sizeof kHex[0])];
    Expr e = same(h, Ty::Uns, 0, 65535);
    e.host = "((U)" + h + ")";
    return e;
  }
  const long v = chance(70) ? kValues[pick(sizeof kValues / sizeof kValues[0])] : range(-300, 300);
  return same(v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v), Ty::Int, v, v);
}

Expr Generator::leaf(int depth) {
  if (constantsOnly_) return constant();
  if (storageOnly_) {
    // An element, a member or a local, which the store's address is computed from.
    const int kind = pick(100);
    if (kind < 25 && !locals_.empty()) {
      const Var& v = locals_[pick(static_cast<int>(locals_.size()))];
      return read(v.name, v.name, v.ty);
    }
    if (kind < 60) {
      const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
      const Expr i = index(a.n, 3);
      return read(a.name + "[" + i.text + "]", a.name + "[" + i.host + "]", a.ty);
    }
    if (kind < 70) {
      const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
      const Expr i = index(p.target->n / 2, 3);
      return read(p.name + "[" + i.text + "]", p.name + "[" + i.host + "]", p.target->ty);
    }
    const Member& m = kMembers[pick(4)];
    if (chance(40))
      return read(structPointer_ + "->" + m.name, structPointer_ + "->" + m.name, m.ty);
    const Expr i = index(kStructs, 3);
    return read(structArray_ + "[" + i.text + "]." + m.name,
                structArray_ + "[" + i.host + "]." + m.name, m.ty);
  }
  if (depth < 3 && chance(4)) {
    // An operator on constants only, which the compilers fold.
    constantsOnly_ = true;
    const Expr e = binary(2);
    constantsOnly_ = false;
    return e;
  }
  const int kind = pick(100);
  if (kind < 20) return constant();
  if (kind < 55) {
    // A scalar: a local, a parameter, a loop counter or a global.
    std::vector<const Var*> all;
    for (const auto& v : locals_) all.push_back(&v);
    for (int i = 0; i < countersInUse_; ++i) all.push_back(&counters_[i]);
    for (const auto& v : globals_) all.push_back(&v);
    const Var& v = *all[pick(static_cast<int>(all.size()))];
    return read(v.name, v.name, v.ty);
  }
  if (kind < 72) {
    const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
    const Expr i = index(a.n, depth);
    return read(a.name + "[" + i.text + "]", a.name + "[" + i.host + "]", a.ty);
  }
  if (kind < 84) {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    const Ty ty = p.target->ty;
    switch (pick(4)) {
      case 0:
        return read("(*" + p.name + ")", "(*" + p.name + ")", ty);
      case 1: {
        const Expr i = index(p.target->n / 2, depth);
        return read(p.name + "[" + i.text + "]", p.name + "[" + i.host + "]", ty);
      }
      case 2: {
        const Expr i = index(p.target->n / 2, depth);
        return read("*(" + p.name + " + " + i.text + ")", "*(" + p.name + " + " + i.host + ")", ty);
      }
      default: {
        const Expr c = pointerChoice(p.name, p.target->name, p.target->n / 2, depth);
        return read("*" + c.text, "*" + c.host, ty);
      }
    }
  }
  const Member& m = kMembers[pick(4)];
  const int form = pick(10);
  if (form < 5) return read(structPointer_ + "->" + m.name, structPointer_ + "->" + m.name, m.ty);
  if (form < 8) {
    const bool viaPointer = chance(40);
    const Expr i = index(viaPointer ? 2 : kStructs, depth);
    const std::string base = viaPointer ? structPointer_ : structArray_;
    return read(base + "[" + i.text + "]." + m.name, base + "[" + i.host + "]." + m.name, m.ty);
  }
  const Expr c = pointerChoice(structPointer_, structArray_, 2, depth);
  return read("(" + c.text + "->" + m.name + ")", "(" + c.host + "->" + m.name + ")", m.ty);
}

// "(c ? pointer : array + i)", either way round and, unless it is in an assignment's target
// (Fast C takes no "&" there), also with "&array[i]": a pointer that a condition chooses, into
// the lower half (`half` elements) of the array.
Expr Generator::pointerChoice(const std::string& pointer, const std::string& array, int half,
                              int depth, bool inTarget) {
  const Expr c = expr(std::max(depth + 1, 2));
  const Expr i = index(half, 3);
  const bool address = !inTarget && chance(50);
  auto other = [&](const std::string& at) {
    return address ? "&" + array + "[" + at + "]" : array + " + " + at;
  };
  Expr e;
  if (chance(50)) {
    e.text = "(" + c.text + " ? " + pointer + " : " + other(i.text) + ")";
    e.host = "(" + c.host + " ? " + pointer + " : " + other(i.host) + ")";
  } else {
    e.text = "(" + c.text + " ? " + other(i.text) + " : " + pointer + ")";
    e.host = "(" + c.host + " ? " + other(i.host) + " : " + pointer + ")";
  }
  return e;
}

// `e` brought into -bound..bound by "% (bound + 1)" when its range is wider (an unsigned value
// into 0..bound); the result keeps e's type.
Expr Generator::narrowed(const Expr& e, long bound) {
  if (e.ty == Ty::Int && e.lo >= -bound && e.hi <= bound) return e;
  Expr r;
  r.ty = e.ty;
  r.text = "(" + e.text + " % " + std::to_string(bound + 1) + ")";
  r.host = "(" + e.host + " % " + std::to_string(bound + 1) + ")";
  r.lo = e.ty == Ty::Uns || e.lo >= 0 ? 0 : -bound;
  r.hi = e.ty == Ty::Int && e.hi <= 0 ? 0 : bound;
  return r;
}

// `e` brought into 0..mask (mask 2^k - 1) by "&", unless it is an int already there.
Expr Generator::nonNegativeBelow(const Expr& e, long mask) {
  if (e.ty == Ty::Int && e.lo >= 0 && e.hi <= mask) return e;
  Expr r;
  r.ty = e.ty;
  r.text = "(" + e.text + " & " + std::to_string(mask) + ")";
  r.host = "(" + e.host + " & " + std::to_string(mask) + ")";
  r.lo = 0, r.hi = mask;
  return r;
}

// An index below n: a constant, or an expression masked into range (a constant once the
// expression is deep, which bounds the size of an expression).
Expr Generator::index(int n, int depth) {
  if (n == 1 || depth >= 3 || chance(30)) {
    const int i = n == 1 ? 0 : pick(n);
    return same(std::to_string(i), Ty::Int, i, i);
  }
  const Expr e = expr(depth + 1);
  Expr r;
  r.text = "(" + e.text + " & " + std::to_string(n - 1) + ")";
  r.host = "(" + e.host + " & " + std::to_string(n - 1) + ")";
  r.ty = e.ty;
  r.lo = 0, r.hi = n - 1;
  return r;
}

// A divisor that is never 0 nor -1.
Expr Generator::divisor(int depth) {
  const int form = pick(4);
  if (form == 0) {
    static const long kDivisors[] = {2, 3, 5, 7, 8, 10, 13, 16, 100, 256, -2, -3, -7, -10, -16, 1};
    const long v = kDivisors[pick(sizeof kDivisors / sizeof kDivisors[0])];
    return same(v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v), Ty::Int, v, v);
  }
  const Expr e = expr(depth + 1);
  Expr d;
  d.ty = e.ty;
  if (form == 1) {
    d.text = "((" + e.text + " & 15) + 1)";
    d.host = "((" + e.host + " & 15) + 1)";
    d.lo = 1, d.hi = 16;
    if (e.ty == Ty::Uns) d.host = "(U)" + d.host, d.lo = 0, d.hi = 65535;
  } else if (form == 2) {
    // From an unsigned e a large unsigned divisor, never 0.
    d.text = "((" + e.text + " & 7) - 9)";
    d.host = "((" + e.host + " & 7) - 9)";
    d.lo = -9, d.hi = -2;
    if (e.ty == Ty::Uns) d.host = "(U)" + d.host, d.lo = 0, d.hi = 65535;
  } else if (e.ty == Ty::Uns) {
    d.text = "(" + e.text + " | 1)";
    d.host = "(U)(" + e.host + " | 1)";
    d.lo = 0, d.hi = 65535;
  } else {
    d.text = "((" + e.text + " & 255) + 2)";
    d.host = "((" + e.host + " & 255) + 2)";
    d.lo = 2, d.hi = 257;
  }
  return d;
}

Expr Generator::unary(int depth) {
  Expr a = expr(depth + 1);
  Expr r;
  r.ty = a.ty;
  switch (pick(3)) {
    case 0:  // negation; an int must not be -32768
      if (a.ty == Ty::Int) {
        a = narrowed(a, 16383);
        r.text = "(-" + a.text + ")";
        r.host = "(-" + a.host + ")";
        r.lo = -a.hi, r.hi = -a.lo;
      } else {
        r.text = "(-" + a.text + ")";
        r.host = "(U)(0u - " + asWide(a) + ")";
      }
      break;
    case 1:
      r.text = "(~" + a.text + ")";
      if (a.ty == Ty::Int) {
        r.host = "(~" + a.host + ")";
        r.lo = -a.hi - 1, r.hi = -a.lo - 1;
      } else {
        r.host = "(U)(~" + asWide(a) + ")";
      }
      break;
    default:
      r.text = "(!" + a.text + ")";
      r.host = "(!" + a.host + ")";
      r.ty = Ty::Int, r.lo = 0, r.hi = 1;
      break;
  }
  if (r.ty == Ty::Uns) r.lo = 0, r.hi = 65535, r.host = "(" + r.host + ")";
  return r;
}

Expr Generator::binary(int depth) {
  static const char* const kOps[] = {"+", "-", "*",  "/",  "%",  "&",  "|",  "^",  "<<", ">>",
                                     "<", ">", "<=", ">=", "==", "!=", "&&", "||", "?:"};
  const std::string op = kOps[pick(sizeof kOps / sizeof kOps[0])];
  Expr a = expr(depth + 1);
  Expr r;
  if (op == "?:") {
    const Expr c = expr(depth + 1);
    const Expr b = expr(depth + 1);
    r.text = "(" + c.text + " ? " + a.text + " : " + b.text + ")";
    r.ty = a.ty == Ty::Uns || b.ty == Ty::Uns ? Ty::Uns : Ty::Int;
    if (r.ty == Ty::Uns) {
      r.host = "(" + c.host + " ? " + asU(a) + " : " + asU(b) + ")";
      r.lo = 0, r.hi = 65535;
    } else {
      r.host = "(" + c.host + " ? " + a.host + " : " + b.host + ")";
      r.lo = std::min(a.lo, b.lo), r.hi = std::max(a.hi, b.hi);
    }
    return r;
  }
  if (op == "<<" || op == ">>") {
    // The count: a constant or a masked expression, 0 to 15; an int is shifted left only by a
    // constant, as a non-negative value that stays below 32768.
    const bool constantCount = (a.ty == Ty::Int && op == "<<") || chance(60);
    const int k = pick(16);
    Expr count = same(std::to_string(k), Ty::Int, k, k);
    if (!constantCount) {
      const Expr c = expr(depth + 1);
      count.text = "(" + c.text + " & 15)";
      count.host = "(" + c.host + " & 15)";
    }
    if (op == "<<" && a.ty == Ty::Int) a = nonNegativeBelow(a, 32767L >> k);
    r.ty = a.ty;
    r.text = "(" + a.text + " " + op + " " + count.text + ")";
    if (r.ty == Ty::Uns) {
      r.host = "((U)(" + asWide(a) + " " + op + " " + count.host + "))";
      r.lo = 0, r.hi = 65535;
      return r;
    }
    r.host = "(" + a.host + " " + op + " " + count.host + ")";
    if (op == "<<") {
      r.lo = a.lo << k, r.hi = a.hi << k;
    } else if (constantCount) {
      r.lo = a.lo >> k, r.hi = a.hi >> k;
    } else {
      r.lo = std::min(a.lo, 0L), r.hi = std::max(a.hi, 0L);
    }
    return r;
  }
  if (op == "/" || op == "%") {
    const Expr d = divisor(depth);
    r.ty = a.ty == Ty::Uns || d.ty == Ty::Uns ? Ty::Uns : Ty::Int;
    r.text = "(" + a.text + " " + op + " " + d.text + ")";
    if (r.ty == Ty::Uns) {
      r.host = "((U)(" + asU(a) + " " + op + " " + asU(d) + "))";
      r.lo = 0, r.hi = 65535;
      return r;
    }
    r.host = "(" + a.host + " " + op + " " + d.host + ")";
    const long mag = std::max(-a.lo, a.hi);
    const long dmin = std::max(1L, std::min(std::labs(d.lo), std::labs(d.hi)));
    const long dmax = std::max(std::labs(d.lo), std::labs(d.hi));
    if (op == "/")
      r.lo = -(mag / dmin), r.hi = mag / dmin;
    else
      r.lo = a.lo >= 0 ? 0 : -(dmax - 1), r.hi = a.hi <= 0 ? 0 : dmax - 1;
    return r;
  }
  Expr b = expr(depth + 1);
  const bool uns = a.ty == Ty::Uns || b.ty == Ty::Uns;
  const bool logical = op == "&&" || op == "||";
  const bool comparison =
      logical || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "==" || op == "!=";
  if (comparison) {
    r.text = "(" + a.text + " " + op + " " + b.text + ")";
    r.host = uns && !logical ? "(" + asU(a) + " " + op + " " + asU(b) + ")"
                             : "(" + a.host + " " + op + " " + b.host + ")";
    r.ty = Ty::Int, r.lo = 0, r.hi = 1;
    return r;
  }
  if (uns) {
    r.ty = Ty::Uns;
    r.text = "(" + a.text + " " + op + " " + b.text + ")";
    r.host = "((U)(" + asWide(a) + " " + op + " " + asWide(b) + "))";
    r.lo = 0, r.hi = 65535;
    return r;
  }
  r.ty = Ty::Int;
  if (op == "+" || op == "-") {
    if (a.lo + b.lo < -32768 || a.hi + b.hi > 32767 || a.lo - b.hi < -32768 ||
        a.hi - b.lo > 32767) {
      a = narrowed(a, 16383);
      b = narrowed(b, 16383);
    }
    r.lo = op == "+" ? a.lo + b.lo : a.lo - b.hi;
    r.hi = op == "+" ? a.hi + b.hi : a.hi - b.lo;
  } else if (op == "*") {
    auto span = [](const Expr& x, const Expr& y, long* lo, long* hi) {
      const long p[] = {x.lo * y.lo, x.lo * y.hi, x.hi * y.lo, x.hi * y.hi};
      *lo = *std::min_element(p, p + 4), *hi = *std::max_element(p, p + 4);
    };
    span(a, b, &r.lo, &r.hi);
    if (r.lo < -32768 || r.hi > 32767) {
      a = narrowed(a, 127);
      b = narrowed(b, 127);
      span(a, b, &r.lo, &r.hi);
    }
  } else if (a.lo >= 0 && b.lo >= 0) {
    // & | ^ of non-negative operands: non-negative, below the next power of two.
    long top = 1;
    while (top <= std::max(a.hi, b.hi)) top <<= 1;
    r.lo = 0, r.hi = op == "&" ? std::min(a.hi, b.hi) : top - 1;
  } else if (op == "&" && (a.lo >= 0 || b.lo >= 0)) {
    r.lo = 0, r.hi = a.lo >= 0 ? a.hi : b.hi;
  }
  r.text = "(" + a.text + " " + op + " " + b.text + ")";
  r.host = "(" + a.host + " " + op + " " + b.host + ")";
  return r;
}

Expr Generator::expr(int depth) {
  if (depth >= 3 || chance(25 + 15 * depth)) return leaf(depth);
  return chance(80) ? binary(depth) : unary(depth);
}

// An offset in 0 .. n - 1 (n a power of two) computed by an operator over elements, members
// and locals: the operator's value as it stands when its range fits ("!a[i]", "s.a < v"),
// else masked into range ("(-a[i] & 3)", "((a[i] + sp->c) & 7)").
Expr Generator::storageOffset(int n) {
  storageOnly_ = true;
  const Expr e = chance(75) ? binary(1) : unary(1);
  storageOnly_ = false;
  return nonNegativeBelow(e, n - 1);
}

// A store's target whose address is a pointer or an array moved by a computed offset:
// "*(p + E)", "*(p - E + k)" or "(sp + E)->m", "(sv - E + k)->m".
std::string Generator::computedTarget(Ty* ty, std::string* host) {
  std::string base;
  int n;  // the elements the base may move over
  const bool structs = chance(30);
  if (structs) {
    const bool pointer = chance(50);
    base = pointer ? structPointer_ : structArray_;
    n = pointer ? 2 : kStructs;
  } else if (chance(60)) {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    base = p.name, n = p.target->n / 2, *ty = p.target->ty;
  } else {
    const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
    base = a.name, n = a.n, *ty = a.ty;
  }
  const Expr e = storageOffset(n);
  std::string text, hostText;
  if (chance(50)) {
    text = base + " + " + e.text;
    hostText = base + " + " + e.host;
  } else {
    // Back by the offset from the last element.
    const std::string last = std::to_string(n - 1);
    text = base + " - " + e.text + " + " + last;
    hostText = base + " - " + e.host + " + " + last;
  }
  if (!structs) {
    *host = "*(" + hostText + ")";
    return "*(" + text + ")";
  }
  const Member& m = kMembers[pick(4)];
  *ty = m.ty;
  *host = "(" + hostText + ")->" + m.name;
  return "(" + text + ")->" + m.name;
}

// An assignable scalar: its text, its host text in `host` and its type in `ty`.
std::string Generator::lvalue(Ty* ty, std::string* host) {
  if (chance(12)) return computedTarget(ty, host);
  const int kind = pick(100);
  if ((kind < 45 && !locals_.empty()) || kind < 65) {
    const Var& v = kind < 45 ? locals_[pick(static_cast<int>(locals_.size()))]
                             : globals_[pick(static_cast<int>(globals_.size()))];
    *ty = v.ty;
    *host = v.name;
    return v.name;
  }
  if (kind < 80) {
    const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
    const Expr i = index(a.n, 1);
    *ty = a.ty;
    *host = a.name + "[" + i.host + "]";
    return a.name + "[" + i.text + "]";
  }
  if (kind < 90) {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    *ty = p.target->ty;
    if (chance(50)) {
      *host = "*" + p.name;
      return *host;
    }
    const Expr i = index(p.target->n / 2, 1);
    *host = p.name + "[" + i.host + "]";
    return p.name + "[" + i.text + "]";
  }
  const Member& m = kMembers[pick(4)];
  *ty = m.ty;
  if (chance(50)) {
    *host = structPointer_ + "->" + m.name;
    return *host;
  }
  if (chance(30)) {
    const Expr c = pointerChoice(structPointer_, structArray_, 2, 1, true);
    *host = c.host + "->" + m.name;
    return c.text + "->" + m.name;
  }
  const Expr i = index(kStructs, 1);
  *host = structArray_ + "[" + i.host + "]." + m.name;
  return structArray_ + "[" + i.text + "]." + m.name;
}

void Generator::assignment() {
  Ty ty;
  std::string host;
  const std::string target = lvalue(&ty, &host);
  const Expr e = expr(0);
  line(target + " = " + e.text + ";", host + " = " + e.host + ";");
}

void Generator::compoundAssignment() {
  Ty ty;
  std::string host;
  const std::string target = lvalue(&ty, &host);
  const std::string cast = std::string("(") + hostTypeName(ty) + ")";
  // The target's value as an operand of the host's arithmetic.
  const Expr self = same(host, ty == Ty::Uns ? Ty::Uns : Ty::Int, -32768, 32767);
  auto divide = [&](const char* op) {
    const Expr d = divisor(1);
    if (ty == Ty::Uns || d.ty == Ty::Uns)
      line(target + " " + op + "= " + d.text + ";",
           host + " = " + cast + "(" + asU(self) + " " + op + " " + asU(d) + ");");
    else
      line(target + " " + op + "= " + d.text + ";", host + " " + op + "= " + d.host + ";");
  };
  if (ty == Ty::Int) {
    // Only the operators that cannot overflow an int.
    switch (pick(5)) {
      case 0: {
        const std::string shift = " >>= " + std::to_string(pick(16)) + ";";
        line(target + shift, host + shift);
        return;
      }
      case 1:
        return divide("/");
      case 2:
        return divide("%");
      default: {
        static const char* const kOps[] = {"&=", "|=", "^="};
        const std::string op = kOps[pick(3)];
        const Expr e = expr(1);
        line(target + " " + op + " " + e.text + ";", host + " " + op + " " + e.host + ";");
        return;
      }
    }
  }
  // A char is promoted to int: its right side stays small enough that the int cannot overflow.
  const bool narrow = ty != Ty::Uns;
  // Fast C steps only a variable or a member with "++" and "--": the target's last part must be
  // a name or a member, not a subscript or a "*".
  const size_t dot = target.rfind('.'), arrow = target.rfind("->"), bracket = target.rfind(']');
  auto last = [&](size_t at) {
    return at != std::string::npos && (bracket == std::string::npos || at > bracket);
  };
  const bool steppable =
      target[0] != '*' && (bracket == std::string::npos || last(dot) || last(arrow));
  switch (pick(6)) {
    case 0: {
      if (!steppable) return assignment();
      const std::string op = chance(50) ? "++" : "--";
      line(chance(50) ? target + op + ";" : op + target + ";",
           ty == Ty::Uns ? host + " = (U)(" + asWide(self) + (op == "++" ? " + 1u);" : " - 1u);")
                         : op + host + ";");
      return;
    }
    case 1: {
      static const char* const kOps[] = {"+", "-", "*", "&", "|", "^"};
      const std::string op = kOps[pick(6)];
      Expr e = expr(1);
      if (narrow && (op == "+" || op == "-")) e = narrowed(e, 16383);
      if (narrow && op == "*") e = narrowed(e, 127);
      if (ty == Ty::Uns || e.ty == Ty::Uns)
        line(target + " " + op + "= " + e.text + ";",
             host + " = " + cast + "(" + asWide(self) + " " + op + " " + asWide(e) + ");");
      else
        line(target + " " + op + "= " + e.text + ";", host + " " + op + "= " + e.host + ";");
      return;
    }
    case 2: {
      const int k = pick(16);
      // A char shifted left could overflow its promoted int.
      if (!narrow && chance(50))
        line(target + " <<= " + std::to_string(k) + ";",
             host + " = (U)(" + asWide(self) + " << " + std::to_string(k) + ");");
      else
        line(target + " >>= " + std::to_string(k) + ";", host + " >>= " + std::to_string(k) + ";");
      return;
    }
    case 3:
      return divide("/");
    case 4:
      return divide("%");
    default:
      return assignment();
  }
}

// An assignable scalar whose address reads nothing that an assignment could change: a
// variable, a constant element, "*p", "p[k]" or a member. Its text is the same for the host.
std::string Generator::plainTarget(Ty* ty, std::string* host) {
  const int kind = pick(100);
  std::string t;
  if (kind < 40) {
    const bool local = !locals_.empty() && chance(60);
    const Var& v = local ? locals_[pick(static_cast<int>(locals_.size()))]
                         : globals_[pick(static_cast<int>(globals_.size()))];
    *ty = v.ty;
    t = v.name;
  } else if (kind < 60) {
    const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
    *ty = a.ty;
    t = a.name + "[" + std::to_string(pick(a.n)) + "]";
  } else if (kind < 80) {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    *ty = p.target->ty;
    t = chance(50) ? "*" + p.name : p.name + "[" + std::to_string(pick(p.target->n / 2)) + "]";
  } else {
    const Member& m = kMembers[pick(4)];
    *ty = m.ty;
    t = chance(50) ? structPointer_ + "->" + m.name
                   : structArray_ + "[" + std::to_string(pick(kStructs)) + "]." + m.name;
  }
  *host = t;
  return t;
}

// Lines only Small C's build reads, and the lines of the same effect for Fast C, whose dialect
// takes an assignment only as a whole expression (SMALL_C is defined by Small C alone); the
// host reads `host`.
void Generator::smallCOnly(const std::vector<std::string>& smallC,
                           const std::vector<std::string>& other,
                           const std::vector<std::string>& host) {
  const std::string indent(2 * indent_, ' ');
  out_ += "#ifdef SMALL_C\n";
  for (const auto& l : smallC) out_ += indent + l + "\n";
  out_ += "#else\n";
  for (const auto& l : other) out_ += indent + l + "\n";
  out_ += "#endif\n";
  for (const auto& l : host) host_ += indent + l + "\n";
}

// The value of a compound assignment as the operand of a comparison, a division, a remainder
// or a shift, on a target of every type: "chk = chk * 31 + ((u += e) > 1000);". The value has
// the target's type (an unsigned int stays unsigned; a char is promoted to int).
void Generator::compoundValueOperand() {
  Ty ty;
  std::string target;
  plainTarget(&ty, &target);
  const bool isChar = ty == Ty::Char || ty == Ty::UChar;
  static const long kDivisors[] = {2, 3, 5, 7, 8, 10, 13, 16, 100, 256, -2, -3, -7, -10, -16};
  auto divisorText = [&]() {
    const long d = kDivisors[pick(sizeof kDivisors / sizeof kDivisors[0])];
    return d < 0 ? "(" + std::to_string(d) + ")" : std::to_string(d);
  };
  // The assignment: its operator and right side, and the host's text of its value.
  std::string op, right, valueHost;
  const Expr self = same(target, ty == Ty::Uns ? Ty::Uns : Ty::Int, -32768, 32767);
  static const char* const kIntOps[] = {"&", "|", "^", ">>", "/", "%"};
  static const char* const kOtherOps[] = {"+", "-", "*", "&", "|", "^", "<<", ">>", "/", "%"};
  op = ty == Ty::Int ? kIntOps[pick(6)] : kOtherOps[pick(10)];
  if (op == "<<" && ty == Ty::Char) op = ">>";  // a negative char is not shifted left
  if (op == "<<" || op == ">>") {
    right = std::to_string(pick(ty == Ty::Int || ty == Ty::Uns ? 16 : 8));
    valueHost = ty == Ty::Uns
                    ? "(" + target + " = (U)(" + asWide(self) + " " + op + " " + right + "))"
                    : "(" + target + " " + op + "= " + right + ")";
  } else if (op == "/" || op == "%") {
    right = divisorText();
    valueHost = ty == Ty::Uns
                    ? "(" + target + " = (U)(" + asU(self) + " " + op + " (U)" + right + "))"
                    : "(" + target + " " + op + "= " + right + ")";
  } else {
    Expr e = expr(1);
    if (isChar && (op == "+" || op == "-")) e = narrowed(e, 16383);
    if (isChar && op == "*") e = narrowed(e, 127);
    right = e.text;
    valueHost = ty == Ty::Uns
                    ? "(" + target + " = (U)(" + asWide(self) + " " + op + " " + asWide(e) + "))"
                    : "(" + target + " " + op + "= " + e.host + ")";
  }
  const std::string assignment = target + " " + op + "= " + right;
  Expr value;
  value.host = valueHost;
  value.ty = ty == Ty::Uns ? Ty::Uns : Ty::Int;
  value.lo = ty == Ty::UChar ? 0 : ty == Ty::Char ? -128 : -32768;
  value.hi = ty == Ty::UChar ? 255 : ty == Ty::Char ? 127 : 32767;
  if (ty == Ty::Uns) value.lo = 0, value.hi = 65535;
  const bool uns = value.ty == Ty::Uns;
  // The operator around the value, with `v` standing for the value's text.
  std::string around, aroundHost;
  const int form = pick(uns ? 5 : 4);
  if (form == 0) {
    static const char* const kComparisons[] = {"<", ">", "<=", ">=", "==", "!="};
    const std::string cmp = kComparisons[pick(6)];
    const Expr k = constant();
    const bool constantFirst = chance(30);
    const std::string vh = uns || k.ty == Ty::Uns ? asU(value) : value.host;
    const std::string kh = uns || k.ty == Ty::Uns ? asU(k) : k.host;
    around = constantFirst ? "(" + k.text + " " + cmp + " @)" : "(@ " + cmp + " " + k.text + ")";
    aroundHost = constantFirst ? "(" + kh + " " + cmp + " " + vh + ")"
                               : "(" + vh + " " + cmp + " " + kh + ")";
  } else if (form == 1 || form == 2) {
    const std::string div = form == 1 ? "/" : "%";
    const std::string d = divisorText();
    around = "(@ " + div + " " + d + ")";
    aroundHost = uns ? "((U)(" + asU(value) + " " + div + " (U)" + d + "))"
                     : "(" + value.host + " " + div + " " + d + ")";
  } else {
    // A right shift of any value; a left shift of an unsigned one.
    const std::string shift = form == 3 ? ">>" : "<<";
    const std::string k = std::to_string(pick(16));
    around = "(@ " + shift + " " + k + ")";
    aroundHost = uns ? "((U)(" + asWide(value) + " " + shift + " " + k + "))"
                     : "(" + value.host + " >> " + k + ")";
  }
  auto with = [&](const std::string& v) {
    std::string t = around;
    t.replace(t.find('@'), 1, v);
    return t;
  };
  const std::string chk = prefix_ + "chk";
  const std::string mixText = chk + " = " + chk + " * 31 + ";
  smallCOnly({mixText + with("(" + assignment + ")") + ";"},
             {assignment + ";", mixText + with(target) + ";"},
             {chk + " = (U)((unsigned)" + chk + " * 31u + (unsigned)" + aroundHost + ");"});
}

// The value of a compound assignment on a pointer, in a difference or read through:
// "chk = chk * 31 + ((p += 2) - a);", "... + *(p -= 1);". The pointer stays in the lower half
// of its array (the struct pointer in the first two structs).
void Generator::pointerCompoundValue() {
  std::string pointer, array;
  int half;
  Ty ty = Ty::Int;
  std::string member;
  if (chance(25)) {
    pointer = structPointer_, array = structArray_, half = 2;
    const Member& m = kMembers[pick(4)];
    member = std::string("->") + m.name;
    ty = m.ty;
  } else {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    pointer = p.name, array = p.target->name, half = p.target->n / 2, ty = p.target->ty;
  }
  const int start = pick(half - 1);
  const int step = range(1, half - 1 - start);
  const bool down = chance(50);
  line(pointer + " = " + array + " + " + std::to_string(down ? start + step : start) + ";");
  const std::string assignment = pointer + (down ? " -= " : " += ") + std::to_string(step);
  const std::string chk = prefix_ + "chk";
  const std::string mixText = chk + " = " + chk + " * 31 + ";
  if (chance(50)) {
    const std::string v = "(" + assignment + ")";
    smallCOnly(
        {mixText + "(" + v + " - " + array + ");"},
        {assignment + ";", mixText + "(" + pointer + " - " + array + ");"},
        {chk + " = (U)((unsigned)" + chk + " * 31u + (unsigned)(" + v + " - " + array + "));"});
    return;
  }
  // Read through: the element, or the member of the struct.
  const std::string readText =
      member.empty() ? "*(" + assignment + ")" : "(" + assignment + ")" + member;
  const std::string plainRead = member.empty() ? "*" + pointer : pointer + member;
  const Expr r = read(readText, readText, ty);
  smallCOnly({mixText + readText + ";"}, {assignment + ";", mixText + plainRead + ";"},
             {chk + " = (U)((unsigned)" + chk + " * 31u + " + asWide(r) + ");"});
}

void Generator::arguments(const Function& f, std::string* text, std::string* host) {
  for (size_t i = 0; i < f.params.size(); ++i) {
    const Expr e = expr(1);
    *text += (i ? ", " : "") + e.text;
    *host += (i ? ", " : "") + e.host;
  }
}

// "target = f(args);" with a function defined before; a plain local as the target (the pointer
// of a function that returns one), so that no part of the statement reads what the call writes.
void Generator::call() {
  const Function& f = functions_[pick(static_cast<int>(functions_.size()))];
  const std::string target =
      f.into ? f.into->name : locals_[pick(static_cast<int>(locals_.size()))].name;
  std::string text, host;
  arguments(f, &text, &host);
  noteCall(f.name);
  line(target + " = " + f.name + "(" + text + ");", target + " = " + f.name + "(" + host + ");");
}

// A function defined before that returns a scalar, or null.
const Function* Generator::scalarFunction() {
  std::vector<const Function*> scalar;
  for (const auto& f : functions_)
    if (!f.into) scalar.push_back(&f);
  return scalar.empty() ? nullptr : scalar[pick(static_cast<int>(scalar.size()))];
}

void Generator::mix(const Expr& e) {
  const std::string chk = prefix_ + "chk";
  line(chk + " = " + chk + " * 31 + " + e.text + ";",
       chk + " = (U)((unsigned)" + chk + " * 31u + " + asWide(e) + ");");
}

void Generator::ifStatement(int depth) {
  // The condition is a char's new value as the whole expression, or any expression.
  const bool charCondition = chance(15);
  const Expr c = charCondition ? charValue() : expr(0);
  std::string text = c.text, host = c.host;
  const Function* f = !charCondition && callAllowed() && chance(20) ? scalarFunction() : nullptr;
  if (f) {
    // A call on the right of && or ||: it runs only when the left side leaves the answer open.
    ++callsMade_;
    noteCall(f->name);
    std::string args, hostArgs;
    arguments(*f, &args, &hostArgs);
    const std::string op = chance(50) ? " && " : " || ";
    text = "(" + text + op + f->name + "(" + args + "))";
    host = "(" + host + op + f->name + "(" + hostArgs + "))";
  }
  auto wrap = [](const std::string& s) { return s[0] == '(' ? s : "(" + s + ")"; };
  line("if " + wrap(text) + " {", "if " + wrap(host) + " {");
  block(depth + 1, range(1, 3));
  if (chance(40)) {
    line("} else {");
    block(depth + 1, range(1, 3));
  }
  line("}");
}

// Takes the next loop counter and draws the loop's limit, from `least` to 7 (4 in a loop):
// false when every counter is in use.
bool Generator::openLoop(int least, std::string* counter, std::string* limit) {
  if (countersInUse_ >= static_cast<int>(counters_.size())) return false;
  *counter = counters_[countersInUse_].name;
  *limit = std::to_string(range(least, loopDepth_ ? 4 : 7));
  ++countersInUse_;
  ++loopDepth_;
  return true;
}

void Generator::closeLoop() {
  --loopDepth_;
  --countersInUse_;
}

void Generator::loop(int depth) {
  std::string i, limit;
  if (!openLoop(0, &i, &limit)) return assignment();
  const int form = pick(3);
  if (form == 0) {
    line("for (" + i + " = 0; " + i + " < " + limit + "; " + i + "++) {");
  } else if (form == 1) {
    line(i + " = 0;");
    line("while (" + i + "++ < " + limit + ") {");
  } else {
    line(i + " = 0;");
    line("do {");
  }
  if (chance(30)) {
    ++indent_;
    const Expr c = expr(1);
    const std::string jump = chance(50) ? ") break;" : ") continue;";
    line("if (" + c.text + jump, "if (" + c.host + jump);
    --indent_;
  }
  block(depth + 1, range(1, 3));
  line(form == 2 ? "} while (++" + i + " < " + limit + ");" : "}");
  closeLoop();
}

void Generator::switchStatement(int depth) {
  // A char's new value, whose cases are values a char takes, or an expression cut to a few.
  const bool charSwitch = chance(20);
  std::vector<int> values;
  const int cases = range(1, 4);
  static const int kCharCases[] = {-128, -56, -1, 0, 1, 2, 44, 100, 127, 128, 200, 254, 255};
  while (static_cast<int>(values.size()) < cases) {
    const int v =
        charSwitch ? kCharCases[pick(sizeof kCharCases / sizeof kCharCases[0])] : range(-4, 7);
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
  }
  if (charSwitch) {
    const Expr e = charValue();
    line("switch (" + e.text + ") {", "switch (" + e.host + ") {");
  } else {
    const Expr e = expr(1);
    const std::string tail = chance(50) ? " & 7) {" : " % 5) {";
    line("switch (" + e.text + tail, "switch (" + e.host + tail);
  }
  const int defaultAt = chance(60) ? pick(cases + 1) : -1;
  for (int k = 0; k <= cases; ++k) {
    if (k == defaultAt) {
      line("default:");
      ++indent_;
      block(depth + 1, range(1, 2));
      if (chance(70)) line("break;");
      --indent_;
    }
    if (k == cases) break;
    line("case " + std::to_string(values[k]) + ":");
    ++indent_;
    const int count = range(0, 2);
    block(depth + 1, count);
    // A label must label a statement: the last one gets at least a break.
    if (chance(70) || (count == 0 && k == cases - 1 && defaultAt != cases)) line("break;");
    --indent_;
  }
  line("}");
}

void Generator::pointerAssignment() {
  if (chance(70)) {
    const Pointer& p = pointers_[pick(static_cast<int>(pointers_.size()))];
    const Expr i = index(p.target->n / 2, 1);
    if (chance(50))
      line(p.name + " = " + p.target->name + " + " + i.text + ";",
           p.name + " = " + p.target->name + " + " + i.host + ";");
    else
      line(p.name + " = &" + p.target->name + "[" + i.text + "];",
           p.name + " = &" + p.target->name + "[" + i.host + "];");
    return;
  }
  const Expr i = index(2, 1);
  if (chance(50))
    line(structPointer_ + " = &" + structArray_ + "[" + i.text + "];",
         structPointer_ + " = &" + structArray_ + "[" + i.host + "];");
  else
    line(structPointer_ + " = " + structArray_ + " + " + i.text + ";",
         structPointer_ + " = " + structArray_ + " + " + i.host + ";");
}

// A pointer held in an array of pointers, or reached through a pointer to pointers, set into
// an array and moved by a compound assignment; the element it reaches and how far it moved
// are mixed into the outcome.
void Generator::heldPointerStep() {
  const std::string j = std::to_string(pick(2));
  if (chance(25)) {
    // A struct pointer held in an array.
    const std::string h = structArray_ + "h";
    const int start = pick(kStructs - 1);
    const int step = range(1, kStructs - 1 - start);
    if (chance(50)) {
      line(h + "[" + j + "] = " + structArray_ + " + " + std::to_string(start) + ";");
      line(h + "[" + j + "] += " + std::to_string(step) + ";");
    } else {
      line(h + "[" + j + "] = " + structArray_ + " + " + std::to_string(start + step) + ";");
      line(h + "[" + j + "] -= " + std::to_string(step) + ";");
    }
    const Member& m = kMembers[pick(4)];
    mix(read(h + "[" + j + "]->" + m.name, h + "[" + j + "]->" + m.name, m.ty));
    mix(same("(" + h + "[" + j + "] - " + structArray_ + ")", Ty::Int, 0, kStructs - 1));
    return;
  }
  const Array& a = arrays_[pick(static_cast<int>(arrays_.size()))];
  const std::string h = a.name + "h", hh = a.name + "hh";
  const int start = pick(a.n - 1);
  const int step = range(1, a.n - 1 - start);
  const bool down = chance(50);
  const std::string op = down ? " -= " : " += ";
  line(h + "[" + j + "] = " + a.name + " + " + std::to_string(down ? start + step : start) + ";");
  switch (pick(3)) {
    case 0:
      line(h + "[" + j + "]" + op + std::to_string(step) + ";");
      break;
    case 1:
      line(hh + " = " + h + " + " + j + ";");
      line("*" + hh + op + std::to_string(step) + ";");
      break;
    default:
      line(hh + " = " + h + ";");
      line(hh + "[" + j + "]" + op + std::to_string(step) + ";");
      break;
  }
  mix(read("*" + h + "[" + j + "]", "*" + h + "[" + j + "]", a.ty));
  mix(same("(" + h + "[" + j + "] - " + a.name + ")", Ty::Int, 0, a.n - 1));
}

// "t = ++c;" (or --, before or after) on a char: the value is the stored byte. The target is
// another variable, so nothing else in the statement reads the char.
void Generator::charStepValue() {
  std::vector<std::string> chars;
  for (const auto& v : locals_)
    if (v.ty == Ty::Char || v.ty == Ty::UChar) chars.push_back(v.name);
  for (const auto& v : globals_)
    if (v.ty == Ty::Char || v.ty == Ty::UChar) chars.push_back(v.name);
  chars.push_back(structPointer_ + "->b");
  chars.push_back(structPointer_ + "->d");
  const std::string c = chars[pick(static_cast<int>(chars.size()))];
  std::vector<const Var*> targets;
  for (const auto& v : locals_)
    if (v.name != c) targets.push_back(&v);
  for (const auto& v : globals_)
    if (v.name != c) targets.push_back(&v);
  const std::string t = targets[pick(static_cast<int>(targets.size()))]->name;
  const std::string op = chance(50) ? "++" : "--";
  const std::string step = chance(70) ? op + c : c + op;
  line(t + " = " + step + ";");
}

// A constant or a read of one of main's own variables, which no call writes.
Expr Generator::simpleArgument() {
  if (chance(40)) return constant();
  std::vector<const Var*> all;
  for (const auto& v : locals_) all.push_back(&v);
  for (int i = 0; i < countersInUse_; ++i) all.push_back(&counters_[i]);
  const Var& v = *all[pick(static_cast<int>(all.size()))];
  return read(v.name, v.name, v.ty);
}

// The arguments of a call of f: simple ones, with the call `callText` at position callAt.
std::string Generator::simpleArguments(const Function& f, int callAt, const std::string& callText,
                                       const std::string& callHost, std::string* host) {
  std::string text;
  for (int k = 0; k < static_cast<int>(f.params.size()); ++k) {
    const std::string comma = k ? ", " : "";
    if (k == callAt) {
      text += comma + callText;
      *host += comma + callHost;
      continue;
    }
    const Expr e = simpleArgument();
    text += comma + e.text;
    *host += comma + e.host;
  }
  return text;
}

// A call through main's function pointer with a call in its arguments, or a call with one
// through the pointer in its arguments: the inner call writes parameter cells the outer one
// may share. The target is one of main's own variables.
void Generator::callThroughPointer() {
  const Function* inner = scalarFunction();
  const bool innerThroughPointer = chance(40);
  if (innerThroughPointer) inner = pointedTo_;
  const std::string innerName =
      innerThroughPointer ? (chance(50) ? "(*" + functionPointer_ + ")" : functionPointer_)
                          : inner->name;
  std::string innerHost;
  const std::string innerText =
      innerName + "(" + simpleArguments(*inner, -1, "", "", &innerHost) + ")";
  innerHost = innerName + "(" + innerHost + ")";
  // The outer call: through the pointer, or (with the inner one through it) a direct one.
  const Function* outer = pointedTo_;
  std::string outerName = chance(50) ? "(*" + functionPointer_ + ")" : functionPointer_;
  if (innerThroughPointer && chance(50)) {
    std::vector<const Function*> direct;
    for (const auto& f : functions_)
      if (!f.into && !f.params.empty()) direct.push_back(&f);
    outer = direct[pick(static_cast<int>(direct.size()))];
    outerName = outer->name;
  }
  const int at = pick(static_cast<int>(outer->params.size()));
  std::string host;
  const std::string args = simpleArguments(*outer, at, innerText, innerHost, &host);
  const std::string target = locals_[pick(static_cast<int>(locals_.size()))].name;
  noteCall(inner->name);
  noteCall(outer->name);
  ++callsMade_;
  line(target + " = " + outerName + "(" + args + ");",
       target + " = " + outerName + "(" + host + ");");
}

// A char changed by "++", "--", "=" or a compound assignment, as the whole expression whose
// value a condition, a return or a switch takes: the byte stored (the old one after "++" or
// "--" after the char). Half the time the char is first set to a value at the edge of its type.
Expr Generator::charValue() {
  std::vector<Var> chars;
  for (const auto& v : locals_)
    if (v.ty == Ty::Char || v.ty == Ty::UChar) chars.push_back(v);
  for (const auto& v : globals_)
    if (v.ty == Ty::Char || v.ty == Ty::UChar) chars.push_back(v);
  chars.push_back({structPointer_ + "->b", Ty::Char});
  chars.push_back({structPointer_ + "->d", Ty::UChar});
  const Var c = chars[pick(static_cast<int>(chars.size()))];
  const bool isUnsigned = c.ty == Ty::UChar;
  if (chance(50)) {
    static const int kEdges[] = {0, 1, 127, -128, -1, 255, 254};
    const int v = kEdges[pick(isUnsigned ? 7 : 5)];
    line(c.name + " = " + (v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v)) + ";");
  }
  Expr r = read(c.name, c.name, c.ty);
  switch (pick(4)) {
    case 0: {
      const std::string op = chance(50) ? "++" : "--";
      r.text = r.host = chance(60) ? op + c.name : c.name + op;
      break;
    }
    case 1: {
      const Expr e = expr(1);
      r.text = c.name + " = " + e.text;
      r.host = c.name + " = " + e.host;
      break;
    }
    case 2: {
      // The promoted char and the right side stay small enough that the int cannot overflow.
      static const char* const kOps[] = {"+", "-", "*", "&", "|", "^"};
      const std::string op = kOps[pick(6)];
      Expr e = expr(1);
      e = narrowed(e, op == "*" ? 127 : 16383);
      r.text = c.name + " " + op + "= " + e.text;
      r.host = c.name + " " + op + "= " + e.host;
      break;
    }
    default: {
      // A signed char may be negative, which only a right shift takes.
      const bool left = isUnsigned && chance(50);
      const std::string k = std::to_string(pick(8));
      r.text = r.host = c.name + (left ? " <<= " : " >>= ") + k;
      break;
    }
  }
  return r;
}

// A loop whose condition is a char's new value (charValue): while, do or for, ended by one of
// the loop counters too, whatever the char does.
void Generator::charLoop(int depth) {
  std::string i, limit;
  if (!openLoop(1, &i, &limit)) return assignment();
  const int form = pick(3);
  const Expr c = charValue();
  line(i + " = 0;");
  if (form == 0)
    line("while (" + c.text + ") {", "while (" + c.host + ") {");
  else if (form == 1)
    line("do {");
  else
    line("for (; " + c.text + "; ) {", "for (; " + c.host + "; ) {");
  ++indent_;
  line("if (++" + i + " > " + limit + ") break;");
  --indent_;
  block(depth + 1, range(1, 2));
  if (form == 1)
    line("} while (" + c.text + ");", "} while (" + c.host + ");");
  else
    line("}");
  closeLoop();
}

void Generator::noteCall(const std::string& name) {
  reaches_.insert(name);
  for (const auto& f : functions_)
    if (f.name == name) reaches_.insert(f.reaches.begin(), f.reaches.end());
}

// A call of a function or library routine for an argument of a call of `outer`: one that may
// enter `outer` (its parameter cells are those the outer call fills) when there is one, else
// any. Its own arguments are simple, or once more a routine's call.
std::string Generator::innerCall(const std::string& outer, std::string* host) {
  std::vector<const Function*> reaching, scalar;
  for (const auto& f : functions_) {
    if (f.into) continue;
    scalar.push_back(&f);
    if (f.reaches.count(outer)) reaching.push_back(&f);
  }
  const Function* f = nullptr;
  if (!reaching.empty() && chance(70))
    f = reaching[pick(static_cast<int>(reaching.size()))];
  else if (!scalar.empty() && chance(60))
    f = scalar[pick(static_cast<int>(scalar.size()))];
  std::string text;
  if (f) {
    text = f->name + "(" + simpleArguments(*f, -1, "", "", host) + ")";
    *host = f->name + "(" + *host + ")";
    noteCall(f->name);
    return text;
  }
  const std::string routine = kLibraryRoutines[pick(4)];
  noteCall(routine);
  const Expr a = simpleArgument();
  std::string bText, bHost;
  if (chance(30)) {
    bText = innerCall(routine, &bHost);
  } else {
    const Expr b = simpleArgument();
    bText = b.text;
    bHost = b.host;
  }
  const bool swap = chance(50);
  text = routine + "(" + (swap ? bText + ", " + a.text : a.text + ", " + bText) + ")";
  *host = routine + "(" + (swap ? bHost + ", " + a.host : a.host + ", " + bHost) + ")";
  return text;
}

// "target = outer(..., inner(...), ...);": a call of a function or library routine with a
// call in one of its arguments (mostly in one after the first), which may enter the outer one
// and write the parameter cells its arguments wait in. The other arguments are simple, which
// no call writes.
void Generator::nestedCall() {
  std::vector<const Function*> takers;
  for (const auto& f : functions_)
    if (!f.params.empty()) takers.push_back(&f);
  std::string target = locals_[pick(static_cast<int>(locals_.size()))].name;
  // A library routine is called as a function of two ints.
  Function routine{"", Ty::Int, {{"a", Ty::Int}, {"b", Ty::Int}}, nullptr, {}};
  const Function* outer = &routine;
  if (!takers.empty() && chance(55)) {
    outer = takers[pick(static_cast<int>(takers.size()))];
    if (outer->into) target = outer->into->name;
  } else {
    routine.name = kLibraryRoutines[pick(4)];
  }
  const int params = static_cast<int>(outer->params.size());
  const int at = params > 1 && chance(75) ? range(1, params - 1) : pick(params);
  std::string innerHost, host;
  const std::string inner = innerCall(outer->name, &innerHost);
  const std::string args = simpleArguments(*outer, at, inner, innerHost, &host);
  noteCall(outer->name);
  line(target + " = " + outer->name + "(" + args + ");",
       target + " = " + outer->name + "(" + host + ");");
}

void Generator::statement(int depth) {
  --statementBudget_;
  const int kind = pick(100);
  const bool nested = depth < 3 && statementBudget_ > 0;
  if (kind < 21) return assignment();
  if (kind < 25) return chance(70) ? compoundValueOperand() : pointerCompoundValue();
  if (kind < 40) return compoundAssignment();
  if (kind < 55) return mix(expr(0));
  if (kind < 62 && callBudgetLeft() && !locals_.empty()) {
    ++callsMade_;
    if (inMain_ && pointedTo_ && chance(30)) return callThroughPointer();
    if (functions_.empty() || chance(45)) return nestedCall();
    return call();
  }
  if (kind < 66) return pointerAssignment();
  if (kind < 68) return heldPointerStep();
  if (kind < 69) return charStepValue();
  if (kind < 70 && nested) return charLoop(depth);
  if (!nested) return assignment();
  if (kind < 80) return ifStatement(depth);
  if (kind < 92) return loop(depth);
  return switchStatement(depth);
}

void Generator::block(int depth, int count) {
  ++indent_;
  for (int k = 0; k < count; ++k) statement(depth);
  --indent_;
}

// A global or local declaration in both texts ("name" + suffix, as "[8]" or " = 5").
void Generator::declare(Ty ty, const std::string& name, const std::string& suffix) {
  line(std::string(typeName(ty)) + " " + name + suffix + ";",
       std::string(hostTypeName(ty)) + " " + name + suffix + ";");
}

void Generator::declareGlobals() {
  indent_ = 0;
  declare(Ty::Uns, prefix_ + "chk", "");
  cells_.push_back({prefix_ + "chk", 2});
  dump_ += "W(" + prefix_ + "chk);\n";
  const int scalars = range(3, 6);
  for (int k = 0; k < scalars; ++k) {
    Var v{prefix_ + "g" + std::to_string(k), randomType()};
    declare(v.ty, v.name, chance(40) ? " = " + std::to_string(range(-50, 120)) : "");
    cells_.push_back({v.name, sizeOf(v.ty)});
    dump_ += std::string(sizeOf(v.ty) == 2 ? "W(" : "B(") + v.name + ");\n";
    globals_.push_back(v);
  }
  const int arrays = range(2, 3);
  arrays_.reserve(arrays);
  for (int k = 0; k < arrays; ++k) {
    Array a{prefix_ + "a" + std::to_string(k), k == 0 ? Ty::Int : randomType(), 1 << range(2, 4)};
    declare(a.ty, a.name, "[" + std::to_string(a.n) + "]");
    cells_.push_back({a.name, a.n * sizeOf(a.ty)});
    dump_ += "for (k = 0; k < " + std::to_string(a.n) + "; k++) " +
             (sizeOf(a.ty) == 2 ? "W(" : "B(") + a.name + "[k]);\n";
    arrays_.push_back(a);
  }
  for (size_t k = 0; k < arrays_.size(); ++k) {
    if (k > 0 && chance(50)) continue;
    const Array& a = arrays_[k];
    Pointer p{prefix_ + "p" + std::to_string(k), &arrays_[k]};
    declare(a.ty, "*" + p.name, "");
    pointers_.push_back(p);
  }
  const std::string tag = prefix_ + "s";
  std::string members, hostMembers;
  for (const auto& m : kMembers) {
    members += std::string(" ") + typeName(m.ty) + " " + m.name + ";";
    hostMembers += std::string(" ") + hostTypeName(m.ty) + " " + m.name + ";";
  }
  top("struct " + tag + " {" + members + " };\n", "struct " + tag + " {" + hostMembers + " };\n");
  structTag_ = tag;
  // Pointers held in an array of pointers and reached through a pointer to pointers: no part
  // of the outcome (their values are addresses), stepped and read through by heldPointerStep.
  for (const auto& a : arrays_) {
    declare(a.ty, "*" + a.name + "h", "[2]");
    declare(a.ty, "**" + a.name + "hh", "");
  }
  structArray_ = prefix_ + "sv";
  structPointer_ = prefix_ + "sp";
  line("struct " + tag + " " + structArray_ + "[" + std::to_string(kStructs) + "];");
  line("struct " + tag + " *" + structPointer_ + ";");
  line("struct " + tag + " *" + structArray_ + "h[2];");
  cells_.push_back({structArray_, kStructs * 6});
  dump_ += "for (k = 0; k < " + std::to_string(kStructs) + "; k++) { W(" + structArray_ +
           "[k].a); B(" + structArray_ + "[k].b); W(" + structArray_ + "[k].c); B(" + structArray_ +
           "[k].d); }\n";
  indent_ = 1;
}

// Parameters, `locals` assignable locals and three loop counters; every local is given a value
// before any statement reads it.
void Generator::beginFunction(const std::vector<Var>& params, int locals) {
  locals_ = params;
  counters_.clear();
  countersInUse_ = 0;
  loopDepth_ = 0;
  callsMade_ = 0;
  reaches_.clear();
  for (int k = 0; k < locals; ++k) {
    Var v{"v" + std::to_string(k), randomType()};
    declare(v.ty, v.name, "");
    locals_.push_back(v);
  }
  for (int k = 0; k < 3; ++k) {
    counters_.push_back({"i" + std::to_string(k), Ty::Int});
    declare(Ty::Int, counters_.back().name, "");
  }
  for (size_t k = params.size(); k < locals_.size(); ++k)
    line(locals_[k].name + " = " + constant().text + ";");
}

void Generator::function(int index) {
  Function f{
      prefix_ + "f" + std::to_string(index), chance(70) ? Ty::Int : randomType(), {}, nullptr, {}};
  if (chance(30)) f.into = &pointers_[pick(static_cast<int>(pointers_.size()))];
  const int params = range(0, 3);
  for (int k = 0; k < params; ++k) f.params.push_back({"x" + std::to_string(k), randomType()});
  const Ty result = f.into ? f.into->target->ty : f.result;
  const std::string declarator = (f.into ? " *" : " ") + f.name + "(";
  std::string header = typeName(result) + declarator;
  std::string hostHeader = hostTypeName(result) + declarator;
  for (int k = 0; k < params; ++k) {
    header += std::string(k ? ", " : "") + typeName(f.params[k].ty) + " " + f.params[k].name;
    hostHeader +=
        std::string(k ? ", " : "") + hostTypeName(f.params[k].ty) + " " + f.params[k].name;
  }
  top(header + ") {\n", hostHeader + ") {\n");
  beginFunction(f.params, range(1, 3));
  statementBudget_ = range(3, 8);
  while (statementBudget_ > 0) statement(0);
  const Expr e = f.into ? pointerResult(*f.into) : chance(20) ? charValue() : expr(0);
  line("return " + e.text + ";", "return " + e.host + ";");
  top("}\n", "}\n");
  f.reaches = reaches_;
  functions_.push_back(f);
}

// A pointer into the lower half of p's array: p itself, an element's address or a choice of
// the two.
Expr Generator::pointerResult(const Pointer& p) {
  const Array& a = *p.target;
  const Expr i = index(a.n / 2, 1);
  switch (pick(4)) {
    case 0:
      return same(p.name, Ty::Int, 0, 0);
    case 1: {
      Expr e;
      e.text = a.name + " + " + i.text;
      e.host = a.name + " + " + i.host;
      return e;
    }
    case 2: {
      Expr e;
      e.text = "&" + a.name + "[" + i.text + "]";
      e.host = "&" + a.name + "[" + i.host + "]";
      return e;
    }
    default:
      return pointerChoice(p.name, a.name, a.n / 2, 0);
  }
}

void Generator::mainFunction() {
  inMain_ = true;
  // A pointer to one of the functions that take arguments, called in main with calls in its
  // arguments. The host's pointer has the function's parameter list: it takes no other.
  std::vector<const Function*> takers;
  for (const auto& f : functions_)
    if (!f.into && !f.params.empty()) takers.push_back(&f);
  if (!takers.empty() && chance(60)) {
    pointedTo_ = takers[pick(static_cast<int>(takers.size()))];
    functionPointer_ = prefix_ + "fp";
    std::string params;
    for (size_t k = 0; k < pointedTo_->params.size(); ++k)
      params += std::string(k ? ", " : "") + hostTypeName(pointedTo_->params[k].ty);
    top("int (*" + functionPointer_ + ")();\n", std::string(hostTypeName(pointedTo_->result)) +
                                                    " (*" + functionPointer_ + ")(" + params +
                                                    ");\n");
  }
  top("int " + mainName_ + "() {\n", "int " + mainName_ + "() {\n");
  beginFunction({}, range(2, 4));
  for (const auto& p : pointers_) line(p.name + " = " + p.target->name + ";");
  line(structPointer_ + " = " + structArray_ + ";");
  if (pointedTo_) line(functionPointer_ + " = " + pointedTo_->name + ";");
  statementBudget_ = range(8, 20);
  while (statementBudget_ > 0) statement(0);
  for (const auto& v : locals_) mix(same(v.name, v.ty == Ty::Uns ? Ty::Uns : Ty::Int, 0, 0));
  // Where the pointers point is part of the outcome.
  for (const auto& p : pointers_)
    mix(same("(" + p.name + " - " + p.target->name + ")", Ty::Int, 0, 15));
  mix(same("(" + structPointer_ + " - " + structArray_ + ")", Ty::Int, 0, 3));
  line("return 0;");
  top("}\n", "}\n");
}

RandomProgram Generator::run() {
  declareGlobals();
  const int functions = range(0, 4);
  for (int k = 0; k < functions; ++k) function(k);
  mainFunction();
  RandomProgram p;
  p.source = out_;
  p.globals = cells_;
  p.hostSource = host_;
  p.hostDump = dump_;
  return p;
}

}  // namespace

RandomProgram generateProgram(uint32_t seed, const std::string& prefix,
                              const std::string& mainName) {
  RandomProgram p = Generator(seed, prefix, mainName).run();
  p.seed = seed;
  return p;
}

}  // namespace difftest
