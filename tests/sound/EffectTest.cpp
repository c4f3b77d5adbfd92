// The sound effect's steps and their data text: known text for a few steps,
// the text assembled back, the loop end, the limits, and the steps the export
// refuses.
#include <gtest/gtest.h>

#include "asm/z80asm.h"
#include "base/OutputLog.h"
#include "base/StringList.h"
#include "sound/NoteDivider.h"
#include "sound/SoundEffect.h"

namespace sound {
namespace {

std::optional<std::string> exportOf(const std::vector<EffectStep>& steps, bool c = false,
                                    int kind = 0, EffectProblem* problem = nullptr) {
  return ExportSoundEffect(steps, "Effect1", c, kind, NoteDivider, problem);
}

TEST(SoundEffect, StepsGiveTheirDataText) {
  EXPECT_EQ(exportOf({{"", "3", "1000", "15"}}),
            "\tEffect1:\r\n\t\t\t\tdb\t3\r\n\t\t\t\tdw\t1000+(15*4096)\r\n\t\t\t\tdb\t0\r\n");
  std::vector<EffectStep> five(5, EffectStep{"", "1", "100", "7"});
  five[1].Loop = "X";
  const auto looped = exportOf(five);
  ASSERT_TRUE(looped);
  EXPECT_TRUE(looped->ends_with("\r\n\t\t\t\tdb\t128+(4*SND_SAMPLE_SIZE)\r\n")) << *looped;
  // Limits, and notes through the chosen generator's dividers.
  EXPECT_EQ(exportOf({{"", "2", "5000", "20"}, {"", "1", "C-1", "3"}, {"", "1", "C#2", "0"}}),
            "\tEffect1:\r\n\t\t\t\tdb\t2\r\n\t\t\t\tdw\t4095+(15*4096)\r\n"
            "\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(0, 0)) + "+(3*4096)\r\n\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(13, 0)) + "+(0*4096)\r\n\t\t\t\tdb\t0\r\n");
  EXPECT_EQ(exportOf({{"", "1", "a-3", "1"}}, true, 1),
            "#asm\r\n\tqEffect1:\r\n\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(33, 1)) + "+(1*4096)\r\n\t\t\t\tdb\t0\r\n#endasm\r\n");
}

TEST(SoundEffect, TheTextAssemblesToStepRecords) {
  std::vector<EffectStep> steps = {
      {"", "3", "1000", "15"}, {"X", "255", "A-3", "2"}, {"", "0", "4095", "0"}};
  const auto text = exportOf(steps);
  ASSERT_TRUE(text);
  base::StringList lines;
  lines.add("SND_SAMPLE_SIZE equ 3");
  lines.add("\torg 4000h");
  base::StringList body;
  body.setText(*text);
  for (const std::string& l : body) lines.add(l);
  auto a = std::make_unique<z80asm>();
  base::RecordingOutputLog log;
  a->OutputLog = &log;
  a->Assemble(lines, "/tmp/effect.zq80asm");
  ASSERT_EQ(a->ErrorCount, 0);
  EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
  const uint16_t a3 = NoteDivider(33, 0) + 2 * 4096;
  EXPECT_EQ(a->ProgramBytes(),
            (std::vector<uint8_t>{3, 1000 & 0xFF, (1000 >> 8) + 0xF0, 255,
                                  static_cast<uint8_t>(a3 & 0xFF), static_cast<uint8_t>(a3 >> 8), 0,
                                  255, 15, 128 + 2 * 3}));
}

TEST(SoundEffect, StepsWithoutAPlayablePitchVolumeOrDelayAreRefused) {
  struct Case {
    EffectStep bad;
    int column;
  };
  const Case cases[] = {
      {{"", "1", "0", "5"}, kEffectPitch},     {{"", "1", "C-", "5"}, kEffectPitch},
      {{"", "1", "E#1", "5"}, kEffectPitch},   {{"", "1", "C-7", "5"}, kEffectPitch},
      {{"", "1", "C-0", "5"}, kEffectPitch},   {{"", "1", "100", ""}, kEffectVolume},
      {{"", "256", "100", "1"}, kEffectDelay},
  };
  for (const Case& c : cases) {
    EffectProblem problem;
    EXPECT_FALSE(exportOf({{"", "1", "100", "1"}, c.bad}, false, 0, &problem)) << c.bad.Pitch;
    EXPECT_EQ(problem.Step, 1u);
    EXPECT_EQ(problem.Column, c.column) << c.bad.Pitch;
    EXPECT_FALSE(problem.Message.empty());
  }
  // A note name with no generator chosen has no divider.
  EXPECT_FALSE(exportOf({{"", "1", "C-1", "1"}}, false, -1));
}

TEST(SoundEffect, TypingKeepsWhatTheColumnTakesAndRowsAreRemovedAsTheGridDoes) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {kEffectPitch, "c#27", "C#2"},  {kEffectPitch, "1200", "1200"}, {kEffectPitch, "1C2", "12"},
      {kEffectPitch, "-c-x4", "C-4"}, {kEffectDelay, "a1b2", "12"},   {kEffectVolume, "1#5", "15"},
  };
  for (const auto& [column, typed, kept] : cases) EXPECT_EQ(FilterCellText(column, typed), kept);
  EXPECT_EQ(EffectNoteIndex("C-1"), 0);
  EXPECT_EQ(EffectNoteIndex("b-6"), 71);
  EXPECT_EQ(EffectNoteIndex("E#1"), -1);
  EXPECT_FALSE(EffectNoteIndex("C#"));

  std::vector<EffectStep> steps = {{"", "", "100", "1"}, {"", "2", "100", "1"}};
  RemoveIncompleteSteps(steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].Delay, "2");
  steps = {{"X", "1", "", ""}};
  RemoveIncompleteSteps(steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].Loop.empty());
}

}  // namespace
}  // namespace sound
