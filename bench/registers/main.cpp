// The register panel's text from a stop report: a real BREAK report, and
// reports of growing size whose items name each other's placeholders (the
// worst a peer can send). Prints the time per report and per kilobyte for
// each size (goal: the time per kilobyte stays flat as the report grows,
// and a report at the line limit takes under 50 ms).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/DebugLinkWire.h"
#include "bench/Usage.h"
#include "ide/debug/RegisterText.h"

namespace {

// Items that each name the next one's placeholder twice, to `size` characters.
std::string chainedReport(size_t size) {
  std::string report = "PC::X1::X1:";
  for (int i = 1; report.size() < size; ++i)
    report += ",X" + std::to_string(i) + "::X" + std::to_string(i + 1) + "::X" +
              std::to_string(i + 1) + ":";
  return report;
}

double millisecondsFor(const std::string& report, const std::vector<uint8_t>& mirror) {
  constexpr int kRuns = 5;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i)
    sink += ide::debug::FormatRegisters(ide::debug::DebugRegisterTemplate, report, mirror).size();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (sink == 0) std::printf("(empty)\n");
  return took.count() / kRuns;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_registers\n"
    "Prints the time to read a stop report into the debugger's lists, for a full report and\n"
    "for chained reports up to the line limit.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  const std::vector<uint8_t> mirror(0x10000, 0);
  const std::string real =
      " AF:0044,BC:4000,DE:0000,HL:8000,AF':1234,BC':0000,DE':0000,HL':0000,IX:ABCD,IY:0000,"
      "PC:1A2F,SP:FFF0,I:00,R:3C,W:0000,MINSP:FFE8,UNDERVID:1,P:112 Mem:" +
      std::string(131072, 'A');
  std::printf("registers: a full stop report (%zu characters): %.3f ms\n", real.size(),
              millisecondsFor(real, mirror));
  double worst = 0;
  for (size_t size = 1000; size <= base::debuglink::ServerLineLimit; size *= 2) {
    const std::string report = chainedReport(size);
    const double ms = millisecondsFor(report, mirror);
    std::printf("registers: chained report of %7zu characters: %8.3f ms, %.4f ms per KB\n",
                report.size(), ms, ms * 1024 / static_cast<double>(report.size()));
    worst = ms;
  }
  std::printf("goal: a report near the line limit under 50 ms: %s\n",
              worst < 50 ? "met" : "missed");
  return 0;
}
