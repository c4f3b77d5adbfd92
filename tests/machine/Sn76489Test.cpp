// The SN76489 chip and the cards' port glue: steps, tone and noise timing,
// latch and data bytes, the JOY+SN enable bit and refused clocks.
#include <gtest/gtest.h>

#include <vector>

#include "base/Files.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/sn76489.h"
#include "tests/machine/SoundFixture.h"

namespace machine::test {
namespace {

class Sn76489 : public SoundTest {
 protected:
  static std::vector<int16_t> render(int n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int done = 0; done < n; done += SOUND_BLOCK)
      sn76489_render(s.data() + done, std::min(SOUND_BLOCK, n - done));
    return s;
  }
  // Tone value n for channel c: a latch byte with the low four bits, a data byte with the rest.
  static void tone(int c, int n) {
    sn76489_port_write(static_cast<uint8_t>(0x80 | c << 5 | (n & 0x0F)));
    sn76489_port_write(static_cast<uint8_t>((n >> 4) & 0x3F));
  }
  static void volume(int c, int k) {
    sn76489_port_write(static_cast<uint8_t>(0x90 | c << 5 | (k & 0x0F)));
  }
  static bool listed() {
    for (SoundSource* s = sound_list; s; s = s->next)
      if (std::string(s->name) == "sn76489") return true;
    return false;
  }
};

TEST_F(Sn76489, StepFollowsTheClockAndUnusableClocksAreRefused) {
  sn76489_attach(3579545);
  EXPECT_EQ(sn76489.step, 1193u);
  EXPECT_TRUE(listed());
  sn76489_attach(3125000);
  EXPECT_EQ(sn76489.step, 1042u);
  int entries = 0;
  for (SoundSource* s = sound_list; s; s = s->next) ++entries;
  EXPECT_EQ(entries, 2) << "the generator and the chip, the chip once";

  for (uint32_t bad : {0u, 1499u, 0x1000000u, 0xFFFFFFFFu}) {
    const size_t before = host.messages().size();
    sn76489_attach(bad);
    EXPECT_FALSE(listed()) << bad;
    EXPECT_EQ(host.messages().size(), before + 1) << bad;
    EXPECT_NE(host.last_message().find("SN76489"), std::string::npos) << bad;
  }
  sn76489_attach(1500);  // the slowest clock that still moves: one unit a sample
  EXPECT_EQ(sn76489.step, 1u);
  EXPECT_TRUE(listed());
}

TEST_F(Sn76489, ToneHalfWavesLastNTimes256Units) {
  sn76489_attach(3579545);
  volume(0, 0);
  tone(0, 1);  // 256 units, less than a sample: the output flips on every sample
  auto s = render(100);
  for (size_t i = 1; i < s.size(); ++i) ASSERT_NE(s[i], s[i - 1]) << i;
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4094);

  tone(0, 0);  // the lowest tone: 1024 x 256 units a half wave, clock / 3000 units a sample
  s = render(48000);
  const auto c = rising_crossings(s, 0, 2047, 1000);
  ASSERT_GT(c.size(), 100u);
  EXPECT_NEAR(mean_period(c), 2.0 * 1024 * 256 / (3579545 / 3000.0), 1.0 / (c.size() - 1));
}

TEST_F(Sn76489, AShortPeriodLeavesNoDebtForTheNextTone) {
  sn76489_attach(3579545);
  volume(0, 0);
  tone(0, 1);
  const int16_t last = render(48000 * 60).back();  // a minute of the highest tone
  // Half waves of 500 x 256 / 1193.2 = 107 samples.
  tone(0, 500);
  auto s = render(1000);
  s.insert(s.begin(), last);
  size_t flips = 0, first = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] != s[i - 1] && flips++ == 0) first = i;
  EXPECT_LE(first, 2u) << "the new tone starts at once";
  EXPECT_GE(flips, 8u);
  EXPECT_LE(flips, 10u) << "and keeps its own period";
}

TEST_F(Sn76489, DataByteGoesToTheLatchedChannelsToneWhateverTheLatchWas) {
  sn76489_attach(3579545);
  tone(1, 0x155);
  volume(1, 5);
  sn76489_port_write(0x0A);  // data after a volume latch: tone bits 4-9 of channel 1
  EXPECT_EQ(sn76489.channels[1].volume, 5u);
  EXPECT_EQ(sn76489.channels[1].period, (0x0Au << 12) | (0x5u << 8));
  EXPECT_EQ(sn76489.latched, 1u);
}

TEST_F(Sn76489, NoiseControlRestartsTheRegisterAndRateThreeFollowsChannelTwoAtToneWrites) {
  sn76489_attach(3579545);
  tone(2, 100);
  sn76489_port_write(0xE3);  // noise: periodic, rate 3
  EXPECT_EQ(sn76489.shift_register, 0x4000u);
  EXPECT_EQ(sn76489.channels[3].period, 100u * 256);
  sn76489.channels[2].period = 300 * 256;  // changed behind the chip's back
  EXPECT_EQ(sn76489.channels[3].period, 100u * 256);
  tone(1, 7);  // any tone write takes channel 2's period over
  EXPECT_EQ(sn76489.channels[3].period, 300u * 256);

  for (int rate = 0; rate < 3; ++rate) {
    render(1000);
    sn76489_port_write(static_cast<uint8_t>(0xE4 | rate));
    EXPECT_EQ(sn76489.shift_register, 0x4000u) << rate;
    EXPECT_EQ(sn76489.channels[3].period, uint32_t(rate + 1) * 4096) << rate;
    EXPECT_EQ(sn76489.noise_control, uint32_t(4 | rate));
  }
  // A data byte to the noise channel is a noise control write too.
  render(1000);
  sn76489_port_write(0x01);
  EXPECT_EQ(sn76489.shift_register, 0x4000u);
  EXPECT_EQ(sn76489.noise_control, 1u);
}

TEST_F(Sn76489, NoiseRegisterRepeatsAfter255WhiteOr16PeriodicShifts) {
  // The 16-bit register with its new bit 15 from bits 0 and 1 (white) or bit 0
  // (periodic), started at 4000h.
  sn76489_attach(3579545);
  for (const auto& [control, period] : {std::pair{0xE4, 255}, std::pair{0xE0, 16}}) {
    sn76489_port_write(static_cast<uint8_t>(control));
    sn76489.channels[3].period = 1;  // one shift a sample
    std::vector<uint32_t> seen;
    for (int i = 0; i < 600; ++i) {
      render(1);
      seen.push_back(sn76489.shift_register);
    }
    for (int i = period; i < 600; ++i) ASSERT_EQ(seen[i], seen[i - period]) << control;
    for (int p = 1; p < period; ++p)
      EXPECT_NE(std::vector<uint32_t>(seen.begin(), seen.begin() + period),
                std::vector<uint32_t>(seen.begin() + p, seen.begin() + p + period))
          << control << " repeats after " << p;
    EXPECT_EQ(sn76489.channels[3].output, ~sn76489.shift_register & 1u);
  }
}

TEST_F(Sn76489, ResetSilencesEveryChannelButKeepsTheNoiseRegisterAndLatch) {
  sn76489_attach(3579545);
  for (int c = 0; c < 4; ++c) volume(c, 0);
  tone(0, 300);
  sn76489_port_write(0xE5);
  render(500);
  const uint32_t reg = sn76489.shift_register;
  sn76489_reset();
  for (const Sn76489Channel& c : sn76489.channels) {
    EXPECT_EQ(c.volume, 15u);
    EXPECT_EQ(c.period, 0u);
    EXPECT_EQ(c.output, 0u);
  }
  EXPECT_EQ(sn76489.shift_register, reg);
  EXPECT_EQ(sn76489.noise_control, 5u);
  EXPECT_EQ(sn76489.latched, 3u);
  const auto s = render(2000);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(Sn76489, JoySnCardIgnoresTheChipUntilEnabledAndLeavesTheMixerWhenDisabled) {
  std::string rom(0x10000, '\0');
  rom.replace(0, 4, "MOPS");
  rom.replace(5, 6, "JOY+SN");
  ASSERT_TRUE(base::files::writeFile(dir.file("joysn.rom"), rom));
  ASSERT_EQ(io_card_load(1, dir.file("joysn.rom")), 1);  // ports 20h-2Fh
  EXPECT_FALSE(listed());
  io_out(0x20, 0x90);  // disabled: ignored
  EXPECT_EQ(sn76489.channels[0].volume, 15u);
  EXPECT_EQ(io_in(0x21), 0xFF);

  io_out(0x2F, 0x08);  // enable
  EXPECT_TRUE(listed());
  EXPECT_EQ(sn76489.step, 1042u);
  io_out(0x20, 0x90);
  EXPECT_EQ(sn76489.channels[0].volume, 0u);
  io_out(0x2F, 0x08);  // enabling again resets all four channels to silence
  EXPECT_EQ(sn76489.channels[0].volume, 15u);

  io_out(0x2F, 0x00);  // disable
  EXPECT_FALSE(listed());
  io_out(0x2F, 0x08);
  io_out(0x20, 0x90);
  io_cards_reset();  // the card's reset: disabled, out of the mixer
  EXPECT_FALSE(listed());
  EXPECT_EQ(sn76489.channels[0].volume, 15u);
  io_card_remove(1);
}

TEST_F(Sn76489, SndMxCardStaysInTheMixerOverAResetAndLeavesWhenRemoved) {
  std::string rom(0x2000, '\0');
  rom.replace(0, 4, "MOPS");
  rom.replace(5, 5, "SndMx");
  ASSERT_TRUE(base::files::writeFile(dir.file("sndmx.rom"), rom));
  ASSERT_EQ(io_card_load(0, dir.file("sndmx.rom")), 1);
  EXPECT_TRUE(listed());
  io_out(0x13, 0x90);  // every port of the slot reaches the chip
  EXPECT_EQ(sn76489.channels[0].volume, 0u);
  machine_reset();
  EXPECT_TRUE(listed());
  EXPECT_EQ(sn76489.channels[0].volume, 15u);
  io_card_remove(0);
  EXPECT_FALSE(listed());
}

}  // namespace
}  // namespace machine::test
