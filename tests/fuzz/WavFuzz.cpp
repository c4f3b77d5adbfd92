// The WAV reader against damaged files: any input is read or refused, and the
// samples that were read convert both ways, compressed or not.
#include "FuzzDriver.h"
#include "sound/WavConvert.h"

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

}  // namespace

int main(int argc, char** argv) {
  fuzz::Target target;
  target.name = "wav";
  target.seeds = {wav("\x80\x7F\xFF\x00\x10\x20\x30"), wav(std::string(300, '\x80')),
                  wav("ab", 2, 16), std::string(44, '\0'), "RIFF"};
  target.dictionary = {"RIFF",
                       "WAVE",
                       "fmt ",
                       "data",
                       "LIST",
                       std::string("\xFF\xFF\xFF\xFF", 4),
                       std::string("\x10\x00\x00\x00", 4),
                       std::string("\x01\x00", 2)};
  target.one = [](const std::string& input) {
    const auto samples = sound::ReadWavSamples(std::vector<uint8_t>(input.begin(), input.end()));
    if (!samples) return;
    for (bool two : {true, false}) (void)sound::ConvertWav(*samples, "W", two, 1, true);
  };
  return fuzz::run(argc, argv, target);
}
