// The music data image, its assembly text (assembled back by our assembler)
// and its CAS file (loaded by the emulated machine).
#include <gtest/gtest.h>

#include "asm/DataLines.h"
#include "asm/z80asm.h"
#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/OutputLog.h"
#include "base/TempDir.h"
#include "sound/MusicExport.h"
#include "sound/NoteDivider.h"
#include "tests/base/BuildPaths.h"

namespace sound {
namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the word formatter the editor hands to ExportMusic, using the assembler's own dw
// layout. The count goes through by reference, so what FormatDwLines does to it reaches the
// exporter.
void formatWords(const std::vector<uint16_t>& words, int& count, std::string& text, int last) {
  text = asmtext::FormatDwLines(words, count, last);
}

std::vector<uint16_t> dividers(int kind) {
  std::vector<uint16_t> d;
  BuildFreqTable(kind, d);
  return d;
}

// A refused export fails the test with the exporter's reason but does not stop it: the caller gets
// an empty image. A test that could pass on empty data must check for that itself.
MusicImage exportOf(const MusicSong& song, int kind = 0) {
  std::string why;
  const auto image = ExportMusic(song, dividers(kind), formatWords, &why);
  EXPECT_TRUE(image) << why;
  return image ? *image : MusicImage{};
}

// Reads a word low byte first, as the image stores it: bytes 164, 0 give 164. Both at and at + 1
// must lie inside b.
uint16_t word(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A song with enough of everything to fill several data lines: 3 instruments,
// 4 patterns (one longer than eight note entries), 40 track entries.
MusicSong busySong() {
  MusicSong song = MusicSong::Initial();
  const int lead = song.AddInstrument();
  song.RenameInstrument(lead, "Lead");
  song.SetInstrumentValues(lead, "15,14,13,12,11,10,9,8,7,6");
  const int bass = song.AddInstrument();
  song.RenameInstrument(bass, "Bass");
  song.SetInstrumentValues(bass, "12,0");
  for (int p = 0; p < 4; ++p) song.AddPattern();
  // Every row gets a note (0, 3, up to 45), so no rows merge and pattern 0 encodes to sixteen
  // entries.
  for (int r = 0; r < 16; ++r)
    song.SetRow(0, r, static_cast<uint8_t>(r * 3), r % 2 ? "Lead" : "Bass");
  song.SetRow(1, 2, kNoteSilence, "Alap");
  // No instrument has this name, which brings the 255 index of an unknown instrument into the
  // image.
  song.SetRow(1, 5, 40, "Nobody");
  song.SetRow(2, 0, 71, "Alap");
  // Even turns put patterns 0 and 2 in channel 0, odd turns put 1 and 3 in channel 1. With the
  // next loop channel 0 ends with 10 entries and channel 1 with 30, so the two track blocks differ
  // in length.
  for (int i = 0; i < 20; ++i) song.AddTrackEntry(i % 2, song.Patterns[i % 4]);
  for (int i = 0; i < 20; ++i) song.AddTrackEntry(1, song.Patterns[3 - i % 4]);
  return song;
}

TEST(MusicExport, TheOpeningEditorWithOnePatternGivesTheKnownImage) {
  MusicSong song = MusicSong::Initial();
  song.AddPattern();
  song.AddTrackEntry(0, "p0");
  const MusicImage out = exportOf(song);
  const Bytes& b = out.Image;
  ASSERT_EQ(b.size(), 171u);
  // Each offset is the one before plus that block's size: 16 header bytes, 72 divider words (144
  // bytes) to 160, one 4-byte envelope to 164, one track entry to 165, an empty track 1 still at
  // 165, one pattern offset word to 167. The pattern's 4 bytes end the image at 171.
  const uint16_t header[6] = {16, 160, 164, 165, 165, 167};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(word(b, 2 * i), header[i]) << i;
  // Entries in track 0 and in track 1, the number of envelopes, and the shift that gives the slot
  // size: 1 << 2 is 4 bytes.
  EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), (Bytes{1, 0, 1, 2}));
  for (int i = 0; i < 72; ++i) EXPECT_EQ(word(b, 16 + 2 * i), NoteDivider(i, 0));
  // The envelope 15 padded to its slot, track entry 0 for pattern 0, the offset word 0, then the
  // pattern: 16 rows, held by one entry of silence (72), instrument 0, duration 16.
  EXPECT_EQ(Bytes(b.begin() + 160, b.end()), (Bytes{15, 0, 0, 0, 0, 0, 0, 16, 72, 0, 16}));

  int count = 0;
  const std::string table = FreqTableText(0, count).substr(13);  // after "\tFreqTable:\r\n"
  const std::string golden =
      "\tOffsetFreqTable\t\tdw\t16\r\n"
      "\tOffsetEnvelopes\t\tdw\t160\r\n"
      "\tOffsetTrack0\t\tdw\t164\r\n"
      "\tOffsetTrack1\t\tdw\t165\r\n"
      "\tOffsetPatternOffs\tdw\t165\r\n"
      "\tOffsetPatterns\t\tdw\t167\r\n"
      "\tSizeTrack0\t\tdb\t1\r\n"
      "\tSizeTrack1\t\tdb\t0\r\n"
      "\tEnvelopeNr\t\tdb\t1\r\n"
      "\tEnvelopeShift\t\tdb\t2\r\n"
      "\r\n\tFreqTable:\r\n" +
      table +
      "\r\n\tEnvelopes:\r\n"
      "\t\t\t\tdb\t15,0,0,0\r\n"
      "\r\n\tTracks0:\r\n"
      "\t\t\t\tdb\t0"
      "\r\n\tTracks1:\r\n"
      "\r\n"
      "\r\n\tPatternOffsets:\r\n"
      "\t\t\t\tdw\t0"
      "\r\n\tPatterns:\r\n"
      "\t\t\t\tdb\t16\r\n"
      "\t\t\t\tdb\t72,0,16\r\n";
  EXPECT_EQ(out.Text, golden);
}

TEST(MusicExport, PatternEncodingJoinsEmptyRowsIntoDurations) {
  MusicSong song = MusicSong::Initial();
  song.Instruments.push_back("Lead:\t1");
  const int p = song.AddPattern();
  for (int i = 0; i < 10; ++i) song.RemoveLastRow(p);
  const uint8_t notes[6] = {5, 128, 128, 7, 72, 128};
  for (int r = 0; r < 6; ++r) song.SetRow(p, r, notes[r], notes[r] < 72 ? "Lead" : "");
  // The row count comes first, then note, instrument index and duration for each entry. Note 5
  // takes in the two empty rows (128) after it and lasts 3; 7 lasts 1; silence takes in the last
  // row and lasts 2. The durations add up to 6. Lead is index 1 because the initial song already
  // has an instrument.
  EXPECT_EQ(EncodePattern(song, 0, 5), (Bytes{6, 5, 1, 3, 7, 1, 1, 72, 0, 2}));
  // An empty first row plays silence; an unknown instrument is 255.
  song.SetRow(p, 0, 128, "");
  song.SetRow(p, 3, 7, "Nobody");
  EXPECT_EQ(EncodePattern(song, 0, 5), (Bytes{6, 72, 0, 3, 7, 255, 1, 72, 0, 2}));
}

// A slot is the smallest power of two, at least 4 bytes, that holds the longest envelope with its
// ending 0. A 0 already typed at the end counts as that ending: fifteen ones and a 0 fit 16 bytes
// (shift 4), while sixteen ones and a 0 need 32 (shift 5).
TEST(MusicExport, EnvelopeSlotsGrowWithTheLongestInstrument) {
  const struct {
    std::vector<std::string> values;
    int shift;
    Bytes firstSlot;
  } cases[] = {
      {{"10,8,0", "15"}, 2, {10, 8, 0, 0}},
      {{"1,2,3,4,5"}, 3, {1, 2, 3, 4, 5, 0, 0, 0}},
      {{"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0"}, 4, Bytes(15, 1)},
      {{"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0"}, 5, Bytes(16, 1)},
      {{""}, 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    MusicSong song;
    for (const std::string& v : c.values) song.Instruments.push_back("i" + v + ":\t" + v);
    Bytes out;
    EXPECT_EQ(WriteEnvelopes(song, out), c.shift) << c.values[0];
    const size_t slot = size_t{1} << c.shift;
    ASSERT_EQ(out.size(), slot * c.values.size());
    Bytes first = c.firstSlot;
    first.resize(slot, 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + slot), first) << c.values[0];
  }
  MusicSong two;
  two.Instruments = {"a:\t10,8,0", "b:\t15"};
  Bytes out;
  WriteEnvelopes(two, out);
  // The short second envelope is padded too, so instrument n starts at n << shift, here byte 4 for
  // b.
  EXPECT_EQ(out, (Bytes{10, 8, 0, 0, 15, 0, 0, 0}));
}

TEST(MusicExport, NoTrackEntriesGiveEmptyTrackBlocks) {
  MusicSong song = MusicSong::Initial();
  song.AddPattern();
  const MusicImage out = exportOf(song);
  EXPECT_EQ(out.Image[12], 0);
  EXPECT_EQ(out.Image[13], 0);
  // The offsets of track 1 and track 0 are equal because the block between them has no bytes.
  EXPECT_EQ(word(out.Image, 6), word(out.Image, 4));
  EXPECT_NE(out.Text.find("\r\n\tTracks0:\r\n\r\n\tTracks1:\r\n\r\n\r\n\tPatternOffsets:"),
            std::string::npos);
}

TEST(MusicExport, SongsThatDoNotFitTheImageAreRefused) {
  // A refusal must also give a reason, since the user is shown why the export failed.
  const auto refused = [](const MusicSong& song, const char* what) {
    std::string why;
    EXPECT_FALSE(ExportMusic(song, dividers(0), formatWords, &why)) << what;
    EXPECT_FALSE(why.empty()) << what;
  };
  MusicSong longEnvelope = MusicSong::Initial();
  std::string values = "1";
  for (int i = 0; i < 31; ++i) values += ",1";  // 32 values and the ending 0
  longEnvelope.Instruments.push_back("x:\t" + values);
  refused(longEnvelope, "33-byte envelope");
  MusicSong text = MusicSong::Initial();
  text.Instruments.push_back("x:\t1,y");  // as a song file may hold it
  refused(text, "value that is no number");
  MusicSong big = MusicSong::Initial();
  big.Instruments.push_back("x:\t300");
  refused(big, "value 300");
  MusicSong rows = MusicSong::Initial();
  const int p = rows.AddPattern();
  // A new pattern has 16 rows, so 240 more make 256, one above what the row count byte can hold.
  for (int i = 0; i < 240; ++i) rows.AddRow(p);
  refused(rows, "256 rows");
  MusicSong entries = MusicSong::Initial();
  entries.AddPattern();
  for (int i = 0; i < 256; ++i) entries.AddTrackEntry(1, "p0");
  refused(entries, "256 entries in channel 1");
  MusicSong instruments = MusicSong::Initial();
  // The initial instrument makes these 256, too many for the one-byte envelope count.
  for (int i = 0; i < 255; ++i) instruments.AddInstrument();
  refused(instruments, "256 instruments");
  // At the limits the export works.
  longEnvelope.Instruments.back() = "x:\t" + values.substr(2);
  // Dropping the first "1," leaves 31 values, which with the ending 0 fill the largest slot
  // exactly: 1 << 5 is 32 bytes.
  EXPECT_EQ(exportOf(longEnvelope).Image[15], 5);
  rows.RemoveLastRow(p);
  // With one row removed the empty pattern is a single silence entry, so the image's last byte is
  // its duration, 255.
  EXPECT_EQ(exportOf(rows).Image.back(), 255);
}

TEST(MusicExport, CasHeaderCarriesTheLengths) {
  MusicSong song = MusicSong::Initial();
  song.AddPattern();
  song.AddTrackEntry(0, "p0");
  const Bytes image = exportOf(song).Image;
  const Bytes cas = WriteCasFile(image);
  ASSERT_EQ(cas.size(), 144u + 171u);
  Bytes header(144, 0);
  header[0] = 0x11;
  header[2] = 2;
  header[4] = 59;
  header[129] = 1;
  header[130] = 171;
  // The header is compared whole, so each byte not set above must be 0. The values belong to a
  // 171-byte image and change with its length.
  EXPECT_EQ(Bytes(cas.begin(), cas.begin() + 144), header);
  EXPECT_EQ(Bytes(cas.begin() + 144, cas.end()), image);
}

TEST(MusicExport, TheTextAssemblesToTheImage) {
  for (int kind = 0; kind < 3; ++kind) {
    const MusicImage out = exportOf(busySong(), kind);
    // Stops here when the export was refused; an empty text would otherwise be assembled and
    // compared with an empty image.
    ASSERT_FALSE(out.Image.empty());
    base::StringList lines;
    // The origin does not affect the bytes: the text gives its offsets as plain numbers counted
    // from the start of the image, not as label addresses.
    lines.add("\torg 4000h");
    base::StringList text;
    text.setText(out.Text);
    for (const std::string& l : text) lines.add(l);
    auto a = std::make_unique<z80asm>();
    base::RecordingOutputLog log;
    a->OutputLog = &log;
    a->Assemble(lines, "/tmp/music.zq80asm");
    ASSERT_EQ(a->ErrorCount, 0) << "kind " << kind;
    // Warnings are not counted in ErrorCount, so the log is searched for the word that marks them.
    EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
    EXPECT_EQ(a->ProgramBytes(), out.Image) << "kind " << kind;
  }
}

TEST(MusicExport, TheCasFileLoadsIntoTheMachinesProgramArea) {
  tvc::test::TempDir dir;
  const Bytes image = exportOf(busySong()).Image;
  ASSERT_TRUE(base::files::writeFile(dir.file("music.cas"), WriteCasFile(image)));
  // No maker's ROM in the folder: our own system ROM boots; nothing is typed,
  // so the data is loaded and not run.
  ASSERT_EQ(tvc::test::runProgram({tvc::test::binPath("tvcrun"), "--rom-dir", dir.path(), "--load",
                                   dir.file("music.cas"), "--type", "", "--frames", "20",
                                   "--dump-ram", dir.file("ram.bin")}),
            0);
  const auto ram = base::files::readFile(dir.file("ram.bin"));
  // The dump must cover the full 64 KB, so that a machine address can be used directly as an index
  // into it.
  ASSERT_TRUE(ram && ram->size() == 0x10000);
  // The load address is read from the machine's memory instead of being fixed here, and the next
  // check keeps the compared range inside the dump.
  const uint16_t at = word(*ram, 0x1720);
  ASSERT_LE(at + image.size(), ram->size());
  EXPECT_EQ(Bytes(ram->begin() + at, ram->begin() + at + static_cast<long>(image.size())), image)
      << "at " << at;
}

}  // namespace
}  // namespace sound
