// T-states that the floating-point package takes per DADD, DMUL and DDIV on our Z80 core,
// averaged over random operands, and the host time per emulated operation.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "bench/Usage.h"
#include "tests/lib/LibHarness.h"

using namespace libtest;

constexpr const char* kUsage =
    "usage: bench_lib\n"
    "Prints the routine library's average and longest T-states and the host's time of each\n"
    "floating-point operation on random operands.\n";

int main(int argc, char** argv) {
  bench::noArguments(argc, argv, kUsage);
  const Program program = build(Compiler::SmallC, {"FLOAT_LIB"});
  if (program.errors != 0) {
    std::fprintf(stderr, "the library did not assemble:\n%s\n", program.errorText.c_str());
    return 1;
  }
  Machine m(program, Compiler::SmallC);
  const uint16_t fa = program.symbol("FA");
  std::mt19937_64 rng(1);
  auto randomOperand = [&](uint16_t at) {
    for (int i = 0; i < 5; ++i) m.memory[at + i] = uint8_t(rng());
    m.memory[at + 5] = uint8_t(110 + rng() % 36);
  };
  const int rounds = 2000;
  std::printf("%-6s %12s %12s %12s\n", "op", "avg T", "max T", "host ns/op");
  for (const char* op : {"DADD", "DSUB", "DMUL", "DDIV"}) {
    uint64_t total = 0, most = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      randomOperand(fa);
      m.cpu.SP = Machine::kStackTop - 8;
      m.setWord(m.cpu.SP, Machine::kReturn);
      randomOperand(Machine::kStackTop - 6);
      if (!m.runTo(m.symbol(op), Machine::kReturn, 1000000)) {
        std::fprintf(stderr, "%s did not return\n", op);
        return 1;
      }
      total += m.tstatesUsed;
      most = std::max(most, m.tstatesUsed);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        rounds;
    std::printf("%-6s %12.0f %12llu %12.0f\n", op, double(total) / rounds, (unsigned long long)most,
                ns);
  }
  return 0;
}
