// Frames per second of the headless machine running a busy program with the
// video on: the CRTC draws a 50 Hz picture while the program reads, changes
// and writes video RAM (with its wait states) and takes the sound interrupt.
// Prints the frame rate and its ratio to real time (50 frames per second).
// Goal: at least 20 times real time, aiming at 50.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emu/machine/headless_host.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"

namespace {

std::vector<uint8_t> busyProgram() {
  std::vector<uint8_t> code = {0xF3, 0x31, 0x00, 0x80};  // DI / LD SP,8000h (U1)
  auto out = [&](uint8_t port, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0xD3, port});
  };
  const std::pair<uint8_t, uint8_t> crtc[] = {{0, 99}, {1, 64}, {2, 75},   {3, 0x0A},
                                              {4, 77}, {5, 2},  {6, 60},   {7, 70},
                                              {8, 0},  {9, 3},  {10, 0x20}};
  for (auto [r, v] : crtc) out(0x70, r), out(0x71, v);
  out(0x06, 0x02);  // sixteen colours
  out(0x00, 0x0A);
  out(0x04, 0x00);
  out(0x05, 0x3E);                              // sound timer with its interrupt
  code.insert(code.end(), {0xED, 0x56, 0xFB});  // IM 1 / EI
  // again: LD HL,8000h / loop: LD A,(HL) / ADD A,L / LD (HL),A / INC HL / LD A,H / CP C0h
  //        / JR NZ,loop / JR again
  const size_t again = code.size();
  code.insert(code.end(), {0x21, 0x00, 0x80, 0x7E, 0x85, 0x77, 0x23, 0x7C, 0xFE, 0xC0, 0x20, 0xF7});
  code.push_back(0x18);
  code.push_back(static_cast<uint8_t>(again - (code.size() + 1)));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
  machine::HeadlessHost host;
  machine::set_machine_host(&host);
  machine::machine_settings.rom_dir = "/nonexistent-rom-folder";
  machine::machine_init("/nonexistent-program-folder");
  const auto code = busyProgram();
  std::memcpy(machine::sys_rom, code.data(), code.size());
  // The interrupt routine at 0038h acknowledges the request and returns.
  const uint8_t isr[] = {0xF5, 0xD3, 0x07, 0xF1, 0xFB, 0xC9};  // PUSH AF/OUT (07h),A/POP AF/EI/RET
  std::memcpy(machine::sys_rom + 0x38, isr, sizeof isr);

  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) machine::machine_run_frame();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fps = frames / seconds;
  std::printf(
      "machine: %d slices in %.3f s: %.0f frames/s, %.1f x real time (goal 20, aim 50); "
      "%llu video frames ended\n",
      frames, seconds, fps, fps / 50.0, static_cast<unsigned long long>(host.frames_ended()));
  machine::set_machine_host(nullptr);
  return 0;
}
