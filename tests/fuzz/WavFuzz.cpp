// The WAV readers against damaged files. The sound editor's: any input is
// refused with a reason, or its samples are a data chunk of the file, and
// compressed (two samples a byte or one) they unpack to the packed samples.
// The tape's: any input is refused with a reason, or read with a format it
// plays (a rate up to the tape clock, 1-bit mono or 8 to 32 bits a sample),
// 1-bit samples a data chunk of the file, other samples no more frames than
// the file holds.
#include "FuzzDriver.h"
#include "emu/machine/tape_wav.h"
#include "emu/machine/wav_tape_image.h"
#include "sound/WavConvert.h"
#include "tests/gfx/Zx7Decode.h"

namespace {

std::string wav(const std::string& samples, uint16_t channels = 1, uint16_t bits = 8) {
  auto le = [](std::string& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
  };
  std::string b = "RIFF";
  le(b, static_cast<uint32_t>(36 + samples.size()), 4);
  b += "WAVEfmt ";
  le(b, 16, 4);
  le(b, 1, 2);
  le(b, channels, 2);
  le(b, 8000, 4);
  le(b, 8000u * channels * bits / 8, 4);
  le(b, static_cast<uint32_t>(channels * bits / 8), 2);
  le(b, bits, 2);
  b += "data";
  le(b, static_cast<uint32_t>(samples.size()), 4);
  return b + samples;
}

// A data chunk of `input` holding exactly `data`.
bool isDataChunk(const std::string& input, const std::string& data) {
  std::string head = "data";
  for (int i = 0; i < 4; ++i) head += static_cast<char>(data.size() >> (8 * i));
  return input.find(head + data) != std::string::npos;
}

void checkTapeReader(const std::string& input) {
  machine::WavTapeImage image;
  std::string problem;
  if (!machine::wav_tape_image_read(std::vector<uint8_t>(input.begin(), input.end()), image,
                                    problem)) {
    fuzz::expect(!problem.empty(), "a tape WAV file refused without a reason");
    return;
  }
  fuzz::expect(input.starts_with("RIFF") && input.compare(8, 4, "WAVE") == 0,
               "tape samples read from a file that is no RIFF WAVE");
  fuzz::expect(image.rate >= 1 && image.rate <= machine::TAPE_CLOCK_HZ,
               "a tape file read at a rate the tape cannot play");
  fuzz::expect(image.channels >= 1, "a tape file read with no channel");
  const uint16_t bits = image.file_bits;
  fuzz::expect(bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32,
               "a tape file read with samples of another width");
  fuzz::expect(image.one_bit == (bits == 1), "a tape file's 1-bit flag disagrees with its width");
  if (image.one_bit) {
    fuzz::expect(image.channels == 1, "1-bit tape samples read from more than one channel");
    const std::string data(image.samples.begin(), image.samples.end());
    fuzz::expect(isDataChunk(input, data), "the 1-bit tape samples are no data chunk of the file");
    return;
  }
  fuzz::expect(image.samples.size() * image.channels * (bits / 8u) <= input.size(),
               "more tape samples than the file holds");
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::Target target;
  target.name = "wav";
  target.seeds = {wav("\x80\x7F\xFF\x00\x10\x20\x30"),
                  wav(std::string(300, '\x80')),
                  wav("ab", 2, 16),
                  std::string(44, '\0'),
                  "RIFF",
                  wav("\xF0\x0F\xAA", 1, 1),
                  wav("abcdefghijkl", 2, 24)};
  target.dictionary = {"RIFF",
                       "WAVE",
                       "fmt ",
                       "data",
                       "LIST",
                       std::string("\xFF\xFF\xFF\xFF", 4),
                       std::string("\x10\x00\x00\x00", 4),
                       std::string("\x01\x00", 2)};
  target.one = [](const std::string& input) {
    checkTapeReader(input);
    std::string error;
    const auto samples =
        sound::ReadWavSamples(std::vector<uint8_t>(input.begin(), input.end()), &error);
    if (!samples) {
      fuzz::expect(!error.empty(), "a WAV file refused without a reason");
      return;
    }
    // The samples are a data chunk of the file, as its length field gives it.
    fuzz::expect(input.starts_with("RIFF") && input.compare(8, 4, "WAVE") == 0,
                 "samples read from a file that is no RIFF WAVE");
    fuzz::expect(isDataChunk(input, std::string(samples->begin(), samples->end())),
                 "the samples are no data chunk of the file");
    // Compressed, they unpack to the packed samples.
    for (bool two : {true, false}) {
      const sound::WavConversion converted = sound::ConvertWav(*samples, "W", two, 1, true);
      const std::vector<uint8_t> packed = sound::PackSamples(*samples, two, 1);
      if (packed.empty()) {
        fuzz::expect(converted.Data.empty(), "no samples compressed to some bytes");
        continue;
      }
      fuzz::expect(gfxtest::zx7Decode(converted.Data) == packed,
                   "the compressed samples unpack otherwise");
    }
  };
  return fuzz::run(argc, argv, target);
}
