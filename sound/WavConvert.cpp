/*
 * Turns the contents of a WAV file into 4-bit sample data and writes that as labelled assembly
 * text. ReadWavSamples extracts the raw samples, which the caller hands to ConvertWav; there they
 * are packed, optionally ZX7-compressed, checked against the size limit and formatted. A bad file
 * or an oversized result is reported as a message, while a failed compression throws
 * std::bad_alloc.
 */
#include "sound/WavConvert.h"

#include <algorithm>
#include <new>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "base/WavFile.h"
#include "gfx/Zx7compress.h"

namespace sound {
std::optional<std::vector<uint8_t>> ReadWavSamples(const std::vector<uint8_t>& file,
                                                   std::string* error) {
  // The converter packs unsigned 8-bit mono samples, at any rate.
  const base::wav::WavLimits limits{0, 1, {8}};
  base::wav::WavFile wav;
  std::string problem;
  if (!base::wav::read(file, limits, wav, problem)) {
    if (error) *error = "Hibás WAV file: " + problem + ".";
    return std::nullopt;
  }
  const auto data = file.begin() + static_cast<long>(wav.dataOffset);
  return std::vector<uint8_t>(data, data + static_cast<long>(wav.dataSize));
}

// Keeps the high four bits of each sample, and preFilter (0..3, anything else counts as 0) clears
// that many of their low bits. Samples 0xA7 and 0x5C pack into 0xA5, or 0xA4 with preFilter 1.
std::vector<uint8_t> PackSamples(const std::vector<uint8_t>& samples, bool twoPerByte,
                                 int preFilter) {
  static constexpr uint8_t kOne[4] = {0x0F, 0x0E, 0x0C, 0x08};
  static constexpr uint8_t kTwo[4] = {0xFF, 0xEE, 0xCC, 0x88};
  const int f = preFilter >= 0 && preFilter < 4 ? preFilter : 0;
  std::vector<uint8_t> out;
  if (twoPerByte) {
    out.reserve(samples.size() / 2);
    // The first sample of a pair takes the high nibble. An odd last sample is dropped, and testing
    // k + 1 keeps the empty case from underflowing.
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
    // This overwrites the buffer the compressor read from, so it must come after Compress has
    // returned.
    result.Data.assign(packed, packed + size);
  }
  // Tested after compression, so a long sample may still fit once packed. On refusal Data stays
  // filled but no Text is written.
  if (result.Data.size() > kMaxSampleBytes) {
    result.Refusal = "A konvertált hangminta " + std::to_string(result.Data.size()) +
                     " byte: nem fér el a gép 64 KB-os memóriájában (legfeljebb " +
                     std::to_string(kMaxSampleBytes) + " byte lehet).";
    return result;
  }
  int count = 0;
  const std::string lines = formatBytes ? formatBytes(result.Data, count, 31)
                                        : asmtext::FormatDbLines(result.Data, count, 31);
  // The leading word is the size of the data as stored, so for a compressed sample it is the
  // compressed length.
  result.Text = "\t\t" + SampleLabel(name) + ":\r\n\t\t\t\tdw\t" +
                std::to_string(result.Data.size()) + "\t" + base::text::msg("; Wav mérete") +
                "\r\n" + lines;
  return result;
}

}  // namespace sound
