// The WAV tape: recording the output edges, playing a file into the input,
// and refusing damaged files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "TapeFixture.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"

namespace tvc::test {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

Bytes wav(uint32_t rate, uint16_t bits, const Bytes& data) {
  Bytes b(44 + data.size(), 0);
  std::memcpy(b.data(), "RIFF", 4);
  put32(b, 4, static_cast<uint32_t>(36 + data.size()));
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  put32(b, 16, 16);
  put16(b, 20, 1);
  put16(b, 22, 1);
  put32(b, 24, rate);
  put32(b, 28, rate * bits / 8);
  put16(b, 32, 1);
  put16(b, 34, bits);
  std::memcpy(b.data() + 36, "data", 4);
  put32(b, 40, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), b.begin() + 44);
  return b;
}

// Half periods in T-states: a 0 bit is a short cycle, a 1 bit a long one.
constexpr uint64_t SHORT = 400, LONG = 900;
constexpr uint64_t START = 1000000;

// Records `bits` as cycles on the tape output, from a running motor.
uint64_t record_bits(const std::vector<int>& bits) {
  uint64_t t = START;
  machine::wav_tape_motor(1, t);
  t += 3125;  // a lead-in at level 0
  for (int bit : bits)
    for (int half = 0; half < 2; ++half) {
      machine::wav_tape_output_edge(t);
      t += bit ? LONG : SHORT;
    }
  machine::wav_tape_output_edge(t);
  t += 3125;
  machine::wav_tape_output_edge(t);
  machine::wav_tape_motor(0, t);
  return t;
}

// Polls the input every 20 T-states and decodes the cycles back into bits.
std::vector<int> play_bits(uint64_t length) {
  const uint64_t start = 5000000;
  machine::wav_tape_motor(1, start);
  std::vector<uint64_t> edges;
  int level = 0;
  for (uint64_t t = start; t < start + length; t += 20) {
    const int now = machine::wav_tape_read_level(t);
    if (now != level) edges.push_back(t), level = now;
  }
  machine::wav_tape_motor(0, start + length);
  std::vector<int> bits;
  // The last edge ends the final lead-out; cycles are pairs of intervals.
  for (size_t i = 0; i + 2 < edges.size(); i += 2) {
    const uint64_t a = edges[i + 1] - edges[i], b = edges[i + 2] - edges[i + 1];
    bits.push_back(a + b > SHORT + LONG ? 1 : 0);
  }
  return bits;
}

TEST_F(TapeFixture, RecordedOutputPlaysBackAsTheSameBits) {
  const std::vector<int> pattern = {1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    const std::string path = dir.file("rec" + std::to_string(bits) + ".wav");
    ASSERT_TRUE(machine::wav_tape_create(path, bits));
    EXPECT_FALSE(base::files::exists(path));  // it takes its name at the close
    const uint64_t end = record_bits(pattern);
    ASSERT_TRUE(machine::wav_tape_close());

    const std::string file = read_all(path);
    ASSERT_GE(file.size(), 44u);
    const uint32_t n = static_cast<uint32_t>(file.size() - 44);
    EXPECT_EQ(get32(file, 4), 36 + n);
    EXPECT_EQ(get32(file, 40), n);
    EXPECT_EQ(file[22], 1);  // one channel
    EXPECT_EQ(file[34], bits);
    EXPECT_EQ(get32(file, 24), 44100u);
    // The tape ran (end - START) T-states at 44100 samples a second.
    const uint64_t samples = (end - START) * 44100 / machine::TAPE_CLOCK_HZ;
    EXPECT_NEAR(double(n), double(bits == 8 ? samples : samples / 8), 3.0);

    ASSERT_EQ(machine::wav_tape_attach(path), 1);
    EXPECT_EQ(play_bits(end - START + 3125), pattern);
    machine::wav_tape_close();
  }
}

TEST_F(TapeFixture, RecordingStopsWholeAtTheSizeLimit) {
  const std::vector<int> pattern(100, 1);  // far more samples than the limit
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    machine::wav_tape_set_record_limit(100);
    const std::string path = dir.file("full" + std::to_string(bits) + ".wav");
    ASSERT_TRUE(machine::wav_tape_create(path, bits));
    const size_t before = host.messages().size();
    record_bits(pattern);
    EXPECT_FALSE(machine::wav_tape_open());
    EXPECT_GT(host.messages().size(), before);
    const std::string file = read_all(path);  // closed and named at the limit
    ASSERT_EQ(file.size(), 144u);
    EXPECT_EQ(get32(file, 4), 136u);
    EXPECT_EQ(get32(file, 40), 100u);
    ASSERT_EQ(machine::wav_tape_attach(path), 1);
    machine::wav_tape_close();
  }
}

TEST_F(TapeFixture, ComparatorHysteresisAndOneBitOrder) {
  constexpr uint32_t RATE = 31250;  // one sample every 100 T-states
  struct Case {
    uint16_t bits;
    uint32_t comparator;
    Bytes data;
    std::vector<int> levels;
  };
  const Case cases[] = {
      {8, 10, {139, 138, 118, 119, 138, 139}, {1, 1, 0, 0, 0, 1}},
      {8, 0, {129, 128, 200, 0}, {1, 0, 1, 0}},
      {1, 0, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
      // Past the data the input reads ones.
      {8, 0, {0}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    machine::machine_settings.tape_comparator_level = c.comparator;
    const std::string path = dir.file("c.wav");
    ASSERT_TRUE(base::files::writeFile(path, wav(RATE, c.bits, c.data)));
    ASSERT_EQ(machine::wav_tape_attach(path), 1);
    const uint64_t t0 = machine::z80.tstates;
    machine::wav_tape_motor(1, t0);
    std::vector<int> got;
    for (size_t i = 1; i <= c.levels.size(); ++i) {
      got.push_back(machine::wav_tape_read_level(t0 + 100 * i));
      // Polling faster than the samples gives the same level.
      EXPECT_EQ(machine::wav_tape_read_level(t0 + 100 * i + 10), got.back());
    }
    EXPECT_EQ(got, c.levels);
    machine::wav_tape_motor(0, t0 + 100 * c.levels.size());
    machine::wav_tape_close();
  }
  machine::machine_settings.tape_comparator_level = 0;
}

TEST_F(TapeFixture, DamagedWavFilesAreRefused) {
  const Bytes good = wav(44100, 8, Bytes(100, 200));
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 30)},
      {"empty", {}},
      {"no RIFF", with([](Bytes& b) { b[0] = 'X'; })},
      {"rate 0", with([](Bytes& b) { put32(b, 24, 0); })},
      {"bits 0", with([](Bytes& b) { put16(b, 34, 0); })},
      {"channels 0", with([](Bytes& b) { put16(b, 22, 0); })},
      {"rate above the tape clock", with([](Bytes& b) { put32(b, 24, 3125001); })},
      {"rate FFFFFFFF", with([](Bytes& b) { put32(b, 24, 0xFFFFFFFF); })},
      {"data past the end", with([](Bytes& b) { put32(b, 40, 101); })},
      {"huge data length", with([](Bytes& b) { put32(b, 40, 0xFFFFFFFF); })},
      // Headers that contradict themselves: the block is not one 8-bit mono sample.
      {"block align 2", with([](Bytes& b) { put16(b, 32, 2); })},
      {"block align 0", with([](Bytes& b) { put16(b, 32, 0); })},
      {"16-bit stereo in blocks of 2", with([](Bytes& b) {
         put16(b, 22, 2);
         put16(b, 34, 16);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.wav");
    ASSERT_TRUE(base::files::writeFile(path, c.file));
    const size_t before = host.messages().size();
    EXPECT_EQ(machine::wav_tape_attach(path), 0);
    EXPECT_GT(host.messages().size(), before);
    EXPECT_FALSE(machine::wav_tape_open());
    EXPECT_EQ(machine::wav_tape_read_level(machine::z80.tstates + 1000), 0);
  }
  // No refused header passes its rate on to a new recording.
  const std::string rec = dir.file("after.wav");
  ASSERT_TRUE(machine::wav_tape_create(rec, 8));
  ASSERT_TRUE(machine::wav_tape_close());
  const std::string header = read_all(rec);
  ASSERT_GE(header.size(), 44u);
  EXPECT_EQ(get32(header, 24), 44100u);
  EXPECT_EQ(get32(header, 28), 44100u);
  EXPECT_EQ(machine::wav_tape_attach(dir.file("missing.wav")), 0);
  // A file too large to read is refused as such, not as one that cannot be opened.
  const std::string huge = dir.file("huge.wav");
  ASSERT_TRUE(base::files::writeFile(huge, good));
  std::filesystem::resize_file(huge, 40ull << 30);  // sparse: takes no disk space
  EXPECT_EQ(machine::wav_tape_attach(huge), 0);
  EXPECT_EQ(host.messages().back(),
            "Hibás WAV file (" + huge + "): a file túl nagy (legfeljebb 256 MB).");
  const std::string path = dir.file("good.wav");
  ASSERT_TRUE(base::files::writeFile(path, good));
  EXPECT_EQ(machine::wav_tape_attach(path), 1);
  EXPECT_EQ(machine::tape_traps_installed, 0);  // the ROM's own tape code runs
  machine::wav_tape_close();
  EXPECT_EQ(machine::tape_traps_installed, 1);
}

TEST_F(TapeFixture, StoppedTapeHoldsItsPositionAndRewindStartsAgain) {
  const std::string path = dir.file("r.wav");
  ASSERT_TRUE(base::files::writeFile(path, wav(31250, 8, {200, 0, 200, 0})));
  ASSERT_EQ(machine::wav_tape_attach(path), 1);
  uint64_t t = machine::z80.tstates;
  machine::wav_tape_motor(1, t);
  EXPECT_EQ(machine::wav_tape_read_level(t + 100), 1);
  machine::wav_tape_motor(0, t + 150);
  EXPECT_EQ(machine::wav_tape_read_level(t + 10000), 0);  // stopped: nothing read
  machine::wav_tape_motor(1, t + 20000);
  EXPECT_EQ(machine::wav_tape_read_level(t + 20060), 0);  // the second sample, not later ones
  machine::z80.tstates = t + 30000;
  machine::wav_tape_rewind();
  EXPECT_EQ(machine::wav_tape_read_level(t + 30100), 1);  // the first sample again
  machine::wav_tape_motor(0, t + 30200);
}

// The input is the sample under the head at the T-state of each read, at any
// rate and however seldom the program reads: a program that polls slowly, or
// starts the motor and waits before its first read, finds the tape moved on.
TEST_F(TapeFixture, TheInputIsTheSampleUnderTheHeadAtTheTimeOfEachRead) {
  // 8-bit: a square wave, runs of 7 samples high and 7 low; 1-bit: a pattern of bits.
  Bytes wave(500000), packed(62500);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 7) % 2 ? 40 : 220;
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(0xC7 ^ i);
  const auto expected = [&](uint16_t bits, uint64_t samples) {
    if (samples == 0) return 0;
    const uint64_t i = samples - 1;  // the last sample passed
    if (bits == 8) return i < wave.size() ? int(wave[i] > 128) : 1;
    return i / 8 < packed.size() ? packed[i / 8] >> (7 - i % 8) & 1 : 1;
  };
  for (uint32_t rate : {8000u, 44100u, 96000u, 192000u})
    for (uint16_t bits : {8, 1}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits");
      const std::string path = dir.file("square.wav");
      ASSERT_TRUE(base::files::writeFile(path, wav(rate, bits, bits == 8 ? wave : packed)));
      ASSERT_EQ(machine::wav_tape_attach(path), 1);
      const uint64_t start = machine::z80.tstates;
      machine::wav_tape_motor(1, start);
      // The first read comes long after the motor started; then reads every
      // 1 to 997 T-states, many samples apart at the high rates.
      uint64_t t = start + 1100000;
      int wrong = 0;
      for (int n = 0; n < 4000 && t < start + 2500000; ++n) {
        const uint64_t samples =
            static_cast<uint64_t>(double(t - start) * rate / double(machine::TAPE_CLOCK_HZ) + 0.5);
        if (machine::wav_tape_read_level(t) != expected(bits, samples)) ++wrong;
        t += 1 + (n * 389) % 997;
      }
      EXPECT_EQ(wrong, 0);
      machine::wav_tape_close();
    }
}

// A stereo tape whose channels carry the signal and its inverse (they mix to
// silence), or the signal on one channel only, plays the signal.
TEST_F(TapeFixture, AStereoTapePlaysTheChannelThatCarriesTheSignal) {
  const std::vector<int> pattern = {1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const std::string mono = dir.file("mono.wav");
  ASSERT_TRUE(machine::wav_tape_create(mono, 8));
  const uint64_t end = record_bits(pattern);
  ASSERT_TRUE(machine::wav_tape_close());
  const std::string recorded = read_all(mono);
  ASSERT_GT(recorded.size(), 44u);
  const Bytes samples(recorded.begin() + 44, recorded.end());
  // Each sample as 16-bit stereo: the left and right values from the signal s (-128..127).
  const auto stereo = [&](auto left, auto right) {
    Bytes b = wav(44100, 16, Bytes(samples.size() * 4));
    put16(b, 22, 2);
    put32(b, 28, 44100 * 4);
    put16(b, 32, 4);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int s = (samples[i] - 128) * 256;
      put16(b, 44 + 4 * i, static_cast<uint16_t>(left(s)));
      put16(b, 46 + 4 * i, static_cast<uint16_t>(right(s)));
    }
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"inverse", stereo([](int s) { return s; }, [](int s) { return -s; })},
      {"left only", stereo([](int s) { return s; }, [](int) { return 0; })},
      {"right only", stereo([](int) { return 0; }, [](int s) { return s; })},
  };
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    const std::string path = dir.file("stereo.wav");
    ASSERT_TRUE(base::files::writeFile(path, file));
    ASSERT_EQ(machine::wav_tape_attach(path), 1);
    EXPECT_EQ(play_bits(end - START + 3125), pattern);
    machine::wav_tape_close();
  }
}

}  // namespace
}  // namespace tvc::test
