#include "emu/host/Monitor.h"

#include <cstdio>
#include <cstdlib>

namespace emu::host {

namespace {

std::string printf_text(const char* format, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// The flag bits as a decimal number of 0 and 1 digits, so that "%08i" puts
// them under "SZ-H-PNC".
int flag_digits(uint8_t f) {
  int v = 0;
  for (int bit = 7; bit >= 0; --bit) v = v * 10 + ((f >> bit) & 1);
  return v;
}

}  // namespace

std::array<std::string, 3> Monitor::registerLines(const machine::CpuState& s, const uint8_t* r) {
  const unsigned pc = s.PC, ix = s.IX, iy = s.IY, sp = s.SP;
  const unsigned af2 = s.AF_alt, bc2 = s.BC_alt, de2 = s.DE_alt, hl2 = s.HL_alt;
  return {
      printf_text("AF :%04X,BC :%04X,DE :%04X,HL :%04X, PC:%04X | IFF1:%u, IFF2:%u, R:%02X",
                  unsigned(s.af()), unsigned(s.bc()), unsigned(s.de()), unsigned(s.hl()), pc,
                  unsigned(s.IFF1), unsigned(s.IFF2), unsigned(s.R)),
      printf_text("AF':%04X,BC':%04X,DE':%04X,HL':%04X|SZ-H-PNC | CRTC: %02X %02X %02X %02X "
                  "%02X %02X %02X",
                  af2, bc2, de2, hl2, unsigned(r[0]), unsigned(r[1]), unsigned(r[2]),
                  unsigned(r[3]), unsigned(r[4]), unsigned(r[5]), unsigned(r[6])),
      printf_text("IX :%04X,IY :%04X,SP :%02X,I: %02X, F:%08i | %02X %02X %02X %02X %02X %02X "
                  "%02X %02X %02X",
                  ix, iy, sp, unsigned(s.I), flag_digits(s.F), unsigned(r[7]), unsigned(r[8]),
                  unsigned(r[9]), unsigned(r[10]), unsigned(r[11]), unsigned(r[12]),
                  unsigned(r[13]), unsigned(r[14]), unsigned(r[15])),
  };
}

std::vector<std::string> Monitor::disassembly(int rows) {
  std::vector<std::string> out;
  uint16_t a = start[DISASSEMBLY];
  for (int i = 0; i < rows; ++i) out.push_back(disassemble_line(a, read_, &a));
  view_end = a;
  return out;
}

int Monitor::bytesPerRow(int width, int char_width) {
  if (char_width <= 0) return 8;
  const int n = ((width - 8) / char_width / 2) / 8 * 8 / 2;
  return n > 0 ? n : 4;  // a narrow window still shows a few bytes
}

std::vector<std::string> Monitor::memory(int rows, int bytes_per_row) const {
  std::vector<std::string> out;
  uint16_t a = start[MEMORY];
  for (int i = 0; i < rows; ++i) {
    std::string line = printf_text(" %04X: ", unsigned(a)), chars;
    for (int k = 0; k < bytes_per_row; ++k) {
      const uint8_t b = read_(static_cast<uint16_t>(a + k));
      if (k % 16 == 8) line += ' ';
      line += printf_text("%02X ", unsigned(b));
      chars += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    }
    out.push_back(line + ":" + chars);
    a = static_cast<uint16_t>(a + bytes_per_row);
  }
  return out;
}

void Monitor::scroll(int direction, int unit, bool shift, int rows, int bytes_per_row) {
  uint16_t& s = start[view];
  int delta = 0;
  if (unit == PAGE) {
    delta = view == MEMORY ? bytes_per_row * rows : (shift ? 8 : 4) * rows;
  } else if (view == MEMORY) {
    delta = bytes_per_row;
  } else if (direction > 0) {
    delta = disassemble(s, read_).length;
  } else {
    s = shift ? static_cast<uint16_t>(s - 1) : previous_instruction(s);
    return;
  }
  s = static_cast<uint16_t>(s + direction * delta);
}

uint16_t Monitor::previous_instruction(uint16_t s) {
  uint16_t result = static_cast<uint16_t>(s - 1);
  for (int back = 13; back >= 1; --back) {
    uint16_t a = static_cast<uint16_t>(s - back), last = a;
    int walked = 0;
    while (walked < back) {
      last = a;
      const int len = disassemble(a, read_).length;
      a = static_cast<uint16_t>(a + len);
      walked += len;
    }
    if (walked == back) {
      result = last;
      break;
    }
  }
  view_end = result;
  return result;
}

}  // namespace emu::host
