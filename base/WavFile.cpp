#include "base/WavFile.h"

#include <algorithm>
#include <cstring>

namespace base::wav {

namespace {

uint32_t u32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint16_t kFormatPcm = 1, kFormatExtensible = 0xFFFE;

std::string widthsText(const std::vector<uint16_t>& bits) {
  std::string text;
  for (size_t i = 0; i < bits.size(); ++i) {
    if (i) text += i + 1 == bits.size() ? " vagy " : ", ";
    text += std::to_string(bits[i]);
  }
  return text + " bit";
}

// What is wrong with a format, in itself or for the caller, or "".
std::string formatProblem(const Format& f, const WavLimits& limits) {
  if (f.channels == 0 || f.rate == 0 || f.bits == 0)
    return "a csatornaszám, a mintavételi ráta vagy a bitszám 0";
  if (limits.maxRate && f.rate > limits.maxRate)
    return "a mintavételi ráta nagyobb " + std::to_string(limits.maxRate) + " Hz-nél";
  if (f.tag != kFormatPcm)
    return "a minták nem PCM egészek (formátum " + std::to_string(f.tag) + ")";
  if (std::find(limits.bits.begin(), limits.bits.end(), f.bits) == limits.bits.end())
    return std::to_string(f.bits) + " bites minták nem olvashatók (" + widthsText(limits.bits) +
           ")";
  if (limits.maxChannels && f.channels > limits.maxChannels)
    return std::to_string(f.channels) + " csatornás minták nem olvashatók (legfeljebb " +
           std::to_string(limits.maxChannels) + " csatorna)";
  // A header whose fields contradict each other cannot say where a sample lies.
  const uint32_t frame = uint32_t(f.channels) * ((f.bits + 7u) / 8u);
  if (f.blockAlign != frame)
    return "a blokkhossz (" + std::to_string(f.blockAlign) + ") nem a csatornák és a minta " +
           "bájtjainak szorzata (" + std::to_string(frame) + ")";
  return "";
}

}  // namespace

bool read(const std::vector<uint8_t>& file, const WavLimits& limits, WavFile& out,
          std::string& problem) {
  const uint8_t* b = file.data();
  if (file.size() < kHeaderSize) return problem = "a WAV fejléce rövidebb 44 bájtnál", false;
  if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return problem = "nem WAV file (nincs RIFF/WAVE jelzés)", false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = u32At(b + at + 4);
    const size_t body = at + 8;
    const bool isFormat = std::memcmp(b + at, "fmt ", 4) == 0;
    const bool isData = std::memcmp(b + at, "data", 4) == 0;
    if (size > file.size() - body) {
      if (isData) return problem = "az adathossz túlnyúlik a file végén", false;
      return problem =
                 "a(z) \"" + std::string(b + at, b + at + 4) + "\" blokk túlnyúlik a file végén",
             false;
    }
    if (isFormat) {
      if (size < 16) return problem = "a formátum blokk rövidebb 16 bájtnál", false;
      Format& f = out.format;
      f = {u16At(b + body), u16At(b + body + 2), u32At(b + body + 4), u16At(b + body + 12),
           u16At(b + body + 14)};
      // The extensible header names the sample kind in its subformat's first two bytes.
      if (f.tag == kFormatExtensible) f.tag = size >= 40 ? u16At(b + body + 24) : 0;
      problem = formatProblem(f, limits);
      if (!problem.empty()) return false;
      haveFormat = true;
    } else if (isData) {
      if (!haveFormat) return problem = "nincs formátum blokk az adatok előtt", false;
      out.dataOffset = body;
      out.dataSize = size;
      return true;
    }
    at = body + size + (size & 1);
  }
  problem = haveFormat ? "nincs adat blokk" : "nincs formátum blokk";
  return false;
}

int32_t sample16(const uint8_t* p, int bytes) {
  if (bytes == 1) return (int32_t(p[0]) - 128) * 256;
  return static_cast<int16_t>(u16At(p + bytes - 2));
}

}  // namespace base::wav
