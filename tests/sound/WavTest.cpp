// The WAV converter: the samples of a WAV made here packed into nibbles both
// ways, the ZX7 stream decoding back to the packed bytes, the text and its
// size, and damaged files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "asm/DataLines.h"
#include "asm/z80asm.h"
#include "base/OutputLog.h"
#include "base/Text.h"
#include "emu/machine/wav_tape_image.h"
#include "gfx/Zx7Decode.h"
#include "sound/WavConvert.h"

namespace sound {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

struct Format {
  uint16_t tag = 1, channels = 1, bits = 8;
  uint32_t rate = 8000;
};

// A canonical 44-byte header and the samples.
// Sized once and the samples copied in: GCC 12 at -O3 takes an append after
// the fixed header for a write past its end.
Bytes wav(const Bytes& samples, Format f = {}) {
  Bytes b(44 + samples.size());
  std::copy_n("RIFF", 4, b.begin());
  put32(b, 4, static_cast<uint32_t>(36 + samples.size()));
  std::copy_n("WAVEfmt ", 8, b.begin() + 8);
  put32(b, 16, 16);
  put16(b, 20, f.tag);
  put16(b, 22, f.channels);
  put32(b, 24, f.rate);
  put32(b, 28, f.rate * f.channels * f.bits / 8);
  put16(b, 32, static_cast<uint32_t>(f.channels * f.bits / 8));
  put16(b, 34, f.bits);
  std::copy_n("data", 4, b.begin() + 36);
  put32(b, 40, static_cast<uint32_t>(samples.size()));
  std::copy(samples.begin(), samples.end(), b.begin() + 44);
  return b;
}

Bytes sine(size_t n) {
  Bytes s;
  for (size_t i = 0; i < n; ++i)
    s.push_back(static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::sin(i * 2 * M_PI / 40))));
  return s;
}
Bytes square(size_t n) {
  Bytes s;
  for (size_t i = 0; i < n; ++i) s.push_back(i / 25 % 2 ? 0xF0 : 0x10);
  return s;
}

TEST(WavConvert, SamplesPackIntoNibblesWithThePreFilter) {
  const Bytes s = {0x80, 0x7F, 0xFF, 0x00};
  EXPECT_EQ(PackSamples(s, true, 0), (Bytes{135, 240}));
  EXPECT_EQ(PackSamples(s, true, 3), (Bytes{128, 128}));
  EXPECT_EQ(PackSamples(s, false, 2), (Bytes{8, 4, 12, 0}));
  EXPECT_EQ(PackSamples(s, false, 0), (Bytes{8, 7, 15, 0}));
  EXPECT_EQ(PackSamples({1, 2, 3, 4, 0xF5}, true, 0).size(), 2u);

  // A sine and a square: every packed byte holds the samples' high nibbles.
  for (const Bytes& wave : {sine(1000), square(1001)}) {
    const auto read = ReadWavSamples(wav(wave));
    ASSERT_TRUE(read);
    ASSERT_EQ(*read, wave);
    const Bytes two = PackSamples(*read, true, 0);
    ASSERT_EQ(two.size(), wave.size() / 2);
    for (size_t k = 0; k < two.size(); ++k)
      EXPECT_EQ(two[k], (wave[2 * k] & 0xF0) | wave[2 * k + 1] >> 4);
    const Bytes one = PackSamples(*read, false, 1);
    for (size_t k = 0; k < one.size(); ++k) EXPECT_EQ(one[k], wave[k] >> 4 & 0x0E);
  }
}

TEST(WavConvert, TheTextCarriesTheSizeAndCompressedDataDecodesToThePacking) {
  for (const Bytes& wave : {sine(3000), square(2999)})
    for (bool two : {true, false}) {
      const Bytes packed = PackSamples(wave, two, 0);
      const WavConversion plain = ConvertWav(wave, "Minta", two, 0, false);
      EXPECT_EQ(plain.Data, packed);
      const WavConversion zx7 = ConvertWav(wave, "Minta", two, 0, true);
      EXPECT_LT(zx7.Data.size(), packed.size());
      EXPECT_EQ(gfxtest::zx7Decode(zx7.Data), packed);
      int count = 0;
      EXPECT_EQ(zx7.Text, "\t\tMinta:\r\n\t\t\t\tdw\t" + std::to_string(zx7.Data.size()) + "\t" +
                              base::text::msg("; Wav mérete") + "\r\n" +
                              asmtext::FormatDbLines(zx7.Data, count, 31));
    }
  // 33 bytes: a full line of 32, a line break, and one more value.
  const WavConversion w = ConvertWav(Bytes(33, 0x50), "W", false, 0, false);
  EXPECT_TRUE(w.Text.ends_with("\r\n\t\t\t\tdb\t5")) << w.Text;
  EXPECT_NE(w.Text.find("\tdw\t33\t"), std::string::npos);
  // Nothing to pack: size 0 and no data lines, compressed or not.
  for (bool compress : {false, true})
    EXPECT_EQ(ConvertWav({0x10}, "Empty", true, 0, compress).Text,
              "\t\tEmpty:\r\n\t\t\t\tdw\t0\t" + base::text::msg("; Wav mérete") + "\r\n");
}

// The machine has 64 KB: a result of more than 65535 bytes (what the size
// word holds) is refused with the reason and no text; one that compression
// brings within the limit passes.
TEST(WavConvert, AResultLargerThanTheMachinesMemoryIsRefused) {
  const struct {
    size_t samples;
    bool two, compress;
    size_t bytes;  // of the result
    bool refused;
  } cases[] = {
      {65535, false, false, 65535, false}, {65536, false, false, 65536, true},
      {131070, true, false, 65535, false}, {131072, true, false, 65536, true},
      {131073, true, false, 65536, true},  {600000, false, false, 600000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, " << (c.two ? "two" : "one"));
    const WavConversion w = ConvertWav(Bytes(c.samples, 0x90), "Hosszu", c.two, 0, c.compress);
    EXPECT_EQ(w.Data.size(), c.bytes);
    if (c.refused) {
      EXPECT_TRUE(w.Text.empty());
      EXPECT_EQ(w.Refusal, "A konvertált hangminta " + std::to_string(c.bytes) +
                               " byte: nem fér el a gép 64 KB-os memóriájában (legfeljebb "
                               "65535 byte lehet).");
    } else {
      EXPECT_TRUE(w.Refusal.empty());
      EXPECT_NE(w.Text.find("\tdw\t" + std::to_string(c.bytes) + "\t"), std::string::npos);
    }
  }
  // A long but even sample compresses far below the limit.
  const WavConversion zx7 = ConvertWav(Bytes(200000, 0x90), "Hosszu", true, 0, true);
  EXPECT_TRUE(zx7.Refusal.empty());
  EXPECT_LT(zx7.Data.size(), 1000u);
  EXPECT_EQ(gfxtest::zx7Decode(zx7.Data), PackSamples(Bytes(200000, 0x90), true, 0));
}

// File names the converter takes its label from: those the assembler already
// took as a label stay as they are; the others become one.
TEST(WavConvert, TheLabelFromAnyFileNameAssemblesAndNamesTheData) {
  const struct {
    const char* name;  // UTF-8
    const char* label;
  } cases[] = {
      {"WavForm", "WavForm"},
      {"boom", "boom"},
      {"dal_1", "dal_1"},
      {"Szép_Ének", "Szép_Ének"},
      {"my tune", "my_tune"},
      {"my - tune", "my_tune"},
      {"drum-loop", "drum_loop"},
      {"1tune", "_1tune"},
      {"2", "_2"},
      {"tune.v2", "tune_v2"},
      {"x.h", "x_h"},
      {"@local", "_local"},
      {"$x", "_x"},
      {"a;b", "a_b"},
      {"ab'c", "ab_c"},
      {"x,y", "x_y"},
      {"nop", "_nop"},
      {"HL", "_HL"},
      {"c", "_c"},
      {"org", "_org"},
      {"High", "_High"},
      {"beach", "_beach"},
      {"Ah", "_Ah"},
      {"dob€", "dob_"},
      {"日本", "_"},
      {"", "WavForm"},
  };
  const Bytes samples = sine(64);
  for (const auto& c : cases) {
    const std::string name = base::text::utf8ToCp1250(c.name);
    const std::string label = base::text::utf8ToCp1250(c.label);
    EXPECT_EQ(SampleLabel(name), label) << c.name;
    for (bool compress : {false, true}) {
      const WavConversion w = ConvertWav(samples, name, true, 0, compress);
      EXPECT_TRUE(w.Text.starts_with("\t\t" + label + ":\r\n")) << c.name;
      // A program that loads the label's address and holds the data after it.
      auto a = std::make_unique<z80asm>();
      base::RecordingOutputLog log;
      a->OutputLog = &log;
      a->AssembleText("\torg 8000h\r\n\tld hl," + label + "\r\n" + w.Text, "wav.zq80asm");
      ASSERT_EQ(a->ErrorCount, 0) << c.name << ": " << base::text::cp1250ToUtf8(a->LastError);
      EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << c.name << ": " << log.text();
      const Bytes code = a->ProgramBytes();
      ASSERT_EQ(code.size(), 5 + w.Data.size()) << c.name;
      EXPECT_EQ(code[0], 0x21) << c.name;
      EXPECT_EQ(code[1] | code[2] << 8, 0x8003) << c.name;  // the label, no number or register
      EXPECT_EQ(static_cast<size_t>(code[3] | code[4] << 8), w.Data.size()) << c.name;
      EXPECT_EQ(Bytes(code.begin() + 5, code.end()), w.Data) << c.name;
    }
  }
}

TEST(WavConvert, DamagedOrForeignFilesAreRefusedWithAMessage) {
  auto damaged = [](const std::function<void(Bytes&)>& f) {
    Bytes b = wav(sine(100));
    f(b);
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"short", Bytes(43, 0)},
      {"not RIFF", damaged([](Bytes& b) { b[0] = 'X'; })},
      {"no channels", wav(sine(10), {1, 0, 8, 8000})},
      {"no rate", wav(sine(10), {1, 1, 8, 0})},
      {"no bits", wav(sine(10), {1, 1, 0, 8000})},
      {"stereo", wav(sine(10), {1, 2, 8, 8000})},
      {"16 bit", wav(sine(10), {1, 1, 16, 8000})},
      {"not PCM", wav(sine(10), {3, 1, 8, 8000})},
      {"data longer than the file", damaged([](Bytes& b) { put32(b, 40, 101); })},
      {"huge data size", damaged([](Bytes& b) { put32(b, 40, 0xFFFFFFFF); })},
      {"format chunk longer than the file", damaged([](Bytes& b) { put32(b, 16, 1000); })},
      {"short format chunk", damaged([](Bytes& b) { put32(b, 16, 8); })},
      {"no data chunk", damaged([](Bytes& b) { std::copy_n("junk", 4, b.begin() + 36); })},
  };
  for (const auto& [what, file] : cases) {
    std::string why;
    EXPECT_FALSE(ReadWavSamples(file, &why)) << what;
    EXPECT_FALSE(why.empty()) << what;
  }
  // A chunk before the data and one after it: only the data chunk's samples.
  Bytes b = wav({1, 2, 3});
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  b.insert(b.begin() + 36, list.begin(), list.end());
  b.insert(b.end(), list.begin(), list.end());
  EXPECT_EQ(ReadWavSamples(b), (Bytes{1, 2, 3}));
}

// The converter and the tape read WAV files through one reader: an 8-bit mono
// file in any layout is read by both as the same samples or refused by both,
// and only the sample kinds differ between them (the tape also takes wider
// and more channels).
TEST(WavConvert, TheConverterAndTheTapeReadWavFilesAlike) {
  const Bytes samples = square(99);
  const Bytes plain = wav(samples);
  auto with = [&](const std::function<void(Bytes&)>& f) {
    Bytes b = plain;
    f(b);
    return b;
  };
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // The extensible header (40 bytes) of 8-bit mono PCM.
  const auto extensible = [&](uint16_t subformat) {
    Bytes b = plain;
    Bytes fmt(48);
    std::copy_n("fmt ", 4, fmt.begin());
    put32(fmt, 4, 40);
    put16(fmt, 8, 0xFFFE);
    put16(fmt, 10, 1);
    put32(fmt, 12, 8000);
    put32(fmt, 16, 8000);
    put16(fmt, 20, 1);
    put16(fmt, 22, 8);
    put16(fmt, 24, 22);
    put16(fmt, 26, 8);
    put32(fmt, 28, 4);
    put16(fmt, 32, subformat);
    const Bytes guid = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::copy(guid.begin(), guid.end(), fmt.begin() + 34);
    b.erase(b.begin() + 12, b.begin() + 36);
    b.insert(b.begin() + 12, fmt.begin(), fmt.end());
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    bool readable;
  };
  const Case cases[] = {
      {"plain", plain, true},
      {"LIST before the format",
       with([&](Bytes& b) { b.insert(b.begin() + 12, list.begin(), list.end()); }), true},
      {"extensible", extensible(1), true},
      {"extensible float", extensible(3), false},
      {"block align 2", with([](Bytes& b) { put16(b, 32, 2); }), false},
      {"block align 0", with([](Bytes& b) { put16(b, 32, 0); }), false},
      {"data before the format", with([](Bytes& b) {
         Bytes d(b.begin() + 36, b.end());
         b.erase(b.begin() + 36, b.end());
         b.insert(b.begin() + 12, d.begin(), d.end());
       }),
       false},
      {"data past the end", with([](Bytes& b) { put32(b, 40, 100); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why, problem;
    const auto converted = ReadWavSamples(c.file, &why);
    machine::WavTapeImage tape;
    const bool taped = machine::wav_tape_image_read(c.file, tape, problem);
    EXPECT_EQ(converted.has_value(), c.readable) << why;
    EXPECT_EQ(taped, c.readable) << problem;
    if (converted && taped) {
      EXPECT_EQ(*converted, samples);
      EXPECT_EQ(tape.samples, samples);
    }
    if (!converted && !taped) {
      EXPECT_EQ(why, "Hibás WAV file: " + problem + ".");
    }
  }
  // Each with its own limits: 16-bit stereo plays on the tape; the converter
  // names what it takes.
  const Bytes wide = wav(Bytes(400, 0x40), {1, 2, 16, 8000});
  std::string why, problem;
  machine::WavTapeImage tape;
  EXPECT_TRUE(machine::wav_tape_image_read(wide, tape, problem)) << problem;
  EXPECT_FALSE(ReadWavSamples(wide, &why));
  EXPECT_EQ(why, "Hibás WAV file: 16 bites minták nem olvashatók (8 bit).");
}

}  // namespace
}  // namespace sound
