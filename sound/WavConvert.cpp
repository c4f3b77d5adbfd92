#include "sound/WavConvert.h"

#include <algorithm>
#include <new>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "gfx/Zx7compress.h"

namespace sound {
namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
bool idAt(const std::vector<uint8_t>& b, size_t at, const char* id) {
  return std::equal(id, id + 4, b.begin() + static_cast<long>(at));
}

std::optional<std::vector<uint8_t>> refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWavSamples(const std::vector<uint8_t>& file,
                                                   std::string* error) {
  if (file.size() < kWavHeaderSize)
    return refuse(error, "A file " + std::to_string(file.size()) +
                             " byte hosszú, rövidebb egy WAV fejlécnél (44 byte).");
  if (!idAt(file, 0, "RIFF") || !idAt(file, 8, "WAVE"))
    return refuse(error, "A file nem RIFF WAVE formátumú.");
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = u32(file, at + 4);
    const size_t body = at + 8;
    if (size > file.size() - body)
      return refuse(error, "A(z) \"" +
                               std::string(file.begin() + static_cast<long>(at),
                                           file.begin() + static_cast<long>(at) + 4) +
                               "\" blokk hosszabb, mint a file.");
    if (idAt(file, at, "fmt ")) {
      if (size < 16) return refuse(error, "A WAV formátum leírása hiányos.");
      const uint16_t tag = u16(file, body);
      const uint16_t channels = u16(file, body + 2);
      const uint32_t rate = u32(file, body + 4);
      const uint16_t bits = u16(file, body + 14);
      if (channels == 0 || rate == 0 || bits == 0)
        return refuse(error, "A WAV formátum hibás: " + std::to_string(channels) + " csatorna, " +
                                 std::to_string(rate) + " Hz, " + std::to_string(bits) + " bit.");
      if (tag != 1 || bits != 8 || channels != 1)
        return refuse(error, "Csak 8 bites mono PCM WAV alakítható át (ez " + std::to_string(bits) +
                                 " bites, " + std::to_string(channels) + " csatornás, formátum " +
                                 std::to_string(tag) + ").");
      haveFormat = true;
    } else if (idAt(file, at, "data")) {
      if (!haveFormat) return refuse(error, "A WAV file adatai előtt nincs formátum leírás.");
      return std::vector<uint8_t>(file.begin() + static_cast<long>(body),
                                  file.begin() + static_cast<long>(body + size));
    }
    at = body + size + (size & 1);
  }
  return refuse(error, "A WAV file nem tartalmaz hangminta adatot.");
}

std::vector<uint8_t> PackSamples(const std::vector<uint8_t>& samples, bool twoPerByte,
                                 int preFilter) {
  static constexpr uint8_t kOne[4] = {0x0F, 0x0E, 0x0C, 0x08};
  static constexpr uint8_t kTwo[4] = {0xFF, 0xEE, 0xCC, 0x88};
  const int f = preFilter >= 0 && preFilter < 4 ? preFilter : 0;
  std::vector<uint8_t> out;
  if (twoPerByte) {
    out.reserve(samples.size() / 2);
    for (size_t k = 0; k + 1 < samples.size(); k += 2)
      out.push_back(static_cast<uint8_t>(((samples[k] & 0xF0) + (samples[k + 1] >> 4)) & kTwo[f]));
  } else {
    out.reserve(samples.size());
    for (const uint8_t s : samples) out.push_back(static_cast<uint8_t>((s >> 4) & kOne[f]));
  }
  return out;
}

std::string SampleLabel(const std::string& name) {
  return asmtext::LabelFromName(name, kDefaultSampleName);
}

WavConversion ConvertWav(const std::vector<uint8_t>& samples, const std::string& name,
                         bool twoPerByte, int preFilter, bool compress,
                         const WavFormatBytesFn& formatBytes) {
  WavConversion result;
  result.Data = PackSamples(samples, twoPerByte, preFilter);
  // An empty block has no ZX7 stream; it stays empty.
  if (compress && !result.Data.empty()) {
    gfx::ZX7Compress zx7;
    const auto length = static_cast<uint32_t>(result.Data.size());
    gfx::ZX7Compress::Optimal* table = zx7.Optimize(result.Data.data(), length);
    uint32_t size = 0;
    const uint8_t* packed = table ? zx7.Compress(table, result.Data.data(), length, size) : nullptr;
    if (!packed) throw std::bad_alloc();
    result.Data.assign(packed, packed + size);
  }
  int count = 0;
  const std::string lines = formatBytes ? formatBytes(result.Data, count, 31)
                                        : asmtext::FormatDbLines(result.Data, count, 31);
  result.Text = "\t\t" + SampleLabel(name) + ":\r\n\t\t\t\tdw\t" +
                std::to_string(result.Data.size()) + "\t" + base::text::msg("; Wav mérete") +
                "\r\n" + lines;
  return result;
}

}  // namespace sound
