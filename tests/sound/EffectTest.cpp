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

// Holds the name, "Effect1", and the divider function fixed, so a test varies just the steps, the
// C form, the generator and whether it wants the problem back. A refused export comes back as an
// empty optional.
std::optional<std::string> exportOf(const std::vector<EffectStep>& steps, bool c = false,
                                    int kind = 0, EffectProblem* problem = nullptr) {
  return ExportSoundEffect(steps, "Effect1", c, kind, NoteDivider, problem);
}

TEST(SoundEffect, StepsGiveTheirDataText) {
  // The fields of a step are Loop, Delay, Pitch and Volume. With no loop mark the data closes with
  // a plain 0 byte.
  EXPECT_EQ(exportOf({{"", "3", "1000", "15"}}),
            "\tEffect1:\r\n\t\t\t\tdb\t3\r\n\t\t\t\tdw\t1000+(15*4096)\r\n\t\t\t\tdb\t0\r\n");
  // The mark on index 1 of five steps makes the last four repeat (5 - 1 = 4), so the closing byte
  // is 128 plus four records instead of 0.
  std::vector<EffectStep> five(5, EffectStep{"", "1", "100", "7"});
  five[1].Loop = "X";
  const auto looped = exportOf(five);
  ASSERT_TRUE(looped);
  EXPECT_TRUE(looped->ends_with("\r\n\t\t\t\tdb\t128+(4*SND_SAMPLE_SIZE)\r\n")) << *looped;
  // The highest values, and notes through the chosen generator's dividers.
  EXPECT_EQ(exportOf({{"", "2", "4095", "15"}, {"", "1", "C-1", "3"}, {"", "1", "C#2", "0"}}),
            "\tEffect1:\r\n\t\t\t\tdb\t2\r\n\t\t\t\tdw\t4095+(15*4096)\r\n"
            "\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(0, 0)) + "+(3*4096)\r\n\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(13, 0)) + "+(0*4096)\r\n\t\t\t\tdb\t0\r\n");
  // Note index 33 is A-3: two octaves of 12 plus 9. The lower-case name is accepted, and the C
  // form puts a q before the label and wraps the text in #asm and #endasm.
  EXPECT_EQ(exportOf({{"", "1", "a-3", "1"}}, true, 1),
            "#asm\r\n\tqEffect1:\r\n\t\t\t\tdb\t1\r\n\t\t\t\tdw\t" +
                std::to_string(NoteDivider(33, 1)) + "+(1*4096)\r\n\t\t\t\tdb\t0\r\n#endasm\r\n");
}

TEST(SoundEffect, TheTextAssemblesToStepRecords) {
  std::vector<EffectStep> steps = {
      {"", "3", "1000", "15"}, {"X", "127", "A-3", "2"}, {"", "1", "4095", "0"}};
  const auto text = exportOf(steps);
  ASSERT_TRUE(text);
  base::StringList lines;
  // The loop end refers to SND_SAMPLE_SIZE by name, so the symbol needs a value before the text
  // can be assembled. 3 fits the record: one delay byte and a two-byte word.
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
  // The log is searched as well, so a text that assembles with no errors but draws a "Figyelem"
  // line still fails.
  EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
  // The word holds the divider in its low twelve bits and the volume in the top four, so volume 2
  // adds 2 * 4096.
  const uint16_t a3 = NoteDivider(33, 0) + 2 * 4096;
  // Words are stored low byte first: 1000 is 03E8h, and volume 15 adds F0h to its high byte,
  // giving E8h, F3h. The mark is on the second of three steps, so two records repeat and the last
  // byte is 128 + 2 * 3 = 134.
  EXPECT_EQ(a->ProgramBytes(),
            (std::vector<uint8_t>{3, 1000 & 0xFF, (1000 >> 8) + 0xF0, 127,
                                  static_cast<uint8_t>(a3 & 0xFF), static_cast<uint8_t>(a3 >> 8), 1,
                                  255, 15, 128 + 2 * 3}));
}

TEST(SoundEffect, StepsWithoutAPlayablePitchVolumeOrDelayAreRefused) {
  struct Case {
    EffectStep bad;
    int column;
    const char* says;
  };
  // Refused whatever the generator: the player would stop early, loop, or
  // play another volume; the number 0 and notes outside C-1 .. B-6 are no pitch.
  const Case cases[] = {
      {{"", "1", "0", "5"}, kEffectPitch, "0 vagy nem"},
      {{"", "1", "C-", "5"}, kEffectPitch, "0 vagy nem"},
      {{"", "1", "E#1", "5"}, kEffectPitch, "0 vagy nem"},
      {{"", "1", "C-7", "5"}, kEffectPitch, "0 vagy nem"},
      {{"", "1", "C-0", "5"}, kEffectPitch, "0 vagy nem"},
      {{"", "1", "5000", "5"}, kEffectPitch, "között lehet"},
      {{"", "1", "99999999", "5"}, kEffectPitch, "között lehet"},
      {{"", "1", "100", ""}, kEffectVolume, "nincs megadva"},
      {{"", "1", "100", "16"}, kEffectVolume, "0 és 15"},
      {{"", "1", "100", "20"}, kEffectVolume, "0 és 15"},
      {{"", "0", "100", "1"}, kEffectDelay, "1 és 127"},
      {{"", "00", "100", "1"}, kEffectDelay, "1 és 127"},
      {{"", "128", "100", "1"}, kEffectDelay, "1 és 127"},
      {{"", "255", "100", "1"}, kEffectDelay, "1 és 127"},
      {{"", "256", "100", "1"}, kEffectDelay, "1 és 127"},
  };
  for (const int kind : {0, 1, 2})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << c.bad.Delay << " "
                                      << c.bad.Pitch << " " << c.bad.Volume);
      EffectProblem problem;
      // The good step in front makes the refused one index 1, which shows that Step counts from 0
      // and points at the bad step, not just at the first.
      EXPECT_FALSE(exportOf({{"", "1", "100", "1"}, c.bad}, false, kind, &problem));
      EXPECT_EQ(problem.Step, 1u);
      EXPECT_EQ(problem.Column, c.column);
      EXPECT_NE(problem.Message.find(c.says), std::string::npos) << problem.Message;
    }
  // The cards take a divider of ten bits, the built-in generator twelve.
  for (const int kind : {0, 1, 2}) {
    // The highest divider must pass and the next one fail. In the twelve-bit case 4096 would carry
    // into the volume bits: 4096 + (1 * 4096) reads as volume 2 with divider 0.
    const int highest = kind == 0 ? 4095 : 1023;
    SCOPED_TRACE(kind);
    EXPECT_TRUE(exportOf({{"", "1", std::to_string(highest), "1"}}, false, kind));
    EffectProblem problem;
    EXPECT_FALSE(exportOf({{"", "1", std::to_string(highest + 1), "1"}}, false, kind, &problem));
    EXPECT_NE(problem.Message.find("1 és " + std::to_string(highest)), std::string::npos)
        << problem.Message;
  }
  // Every note: exported with its divider where the generator takes it,
  // else refused with the music editor's message naming every such note.
  for (const int kind : {0, 1, 2})
    for (int note = 0; note < kNoteCount; ++note) {
      // Builds the name from the index: 13 gives entry 1 and octave 13 / 12 + 1 = 2, so C#2.
      const std::string name =
          std::string(EffectNoteNames()[note % 12]) + std::to_string(note / 12 + 1);
      SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << name);
      EffectProblem problem;
      // The note is used twice, with volumes 1 and 2, so a refusal must report the earlier step
      // and name the note once.
      const auto text =
          exportOf({{"", "1", "100", "1"}, {"", "1", name, "1"}, {"", "1", name, "2"}}, false, kind,
                   &problem);
      if (NoteDivider(note, kind) <= (kind == 0 ? 4095 : 1023)) {
        ASSERT_TRUE(text) << problem.Message;
        EXPECT_NE(text->find(std::to_string(NoteDivider(note, kind)) + "+(1*4096)"),
                  std::string::npos);
        continue;
      }
      EXPECT_FALSE(text);
      EXPECT_EQ(problem.Step, 1u);
      EXPECT_EQ(problem.Column, kEffectPitch);
      EXPECT_EQ(problem.Message, UnplayableNotesMessage({name}));
    }
  // A playable step stands between the two low notes, so the check has to go on past the first
  // refusal to list both. The message is spelled out here, which pins the wording itself.
  EffectProblem both;
  EXPECT_FALSE(exportOf({{"", "1", "C-1", "1"}, {"", "1", "100", "1"}, {"", "1", "D-1", "1"}},
                        false, 1, &both));
  EXPECT_EQ(both.Message,
            "Az export nem sikerült: a választott hanggenerátor nem tudja lejátszani ezeket a "
            "hangokat: C-1, D-1. Transzponáld feljebb őket.");
  // A note name with no generator chosen has no divider.
  EXPECT_FALSE(exportOf({{"", "1", "C-1", "1"}}, false, -1));
}

TEST(SoundEffect, TypingKeepsWhatTheColumnTakesAndRowsAreRemovedAsTheGridDoes) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {kEffectPitch, "c#27", "C#2"},  {kEffectPitch, "1200", "1200"}, {kEffectPitch, "1C2", "12"},
      {kEffectPitch, "-c-x4", "C-4"}, {kEffectDelay, "a1b2", "12"},   {kEffectVolume, "1#5", "15"},
  };
  // The first usable character decides the form: "1C2" starts as a number and loses its letter,
  // while "-c-x4" drops the leading dash and the x to become C-4. A finished note takes no more,
  // so the 7 of "c#27" is lost.
  for (const auto& [column, typed, kept] : cases) EXPECT_EQ(FilterCellText(column, typed), kept);
  EXPECT_EQ(EffectNoteIndex("C-1"), 0);
  // B-6 is the top note: 5 * 12 + 11 = 71. E#1 has the shape of a note but does not exist, so it
  // gives -1, while the unfinished C# gives no index.
  EXPECT_EQ(EffectNoteIndex("b-6"), 71);
  EXPECT_EQ(EffectNoteIndex("E#1"), -1);
  EXPECT_FALSE(EffectNoteIndex("C#"));

  std::vector<EffectStep> steps = {{"", "", "100", "1"}, {"", "2", "100", "1"}};
  // The first row lacks its delay and goes; the delay "2" left at index 0 proves which one was
  // removed.
  RemoveIncompleteSteps(steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].Delay, "2");
  steps = {{"X", "1", "", ""}};
  // The only row stays even though it is incomplete, so the list never becomes empty here, but it
  // loses its loop mark.
  RemoveIncompleteSteps(steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].Loop.empty());
}

}  // namespace
}  // namespace sound
