// Every instruction form, generated over the registers, index registers and
// half-index registers, assembled by ours and by GNU as for Z80: the bytes
// must agree, and a form the peer rejects must be an error in ours, apart
// from the few forms listed below that only this dialect has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "AsmTestUtil.h"
#include "GnuAsPeer.h"
#include "tests/base/TempDir.h"

using namespace tvc::test;

namespace {

// Memory operands stand among the registers because most 8-bit instructions take either. The
// displacements -128 and +127 are the ends of the signed byte.
const std::vector<std::string> kReg8 = {"b",      "c",      "d",    "e",        "h",       "l",
                                        "(hl)",   "a",      "ixh",  "ixl",      "iyh",     "iyl",
                                        "(ix+5)", "(iy-3)", "(ix)", "(ix-128)", "(iy+127)"};
// No instruction takes all of these: push has no sp form and add hl has no af form. Such pairs are
// kept to test refusals.
const std::vector<std::string> kReg16 = {"bc", "de", "hl", "sp", "af", "ix", "iy"};
const std::vector<std::string> kConditions = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};

// Operands are combined without asking whether the instruction exists, since a refusal is compared
// just as bytes are. Repeated forms, such as "ld sp,sp", do no harm because results are matched by
// line number.
std::vector<std::string> generateForms() {
  std::vector<std::string> f;
  const auto add = [&](const std::string& s) { f.push_back(s); };
  for (const char* m :
       {"nop", "halt", "rlca", "rrca", "rla",  "rra",  "daa", "cpl",  "ccf", "scf",  "ret", "exx",
        "di",  "ei",   "neg",  "retn", "reti", "rrd",  "rld", "ldir", "ldi", "cpir", "cpi", "inir",
        "ini", "otir", "outi", "lddr", "ldd",  "cpdr", "cpd", "indr", "ind", "otdr", "outd"})
    add(m);
  // The extra operands go into a copy, so they reach ld only. With them there are 24 operands and
  // 576 pairs.
  std::vector<std::string> ldOperands = kReg8;
  for (const char* x : {"i", "r", "(bc)", "(de)", "(4660)", "5", "sp"}) ldOperands.push_back(x);
  for (const auto& a : ldOperands)
    for (const auto& b : ldOperands) add("ld " + a + "," + b);
  for (const auto& rr : kReg16) {
    // 4660 is 1234h, whose two bytes differ, so a swapped byte order would show.
    add("ld " + rr + ",4660");
    add("ld " + rr + ",(4660)");
    add("ld (4660)," + rr);
    for (const auto& ss : kReg16) add("ld " + rr + "," + ss);
    add("ld " + rr + ",(ix+5)");
  }
  for (const char* m : {"add", "adc", "sub", "sbc", "and", "xor", "or", "cp"}) {
    // These three are written with an explicit "a,", the other five with the operand alone.
    const bool withA =
        std::string(m) == "add" || std::string(m) == "adc" || std::string(m) == "sbc";
    for (const auto& r : kReg8) add(std::string(m) + (withA ? " a," : " ") + r);
    add(std::string(m) + (withA ? " a," : " ") + "5");
    add(std::string(m) + (withA ? " a," : " ") + "255");
  }
  // The Z80 has adc and sbc for hl but not for ix or iy, so many of these forms test refusals.
  for (const char* m : {"add", "adc", "sbc"})
    for (const char* d : {"hl", "ix", "iy"})
      for (const auto& s : kReg16) add(std::string(m) + " " + d + "," + s);
  for (const char* m : {"inc", "dec"}) {
    for (const auto& r : kReg8) add(std::string(m) + " " + r);
    for (const auto& r : kReg16) add(std::string(m) + " " + r);
  }
  for (const char* m : {"push", "pop"})
    for (const auto& r : kReg16) add(std::string(m) + " " + r);
  // The eight restart addresses, 0 to 38h in steps of 8; "rst 9" further down is the one between
  // them.
  for (int v = 0; v <= 0x38; v += 8) add("rst " + std::to_string(v));
  for (const auto& r : kReg8) {
    add("in " + r + ",(c)");
    add("out (c)," + r);
  }
  for (const char* s : {"in a,(5)", "out (5),a", "in (c)", "out (c),0", "in b,(5)", "out (5),b"})
    add(s);
  for (const auto& c : kConditions) {
    add("ret " + c);
    add("call " + c + ",4660");
    add("jp " + c + ",4660");
  }
  // Single forms that fit no pattern, valid ones mixed with near misses: displacements one past
  // each end (+128 and -129), an interrupt mode 3, and indirect jumps through operands that cannot
  // be used so.
  for (const char* s : {"call 4660",
                        "jp 4660",
                        "jp (hl)",
                        "jp (ix)",
                        "jp (iy)",
                        "jp (ix+5)",
                        "jp (bc)",
                        "call (hl)",
                        "ex af,af'",
                        "ex (sp),hl",
                        "ex (sp),ix",
                        "ex (sp),iy",
                        "ex de,hl",
                        "ex de,ix",
                        "ex hl,de",
                        "im 0",
                        "im 1",
                        "im 2",
                        "im 3",
                        "ld a,(ix+128)",
                        "ld a,(iy-129)",
                        "ld (ix+(2*3)),7",
                        "ld a,mpage(sys,u1,u2,cart)",
                        "djnz nz,4660",
                        "inc p",
                        "rst 9"})
    add(s);
  for (const char* m : {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"}) {
    for (const auto& r : kReg8) add(std::string(m) + " " + r);
    // The three-part form also stores the shifted memory byte in the named register. Pairing it
    // with every operand adds refusals, such as a second memory operand.
    for (const auto& r : kReg8) {
      add(std::string(m) + " (ix+5)," + r);
      add(std::string(m) + " (iy-3)," + r);
    }
  }
  for (const char* m : {"bit", "res", "set"})
    for (int b = 0; b < 8; ++b) {
      for (const auto& r : kReg8) add(std::string(m) + " " + std::to_string(b) + "," + r);
      for (const char* r : {"b", "a", "(hl)", "ixh"})
        add(std::string(m) + " " + std::to_string(b) + ",(ix+5)," + r);
    }
  return f;
}

// Relative jumps need a label of their own on the line.
std::vector<std::string> jumpForms() {
  std::vector<std::string> f;
  for (const char* m : {"jr", "djnz"}) {
    // The "@" is a placeholder that the test replaces with the line's own label.
    f.push_back(std::string(m) + " @+10");
    f.push_back(std::string(m) + " @-100");
    // jr takes only nz, z, nc and c, and djnz takes no condition, so most of these are refusals.
    for (const auto& c : kConditions) f.push_back(std::string(m) + " " + c + ",@+20");
  }
  return f;
}

// Forms of this dialect that the peer rejects.
const std::set<std::string> kOwnForms = {"ld a,mpage(sys,u1,u2,cart)"};
// Forms that the peer accepts but this dialect refuses on purpose: ld of (ix)
// without displacement, and a pair written in parentheses as the source of
// ld (nn) (the peer reads "(hl)" there as hl).
bool oursRefusesOnPurpose(const std::string& form) {
  // Only ld is excused; "inc (ix)" and the like must still agree with the peer.
  if (form.rfind("ld ", 0) != 0) return false;
  return form.find("(ix)") != std::string::npos ||
         (form.rfind("ld (4660),(", 0) == 0 && form.back() == ')');
}

}  // namespace

// The peer assembles all lines as one program, while ours assembles each as a program of its own.
// Each form then ends as refused by both, equal in bytes, excused by one of the two exception
// rules, or a mismatch.
TEST(GnuAsDifferential, EveryInstructionFormAgreesWithThePeer) {
  ASSERT_TRUE(peerAvailable()) << "binutils-z80 is missing (scripts/install-deps.sh)";
  std::vector<std::string> forms = generateForms();
  // The two lists stay parallel: entry i of each is the same form, and the peer knows it as line i
  // + 1.
  std::vector<std::string> lines = forms;  // as the peer sees them
  for (const auto& j : jumpForms()) {
    // The number is that of the line about to be added, which makes the label unique within the
    // peer's single program. Measuring from the line's own label also makes the bytes independent
    // of the address: "+10" is always displacement 8, after the two bytes of the jump.
    const std::string label = "L" + std::to_string(lines.size() + 1);
    std::string text = j;
    text.replace(text.find('@'), 1, label);
    forms.push_back(text);
    lines.push_back(label + ": " + text);
  }
  TempDir dir;
  std::vector<std::string> indented;
  for (const auto& l : lines) indented.push_back(" " + l);
  const PeerResult peer = runPeer(indented, dir);
  // runPeer returns no bytes if none of its runs was clean; going on would blame every accepted
  // form.
  ASSERT_FALSE(peer.bytes.empty()) << "the peer's listing was not read";

  z80asm a;
  int mismatches = 0, agreed = 0, bothRejected = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // One object serves all forms, so its error count and bytes must be read before the next call.
    a.Assemble(cpLines({"        org 8000h", lines[i]}), "/tmp/form.zq80asm");
    const bool oursOk = a.ErrorCount == 0;
    // A form the peer only warns about is no form of its own either.
    const bool peerOk = !peer.rejected.count(number) && !peer.warned.count(number);
    const std::string& form = forms[i];
    if (!peerOk) {
      if (oursOk && !kOwnForms.count(form)) {
        ADD_FAILURE() << "the peer rejects '" << form << "', ours accepts it";
        ++mismatches;
      }
      // Adds one only when ours refused as well; a form from kOwnForms that ours accepts is not
      // counted.
      bothRejected += !oursOk;
      continue;
    }
    if (!oursOk) {
      if (!oursRefusesOnPurpose(form)) {
        ADD_FAILURE() << "ours rejects '" << form << "': " << errorsOf(a);
        ++mismatches;
      }
      continue;
    }
    const auto it = peer.bytes.find(number);
    // An accepted line with no bytes in the listing ends the test, as there is nothing to compare.
    ASSERT_NE(it, peer.bytes.end()) << form;
    if (bytesOf(a) != it->second) {
      std::ostringstream msg;
      // Without the cast a byte would print as a character.
      for (auto b : bytesOf(a)) msg << std::hex << int(b) << " ";
      msg << "vs peer ";
      for (auto b : it->second) msg << std::hex << int(b) << " ";
      ADD_FAILURE() << "'" << form << "': " << msg.str();
      ++mismatches;
    } else {
      ++agreed;
    }
    // Keeps a broad failure from flooding the output. Only forms that both sides accept reach this
    // check; the refusal branches above continue past it.
    if (mismatches > 40) break;
  }
  // The generated set must really reach both sides of the instruction set.
  EXPECT_GT(agreed, 1000);
  // Together the two floors stop the test from passing when the generator yields little or one
  // side refuses nearly everything.
  EXPECT_GT(bothRejected, 300);
}
