// The snapshot loader against damaged files: every input is refused with a
// reason and the machine untouched, or loads a machine that saves back what
// it took and runs on. The input stands for the CPU chunk, the event area and
// the interrupt words of a good image (the parts whose values the machine
// follows); a short input keeps the good image's bytes after it, and an input
// whose length is a multiple of 7 also cuts the image short. An input of odd
// length (as long as the slice of a whole image, or a byte off) has the raster record (in the event
// records' callback fields) sealed again after its bytes went in, so that the loader checks its
// values instead of refusing it on its checksum.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "FuzzDriver.h"
#include "FuzzMachine.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine.h"
#include "emu/machine/snapshot.h"

namespace {

namespace L = machine::snapshot_layout;

constexpr size_t kCpu = 67, kEvents = 296, kIrq = 24;
constexpr size_t kSelected = L::CRTC + offsetof(machine::CrtcState, selected);

std::string slice(const std::vector<uint8_t>& image) {
  std::string s(reinterpret_cast<const char*>(image.data()) + L::CPU, kCpu);
  s.append(reinterpret_cast<const char*>(image.data()) + L::EVENTS, kEvents);
  s.append(reinterpret_cast<const char*>(image.data()) + L::IRQ, kIrq);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Every input takes and drops images of 100 KB: freed memory stays with the
  // program instead of going back to the system and being asked for again.
  mallopt(M_MMAP_THRESHOLD, 1 << 22);
  mallopt(M_TRIM_THRESHOLD, 1 << 22);
  fuzz::FuzzMachine rig;
  for (int f = 0; f < 3; ++f) machine::machine_run_frame();
  const std::vector<uint8_t> good = machine::snapshot_image();
  std::vector<uint8_t> state = good;  // the machine's, as a save would give it

  fuzz::Target target;
  target.name = "snapshot";
  target.seeds = {slice(good), std::string(kCpu + kEvents + kIrq, '\0'), "TS01"};
  // Records at the edges of their ranges, whose flipped bits cross them: the
  // raster drawing from the last character of the frame buffer, the longest
  // overshoot of the frame loop, the last output line at its horizontal sync's
  // end, the tone generator's last phase.
  {
    namespace R = machine::raster_record;
    const auto edge = [&](std::initializer_list<std::pair<size_t, uint32_t>> values) {
      std::vector<uint8_t> image = good;
      std::vector<uint8_t> record = machine::snapshot_raster_record(image);
      for (auto [at, v] : values) {
        const size_t width = at < R::FETCH_ADDRESS ? 1 : at < R::OUTPUT_LINE ? 2 : 4;
        std::memcpy(record.data() + at, &v, width);
      }
      machine::snapshot_put_raster_record(image, record);
      return slice(image);
    };
    target.seeds.push_back(edge({{R::COUNTERS + 6, 0},
                                 {R::COUNTERS + 7, 0},
                                 {R::WRITE_OFFSET, machine::FRAME_BUFFER_SIZE - 8}}));
    target.seeds.push_back(edge({{R::CARRY, static_cast<uint32_t>(-65536 * 24)},
                                 {R::PREVIOUS_TSTATES, 65536 * 24},
                                 {R::SOUND_PHASE, 4096 * 16 - 1}}));
    target.seeds.push_back(edge({{R::OUTPUT_LINE, 359},
                                 {R::COUNTERS + 4, 16},
                                 {R::COUNTERS + 5, 25},
                                 {R::COUNTERS + 6, 0},
                                 {R::LINE_EXTRA, 0}}));
  }
  const uint32_t base = 0x00400000;
  for (int r : {0, 4, 7, -1}) {
    std::string link(8, '\0');
    const uint32_t v = base + 40u * static_cast<uint32_t>(r);
    std::memcpy(link.data(), &v, 4);
    target.dictionary.push_back(link);
  }
  target.dictionary.push_back(std::string(8, '\xFF'));
  target.dictionary.push_back("RPOS");
  target.one = [&](const std::string& input) {
    std::vector<uint8_t> image = good;
    const auto put = [&](size_t at, size_t from, size_t n) {
      if (from < input.size())
        std::memcpy(&image[at], input.data() + from, std::min(n, input.size() - from));
    };
    put(L::CPU, 0, kCpu);
    put(L::EVENTS, kCpu, kEvents);
    put(L::IRQ, kCpu + kEvents, kIrq);
    if (input.size() % 2 == 1)
      machine::snapshot_put_raster_record(image, machine::snapshot_raster_record(image));
    if (!input.empty() && input.size() % 7 == 0) image.resize(input.size() * 250 % image.size());
    const std::string problem = machine::snapshot_check(image);
    if (machine::snapshot_apply(image) == 0) {
      fuzz::expect(!problem.empty(), "an image is refused without a reason");
      fuzz::expect(machine::snapshot_image() == state, "a refused image changed the machine");
      return;
    }
    if (!problem.empty()) fuzz::fail("an image with a fault is loaded: " + problem);
    // Saved again at once, the machine gives back the chunks the loader takes
    // as they are (the CRTC but for its register selection, which the replay
    // of R0-R15 leaves at R15); the event area it writes its own way, and that
    // image loads and saves as itself.
    const std::vector<uint8_t> saved = machine::snapshot_image();
    const auto same = [&](size_t at, size_t n) {
      return std::equal(image.begin() + at, image.begin() + at + n, saved.begin() + at);
    };
    fuzz::expect(same(L::CPU, kCpu) && same(L::PALETTE, 4) && same(L::RAM, L::CRTC - L::RAM) &&
                     same(L::CRTC, kSelected - L::CRTC) && same(L::IRQ, kIrq),
                 "the loaded image saves back other bytes");
    fuzz::expect(machine::snapshot_apply(saved) == 1 && machine::snapshot_image() == saved,
                 "a saved image does not load back as itself");
    machine::machine_run_frame();
    machine::machine_run_frame();
    state = machine::snapshot_image();
  };
  return fuzz::run(argc, argv, target);
}
