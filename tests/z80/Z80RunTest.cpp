// The run tool as a user drives it: options, the CP/M stand-in, the T-state limit, the register
// line and the memory dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/TempDir.h"
#include "ToolRun.h"
#include "base/Files.h"
#include "tests/base/BuildPaths.h"

namespace {

using z80test::ToolRun;

// Standard output only; the run is stopped after 60 s, so a hang fails instead of waiting.
ToolRun z80run(const std::string& arguments) {
  return z80test::runCommand("timeout 60 '" + tvc::test::binPath("z80run") + "' " + arguments +
                             " 2>/dev/null");
}

// Standard error only.
ToolRun z80runErrors(const std::string& arguments) {
  return z80test::runCommand("timeout 60 '" + tvc::test::binPath("z80run") + "' " + arguments +
                             " 2>&1 >/dev/null");
}

class Z80Run : public ::testing::Test {
 protected:
  tvc::test::TempDir dir;
  std::string program(const std::vector<uint8_t>& bytes) {
    std::string path = dir.file("program.bin");
    EXPECT_TRUE(base::files::writeFile(path, base::files::Bytes(bytes)));
    return "'" + path + "'";
  }
};

TEST_F(Z80Run, AddressesInBothHexFormsAndTheRegisterLine) {
  // LD A,12h; LD BC,3456h; HALT
  std::string file = program({0x3E, 0x12, 0x01, 0x56, 0x34, 0x76});
  ToolRun r = z80run("--org 0200h --pc 0x200 --sp 8000h --regs " + file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AF=12FF BC=3456 DE=0000 HL=0000 IX=0000 IY=0000 SP=8000 PC=0205 T=21\n");
}

TEST_F(Z80Run, CpmStandInPrintsAndEndsAtZero) {
  // LD C,9; LD DE,msg; CALL 5; LD C,2; LD E,'!'; CALL 5; RET; msg: "Hi$"
  std::string file = program({0x0E, 0x09, 0x11, 0x10, 0x01, 0xCD, 0x05, 0x00, 0x0E, 0x02, 0x1E, '!',
                              0xCD, 0x05, 0x00, 0xC9, 'H', 'i', '$'});
  ToolRun r = z80run("--cpm --sp 0xF000 --regs " + file);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 3), "Hi!");
  EXPECT_NE(r.out.find("SP=F000 PC=0000"), std::string::npos) << r.out;
}

TEST_F(Z80Run, TstateLimitEndsTheRunWithStatusThreeAndSaysSo) {
  std::string file = program({0x18, 0xFE});  // JR $
  ToolRun r = z80run("--max-tstates 1000 --regs " + file);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("PC=0100 T=1008"), std::string::npos) << r.out;
  ToolRun e = z80runErrors("--max-tstates 1000 " + file);
  EXPECT_EQ(e.status, 3);
  EXPECT_NE(e.out.find("T-state limit of 1000 reached"), std::string::npos) << e.out;
}

TEST_F(Z80Run, HaltEndsTheRunWithInterruptsEnabledToo) {
  for (uint8_t first : {uint8_t(0xF3), uint8_t(0xFB)}) {  // DI or EI, then HALT
    std::string file = program({first, 0x76});
    ToolRun r = z80run("--regs " + file);
    EXPECT_EQ(r.status, 0) << int(first);
    EXPECT_NE(r.out.find("PC=0101 T=8"), std::string::npos) << r.out;
  }
}

TEST_F(Z80Run, HelpListsEveryOptionOnItsOwnLine) {
  ToolRun r = z80run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option :
       {"--org", "--pc", "--sp", "--cpm", "--max-tstates", "--regs", "--dump-mem", "--help"}) {
    const size_t at = r.out.find(std::string("\n  ") + option + " ");
    EXPECT_NE(at, std::string::npos) << option << "\n" << r.out;
  }
}

TEST_F(Z80Run, DumpsTheWholeMemory) {
  // LD A,5Ah; LD (9000h),A; HALT
  std::string file = program({0x3E, 0x5A, 0x32, 0x00, 0x90, 0x76});
  std::string dump = dir.file("memory.bin");
  ToolRun r = z80run("--dump-mem '" + dump + "' " + file);
  EXPECT_EQ(r.status, 0);
  auto bytes = base::files::readFile(dump);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 65536u);
  EXPECT_EQ((*bytes)[0x9000], 0x5A);
  EXPECT_EQ((*bytes)[0x0100], 0x3E);
}

TEST_F(Z80Run, BadUsageShowsTheUsageWithStatusTwoAndBadFilesStatusOne) {
  std::string file = program(std::vector<uint8_t>(0x200, 0x00));
  for (const std::string& arguments :
       {"--org 10000h " + file, "--pc zz " + file, "--max-tstates " + file, "--bogus " + file,
        file + " " + file, std::string()}) {
    ToolRun r = z80runErrors(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_NE(r.out.find("usage: z80run"), std::string::npos) << arguments << "\n" << r.out;
  }
  const std::string empty = "'" + dir.file("empty.bin") + "'";
  ASSERT_TRUE(base::files::writeFile(dir.file("empty.bin"), std::string()));
  for (const std::string& arguments :
       {"--org FF00h " + file, dir.file("missing.bin").insert(0, 1, '\'') + "'", empty}) {
    ToolRun r = z80runErrors(arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_EQ(r.out.find("usage:"), std::string::npos) << arguments << "\n" << r.out;
  }
}

}  // namespace
