#include "emu/machine/wav_tape_image.h"

#include <cstring>

#include "emu/machine/tape_wav.h"

namespace machine {

namespace {

uint32_t u32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t FORMAT_PCM = 1, FORMAT_EXTENSIBLE = 0xFFFE;

struct Format {
  uint16_t tag = 0, channels = 0, block_align = 0, bits = 0;
  uint32_t rate = 0;
};

// What is wrong with a format chunk's fields, or "".
std::string format_problem(const Format& f) {
  if (f.channels == 0 || f.rate == 0 || f.bits == 0)
    return "a csatornaszám, a mintavételi ráta vagy a bitszám 0";
  // The tape takes at most one sample a T-state; a faster rate is no tape, and
  // a new recording would take it over and overflow its header's byte rate.
  if (f.rate > TAPE_CLOCK_HZ) return "a mintavételi ráta nagyobb 3125000 Hz-nél";
  if (f.tag != FORMAT_PCM)
    return "a minták nem PCM egészek (formátum " + std::to_string(f.tag) + ")";
  if (f.bits == 1) return f.channels == 1 ? "" : "1 bites minták csak egy csatornán olvashatók";
  if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
    return std::to_string(f.bits) + " bites minták nem olvashatók (8, 16, 24 vagy 32 bit)";
  if (f.block_align < f.channels * (f.bits / 8)) return "a blokkhossz kisebb egy minta-keretnél";
  return "";
}

// One sample of `bytes` little-endian bytes as a signed value scaled to 16 bits.
int32_t sample16(const uint8_t* p, int bytes) {
  if (bytes == 1) return (int32_t(p[0]) - 128) * 256;
  return static_cast<int16_t>(u16_at(p + bytes - 2));
}

}  // namespace

bool wav_tape_image_read(const std::vector<uint8_t>& file, WavTapeImage& out,
                         std::string& problem) {
  const uint8_t* b = file.data();
  if (file.size() < WAV_HEADER_SIZE) return problem = "a WAV fejléce rövidebb 44 bájtnál", false;
  if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return problem = "nem WAV file (nincs RIFF/WAVE jelzés)", false;
  Format f;
  bool have_format = false;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = u32_at(b + at + 4);
    const size_t body = at + 8;
    const bool is_format = std::memcmp(b + at, "fmt ", 4) == 0;
    const bool is_data = std::memcmp(b + at, "data", 4) == 0;
    if (size > file.size() - body) {
      if (is_data) return problem = "az adathossz túlnyúlik a file végén", false;
      return problem =
                 "a(z) \"" + std::string(b + at, b + at + 4) + "\" blokk túlnyúlik a file végén",
             false;
    }
    if (is_format) {
      if (size < 16) return problem = "a formátum blokk rövidebb 16 bájtnál", false;
      f = {u16_at(b + body), u16_at(b + body + 2), u16_at(b + body + 12), u16_at(b + body + 14),
           u32_at(b + body + 4)};
      // The extensible header names the sample kind in its subformat's first two bytes.
      if (f.tag == FORMAT_EXTENSIBLE) f.tag = size >= 40 ? u16_at(b + body + 24) : 0;
      problem = format_problem(f);
      if (!problem.empty()) return false;
      have_format = true;
    } else if (is_data) {
      if (!have_format) return problem = "nincs formátum blokk az adatok előtt", false;
      out.rate = f.rate;
      out.channels = f.channels;
      out.file_bits = f.bits;
      out.one_bit = f.bits == 1;
      const uint8_t* data = b + body;
      if (out.one_bit) {
        out.samples.assign(data, data + size);
        return true;
      }
      const int bytes = f.bits / 8;
      const size_t frames = size / f.block_align;
      out.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data + i * f.block_align;
        int64_t sum = 0;
        for (int c = 0; c < f.channels; ++c) sum += sample16(frame + c * bytes, bytes);
        // Floor division keeps 8-bit samples exact whatever the sign.
        const int64_t mean = sum >= 0 ? sum / f.channels : -((-sum + f.channels - 1) / f.channels);
        out.samples[i] = static_cast<uint8_t>((mean >> 8) + 128);
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  problem = have_format ? "nincs adat blokk" : "nincs formátum blokk";
  return false;
}

}  // namespace machine
