// The Fast C compiler's output, line by line: expressions, statements,
// functions, declarations and the peephole pass, with its error texts.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "CCompTestSupport.h"
#include "ccomp/fastc/CCompF.h"
#include "ccomp/linker/BuiltinLibrary.h"

namespace {

using cctest::body;
using cctest::compileFast;

const char* const kGlobals =
    "int x, y, r; char c; unsigned char uc; unsigned u; int *p, *q; int a[10];\n"
    "int f(int m, int n) { return m; }\n";

struct Golden {
  const char* statement;
  const char* lines;  // the body of main after the statement's own lines: "RET"
};

void expectGolden(const Golden& g, int optimize = 0) {
  const auto out =
      compileFast(std::string(kGlobals) + "main() { " + g.statement + " }\n", {optimize, 0, {}});
  EXPECT_EQ(out.errors, 0) << g.statement << "\n" << out.log;
  EXPECT_EQ(body(out, "main"), std::string(g.lines) + "\tRET\n") << g.statement;
}

// Operands, calls and the binary operators with their shortcuts.
TEST(FastCExpressions, Golden) {
  const Golden kCases[] = {
      {"r = x + 5;", "\tLD\tDE,(qx)\n\tLD\tHL,5\n\tADD\tHL,DE\n\tLD\t(qr),HL\n"},
      {"r = 5 + x;", "\tLD\tDE,(qx)\n\tLD\tHL,5\n\tADD\tHL,DE\n\tLD\t(qr),HL\n"},
      {"r = x + 3;",
       "\tLD\tDE,(qx)\n\tEX\tDE,HL\n\tINC\tHL\n\tINC\tHL\n\tINC\tHL\n\tLD\t(qr),HL\n"},
      {"r = x - 10;", "\tLD\tDE,(qx)\n\tLD\tHL,-10\n\tADD\tHL,DE\n\tLD\t(qr),HL\n"},
      {"r = c - x;",
       "\tLD\tA,(qc)\n\tCALL\tCC_SFETCH_DE\n\tLD\tHL,(qx)\n\tCALL\tCCSUB\n\tLD\t(qr),HL\n"},
      {"r = uc;",
       "\tLD\tA,(quc)\n\tLD\tL,A\t; UFetch  (előjel nélküli byte 16 bitre "
       "bővítés)\n\tLD\tH,0\n\tLD\t(qr),HL\n"},
      {"r = p + 2;",
       "\tLD\tDE,(qp)\n\tEX\tDE,HL\n\tINC\tHL\n\tINC\tHL\n\tINC\tHL\n\tINC\tHL\n"
       "\tLD\t(qr),HL\n"},
      {"r = p + 3;", "\tLD\tDE,(qp)\n\tLD\tHL,6\n\tADD\tHL,DE\n\tLD\t(qr),HL\n"},
      // An array name scales as the pointer to its first element.
      {"r = a + 3;", "\tLD\tDE,qa\n\tLD\tHL,6\n\tADD\tHL,DE\n\tLD\t(qr),HL\n"},
      {"r = p - a;",
       "\tLD\tDE,(qp)\n\tLD\tHL,qa\n\tCALL\tCCSUB\n\tEX\tDE,HL\n\tLD\tHL,2\n"
       "\tCALL\tCCDIV\n\tLD\t(qr),HL\n"},
      {"r = p - q;",
       "\tLD\tDE,(qp)\n\tLD\tHL,(qq)\n\tCALL\tCCSUB\n\tEX\tDE,HL\n\tLD\tHL,2\n"
       "\tCALL\tCCDIV\n\tLD\t(qr),HL\n"},
      {"r = u / 8;",
       "\tLD\tDE,(qu)\n\tLD\tHL,3\t; FastDiv belépési pont..\n\tCALL\tCLOGSR\n"
       "\tLD\t(qr),HL\n"},
      {"r = u % 8;",
       "\tLD\tDE,(qu)\n\tLD\tHL,7\t; FastMod belépési pont..\n\tCALL\tCCAND\n"
       "\tLD\t(qr),HL\n"},
      // A signed quotient truncates toward zero: no shift.
      {"r = x / 8;", "\tLD\tDE,(qx)\n\tLD\tHL,8\n\tCALL\tCCDIV\n\tLD\t(qr),HL\n"},
      {"r = x % 8;", "\tLD\tDE,(qx)\n\tLD\tHL,8\n\tCALL\tCCDIV\n\tEX\tDE,HL\n\tLD\t(qr),HL\n"},
      {"r = x / 1;", "\tLD\tDE,(qx)\n\tEX\tDE,HL\n\tLD\t(qr),HL\n"},
      {"r = x * 10;",
       "\tLD\tDE,(qx)\n\tEX\tDE,HL\n\tLD\tB,H\n\tLD\tC,L\n\tADD\tHL,HL\n"
       "\tADD\tHL,HL\n\tADD\tHL,BC\n\tADD\tHL,HL\n\tLD\t(qr),HL\n"},
      {"r = x * 11;", "\tLD\tDE,(qx)\n\tLD\tHL,11\n\tCALL\tCCMULT\n\tLD\t(qr),HL\n"},
      {"r = u < 3;", "\tLD\tDE,(qu)\n\tLD\tHL,3\n\tCALL\tCCULT\n\tLD\t(qr),HL\n"},
      {"r = x < 3;", "\tLD\tDE,(qx)\n\tLD\tHL,3\n\tCALL\tCCLT\n\tLD\t(qr),HL\n"},
      // Addresses compare without sign.
      {"r = p < q;", "\tLD\tDE,(qp)\n\tLD\tHL,(qq)\n\tCALL\tCCULT\n\tLD\t(qr),HL\n"},
      {"r = (x + y) * (x - y);",
       "\tLD\tDE,(qx)\n\tLD\tHL,(qy)\n\tADD\tHL,DE\n\tPUSH\tHL\n\tLD\tDE,(qx)\n\tLD\tHL,(qy)\n"
       "\tCALL\tCCSUB\n\tPOP\tDE\n\tCALL\tCCMULT\n\tLD\t(qr),HL\n"},
      {"f(x, 3);", "\tLD\tHL,(qx)\n\tLD\t(qf-2),HL\n\tLD\tHL,3\n\tCALL\tqf\n"},
      // The inner call of f writes f's cells: the outer argument waits on the stack.
      {"f(1, f(2, 3));",
       "\tLD\tHL,1\n\tPUSH\tHL\n\tLD\tHL,2\n\tLD\t(qf-2),HL\n\tLD\tHL,3\n"
       "\tCALL\tqf\n\tPOP\tDE\n\tLD\t(qf-2),DE\n\tCALL\tqf\n"},
      // A function's name as a value is its address, as an array's is.
      {"r = f;", "\tLD\tHL,qf\n\tLD\t(qr),HL\n"},
      {"r = a[1];",
       "\tLD\tHL,qa\n\tINC\tHL\n\tINC\tHL\n\tCALL\tCC_HL_FROM_ADDR_HL\n\tLD\t(qr),HL\n"},
      {"r = a[2];",
       "\tLD\tHL,4\n\tLD\tDE,qa\n\tADD\tHL,DE\n\tCALL\tCC_HL_FROM_ADDR_HL\n"
       "\tLD\t(qr),HL\n"},
      {"x;", "\tLD\tHL,(qx)\n"},
      {"a;", "\tLD\tHL,qa\n"},
      {"r = 2 + 3 * 4;", "\tLD\tHL,14\n\tLD\t(qr),HL\n"},
  };
  for (const Golden& g : kCases) expectGolden(g);
}

// Assignments, unary and conditional operators.
TEST(FastCOperators, Golden) {
  const Golden kCases[] = {
      {"x = 5;", "\tLD\tHL,5\n\tLD\t(qx),HL\n"},
      {"c = 5;", "\tLD\tHL,5\n\tLD\tA,L\n\tLD\t(qc),A\n"},
      {"x += 2;", "\tLD\tDE,(qx)\n\tEX\tDE,HL\n\tINC\tHL\n\tINC\tHL\n\tLD\t(qx),HL\n"},
      {"x += 10;", "\tLD\tHL,10\n\tLD\tDE,(qx)\n\tADD\tHL,DE\n\tLD\t(qx),HL\n"},
      {"x -= 10;", "\tLD\tHL,-10\n\tLD\tDE,(qx)\n\tADD\tHL,DE\n\tLD\t(qx),HL\n"},
      {"p += 1;", "\tLD\tDE,(qp)\n\tEX\tDE,HL\n\tINC\tHL\n\tINC\tHL\n\tLD\t(qp),HL\n"},
      {"a[x] = 7;",
       "\tLD\tHL,(qx)\n\tADD\tHL,HL\n\tLD\tDE,qa\n\tADD\tHL,DE\n\tEX\tDE,HL\n"
       "\tLD\tHL,7\n\tCALL\tCC_STORE_HL_TO_ADDR_DE\n"},
      {"*p = 3;",
       "\tLD\tHL,(qp)\n\tPUSH\tHL\n\tLD\tHL,3\n\tCALL\tCC_STORE_HL_TO_ADDR_FROM_STACK\n"},
      {"x++;", "\tLD\tHL,(qx)\n\tINC\tHL\n\tLD\t(qx),HL\n\tDEC\tHL\n"},
      {"++x;", "\tLD\tHL,(qx)\n\tINC\tHL\n\tLD\t(qx),HL\n"},
      {"r = &x;", "\tLD\tHL,qx\n\tLD\t(qr),HL\n"},
      {"r = -x;", "\tLD\tHL,(qx)\n\tCALL\tCCNEG\n\tLD\t(qr),HL\n"},
      {"r = c ? x : y;",
       "\tLD\tA,(qc)\n\tCALL\tCC_SFETCH_HL\n\tLD\tA,H\n\tOR\tL\n\tJP\tZ,cc3\n"
       "\tLD\tHL,(qx)\n\tJP\tcc4\ncc3:\n\tLD\tHL,(qy)\ncc4:\n\tLD\t(qr),HL\n"},
      {"r = sizeof(int) + sizeof(char *);", "\tLD\tHL,4\n\tLD\t(qr),HL\n"},
      // The right operand of && and || runs only when the left one does not decide.
      {"r = x && y;",
       "\tLD\tHL,(qx)\n\tLD\tA,H\n\tOR\tL\n\tJP\tZ,cc3\n\tLD\tHL,(qy)\n\tLD\tA,H\n"
       "\tOR\tL\n\tJP\tZ,cc3\n\tLD\tHL,1\ncc3:\n\tLD\t(qr),HL\n"},
      {"r = x || y;",
       "\tLD\tHL,(qx)\n\tLD\tA,H\n\tOR\tL\n\tJP\tNZ,cc3\n\tLD\tHL,(qy)\n\tLD\tA,H\n"
       "\tOR\tL\n\tJP\tZ,cc4\ncc3:\n\tLD\tHL,1\ncc4:\n\tLD\t(qr),HL\n"},
  };
  for (const Golden& g : kCases) expectGolden(g);
}

// Control statements and their labels.
TEST(FastCStatements, Golden) {
  const Golden kCases[] = {
      {"if (x) return 1; else return 2;",
       "\tLD\tHL,(qx)\n\tLD\tA,H\n\tOR\tL\n\tJP\tZ,cc3\n\tLD\tHL,1\n\tRET\ncc3:\n\tLD\tHL,2\n"
       "\tRET\ncc4:\n"},
      {"while (1) x++;",
       "cc3:\n\tLD\tHL,1\n\tLD\tA,H\n\tOR\tL\n\tJP\tZ,cc4\n\tLD\tHL,(qx)\n"
       "\tINC\tHL\n\tLD\t(qx),HL\n\tDEC\tHL\n\tJP\tcc3\ncc4:\n"},
      {"for (;;) break;", "cc5:\n\tJP\tcc6\ncc3:\n\tJP\tcc5\ncc6:\n\tJP\tcc4\n\tJP\tcc3\ncc4:\n"},
      {"switch (x) { case -1: r = 1; break; default: r = 2; }",
       "\tLD\tHL,(qx)\n\tJP\tcc5\ncc6:\n\tLD\tHL,1\n\tLD\t(qr),HL\n\tJP\tcc4\ncc7:\n\tLD\tHL,2\n"
       "\tLD\t(qr),HL\n\tJP\tcc4\ncc5:\n\tCALL\tCCSWITCH\n\tDW\tcc6,-1\n\tDW\t0\n\tJP\tcc7\ncc4:"
       "\n"},
      {"goto out; x = 1; out: r = 2;",
       "\tJP\tcc3\n\tLD\tHL,1\n\tLD\t(qx),HL\ncc3:\n\tLD\tHL,2\n\tLD\t(qr),HL\n"},
  };
  for (const Golden& g : kCases) expectGolden(g);
}

std::string mainText(const cctest::Compiled& c) { return c.main(); }

// Function definitions: the data area, the parameter cells and the entry.
TEST(FastCFunctions, DataAreaAndEntry) {
  const auto out = compileFast(
      "int add(int a, int b) { int s; char t[12]; s = a + b; return s; }\n"
      "main() { }\n");
  ASSERT_EQ(out.errors, 0) << out.log;
  const std::string m = mainText(out);
  EXPECT_NE(m.find("qadd_data_area:\n\tmblock $0EAC\nqadd_s:\n\tDW\t0\nqadd_t:\n\tDS\t12\n"
                   "\tendmb\n\n\nqadd_b:\n\tDW\t0\nqadd_a:\n\tDW\t0\nqadd:\n\tLD\t(qadd_b),HL\n"),
            std::string::npos)
      << m;
  EXPECT_EQ(body(out, "main"), "\tRET\n");
}

TEST(FastCFunctions, PrototypeWithParametersOnlyDeclares) {
  const auto out = compileFast(
      "int add(int a, int b);\n"
      "main() { add(1, 2); }\n"
      "int add(int a, int b) { return a + b; }\n");
  EXPECT_EQ(out.errors, 0) << out.log;
  const std::string all = out.all();
  size_t n = 0;
  for (size_t at = all.find("qadd_data_area:"); at != std::string::npos;
       at = all.find("qadd_data_area:", at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << all;
}

struct ErrorCase {
  const char* source;
  const char* message;
};

// The source fails with the message, and nothing is assembled.
void expectRefused(const ErrorCase& e) {
  const auto out = compileFast(e.source);
  EXPECT_GT(out.errors, 0) << e.source;
  EXPECT_NE(out.log.find(e.message), std::string::npos) << e.source << "\n" << out.log;
  EXPECT_EQ(out.log.find("Indul az asm fordítás.."), std::string::npos) << e.source;
}

TEST(FastCErrors, Texts) {
  const ErrorCase kCases[] = {
      {"main() { x = ; }", "szintaktikai hiba."},
      {"main() { x = {; }", "szintaktikailag hibás a kifejezés"},
      {"int x; main() { x = 1 +; }", "szintaktikai hiba."},
      {"int x, y; main() { x = y = 1; }", "többszörös hozzárendelés nem lehetséges"},
      // An assignment is a whole expression in the dialect: its value is refused.
      {"unsigned char uc; int r; main() { if ((uc = 3) > 1) r = 2; }",
       "az értékadás értéke nem használható fel: az értékadás csak önálló kifejezés lehet"},
      {"char c; int r; main() { while ((c += 100) != 0) r++; }",
       "az értékadás értéke nem használható fel: az értékadás csak önálló kifejezés lehet"},
      {"int x; main() { x = (1 + 2; }", "Szintaktikai hiba. Hiányzó ')'.."},
      {"int x; main() { x = 0x; }", "hibás hexa szám"},
      {"int x; main() { &x = 1; }",
       "Értékadás esetéb a '&' operátor nem szerepelhet az egyenlőségjel bal ildalán"},
      {"int x; main() { x = 1 : 2; }", "hiányzó '?' operátor"},
      {"int x; main() { x = 3++; }",
       "A következő operátor nem használható ebben a kontextusban: ++"},
      {"int a[2]; main() { a[1]++; }",
       "ilyen kontextusban nem használható a következő operátor: ++"},
      {"int x; main() { x.y = 1; }", "hibás struktúra tag: y"},
      {"int x; main() { x = x[1]; }", "a következő változó nem tömb és nem pointer: x"},
      {"int x; main() { x = sizeof(x); }", "meg kell adni a típust"},
      {"#define A 1\n#define A 2\nmain() { }", "már definiálva"},
      {"int f_x; f() { int x; }", "már definiálva"},
      // What a prototype may hold is refused in a head that has a body.
      {"int f(int a) { return a; }\nint f(int b) { return b; }\nmain() { }",
       "[Sor: 2], (f) + 0: már definiálva"},
      {"int f(int, int b) { return b; }\nmain() { }", "[Sor: 1], (f) + 0: illegális symbol név"},
      {"int **p[3];", "túl mélyreható indirekció"},
      {"int a[-2];", "negatív méret illegális"},
      {"int a[-32767 - 1];", "negatív méret illegális"},
      // Nothing larger than the address space, and no size that overflows.
      {"char a[70000];", "túl sok adat"},
      {"int a[0x7fffffff];", "túl sok adat"},
      {"struct s { char a[40000]; char b[40000]; } v;", "túl sok adat"},
      {"struct s { char a[60000]; } v[60000];", "túl sok adat"},
      {"int *p = 5;", "nem rendelhető a pointer-hez"},
      {"int x = \"s\";", "char pointer vagy array hozzárendelés kell"},
      {"struct s { int a; int b; } v = {1};", "túl sok adat"},
      {"main() { case 1: ; }", "nincs 'switch'"},
      {"main() { break; }", "nincs körülvevő ciklus vagy switch"},
      {"main() { int x; x = 1; int y; }", "először deklarálni kell a blokkban"},
      {"#pragma mblock $100\n", "Hibásan megadott 'mblock' pragma!"},
      {"#pragma link sideways\n", "Nincs ilyen pragma-link opció!"},
      {"#pragma nosuch\n", "Hibás pragma!"},
      {"main() { int x; x = (1)); }", "hiányzó kezdő zárójel '('"},
      // Two operands without an operator between them: outside brackets the expression ends
      // where a ';' is missing.
      {"int a; f() { return a a; }", "hiányzó ';'"},
      {"int x, a; main() { x = (a) 2; }", "hiányzó ';'"},
      {"int x, a; main() { x = a++ 'c'; }", "hiányzó ';'"},
      {"int x, a; main() { x = f(a sizeof(int)); }", "szintaktikai hiba."},
      {"int x; main() { x = 10L; }", "a fordító nyelvjárása nem ismeri a szám utótagját: 10L"},
      // Constant folding and constant expressions.
      {"int a[1 / 0];", "osztás nullával"},
      {"int r = 5 % (2 - 2);", "osztás nullával"},
      {"int r = (-32767 - 1) / -1;", "konstans számítás: túlcsordulás"},
      {"int n; int a[n];", "konstans kifejezésnek kell lennie"},
      {"int n; int r = n;", "konstans kifejezésnek kell lennie"},
      {"int x; main() { switch (x) { case x: ; } }", "konstans kifejezésnek kell lennie"},
      {"int x; main() { switch (x) { case : ; } }", "konstans kifejezésnek kell lennie"},
      {"int r = 1 && 2;", "konstans kifejezésnek kell lennie"},
  };
  for (const ErrorCase& e : kCases) expectRefused(e);
}

// An operator left without its operand (the one in front of it was refused)
// adds nothing: the refusal is the one message, and constant folding says
// nothing of its own.
TEST(FastCErrors, MissingOperandIsReportedOnce) {
  const char* const kSources[] = {
      "int x; main() { x = &5 + 1; }",
      "int g() { return 1; } int x; main() { x = *g() + 1; }",
      "int g() { return 1; } int x; main() { x = *g(); }",
      "int x; main() { x = 1 + &5 * 2 - 3; }",
  };
  for (const char* source : kSources) {
    const auto out = compileFast(source);
    EXPECT_EQ(out.errors, 1) << source << "\n" << out.log;
    EXPECT_NE(out.log.find("szintaktikai hiba."), std::string::npos) << source << "\n" << out.log;
    EXPECT_EQ(out.log.find("stack méret"), std::string::npos) << source << "\n" << out.log;
  }
}

// Fast C has no floating point: a program that uses it is refused, and the
// message names the line.
TEST(FastCErrors, FloatingPointIsRefused) {
  const ErrorCase kCases[] = {
      {"int a;\ndouble d;\n",
       "[Sor: 2], file kezdete + 2: lebegőpontos típus nem használható a "
       "Fast C-ben: double"},
      {"float g() { return 1; }\n",
       "[Sor: 1], file kezdete + 1: lebegőpontos típus nem "
       "használható a Fast C-ben: float"},
      {"int main() {\n  float f;\n  return 1;\n}\n",
       "[Sor: 2], (main) + 1: lebegőpontos típus nem használható a Fast C-ben: float"},
      {"int f(int a,\n double x) { return a; }\n",
       "[Sor: 2], (f) + 1: lebegőpontos típus nem használható a Fast C-ben: double"},
      {"int r;\nmain() {\n  r = sizeof(double);\n}\n",
       "[Sor: 3], (main) + 1: lebegőpontos típus nem használható a Fast C-ben: double"},
      {"int r;\nmain() {\n  r = 1.5;\n}\n",
       "[Sor: 3], (main) + 1: lebegőpontos konstans nem használható a Fast C-ben"},
      {"int r;\nmain() {\n  r = .5e3;\n}\n",
       "[Sor: 3], (main) + 1: lebegőpontos konstans nem használható a Fast C-ben"},
  };
  for (const ErrorCase& e : kCases) expectRefused(e);
}

// Parameters and locals are static cells, so a function must not be entered
// again before it returns: a call that makes a cycle is warned about, naming
// the function entered again; the program still compiles.
TEST(FastCWarnings, RecursionNamesTheFunction) {
  const char* const kWarning = "rekurzív hívás, a Fast C függvényei nem hívhatják újra magukat: ";
  const ErrorCase kCases[] = {
      {"int f(int n) {\n  if (n) return f(n - 1);\n  return 0;\n}\n", "[Sor: 2], (f) + 1: "},
      {"int h(int n);\nint g(int n) { return h(n); }\nint h(int n) {\n  return g(n) + 1;\n}\n",
       "[Sor: 4], (h) + 1: "},
  };
  for (const ErrorCase& e : kCases) {
    const auto out = compileFast(e.source);
    EXPECT_EQ(out.errors, 0) << e.source << "\n" << out.log;
    const std::string name = std::string(e.message).find("(f)") != std::string::npos ? "f" : "g";
    EXPECT_NE(out.log.find(std::string(e.message) + kWarning + name), std::string::npos)
        << e.source << "\n"
        << out.log;
  }
  // Calls that nest or repeat without a cycle are no recursion.
  const auto plain = compileFast(
      "int f(int a, int b) { return a + b; }\nint g(int a) { return f(a, f(a, 1)); }\n"
      "main() { g(1); g(2); f(g(3), 4); }\n");
  EXPECT_EQ(plain.errors, 0) << plain.log;
  EXPECT_EQ(plain.log.find(kWarning), std::string::npos) << plain.log;
}

// A call through a function pointer may enter any function whose address the program takes:
// when one of those can reach the caller, the call is warned about at its line, naming the
// caller, also when the address is taken after it.
TEST(FastCWarnings, RecursionThroughAPointerNamesTheCaller) {
  const char* const kWarning =
      "rekurzív hívás függvénymutatón át, a Fast C függvényei nem hívhatják újra magukat: ";
  struct Case {
    const char* source;
    const char* head;  // the report head of the warning, "" when none is due
    const char* name;
  };
  const Case kCases[] = {
      {"int (*p)();\nint g(int n) {\n  if (n) return p(n - 1);\n  return 0;\n}\n"
       "main() { p = g; g(3); }\n",
       "[Sor: 3], (g) + 1: ", "g"},
      {"int (*p)();\nint g(int n) {\n  if (n) return (*p)(n - 1);\n  return 0;\n}\n"
       "int h(int n) { return g(n); }\nmain() { p = &h; h(3); }\n",
       "[Sor: 3], (g) + 1: ", "g"},
      {"int (*p)();\nint f(int n) { return p(n); }\nint g(int n) { return f(n) + 1; }\n"
       "main() { p = g; g(3); }\n",
       "[Sor: 2], (f) + 0: ", "f"},
      {"int (*p)();\nint g(int n) { return n + 1; }\nmain() {\n  p = g;\n  p(3);\n}\n", "", ""},
      {"int (*p)();\nint g(int n) { return n + 1; }\nint h(int n) { return p(n); }\n"
       "main() { p = g; h(3); }\n",
       "", ""},
  };
  for (const Case& c : kCases) {
    const auto out = compileFast(c.source);
    EXPECT_EQ(out.errors, 0) << c.source << "\n" << out.log;
    if (*c.head == 0)
      EXPECT_EQ(out.log.find(kWarning), std::string::npos) << c.source << "\n" << out.log;
    else
      EXPECT_NE(out.log.find(std::string(c.head) + kWarning + c.name), std::string::npos)
          << c.source << "\n"
          << out.log;
  }
}

// Fast C over the built-in routine library and, when given, more library lines of a test's own.
cctest::Compiled compileFastOverBuiltin(const std::string& utf8Source,
                                        const std::string& moreLibrary = "") {
  base::StringList library = ccomp::builtinLibraryLines();
  base::StringList more;
  more.setText(moreLibrary);
  for (const auto& line : more) library.add(line);
  toolchain::BuildSettings settings;
  settings.CompilerType = 1;
  base::RecordingOutputLog log;
  const toolchain::CompileResult result = toolchain::Toolchain(library).Compile(
      base::text::utf8ToCp1250(utf8Source), settings, "", &log);
  cctest::Compiled compiled;
  for (const auto& line : result.output) compiled.lines.push_back(base::text::cp1250ToUtf8(line));
  compiled.log = log.text();
  compiled.errors = result.errors;
  return compiled;
}

// The warnings of routines shared by the interrupt and the main program, each with its head.
std::vector<std::string> sharedRoutineWarnings(const std::string& log) {
  std::vector<std::string> found;
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find("hívás a megszakításból") != std::string::npos) found.push_back(line);
  }
  return found;
}

// The interrupt enters ItCallBack in the middle of any call of the main program: a routine
// with cells (parameters or locals; the library's routines too) that both ItCallBack's calls
// and main's reach is entered again whenever the interrupt comes during the main program's
// call. Each is warned about once, naming it and its caller on each side, at the line of the
// main program's call that leads to it; the program still compiles. A routine only one side
// reaches, and one without cells, draws no warning.
TEST(FastCWarnings, RoutinesTheInterruptAndTheMainProgramShareAreNamed) {
  const std::string kWarning =
      "hívás a megszakításból és a főprogramból, a Fast C függvényei nem hívhatják újra "
      "magukat: ";
  const std::string kInterrupt = " (hívója a megszakításban: ", kMain = ", a főprogramban: ";
  // A routine of cells that a routine of none calls, in a library of the test's own.
  const std::string kLibrary =
      ";alnk: qSetByte\nqSetByte_data_area:\n@p0:\n\tdw 0\nqSetByte:\n\tld a,l\n"
      "\tld hl,(@p0)\n\tld (hl),a\n\tret\n\tendp\n;#end\n"
      ";alnk: qSetTop @qSetByte\nqSetTop:\n\tld (qSetByte-2),hl\n\tld l,0\n"
      "\tjp qSetByte\n;#end\n";
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> warnings;  // each: its head, then the name and the callers
  };
  const std::string start = "int n;\n";
  const std::string install = "  InitInterrupt(DefUserIT);\n";
  const Case kCases[] = {
      {"a library routine both call",
       start + "ItCallBack() {\n  Poke(0x8000, 1);\n}\nmain() {\n" + install +
           "  for (;;) Poke(0x9000, 2);\n}\n",
       {"[Sor: 7], (main) + 2: " + kWarning + "Poke" + kInterrupt + "ItCallBack" + kMain +
        "main)"}},
      {"through a function of the program on each side",
       start +
           "ItCallBack() {\n  tick();\n}\ntick() {\n  Out(0, n);\n}\n"
           "fill(int a) {\n  Out(a, 5);\n}\nmain() {\n" +
           install + "  fill(3);\n}\n",
       {"[Sor: 9], (fill) + 1: " + kWarning + "Out" + kInterrupt + "tick" + kMain + "fill)"}},
      {"a function of the program, and what it calls",
       start +
           "draw(int x, int y) {\n  PokeW(x, y);\n}\nItCallBack() {\n  draw(1, 2);\n}\n"
           "main() {\n" +
           install + "  draw(3, 4);\n}\n",
       {"[Sor: 3], (draw) + 1: " + kWarning + "PokeW" + kInterrupt + "draw" + kMain + "draw)",
        "[Sor: 10], (main) + 2: " + kWarning + "draw" + kInterrupt + "ItCallBack" + kMain +
            "main)"}},
      {"locals are cells too",
       start +
           "count() {\n  int k;\n  k = n;\n  n = k + 1;\n}\nItCallBack() {\n  count();\n}\n"
           "main() {\n" +
           install + "  count();\n}\n",
       {"[Sor: 12], (main) + 2: " + kWarning + "count" + kInterrupt + "ItCallBack" + kMain +
        "main)"}},
      {"a library routine without cells reaching one with them",
       start + "ItCallBack() {\n  SetTop(0x8000);\n}\nmain() {\n" + install +
           "  SetByte(0x9000, 7);\n}\n",
       {"[Sor: 7], (main) + 2: " + kWarning + "SetByte" + kInterrupt + "SetTop" + kMain + "main)"}},
      {"main calls the callback itself",
       start + "ItCallBack() {\n  int t;\n  t = n;\n}\nmain() {\n" + install +
           "  ItCallBack();\n}\n",
       {"[Sor: 8], (main) + 2: " + kWarning + "ItCallBack" + kInterrupt + "DefUserIT" + kMain +
        "main)"}},
      {"through a function pointer",
       start +
           "int (*job)();\nshow(int v) {\n  n = v;\n}\nItCallBack() {\n  show(1);\n}\n"
           "main() {\n" +
           install + "  job = show;\n  job(2);\n}\n",
       {"[Sor: 12], (main) + 3: " + kWarning + "show" + kInterrupt + "ItCallBack" + kMain +
        "main)"}},
      {"a function without cells both call",
       start +
           "beep() {\n  n = n + 1;\n}\n"
           "ItCallBack() {\n  beep();\n}\nmain() {\n" +
           install + "  beep();\n}\n",
       {}},
      {"a library routine without cells both call",
       start + "ItCallBack() {\n  n = Peek(0x8000);\n}\nmain() {\n" + install +
           "  n = Peek(0x9000) + strlen(\"ab\");\n}\n",
       {}},
      {"only the interrupt calls it",
       start + "ItCallBack() {\n  Poke(0x8000, 1);\n}\nmain() {\n" + install +
           "  PokeW(0x9000, 2);\n}\n",
       {}},
      {"only the main program calls it",
       start + "ItCallBack() {\n  n = n + 1;\n}\nmain() {\n" + install + "  Poke(0x9000, 2);\n}\n",
       {}},
      {"no interrupt callback", start + "main() {\n  Poke(0x9000, 2);\n}\n", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto out = compileFastOverBuiltin(c.source, kLibrary);
    EXPECT_EQ(out.errors, 0) << c.source << "\n" << out.log;
    EXPECT_EQ(sharedRoutineWarnings(out.log), c.warnings) << c.source << "\n" << out.log;
  }
}

// The game of the report: the main loop fills a screen area with Poke while the interrupt
// callback pokes too. It builds, and the one warning names Poke; Small C passes arguments on
// the stack and says nothing.
TEST(FastCWarnings, AGameWhoseLoopAndInterruptBothPokeBuildsWithAWarning) {
  const std::string source =
      "int frame;\nItCallBack() {\n  Poke(0x8000 + (frame & 255), frame);\n"
      "  frame = frame + 1;\n}\nmain() {\n  int i;\n  InitInterrupt(DefUserIT);\n"
      "  for (;;)\n    for (i = 0; i < 256; i++) Poke(0x9000 + i, i);\n}\n";
  for (const int compiler : {1, 0}) {
    toolchain::BuildSettings settings;
    settings.CompilerType = compiler;
    toolchain::Toolchain tc;
    const toolchain::BuildResult r =
        tc.BuildC(base::text::utf8ToCp1250(source), "game.c", settings);
    EXPECT_TRUE(r.ok()) << r.log.text();
    EXPECT_FALSE(r.cas.empty());
    const std::vector<std::string> warnings = sharedRoutineWarnings(r.log.text());
    if (compiler == 0) {
      EXPECT_EQ(warnings, std::vector<std::string>{}) << r.log.text();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << r.log.text();
    EXPECT_NE(warnings[0].find("[Sor: 10], (main) + "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(": Poke (hívója a megszakításban: ItCallBack, a főprogramban: "
                               "main)"),
              std::string::npos)
        << warnings[0];
  }
}

// A number beyond 16 bits is warned of at its line, as Small C does, and no more than 32 bits
// of it reach the assembler.
TEST(FastCWarnings, NumbersBeyond16Bits) {
  const std::pair<const char*, const char*> kCases[] = {
      {"65541", "LD\tHL,65541"},
      {"4294967301", "LD\tHL,5"},
      {"0x100000005", "LD\tHL,5"},
      {"0x12345", "LD\tHL,74565"},
  };
  for (const auto& [number, load] : kCases) {
    const auto out = compileFast(std::string("int x;\nmain() {\n  x = ") + number + ";\n}\n");
    EXPECT_EQ(out.errors, 0) << number << "\n" << out.log;
    EXPECT_NE(out.log.find("[Sor: 3], (main) + 1: figyelmeztetés: a konstans nem fér el 16 biten"),
              std::string::npos)
        << number << "\n"
        << out.log;
    EXPECT_NE(body(out, "main").find(load), std::string::npos) << number << "\n"
                                                               << body(out, "main");
  }
  const auto plain = compileFast("int x;\nmain() { x = 65535 + 0xFFFF + 32767; }\n");
  EXPECT_EQ(plain.log.find("figyelmeztetés"), std::string::npos) << plain.log;
}

// Globals, the GLOBAL HEAP block, initialisers and structure directives.
TEST(FastCDeclarations, DataLayout) {
  struct Case {
    const char* source;
    const char* text;
  };
  const Case kCases[] = {
      {"int v[5] = {1, 2};", "qv:\tDW 1,2\n\tDS\t6\n"},
      {"char s[] = \"ab\";", "qs:\tDB 97,98,0\n"},
      {"char *s = \"ab\";", "qs:\tDW $+2\n\tDB 97,98,0\n"},
      {"int *s = 0;", "qs:\tDW 0\n"},
      {"int g;", "\tmblock $0EAC\n; --- GLOBAL HEAP ---\n;int g;\nqg:\tDW 0\n\tendmb\n"},
      {"union u { int a; char b; } v;", "\tstruct\tu,\n\ta.b,\n\tb.w\n"},
      {"struct s { int a; char b; char c[10]; };", "\tstruct\ts,\n\ta.w,\n\tb.b,\n\tc.10\n"},
      // A tag inside a body is a tag of its own; its members are not the outer one's.
      {"struct o { int a; struct i { char x; char y; } b; int c; };",
       "\tstruct\to,\n\ta.w,\n\tb.w,\n\tc.w\n\tstruct\ti,\n\tx.b,\n\ty.b\n"},
  };
  for (const Case& c : kCases) {
    const auto out = compileFast(c.source);
    const std::string m = out.main();
    EXPECT_NE(m.find(c.text), std::string::npos) << c.source << "\n" << m << out.log;
  }
}

// An mblock is open whether or not the compiler reads its address as a number
// (the assembler reads it): globals stay in it and out of the GLOBAL HEAP.
TEST(FastCDeclarations, OpenMblockKeepsGlobalsInPlace) {
  for (const char* address : {"0x1000+16", "4000h", "0x1000", "12"}) {
    const auto out =
        compileFast(std::string("#pragma mblock ") + address + "\nint g;\n#pragma endmb\nint h;\n");
    const std::string m = out.main();
    const size_t g = m.find("qg:\tDW 0\n");
    const size_t heap = m.find("; --- GLOBAL HEAP ---");
    ASSERT_NE(g, std::string::npos) << address << "\n" << m;
    ASSERT_NE(heap, std::string::npos) << address << "\n" << m;
    EXPECT_LT(g, heap) << address << "\n" << m;
  }
}

TEST(FastCDeclarations, HeapBlockStaysInItsSection) {
  const auto out = compileFast("#pragma link front\nint a;\n#pragma link\nint b;\nmain() { }\n");
  EXPECT_EQ(out.errors, 0) << out.log;
  const std::string all = out.all();
  const size_t block = all.find("; --- GLOBAL HEAP ---");
  const size_t end = all.find("\tendmb", block);
  ASSERT_NE(block, std::string::npos) << all;
  const size_t b = all.find("qb:");
  EXPECT_TRUE(b > block && b < end) << all;
  EXPECT_EQ(all.find("; --- GLOBAL HEAP ---", block + 1), std::string::npos) << all;
}

TEST(FastCDriver, EmptySourceAndLog) {
  const auto out = compileFast("");
  EXPECT_EQ(out.errors, 0);
  EXPECT_EQ(out.main(), "\t; --- End of Compilation ---\n\n\n");
  EXPECT_NE(out.all().find("\t#define FAST_C"), std::string::npos);
  // Z80, FAST_C and the test library's two constants.
  EXPECT_NE(out.log.find("Szimbólumok száma: 4"), std::string::npos) << out.log;
  EXPECT_NE(out.log.find("  Felszabadított byte-ok száma: 0"), std::string::npos);
  EXPECT_NE(out.log.find("Indul az asm fordítás.."), std::string::npos);
}

// Statements nest by recursion: a source nested past the bound stops with an
// error instead of overflowing the stack.
TEST(FastCDriver, DeepNestingIsRefused) {
  auto repeat = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string kCases[] = {
      "main() {\n" + repeat("{\n", 100000) + repeat("}\n", 100000) + "}\n",
      "int a; main() {\n" + repeat("if (a)\n", 100000) + "a = 2; }\n",
      "int a; main() {\n" + repeat("while (a)\n", 100000) + "a = 0; }\n",
      "int a; main() {\n" + repeat("do\n", 100000) + "a = 0;" + repeat("while (a);\n", 100000) +
          "}\n",
      "int a; main() {\n" + repeat("for (;;)\n", 100000) + "a = 0; }\n",
      "int a; main() {\n" + repeat("switch (a)\n", 100000) + "a = 0; }\n",
  };
  for (const std::string& source : kCases) {
    const auto out = compileFast(source);
    EXPECT_GE(out.errors, 1) << source.substr(0, 40);
    EXPECT_NE(out.log.find("túl mély egymásba ágyazás"), std::string::npos) << source.substr(0, 40);
  }
  // Nesting within the bound compiles.
  const auto fine = compileFast("int a; main() {\n" + repeat("{ if (a)\n", 100) + ";" +
                                repeat("}\n", 100) + "}\n");
  EXPECT_EQ(fine.errors, 0) << fine.log;
}

// A block still open at the end of the source is an error, not a success.
TEST(FastCDriver, BlockOpenAtTheEndIsAnError) {
  for (const char* source :
       {"main() {", "int a; main() { a = 1;", "main() { { }", "main() {\n{\n{\n"}) {
    const auto out = compileFast(source);
    EXPECT_GE(out.errors, 1) << source;
    EXPECT_NE(out.log.find("Hiányzó záró '}' !"), std::string::npos) << source << "\n" << out.log;
    EXPECT_EQ(out.log.find("Indul az asm fordítás.."), std::string::npos) << source;
  }
  EXPECT_EQ(compileFast("main() { { } }").errors, 0);
}

TEST(FastCDriver, MacrosAndConditionals) {
  const auto out = compileFast(
      "int r;\n#define N 3\n#ifdef N\nint yes;\n#endif\n#undef N\n#ifdef N\nint no;\n#endif\n"
      "#ifdef FAST_C\nint fast;\n#endif\nmain() { r = KEY_7 + Z80; }\n");
  EXPECT_EQ(out.errors, 0) << out.log;
  const std::string m = out.main();
  EXPECT_NE(m.find("qyes:"), std::string::npos);
  EXPECT_EQ(m.find("qno:"), std::string::npos);
  EXPECT_NE(m.find("qfast:"), std::string::npos);
  EXPECT_EQ(body(out, "main"), "\tLD\tHL,385\n\tLD\t(qr),HL\n\tRET\n");
}

// The peephole pass.
TEST(FastCOptimizer, Patterns) {
  struct Case {
    const char* source;
    const char* function;
    const char* lines;
    const char* saved;
  };
  const Case kCases[] = {
      {"int f(int a) { return a + 7; }", "f",
       "\tLD\t(qf_a),HL\n\tEX\tDE,HL\t\t; 'DE'-be az utolsó paraméter..\n\tLD\tHL,7\n\tADD\tHL,DE\n"
       "\tRET\n",
       "3"},
      {"int f(int a) { return a; }", "f", "\tLD\t(qf_a),HL\n\tRET\n", "3"},
      {"int x, y, r; g() { r = x + y > 5; }", "g",
       "\tLD\tDE,(qx)\n\tLD\tHL,(qy)\n\tADD\tHL,DE\n\tLD\tDE,5\n"
       "\tCALL\tCCLT\t; Konstans hasonlítás paraméter csere\n\tLD\t(qr),HL\n\tRET\n",
       "1"},
      {"int x, y, r; g() { r = x + y == 5; }", "g",
       "\tLD\tDE,(qx)\n\tLD\tHL,(qy)\n\tADD\tHL,DE\n\tLD\tDE,5\n\tCALL\tCCEQ\n\tLD\t(qr),HL\n"
       "\tRET\n",
       "1"},
      {"int x, r; g() { r = x * 3; }", "g",
       "\tLD\tHL,(qx)\t; Optimalizálásnál megcserélve.\n\tLD\tB,H\n\tLD\tC,L\n\tADD\tHL,BC\n"
       "\tADD\tHL,BC\n\tLD\t(qr),HL\n\tRET\n",
       "1"},
      {"char c; int r; g() { r = c * 3; }", "g",
       "\tLD\tA,(qc)\n\tCALL\tCC_SFETCH_HL\n\tLD\tB,H\n\tLD\tC,L\n\tADD\tHL,BC\n\tADD\tHL,BC\n"
       "\tLD\t(qr),HL\n\tRET\n",
       "1"},
      {"unsigned char c; int r; g() { r = c * 3; }", "g",
       "\tLD\tA,(qc)\n\tLD\tL,A\t; UFetch  (előjel nélküli byte 16 bitre bővítés)\n\tLD\tH,0\n"
       "\tLD\tB,H\n\tLD\tC,L\n\tADD\tHL,BC\n\tADD\tHL,BC\n\tLD\t(qr),HL\n\tRET\n",
       "1"},
  };
  for (const Case& c : kCases) {
    const auto out = compileFast(c.source, {1, 0, {}});
    EXPECT_EQ(out.errors, 0) << out.log;
    EXPECT_EQ(body(out, c.function), c.lines) << c.source;
    EXPECT_NE(out.log.find(std::string("Felszabadított byte-ok száma: ") + c.saved),
              std::string::npos)
        << c.source << "\n"
        << out.log;
    const auto plain = compileFast(c.source);
    EXPECT_NE(plain.log.find("Felszabadított byte-ok száma: 0"), std::string::npos);
  }
}

// A rewrite that would change a register whose value is still used is left
// out: here DE must receive the pointer that "EX DE,HL" moves out of HL
// before k is scaled and added.
TEST(FastCOptimizer, RewritesKeepValuesInUse) {
  for (const char* type : {"int", "char", "unsigned char"}) {
    const std::string source =
        std::string("int *v, *w; int r; ") + type + " k; g() { w = v + r * 5 + k; }";
    const auto optimised = compileFast(source, {1, 0, {}});
    EXPECT_EQ(optimised.errors, 0) << optimised.log;
    // The product r * 5 is still optimised; the load of k is not.
    EXPECT_NE(body(optimised, "g").find("; Optimalizálásnál megcserélve."), std::string::npos);
    EXPECT_NE(body(optimised, "g").find("\tEX\tDE,HL\n\tADD\tHL,HL\n\tADD\tHL,DE\n\tLD\t(qw),HL\n"),
              std::string::npos)
        << source << "\n"
        << body(optimised, "g");
  }
}

TEST(FastCOptimizer, ComparisonNamesMatchAsWholeWords) {
  std::string mirrored;
  EXPECT_EQ(ccomp::CCompF::MirrorComparison("CALL CCNEG", mirrored), "");
  EXPECT_EQ(ccomp::CCompF::MirrorComparison("CALL\tCCGT", mirrored), "CCGT");
  EXPECT_EQ(mirrored, "CCLT");
  EXPECT_EQ(ccomp::CCompF::MirrorComparison("CALL CCUGE", mirrored), "CCUGE");
  EXPECT_EQ(mirrored, "CCULE");
  // A negation after a load of a constant is left alone.
  const auto out = compileFast("int x, y, r; g() { r = -(x + y) + 7; }", {1, 0, {}});
  EXPECT_EQ(body(out, "g").find("CCNE\t"), std::string::npos);
}

// The expression parser's postfix lists and the folding of constants.
class ParserFixture : public ::testing::Test {
 protected:
  // A compiler reading the source, ready for one expression.
  std::unique_ptr<ccomp::CCompF> read(const std::string& source) {
    auto cc = std::make_unique<ccomp::CCompF>(&linker, nullptr);
    cc->AddSource(source, false);
    cc->ResetState();
    cc->Symbols.assign(1, ccomp::FSYMBOL{});
    cc->ClearLine();
    return cc;
  }
  static std::string postfix(const ccomp::CCompF& cc) {
    std::string out;
    for (int i = 0; i < cc.Postfix.Count(); ++i) {
      if (!out.empty()) out += " ";
      const auto& e = cc.Postfix.At(i);
      out += e.Text;
      if (e.Text == ",") out += std::to_string(e.ArgCount);
    }
    return out;
  }
  base::StringList lib = cctest::testLibrary();
  ccomp::AutoLinker linker{&lib};
};

TEST_F(ParserFixture, PostfixLists) {
  const std::pair<const char*, const char*> kCases[] = {
      {"a + b * c;", "a b c * +"},
      {"x = f(a, b) + 1;", "x a ,0 b f 1 + ="},
      {"p->m[i];", "p m i ] ->"},
      {"c ? a : b;", "c ? a : b :::"},
      {"-5 * n;", "-5 n *"},
      {"f();", "f"},
      {"a - 5;", "a 5 -"},
      {"- 5;", "-5"},
      {"-(5);", "5 -"},
      {"0x1F + 0X1f + 010;", "31 31 + 10 +"},
      {"'x';", "120"},
      {"a <<= 2;", "a 2 <<="},
      {"f(a, f(b, c), d);", "a ,0 b ,0 c f ,1 d f"},
      // The left operand of && and || is followed by its test.
      {"a && b || c;", "a #AND# b && #OR# c ||"},
  };
  for (const auto& [source, expected] : kCases) {
    auto cc = read(source);
    cc->ParseExpression(";");
    EXPECT_EQ(postfix(*cc), expected) << source;
  }
}

// The peephole rewrites on hand-written listings: each fires only where the
// registers it leaves with other values are written before they are read, or
// the code returns or jumps to an internal label.
// Every operator the source writes is read whole into its own code, in front of an operand into
// its prefix form; the table gives the code's spelling back, and holds no written operator that
// is not listed here.
TEST_F(ParserFixture, EveryOperatorSpellingReadsAsItsCode) {
  using ccomp::FOp;
  struct Spelling {
    const char* text;
    FOp code;
    FOp prefix;  // None: the same in front of an operand
  };
  const Spelling kSpellings[] = {
      {"(", FOp::OpenParen, FOp::None},
      {")", FOp::CloseParen, FOp::None},
      {"[", FOp::OpenBracket, FOp::None},
      {"]", FOp::Subscript, FOp::None},
      {"->", FOp::Arrow, FOp::None},
      {".", FOp::Dot, FOp::None},
      {"++", FOp::PostIncrement, FOp::PreIncrement},
      {"--", FOp::PostDecrement, FOp::PreDecrement},
      {"!", FOp::Not, FOp::None},
      {"~", FOp::Complement, FOp::None},
      {"*", FOp::Multiply, FOp::Dereference},
      {"/", FOp::Divide, FOp::None},
      {"%", FOp::Modulo, FOp::None},
      {"+", FOp::Add, FOp::UnaryPlus},
      {"-", FOp::Subtract, FOp::Negate},
      {"<<", FOp::ShiftLeft, FOp::None},
      {">>", FOp::ShiftRight, FOp::None},
      {"<", FOp::Less, FOp::None},
      {">", FOp::Greater, FOp::None},
      {"<=", FOp::LessEqual, FOp::None},
      {">=", FOp::GreaterEqual, FOp::None},
      {"==", FOp::Equal, FOp::None},
      {"!=", FOp::NotEqual, FOp::None},
      {"&", FOp::BitAnd, FOp::AddressOf},
      {"^", FOp::BitXor, FOp::None},
      {"|", FOp::BitOr, FOp::None},
      {"&&", FOp::LogicalAnd, FOp::None},
      {"||", FOp::LogicalOr, FOp::None},
      {"?", FOp::Question, FOp::None},
      {":", FOp::Colon, FOp::None},
      {"=", FOp::Assign, FOp::None},
      {"+=", FOp::AddAssign, FOp::None},
      {"-=", FOp::SubtractAssign, FOp::None},
      {"*=", FOp::MultiplyAssign, FOp::None},
      {"/=", FOp::DivideAssign, FOp::None},
      {"%=", FOp::ModuloAssign, FOp::None},
      {"&=", FOp::AndAssign, FOp::None},
      {"^=", FOp::XorAssign, FOp::None},
      {"|=", FOp::OrAssign, FOp::None},
      {"<<=", FOp::ShiftLeftAssign, FOp::None},
      {">>=", FOp::ShiftRightAssign, FOp::None},
      {",", FOp::Comma, FOp::None},
  };
  std::set<FOp> listed;
  for (const Spelling& sp : kSpellings) {
    listed.insert(sp.code);
    for (const bool inFront : {false, true}) {
      auto cc = read(std::string(sp.text) + " x;");
      cc->ElementSeq = inFront ? 0 : 1;  // the first element of an expression is an operand
      const ccomp::syOperator* op = cc->MatchOperator();
      ASSERT_NE(op, nullptr) << sp.text;
      const FOp expected = inFront && sp.prefix != FOp::None ? sp.prefix : sp.code;
      EXPECT_EQ(static_cast<int>(op->Code), static_cast<int>(expected))
          << sp.text << (inFront ? " in front" : "");
      EXPECT_EQ(&ccomp::OperatorRow(expected), op) << sp.text;
      EXPECT_STREQ(ccomp::OperatorRow(expected).Text, sp.text);
      EXPECT_EQ(cc->CurChar(), ' ') << sp.text;  // read whole, "<<=" not as "<<"
    }
  }
  for (const ccomp::syOperator& row : ccomp::OperatorTable()) {
    EXPECT_EQ(&ccomp::OperatorRow(row.Code), &row) << row.Text;
    if (row.Form == ccomp::OperatorForm::Written) {
      EXPECT_TRUE(listed.count(row.Code)) << row.Text;
    }
  }
}

TEST_F(ParserFixture, PeepholeRewritesNeedDeadRegisters) {
  const std::vector<std::string> kMultiply = {"\tLD\tDE,(qk)", "\tEX\tDE,HL",
                                              "\t;\tGyors szorzas 2", "\tADD\tHL,HL", ""};
  const std::vector<std::string> kCharMultiply = {"\tLD\tA,(qk)", "\tCALL\tCC_SFETCH_DE",
                                                  "\tEX\tDE,HL",  "\t;\tGyors szorzas 2",
                                                  "\tADD\tHL,HL", ""};
  const std::vector<std::string> kByteMultiply = {
      "\tLD\tA,(qk)",         "\tLD\tE,A",    "\tLD\tD,0", "\tEX\tDE,HL",
      "\t;\tGyors szorzas 2", "\tADD\tHL,HL", ""};
  const std::vector<std::string> kCompare = {"\tEX\tDE,HL", "\tLD\tHL,5", "\tCALL\tCCGT"};
  const std::vector<std::string> kReload = {"qf:", "\tLD\t(qf_a),HL", "\tLD\tDE,(qf_a)"};
  struct Case {
    const std::vector<std::string>* pattern;
    std::vector<std::string> after;
    bool fires;
  };
  const Case kCases[] = {
      {&kMultiply, {"\tLD\t(qr),HL", "\tRET"}, true},
      {&kMultiply, {"\tADD\tHL,DE"}, false},
      {&kMultiply, {"\tPUSH\tDE"}, false},
      {&kMultiply, {"\tLD\tA,E"}, false},
      {&kMultiply, {"\tLD\tDE,5", "\tADD\tHL,DE"}, true},
      {&kMultiply, {"\tPOP\tDE", "\tADD\tHL,DE"}, true},
      {&kMultiply, {"\tEX\tDE,HL", "\tLD\tHL,(qy)", "\tCALL\tCCSUB"}, true},
      {&kMultiply, {"\tEX\tDE,HL", "\tLD\t(qr),HL"}, false},
      {&kMultiply, {"cc4:", "\tLD\tA,H", "\tOR\tL", "\tJP\tZ,cc5", "\tRET"}, true},
      {&kMultiply, {"\tJP\tqelsewhere"}, false},
      {&kMultiply, {"\tCALL\tqf"}, false},
      {&kCharMultiply, {"\tLD\t(qr),HL", "\tRET"}, true},
      {&kCharMultiply, {"\tADD\tHL,DE"}, false},
      {&kByteMultiply, {"\tLD\t(qr),HL", "\tRET"}, true},
      {&kByteMultiply, {"\tADD\tHL,DE"}, false},
      {&kCompare, {"\tLD\tA,H", "\tOR\tL", "\tJP\tZ,cc3", "\tLD\tHL,1", "\tRET"}, true},
      {&kCompare, {"\tLD\tA,H", "\tOR\tL", "\tJP\tZ,cc3", "\tLD\tH,D"}, false},
      {&kCompare, {"\tLD\t(qr),HL", "\tRET"}, true},
      {&kCompare, {"\tJP\tNZ,cc3"}, false},
      {&kCompare, {"\tLD\tB,D", "\tRET"}, false},
      {&kCompare, {"\tPUSH\tDE"}, false},
      {&kReload, {"\tLD\tHL,7", "\tADD\tHL,DE"}, true},
      {&kReload, {"\tADD\tHL,DE"}, false},
      {&kReload, {"\tRET"}, false},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> lines = *c.pattern;
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    lines.push_back("");
    base::StringList listing(lines);
    auto cc = read("");
    cc->OptimizeLevel = 1;
    const int saved = cc->OptimizeListing(listing);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    EXPECT_EQ(saved > 0, c.fires) << text;
    EXPECT_EQ(listing.count() != static_cast<int>(lines.size()) || listing[2] != lines[2], c.fires)
        << text;
  }
}

TEST_F(ParserFixture, ConstantExpressions) {
  const std::pair<const char*, int> kCases[] = {
      {"4 * 8;", 32},
      {"2 + 3 * 4;", 14},
      {"7 / 2;", 3},
      {"-7 / 2;", -3},
      {"-8 >> 1;", -4},
      {"1 << 33;", 2},
      {"300 * 300;", 24464},
      {"~0;", -1},
      {"!5;", 0},
      {"-(5);", -5},
      {"3 > 2 == 1;", 1},
      {"'\\220';", -112},
      // 16-bit values; a hex number beyond 0x7FFF is unsigned.
      {"(0x9000 * 3) >> 4;", 2816},
      {"0x9000 * 0xFED8;", 32768},
      {"0xFFFF * 0xFFFF;", 1},
      {"0xFFFF + 1 > 0;", 0},
      {"0xFFFF / 2;", 32767},
      {"-1 < 0x8000;", 0},
      {"(0x8F87 & 7) + 1;", 8},
      {"-0x8000 > 0;", 1},
  };
  for (const auto& [source, value] : kCases) {
    auto cc = read(source);
    int v = 0;
    EXPECT_TRUE(cc->EvalConstExpression(v)) << source;
    EXPECT_EQ(v, value) << source;
    EXPECT_EQ(cc->GetErrorCount(), 0) << source;
  }
  auto cc = read("sizeof(int);");
  int v = 0;
  EXPECT_FALSE(cc->EvalConstExpression(v));
}

TEST(FastCStack, GrowsAndShrinks) {
  ccomp::Stack<int> s;
  EXPECT_EQ(s.Capacity(), 1);
  for (int i = 0; i < 8; ++i) s.Push(i);
  EXPECT_EQ(s.Capacity(), 8);
  for (int i = 0; i < 6; ++i) s.Pop();
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Capacity(), 4);
  s.Pop();
  s.Pop();
  EXPECT_GE(s.Capacity(), 1);
}

}  // namespace
