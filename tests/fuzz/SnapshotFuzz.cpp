// The snapshot loader against damaged files: every input is refused or loads a
// machine that runs on. The input stands for the CPU chunk, the event area and
// the interrupt words of a good image (the parts whose values the machine
// follows); a short input keeps the good image's bytes after it, and an input
// whose length is a multiple of 7 also cuts the image short.
#include <algorithm>
#include <cstring>

#include "FuzzDriver.h"
#include "FuzzMachine.h"
#include "emu/machine/machine.h"
#include "emu/machine/snapshot.h"

namespace {

namespace L = machine::snapshot_layout;

constexpr size_t kCpu = 67, kEvents = 296, kIrq = 24;

std::string slice(const std::vector<uint8_t>& image) {
  std::string s(reinterpret_cast<const char*>(image.data()) + L::CPU, kCpu);
  s.append(reinterpret_cast<const char*>(image.data()) + L::EVENTS, kEvents);
  s.append(reinterpret_cast<const char*>(image.data()) + L::IRQ, kIrq);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::FuzzMachine rig;
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  const std::vector<uint8_t> good = machine::snapshot_image();

  fuzz::Target target;
  target.name = "snapshot";
  target.seeds = {slice(good), std::string(kCpu + kEvents + kIrq, '\0'), "TS01"};
  const uint32_t base = 0x00400000;
  for (int r : {0, 4, 7, -1}) {
    std::string link(8, '\0');
    const uint32_t v = base + 40u * static_cast<uint32_t>(r);
    std::memcpy(link.data(), &v, 4);
    target.dictionary.push_back(link);
  }
  target.dictionary.push_back(std::string(8, '\xFF'));
  target.one = [&](const std::string& input) {
    std::vector<uint8_t> image = good;
    const auto put = [&](size_t at, size_t from, size_t n) {
      if (from < input.size())
        std::memcpy(&image[at], input.data() + from, std::min(n, input.size() - from));
    };
    put(L::CPU, 0, kCpu);
    put(L::EVENTS, kCpu, kEvents);
    put(L::IRQ, kCpu + kEvents, kIrq);
    if (!input.empty() && input.size() % 7 == 0) image.resize(input.size() * 250 % image.size());
    if (machine::snapshot_apply(image)) {
      machine::machine_run_frame();
      machine::machine_run_frame();
    }
  };
  return fuzz::run(argc, argv, target);
}
