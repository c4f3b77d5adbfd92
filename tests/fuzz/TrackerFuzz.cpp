// The tracker text-export reader against damaged exports: any text is read or
// refused, and a text that was read exports without a crash.
#include <memory>

#include "FuzzDriver.h"
#include "asm/z80asm.h"
#include "base/StringList.h"
#include "sound/SvnTracker.h"

namespace {

// A small export that fits together: TRACK opens with 4 and both patterns have rows 00 to 03, each
// row has four cells to match the four numbers of an ORDER line, and the instruments name macros 0
// and 1 or, with -1 throughout, none.
const char* const kExport =
    "# SnevenTracker text export 0.2.1\n"
    "# Macros\n"
    "MACRO 0 0 1 -1 0 : 15 12 8 4\n"
    "MACRO 0 1 -1 -1 0 : 9\n"
    "# Instruments\n"
    "INST2A03 0 0 -1 -1 -1 -1 \"Lead 1\"\n"
    "INST2A03 1 -1 -1 -1 -1 -1 \"None\"\n"
    "INST2A03 2 1 -1 -1 -1 -1 \"Bass\"\n"
    "# Tracks\n"
    "TRACK 4 6 150 \"Song\"\n"
    "ORDER 00 : 00 00 00 00\n"
    "ORDER 01 : 01 00 01 00\n"
    "PATTERN 00\n"
    "ROW 00 : C-4 00 . ... : L-# 01 . ... : ... .. . ... : --- .. . ...\n"
    "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\n"
    "ROW 02 : --- .. . ... : ... .. . ... : G#3 .. . ... : ... .. . ...\n"
    "ROW 03 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\n"
    "PATTERN 01\n"
    "ROW 00 : B-6 01 . ... : ... .. . ... : C-1 00 . ... : ... .. . ...\n"
    "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\n"
    "ROW 02 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\n"
    "ROW 03 : D-2 .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\n";

}  // namespace

int main(int argc, char** argv) {
  // One assembler serves the whole run instead of being built again for each input.
  auto assembler = std::make_unique<z80asm>();
  const std::string sourcePath = "/nonexistent/music.zq80asm";
  fuzz::Target target;
  target.name = "tracker";
  // The last seed starts with a byte order mark, so it fails the first-line test below: the plain
  // header is put in front and the mark lands on the second line. The empty seed becomes the
  // header alone.
  target.seeds = {kExport, "# SnevenTracker\n", "", "\xEF\xBB\xBF# SnevenTracker\r\nTRACK 1"};
  target.dictionary = {"\n",        " : ", "ROW ", "PATTERN ", "ORDER ", "TRACK ", "MACRO ",
                       "INST2A03 ", "\"",  "(",    "...",      "---",    "C#4",    "# Tracks",
                       "# Macros",  "-1",  "127",  "128",      "0A",     ":",      "\t"};
  target.one = [&](const std::string& input) {
    base::StringList source;
    // Inputs that lost the first line still reach the rest of the reader.
    source.setText(input.starts_with("# SnevenTracker") ? input : "# SnevenTracker\n" + input);
    // The step of 3 gives just 1 and 4 channels, both read from the same source lines.
    for (int channels = 1; channels <= 4; channels += 3) {
      // Fresh for each channel count, so a reason left by the first reading cannot pass for one
      // from the second.
      std::string error;
      const auto song = sound::ParseTrackerText(source, channels, &error);
      if (!song) {
        fuzz::expect(!error.empty(), "an export refused without a reason");
        // Goes on to the other channel count, since a refusal with one does not end the input.
        continue;
      }
      // All three tables are exported, but only the text for table 0 goes on to the assembler, so
      // an input costs at most two assemblies.
      for (int table = 0; table < 3; ++table) {
        sound::TrackerExportOptions options;
        options.FreqTable = table;
        const std::string text = sound::ExportConvertedMusic(*song, options);
        if (table > 0) continue;
        // The music data that was read assembles.
        assembler->AssembleText(" org 8000h\r\n" + text, sourcePath);
        if (assembler->ErrorCount > 0)
          fuzz::fail("the music data does not assemble: " + assembler->LastError);
      }
    }
  };
  return fuzz::run(argc, argv, target);
}
