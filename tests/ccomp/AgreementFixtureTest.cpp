// Small C programs kept from differential runs and from wrong code seen, each in data/agree/
// with the value its global `result` must end with:
//
//   // what the program shows
//   // result: 2
//   // Fast C: the known fault it still shows (optional)
//   // Small C only: the form Fast C's dialect refuses (optional)
//
// Each is built by Small C and Fast C at both optimisation levels and run on our Z80 core; when
// SDCC is installed the reference must give the same value, which keeps the expected values
// honest. A fixture marked "Fast C:" is listed, not failed, for Fast C until
// difftest::kFastCStrict is set. One marked "Small C only:" holds a form Fast C does not take
// yet: Fast C's outcome is only listed, so that the mark goes once Fast C takes the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/Files.h"
#include "tests/base/TempDir.h"
#include "tests/ccomp/Differential.h"

namespace {

struct Fixture {
  std::string name;  // the file name without ".c"
  std::string source;
  int result = 0;
  std::string fastCFault;  // "" when Fast C must agree
  std::string smallCOnly;  // the form Fast C refuses, or ""
};

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TVC_SOURCE_DIR) + "/tests/ccomp/data/agree"))
    if (entry.path().extension() == ".c") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

Fixture load(const std::string& name) {
  Fixture f;
  f.name = name;
  f.source =
      base::files::readText(std::string(TVC_SOURCE_DIR) + "/tests/ccomp/data/agree/" + name + ".c")
          .value_or("");
  std::smatch m;
  if (std::regex_search(f.source, m, std::regex("// result: (-?[0-9]+)")))
    f.result = std::stoi(m[1]);
  else
    ADD_FAILURE() << name << " has no \"// result:\" line";
  if (std::regex_search(f.source, m, std::regex("// Fast C: ([^\n]*)"))) f.fastCFault = m[1];
  if (std::regex_search(f.source, m, std::regex("// Small C only: ([^\n]*)"))) f.smallCOnly = m[1];
  return f;
}

const std::vector<difftest::GlobalCell> kResult = {{"result", 2}};

int16_t resultOf(const difftest::Outcome& o) { return int16_t(o.bytes[0] | o.bytes[1] << 8); }

class AgreementFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(AgreementFixture, EndsWithItsResult) {
  const Fixture f = load(GetParam());
  for (const auto& build : difftest::kBuilds) {
    const difftest::Outcome o = difftest::runOurs(f.source, kResult, build);
    const bool fastC = build.compiler == libtest::Compiler::FastC;
    if (fastC && !f.smallCOnly.empty()) {
      std::printf("%s, %s: %s (Small C only: %s)\n", f.name.c_str(), build.name(),
                  !o.ok                     ? "still refused"
                  : resultOf(o) != f.result ? "built, but wrong"
                                            : "now agrees",
                  f.smallCOnly.c_str());
      continue;
    }
    const bool known = fastC && !f.fastCFault.empty();
    if (known && !difftest::kFastCStrict) {
      if (!o.ok || resultOf(o) != f.result)
        std::printf("%s, %s: still wrong (%s)\n", f.name.c_str(), build.name(),
                    f.fastCFault.c_str());
      continue;
    }
    ASSERT_TRUE(o.ok) << build.name() << ": " << o.error;
    EXPECT_EQ(resultOf(o), f.result) << build.name();
  }
}

TEST_P(AgreementFixture, TheReferenceGivesTheSameResult) {
  if (!difftest::haveSdcc()) GTEST_SKIP() << "sdcc is missing (scripts/install-deps.sh)";
  const Fixture f = load(GetParam());
  tvc::test::TempDir dir;
  const difftest::Outcome o = difftest::runSdcc(f.source, kResult, dir.path());
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(resultOf(o), f.result);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AgreementFixture, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
