// The documented-instruction exerciser, run through the run tool as a CP/M program: every
// instruction group's results and flags (bits 5 and 3 masked) against a real chip's CRCs.
// The groups are independent, so the run is split into shards that CTest runs in parallel:
// each shard is the exerciser with its group table cut down to every n-th group.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../base/TempDir.h"
#include "ToolRun.h"
#include "base/Files.h"
#include "tests/base/BuildPaths.h"

namespace {

using z80test::runCommand;
using z80test::ToolRun;

constexpr int kShards = 8;

// The exerciser walks a zero-terminated table of group addresses, loaded by
// LD HL,table / LD A,(HL) / INC HL / OR (HL). Returns the table's offset in the file.
std::optional<size_t> groupTable(const base::files::Bytes& program) {
  for (size_t i = 0; i + 6 <= program.size(); ++i) {
    if (program[i] == 0x21 && program[i + 3] == 0x7E && program[i + 4] == 0x23 &&
        program[i + 5] == 0xB6) {
      size_t address = program[i + 1] | program[i + 2] << 8;
      if (address >= 0x100 && address - 0x100 < program.size()) return address - 0x100;
    }
  }
  return std::nullopt;
}

class Zexdoc : public ::testing::TestWithParam<int> {};

TEST_P(Zexdoc, EveryGroupOfTheShardPasses) {
  auto program = base::files::readFile(TVC_SOURCE_DIR "/tests/z80/fixtures/zexdoc.com");
  ASSERT_TRUE(program);
  auto table = groupTable(*program);
  ASSERT_TRUE(table);

  // Keep the groups k, k + n, k + 2n ... in order; the rest of the table becomes zero.
  base::files::Bytes shard = *program;
  size_t from = *table, to = *table;
  int groups = 0;
  for (int index = 0; from + 1 < program->size() && ((*program)[from] | (*program)[from + 1]);
       ++index, from += 2) {
    if (index % kShards != GetParam()) continue;
    shard[to] = (*program)[from];
    shard[to + 1] = (*program)[from + 1];
    to += 2;
    ++groups;
  }
  for (; to < from + 2; ++to) shard[to] = 0;
  ASSERT_GT(groups, 0);

  tvc::test::TempDir dir;
  std::string path = dir.file("zexdoc.com");
  ASSERT_TRUE(base::files::writeFile(path, shard));
  ToolRun run = runCommand("'" + tvc::test::binPath("z80run") + "' --cpm '" + path + "'");
  const std::string& out = run.out;
  EXPECT_EQ(run.status, 0) << out;
  EXPECT_NE(out.find("Tests complete"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  int passed = 0;
  for (size_t at = out.find("  OK"); at != std::string::npos; at = out.find("  OK", at + 1))
    ++passed;
  EXPECT_EQ(passed, groups) << out;
}

INSTANTIATE_TEST_SUITE_P(Shards, Zexdoc, ::testing::Range(0, kShards));

}  // namespace
