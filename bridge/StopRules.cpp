#include "bridge/StopRules.h"

namespace bridge {

uint16_t readyAddress(int32_t model) {
  return model == 5 ? kReadyAddressModel5 : kReadyAddressOthers;
}

bool inUserRam(uint16_t pc, uint8_t p) {
  switch (pc >> 14) {
    case 0:
      return (p & 0x18) == 0x10;
    case 1:
      return (p & 0x04) == 0;
    case 2:
      return (p & 0x20) != 0;
    default:
      return (p & 0xC0) == 0x80;
  }
}

bool underVideo(uint16_t pc, uint8_t p) {
  const int page = pc >> 14;
  return (page == 2 && (p & 0x20) == 0) || (page == 1 && (p & 0x04) != 0);
}

uint8_t writeMemoryKind(uint8_t p) { return ((p & 0x20) == 0 || (p & 0x04) != 0) ? 1 : 0; }

bool atReadyPrompt(uint16_t pc, uint8_t p, uint16_t ready) {
  return pc == ready && (p & 0xC0) == 0x40;
}

bool repeatsInPlace(uint8_t first, uint8_t second) {
  return first == 0x76 || (first == 0xED && (second & 0xF4) == 0xB0);
}

bool jumpsThroughRegister(uint8_t first, uint8_t second) {
  return first == 0xE9 || ((first == 0xDD || first == 0xFD) && second == 0xE9);
}

bool callsARoutine(uint8_t first) {
  return first == 0xCD || (first & 0xC7) == 0xC4 || (first & 0xC7) == 0xC7;
}

uint16_t watchHit(std::span<const WatchPointEntry> watches, uint16_t address, uint8_t value,
                  uint8_t kind, const uint8_t* memory, uint32_t memorySize) {
  for (const WatchPointEntry& w : watches) {
    if (w.memoryKind != kind) continue;
    bool hit;
    if (w.relation >= 7) {
      hit = w.address <= address && address <= w.reference;
    } else {
      const bool word = (w.flags & 1) != 0;
      const bool low = address == w.address;
      const bool high = word && address == uint16_t(w.address + 1);
      if (!low && !high) continue;
      uint32_t v = value;
      // The high byte of a word joins the low byte already in memory.
      if (high) v = uint32_t(value) << 8 | memory[w.address % memorySize];
      switch (w.relation) {
        case 2:
          hit = v == w.reference;
          break;
        case 3:
          hit = v < w.reference;
          break;
        case 4:
          hit = v <= w.reference;
          break;
        case 5:
          hit = v > w.reference;
          break;
        case 6:
          hit = v >= w.reference;
          break;
        default:
          hit = true;
          break;
      }
    }
    if (hit) return w.address;
  }
  return 0;
}

}  // namespace bridge
