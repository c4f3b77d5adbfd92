// Statements and the line directives, checked as exact assembly text.
#include <gtest/gtest.h>

#include "CCompTestSupport.h"

namespace {

using cctest::compile;

TEST(CCompStatements, IfWhileSwitchGolden) {
  const auto r = compile(
      "int x, y;\n"
      "f() {\n"
      "  if (x) y = 1; else y = 2;\n"
      "  if (x) return 1; else y = 3;\n"
      "  while (x) { switch (x) { case 1: continue; default: break; } }\n"
      "  switch (x) { case 1: switch (y) { case 5: x = 0; } case 2: y = 0; }\n"
      "  switch (x) { }\n"
      "}\n");
  EXPECT_EQ(r.errors, 0) << r.log;
  EXPECT_EQ(r.function("qf"),
            "qf:\n"
            ";  if (x) y = 1; else y = 2;\n"
            "\tLD\tHL,(qx)\n"
            "\tLD\tA,H\n"
            "\tOR\tL\n"
            "\tJP\tZ,cc2\n"
            "\tLD\tHL,1\n"
            "\tLD\t(qy),HL\n"
            "\tJP\tcc3\n"
            "cc2:\n"
            "\tLD\tHL,2\n"
            "\tLD\t(qy),HL\n"
            "cc3:\n"
            ";  if (x) return 1; else y = 3;\n"
            "\tLD\tHL,(qx)\n"
            "\tLD\tA,H\n"
            "\tOR\tL\n"
            "\tJP\tZ,cc4\n"
            "\tLD\tHL,1\n"
            "\tRET\n"
            "cc4:\n"
            "\tLD\tHL,3\n"
            "\tLD\t(qy),HL\n"
            "cc5:\n"
            ";  while (x) { switch (x) { case 1: continue; default: break; } }\n"
            "cc6:\n"
            "\tLD\tHL,(qx)\n"
            "\tLD\tA,H\n"
            "\tOR\tL\n"
            "\tJP\tZ,cc7\n"
            "\tLD\tHL,(qx)\n"
            "\tJP\tcc10\n"
            "cc11:\n"
            "\tJP\tcc6\n"
            "cc12:\n"
            "\tJP\tcc9\n"
            "\tJP\tcc9\n"
            "cc10:\n"
            "\tCALL\tCCSWITCH\n"
            "\tDW\tcc11,1\n"
            "\tDW\t0\n"
            "\tJP\tcc12\n"
            "cc9:\n"
            "\tJP\tcc6\n"
            "cc7:\n"
            ";  switch (x) { case 1: switch (y) { case 5: x = 0; } case 2: y = 0; }\n"
            "\tLD\tHL,(qx)\n"
            "\tJP\tcc15\n"
            "cc16:\n"
            "\tLD\tHL,(qy)\n"
            "\tJP\tcc19\n"
            "cc20:\n"
            "\tLD\tHL,0\n"
            "\tLD\t(qx),HL\n"
            "\tJP\tcc18\n"
            "cc19:\n"
            "\tCALL\tCCSWITCH\n"
            "\tDW\tcc20,5\n"
            "\tDW\t0\n"
            "cc18:\n"
            "cc21:\n"
            "\tLD\tHL,0\n"
            "\tLD\t(qy),HL\n"
            "\tJP\tcc14\n"
            "cc15:\n"
            "\tCALL\tCCSWITCH\n"
            "\tDW\tcc16,1\n"
            "\tDW\tcc21,2\n"
            "\tDW\t0\n"
            "cc14:\n"
            ";  switch (x) { }\n"
            "\tLD\tHL,(qx)\n"
            "\tJP\tcc24\n"
            "\tJP\tcc23\n"
            "cc24:\n"
            "\tCALL\tCCSWITCH\n"
            "\tDW\t0\n"
            "cc23:\n"
            ";}\n"
            "\tRET\n"
            "CCSWITCH:\tRET\n");
}

TEST(CCompStatements, GotoAndDeclarationPlaces) {
  const auto r = compile(
      "int x;\n"
      "h() { { int a; a = 1; } goto out; out: x = 0; }\n"
      "k() { goto l; { int b; } l: x = 0; }\n"
      "m() { int c; goto l2; l2: ; }\n");
  EXPECT_EQ(r.errors, 2) << r.log;
  EXPECT_NE(r.log.find("[Sor: 2], (h) + 0: nem engedélyezett block-local viszonylatban"),
            std::string::npos);
  EXPECT_NE(r.log.find("[Sor: 3], (k) + 0: ezen a helyen nem engedélyezett (switch/goto)"),
            std::string::npos);
  EXPECT_EQ(r.function("qm"),
            "qm:\n"
            "\t;  Stack allokálás\n"
            "\tPUSH\tBC\n"
            "\tJP\tcc6\n"
            "cc6:\n"
            "\t;  Stack felszabadítása\n"
            "\tPOP\tBC\n"
            "\tRET\n");
}

TEST(CCompStatements, PragmasAndBlocks) {
  const auto r = compile(
      "int x;\n"
      "#pragma mblock 0x4000\n"
      "int inblock;\n"
      "#pragma endmb\n"
      "#pragma mblock $4000\n"
      "#pragma link back\n"
      "f() { x = 1; }\n"
      "g() {\n"
      "#asm\n"
      "lbl:\n"
      "#endasm\n"
      "  x = 2;\n"
      "}\n"
      "#pragma bogus\n"
      "#pragma link sideways\n"
      "#pragma rem anything\n"
      "#options\n"
      "ORG 1000\n"
      "#endoptions\n");
  EXPECT_EQ(r.errors, 3) << r.log;
  EXPECT_NE(r.log.find("Hibásan megadott 'mblock' pragma!"), std::string::npos);
  EXPECT_NE(r.log.find("Hibás pragma!"), std::string::npos);
  EXPECT_NE(r.log.find("Nincs ilyen pragma-link opció!"), std::string::npos);
  const std::string main = r.main();
  EXPECT_NE(main.find(";#pragma mblock 0x4000\n\tmblock\t$4000\n;int inblock;\nqinblock:\tDW\t0\n"
                      ";#pragma endmb\n\tendmb\n"),
            std::string::npos)
      << main;
  // An assembly block's last line takes the echo of the next source line.
  EXPECT_NE(main.find("qg:\n;#asm\nlbl:;  x = 2;\n\tLD\tHL,2\n"), std::string::npos) << main;
  // "link back" sends the next function after all the C code; the one after it is in Main.
  const std::string all = r.all();
  EXPECT_NE(all.find("FŐSZEKCIÓ VÉGE  =============  \n;f() { x = 1; }\nqf:\n"), std::string::npos)
      << all;
  EXPECT_NE(all.find(";#options\nORG\t1000\n;#endoptions\n"), std::string::npos);
  EXPECT_LT(all.find(";#endoptions"), all.find("FRONT SZEKCIÓ VÉGE"));
}

TEST(CCompStatements, BreakAndContinueOutsideLoops) {
  const auto r = compile("f() { break; continue; switch (1) { case 1: continue; } }\n");
  EXPECT_EQ(r.errors, 3) << r.log;
  EXPECT_NE(r.log.find("nincs körülvevő ciklus vagy switch"), std::string::npos);
  const auto c = compile(
      "f() { case 1: ; default: ; }\nint x;\ng() { switch (x) { default: ; default: ; } }\n");
  EXPECT_NE(c.log.find("nincs 'switch'"), std::string::npos);
  EXPECT_NE(c.log.find("többször szerepel a 'default'"), std::string::npos);
}

}  // namespace
