// The bridge's stop table: one entry per Z80 address. Bit 0 marks a user
// breakpoint, bit 1 a temporary stop (run to cursor, step-over target) that
// lasts until the next stop, whether the program reaches it or stops first
// for another reason. Every index is masked to 16 bits, so an address
// from a peer can never reach outside the table.
#pragma once

#include <cstdint>
#include <memory>

namespace bridge {

class BreakTable {
 public:
  static constexpr uint32_t USER = 1;
  static constexpr uint32_t TEMPORARY = 2;

  BreakTable() : entries_(new uint32_t[0x10000]()) {}

  uint32_t at(uint32_t address) const { return entries_[address & 0xFFFF]; }
  void set(uint32_t address, uint32_t bits) { entries_[address & 0xFFFF] |= bits; }
  void clearBits(uint32_t address, uint32_t bits) { entries_[address & 0xFFFF] &= ~bits; }
  void toggle(uint32_t address, uint32_t bits) { entries_[address & 0xFFFF] ^= bits; }
  // Every temporary stop goes, the user breakpoints stay: a stop ends the
  // step or run to cursor that was under way, wherever it stopped.
  void endTemporaryStops() {
    for (uint32_t i = 0; i < 0x10000; ++i) entries_[i] &= USER;
  }
  // `ClearBreakTable`: with all every entry becomes 0, else only the user bits go.
  void clear(bool all) {
    const uint32_t keep = all ? 0 : ~USER;
    for (uint32_t i = 0; i < 0x10000; ++i) entries_[i] &= keep;
  }

 private:
  std::unique_ptr<uint32_t[]> entries_;
};

}  // namespace bridge
