// The built-in monitor's logic: the register lines, the disassembly and the
// memory dump as text rows, and scrolling. The window (MonitorView) measures
// its font and draws these rows; nothing here needs Qt.
//
// Usage:
//   Monitor m(reader);                               // bytes as the CPU sees them
//   auto regs = Monitor::registerLines(z80, crtc.registers);
//   auto rows = m.disassembly(20);                   // from m.start[0]; sets m.view_end
//   auto dump = m.memory(20, Monitor::bytesPerRow(760, 8));
//   m.scroll(+1, Monitor::LINE, false, 23, 20);
// The view and both start addresses live as long as the Monitor does, so they
// survive closing and reopening the monitor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emu/host/Disassembler.h"
#include "emu/machine/cpu_state.h"

namespace emu::host {

class Monitor {
 public:
  enum View { DISASSEMBLY = 0, MEMORY = 1 };
  enum Unit { PAGE = 0, LINE = 1 };

  explicit Monitor(ByteReader read) : read_(std::move(read)) {}

  int view = DISASSEMBLY;      // monitor_view
  uint16_t start[2] = {0, 0};  // monitor_start, one per view
  uint16_t view_end = 0;       // monitor_view_end

  // The three lines above the disassembly: registers, flags and CRTC R0-R15.
  static std::array<std::string, 3> registerLines(const machine::CpuState& s,
                                                  const uint8_t* crtc_registers);
  // `rows` instruction rows from start[DISASSEMBLY]; view_end follows the last.
  std::vector<std::string> disassembly(int rows);
  // Bytes a memory row shows in a drawing area `width` pixels wide.
  static int bytesPerRow(int width, int char_width);
  std::vector<std::string> memory(int rows, int bytes_per_row) const;
  // One page or line up (-1) or down (+1) in the current view; `rows` is the
  // number of whole text rows the area holds.
  void scroll(int direction, int unit, bool shift, int rows, int bytes_per_row);
  // The start of the instruction before `s`: the nearest of s-13 ... s-1 whose
  // instructions, decoded forward, land exactly on s; else s-1.
  uint16_t previous_instruction(uint16_t s);

 private:
  ByteReader read_;
};

}  // namespace emu::host
