// The WAV sample converter's logic: the unsigned 8-bit mono PCM samples of a
// WAV file packed into 4-bit sample data for the target machine, two samples a
// byte (first sample in the high nibble) or one (in the low nibble), with a
// pre-filter that keeps the top 4..1 bits of each sample, optionally ZX7
// compressed, as assembly data under a label with its size.
//
// The samples are read by the one WAV reader (base/WavFile.h), the tape's
// too, with the converter's limits: 8-bit mono integer PCM at any rate, in
// the plain or the extensible header. What the reader refuses, and any other
// sample kind, gets "Hibás WAV file: <reason>."
//
// Texts are CP1250; messages are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sound {

// The sample name the converter starts with, and the label of an empty name.
constexpr const char* kDefaultSampleName = "WavForm";

// The samples of a WAV file's data chunk.
std::optional<std::vector<uint8_t>> ReadWavSamples(const std::vector<uint8_t>& file,
                                                   std::string* error = nullptr);

// preFilter: 0 "4 bit", 1 "3 bit", 2 "2 bit", 3 "1 bit". Two a byte drops a
// last sample without a partner.
std::vector<uint8_t> PackSamples(const std::vector<uint8_t>& samples, bool twoPerByte,
                                 int preFilter);

using WavFormatBytesFn =
    std::function<std::string(const std::vector<uint8_t>&, int& byteCount, int lastIndex)>;

struct WavConversion {
  std::vector<uint8_t> Data;  // packed, or compressed
  std::string Text;           // label, size line, data lines; empty when refused
  std::string Refusal;        // why the data cannot go to the machine (UTF-8), or empty
};

// The most data bytes a converted sample may have: the machine's address
// space is 64 KB, and the size line's word holds no more.
constexpr size_t kMaxSampleBytes = 65535;

// The label the text gives a sample name: the name itself when the assembler
// takes it as a label, else the name made into one (asmtext::LabelFromName),
// so that "my tune" or "1-2" still assemble.
std::string SampleLabel(const std::string& name);

// Packs (and compresses) the samples and writes the text under the name's
// SampleLabel. An empty packed result is written as size 0 with no data
// lines, compressed or not. A result above kMaxSampleBytes gets no text but
// its Refusal.
WavConversion ConvertWav(const std::vector<uint8_t>& samples, const std::string& name,
                         bool twoPerByte, int preFilter, bool compress,
                         const WavFormatBytesFn& formatBytes = {});

}  // namespace sound
