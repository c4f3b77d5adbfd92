// The music editor window for real (offscreen): instruments, patterns, typed
// notes, tracks, saving, loading and exporting through its own controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <stdexcept>

#include "base/Files.h"
#include "base/GridHeaderCheck.h"
#include "base/TempDir.h"
#include "base/Text.h"
#include "base/ui/Prompter.h"
#include "sound/MusicExport.h"
#include "sound/SongFile.h"
#include "sound/ui/FrmMusicEditor.h"
#include "tests/base/EnterOnQuestions.h"
#include "tests/base/TestApp.h"
#include "tests/base/TypeText.h"
#include "tests/sound/ScriptedPrompter.h"

namespace sound::ui {
namespace {

class MusicEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    tvc::test::app();
    editor = std::make_unique<TFormMusicEditor>();
    editor->setPrompter(std::make_unique<ScriptedPrompter>(script));
    editor->show();
  }

  // Types a name into a field and finishes the edit with Return.
  void typeName(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  void keys(std::initializer_list<Qt::Key> list) {
    editor->GridPattern->setFocus();
    for (Qt::Key k : list) QTest::keyClick(editor->GridPattern, k);
  }
  QString cellText(QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
  }
  std::vector<uint8_t> saved() { return *WriteSong(editor->song()); }

  tvc::test::TempDir dir;
  Script script;
  std::unique_ptr<TFormMusicEditor> editor;
};

TEST_F(MusicEditorWindow, OpensWithItsOneInstrument) {
  EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("Zene szerkesztő"));
  ASSERT_EQ(editor->LBoxEnvelope->count(), 1);
  EXPECT_EQ(editor->LBoxEnvelope->item(0)->text(), "Alap: \t15");
  EXPECT_EQ(editor->LBoxPattern->count(), 0);
  EXPECT_EQ(editor->GridTrack->rowCount(), 0);
  EXPECT_TRUE(editor->GridTrack->isColumnHidden(7));
  EXPECT_EQ(editor->CmbSoundGen->currentIndex(), 0);
  EXPECT_EQ(editor->CmbOktav->currentText(), "1-2");
  EXPECT_EQ(saved().size(), 20u);
}

TEST_F(MusicEditorWindow, HeadersFitTheirColumns) {
  const QStringList cut = tvc::test::cutHeaders(*editor);
  EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(MusicEditorWindow, BuildsASongSavesItAndLoadsItBack) {
  // An instrument with its name and envelope.
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "Lead");
  editor->TxtEnvelopeValues->setFocus();
  editor->TxtEnvelopeValues->selectAll();
  QTest::keyClicks(editor->TxtEnvelopeValues, "15,12,8,");  // the trailing "," is not taken
  EXPECT_EQ(editor->LBoxEnvelope->item(1)->text(), "Lead:\t15,12,8");
  QTest::keyClicks(editor->TxtEnvelopeValues, "4");
  EXPECT_EQ(editor->LBoxEnvelope->item(1)->text(), "Lead:\t15,12,8,4");

  // A pattern, and notes typed into its rows.
  editor->BtnNewPattern->click();
  ASSERT_EQ(editor->LBoxPattern->count(), 1);
  EXPECT_EQ(editor->TxtPatternName->text(), "p0");
  ASSERT_EQ(editor->GridPattern->rowCount(), 16);
  EXPECT_EQ(cellText(editor->GridPattern, 0, 1), "---");
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Y, Qt::Key_Comma, Qt::Key_Space, Qt::Key_I});
  QTest::keyClick(editor->GridPattern, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(editor->CmbOktav->currentIndex(), 1);
  keys({Qt::Key_Q, Qt::Key_Delete});
  const std::vector<uint8_t> notes = {0, 12, 72, 24, 24, 128};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(editor->song().Rows[r].Note, notes[r]) << r;
  EXPECT_EQ(editor->song().Rows[0].Instrument, "Lead");
  EXPECT_EQ(editor->song().Rows[2].Instrument, "Alap");
  EXPECT_EQ(cellText(editor->GridPattern, 1, 1), "C-1");
  EXPECT_EQ(cellText(editor->GridPattern, 2, 1), "XXX");
  EXPECT_EQ(cellText(editor->GridPattern, 4, 2), "Lead");
  EXPECT_EQ(editor->GridPattern->currentRow(), 6);

  // A shorter second pattern; both in the tracks.
  editor->BtnNewPattern->click();
  for (int i = 0; i < 12; ++i) editor->BtnDecPattern->click();
  EXPECT_EQ(editor->GridPattern->rowCount(), 4);
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_E});
  editor->LBoxPattern->setCurrentRow(0);
  editor->BtnAddPatternCh0->click();
  editor->LBoxPattern->setCurrentRow(1);
  editor->BtnAddPatternCh1->click();
  editor->BtnAddPatternCh1->click();
  ASSERT_EQ(editor->GridTrack->rowCount(), 16);
  EXPECT_EQ(cellText(editor->GridTrack, 0, 1), "p0");
  EXPECT_EQ(cellText(editor->GridTrack, 4, 4), "p1");
  EXPECT_EQ(cellText(editor->GridTrack, 0, 5), "E-2");  // octave range 2-3
  EXPECT_EQ(cellText(editor->GridTrack, 9, 4), "");
  // Inserting p0 before the second p1 of channel 1.
  editor->LBoxPattern->setCurrentRow(0);
  editor->GridTrack->setCurrentCell(4, 4);
  editor->BtnInsPatternCh1->click();
  ASSERT_EQ(editor->song().TrackEntries.size(), 4u);
  EXPECT_EQ(editor->song().TrackEntries[2].Pattern, "p0");
  EXPECT_EQ(editor->GridTrack->rowCount(), 24);

  // Saved twice to the same file, the bytes are the song's.
  const std::string path = dir.file("song.sng");
  const std::vector<uint8_t> before = saved();
  for (int round = 0; round < 2; ++round) {
    script.files.push_back(QString::fromStdString(path));
    editor->CmdSaveMusic->trigger();
    EXPECT_EQ(base::files::readFile(path), before);
  }
  EXPECT_EQ(script.filters.last(), "Song|*.sng|Minden file (*.*)|*.*");

  // Changed, then loaded back (twice): the saved song returns whole.
  const auto gridBefore = editor->song().TrackGrid();
  script.answers.push_back(true);
  editor->CmdDelAllTracks->trigger();
  editor->BtnNewPattern->click();
  for (int round = 0; round < 2; ++round) {
    // The changed song is let go when asked (only the first time: then it is
    // the loaded one).
    if (round == 0) script.answers.push_back(false);
    script.files.push_back(QString::fromStdString(path));
    editor->CmdLoadMusic->trigger();
    EXPECT_TRUE(script.answers.empty());
    EXPECT_TRUE(script.errors.isEmpty());
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(editor->LBoxPattern->count(), 2);
    EXPECT_EQ(editor->LBoxPattern->currentRow(), -1);
    EXPECT_EQ(editor->GridPattern->rowCount(), 0);
    EXPECT_EQ(editor->LBoxEnvelope->item(1)->text(), "Lead: \t15,12,8,4");
    EXPECT_EQ(editor->GridTrack->rowCount(), 24);
    EXPECT_EQ(editor->song().TrackGrid(), gridBefore);
  }
  // A cancelled dialog changes nothing.
  script.files.push_back(std::nullopt);
  editor->CmdLoadMusic->trigger();
  EXPECT_EQ(saved(), before);
}

TEST_F(MusicEditorWindow, RenamingTakesEffectWhenTheEditEnds) {
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "Lead");
  editor->BtnNewPattern->click();
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Y});      // "Lead"
  keys({Qt::Key_Space});  // "Alap"
  // Typing "Alap2" passes through "Alap": Alap's rows stay Alap's.
  editor->LBoxEnvelope->setCurrentRow(1);
  typeName(editor->TxtEnvelopeName, "Alap2");
  EXPECT_EQ(editor->song().Rows[0].Instrument, "Alap2");
  EXPECT_EQ(editor->song().Rows[1].Instrument, "Alap");
  EXPECT_EQ(editor->LBoxEnvelope->item(1)->text(), "Alap2:\t");
  // Another instrument's name is refused and the field shows the kept name.
  typeName(editor->TxtEnvelopeName, "Alap");
  EXPECT_EQ(editor->TxtEnvelopeName->text(), "Alap2");
  EXPECT_EQ(editor->song().Rows[0].Instrument, "Alap2");
  EXPECT_EQ(editor->LBoxEnvelope->count(), 2);
  EXPECT_EQ(cellText(editor->GridPattern, 0, 2), "Alap2");
  EXPECT_TRUE(editor->isVisible());  // Return in a field presses no button of the dialog
}

// Two instruments whose names differ only in a blank are two instruments
// again after saving and loading, and each row keeps its own.
TEST_F(MusicEditorWindow, InstrumentNamesKeepTheirBlanksThroughTheSongFile) {
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "a b");
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "ab");
  editor->BtnNewPattern->click();
  editor->GridPattern->setCurrentCell(0, 1);
  editor->LBoxEnvelope->setCurrentRow(1);
  keys({Qt::Key_Y});
  editor->LBoxEnvelope->setCurrentRow(2);
  keys({Qt::Key_X});
  const std::vector<uint8_t> before = saved();
  const std::string path = dir.file("blanks.sng");
  script.files.push_back(QString::fromStdString(path));
  editor->CmdSaveMusic->trigger();
  script.files.push_back(QString::fromStdString(path));
  editor->CmdLoadMusic->trigger();
  EXPECT_TRUE(script.errors.isEmpty());
  ASSERT_EQ(editor->LBoxEnvelope->count(), 3);
  EXPECT_EQ(editor->LBoxEnvelope->item(1)->text(), "a b: \t");
  EXPECT_EQ(editor->LBoxEnvelope->item(2)->text(), "ab: \t");
  EXPECT_EQ(editor->song().Rows[0].Instrument, "a b");
  EXPECT_EQ(editor->song().Rows[1].Instrument, "ab");
  EXPECT_EQ(saved(), before);
}

TEST_F(MusicEditorWindow, PatternNamesStayUniqueAndRowButtonsEditTheSelectedPattern) {
  editor->BtnNewPattern->click();
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();  // p1
  // The name changes as it is typed ("P"); reaching another pattern's name in
  // any case ("P0") puts the selected pattern's name back.
  editor->TxtPatternName->setFocus();
  editor->TxtPatternName->selectAll();
  QTest::keyClicks(editor->TxtPatternName, "P0");
  EXPECT_EQ(editor->TxtPatternName->text(), "P");
  EXPECT_EQ(editor->LBoxPattern->item(1)->text(), "P");
  EXPECT_EQ(editor->LBoxPattern->count(), 2);
  editor->TxtPatternName->selectAll();
  QTest::keyClicks(editor->TxtPatternName, "chorus");
  EXPECT_EQ(editor->LBoxPattern->item(1)->text(), "chorus");
  EXPECT_EQ(editor->song().TrackEntries[0].Pattern, "chorus");
  EXPECT_EQ(cellText(editor->GridTrack, 0, 1), "chorus");
  // Rows typed, transposed, lengthened and cloned.
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Y, Qt::Key_I});
  editor->BtnTransposeUp->click();
  EXPECT_EQ(cellText(editor->GridPattern, 0, 1), "C#0");
  EXPECT_EQ(cellText(editor->GridPattern, 1, 1), "C#2");
  editor->BtnIncPattern->click();
  EXPECT_EQ(editor->GridPattern->rowCount(), 17);
  EXPECT_EQ(editor->GridTrack->rowCount(), 17);
  editor->BtnPannernCloneClick();
  EXPECT_EQ(editor->LBoxPattern->currentItem()->text(), "p2");
  EXPECT_EQ(editor->GridPattern->rowCount(), 17);
  EXPECT_EQ(cellText(editor->GridPattern, 1, 1), "C#2");
  EXPECT_EQ(editor->song().FindPatternStart("p0"), 0);
  EXPECT_EQ(editor->song().FindPatternStart("chorus"), 16);
}

TEST_F(MusicEditorWindow, DeletingRefusesWhatIsInUse) {
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "Lead");
  editor->BtnNewPattern->click();
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Y});
  editor->BtnAddPatternCh0->click();
  editor->LBoxEnvelope->setCurrentRow(1);
  script.answers.push_back(true);
  editor->BtnDeleteEnvelope->click();
  ASSERT_EQ(script.messages.size(), 1);
  EXPECT_EQ(script.messages[0],
            QString::fromUtf8("A hangszer nem törölhető, mert szerepel a p0 patternben is!"));
  EXPECT_EQ(editor->LBoxEnvelope->count(), 2);
  editor->LBoxEnvelope->setCurrentRow(0);
  editor->BtnDeleteEnvelope->click();  // the first instrument: not even asked
  EXPECT_EQ(script.questions.size(), 1);
  script.answers.push_back(true);
  editor->BtnDelPattern->click();
  EXPECT_EQ(script.messages.last(),
            QString::fromUtf8("A pattern nem törölhető, mert szerepel a Tack-ekben is!"));
  EXPECT_EQ(editor->LBoxPattern->count(), 1);
  // Deleting every pattern takes the track entries that named them along.
  script.answers.push_back(true);
  editor->CmdDelAllPatterns->trigger();
  EXPECT_EQ(editor->LBoxPattern->count(), 0);
  EXPECT_EQ(editor->GridTrack->rowCount(), 0);
  EXPECT_TRUE(editor->song().TrackEntries.empty());
  script.files.push_back(std::nullopt);
  editor->CmdExportToCas->trigger();
  EXPECT_TRUE(script.errors.isEmpty());
}

TEST_F(MusicEditorWindow, ADamagedFileLeavesTheSongAsItWas) {
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();
  const std::vector<uint8_t> before = saved();
  std::vector<uint8_t> damaged = before;
  damaged[damaged.size() - 3] = 5;  // channel 5
  const std::string path = dir.file("bad.sng");
  ASSERT_TRUE(base::files::writeFile(path, damaged));
  script.answers.push_back(false);  // the unsaved song may go
  script.files.push_back(QString::fromStdString(path));
  editor->CmdLoadMusic->trigger();
  ASSERT_EQ(script.errors.size(), 1);
  EXPECT_TRUE(script.errors[0].contains("bad.sng"));
  EXPECT_EQ(saved(), before);
  EXPECT_EQ(editor->LBoxPattern->count(), 1);
  EXPECT_EQ(editor->GridTrack->rowCount(), 16);
}

TEST_F(MusicEditorWindow, ExportFillsTheClipboardAndTheCasFile) {
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();
  editor->CmbSoundGen->setCurrentIndex(2);
  const std::string cas = dir.file("music.cas");
  script.files.push_back(QString::fromStdString(cas));
  editor->CmdExportToCas->trigger();
  EXPECT_EQ(script.filters.last(), "Cas|*.cas|Minden file (*.*)|*.*");
  ASSERT_EQ(script.messages.size(), 1);
  EXPECT_EQ(script.messages[0], QString::fromUtf8("Teljes kiexportált hossz: 171"));
  std::vector<uint16_t> dividers;
  BuildFreqTable(2, dividers);
  const auto expect = ExportMusic(editor->song(), dividers, editor->OnFormatWords);
  ASSERT_TRUE(expect);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expect->Text);
  EXPECT_EQ(base::files::readFile(cas), WriteCasFile(expect->Image));
  // Cancelling the CAS file still reports the length and fills the clipboard.
  QApplication::clipboard()->clear();
  script.files.push_back(std::nullopt);
  editor->CmdExportToCas->trigger();
  EXPECT_EQ(script.messages.size(), 2);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expect->Text);
  // The closures the main window hands over are the ones the export calls.
  int calls = 0;
  editor->OnBuildFreqTable = [&](int kind, std::vector<uint16_t>& d) {
    ++calls;
    EXPECT_EQ(kind, 2);
    BuildFreqTable(kind, d);
  };
  editor->CmdExport->trigger();
  EXPECT_EQ(calls, 1);
  editor->Info1->trigger();
  EXPECT_EQ(script.messages.last(), QString::fromUtf8("Track-ek száma: 1\r\nPattern-ek száma: 1\r\n"
                                                      "Exportált hamgok száma: 1\r\n"));
}

TEST_F(MusicEditorWindow, AnEmptyFileIsRefusedAndTheSongStays) {
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();
  const std::vector<uint8_t> before = saved();
  const std::string path = dir.file("empty.sng");
  ASSERT_TRUE(base::files::writeFile(path, std::string()));
  for (int round = 0; round < 2; ++round) {
    script.answers.push_back(false);  // the unsaved song may go
    script.files.push_back(QString::fromStdString(path));
    editor->CmdLoadMusic->trigger();
    ASSERT_EQ(script.errors.size(), round + 1);
    EXPECT_EQ(script.errors.last(), QString::fromUtf8("A zene betöltése nem sikerült: ") +
                                        QString::fromStdString(path) +
                                        QString::fromUtf8(": a file üres"));
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(editor->LBoxEnvelope->item(0)->text(), "Alap: \t15");
    EXPECT_EQ(editor->GridTrack->rowCount(), 16);
  }
}

TEST_F(MusicEditorWindow, NotesACardCannotPlayAreNeitherOfferedNorExported) {
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Y, Qt::Key_G});  // C-0 and F#0, below both cards' reach
  for (const int card : {1, 2}) {
    editor->CmbSoundGen->setCurrentIndex(card);
    // The lowest octave range is no longer offered.
    EXPECT_EQ(editor->CmbOktav->currentIndex(), 1);
    QTest::keyClick(editor->GridPattern, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(editor->CmbOktav->currentIndex(), 1);
    QApplication::clipboard()->setText("kept");
    editor->CmdExport->trigger();
    ASSERT_FALSE(script.errors.isEmpty());
    EXPECT_TRUE(script.errors.last().contains("C-0, F#0")) << script.errors.last().toStdString();
    EXPECT_TRUE(script.messages.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  }
  // Typed again an octave up, the notes play on the card and export.
  editor->GridPattern->setCurrentCell(0, 1);
  keys({Qt::Key_Comma, Qt::Key_J});
  EXPECT_EQ(editor->song().Rows[0].Note, 24);
  editor->CmdExport->trigger();
  EXPECT_EQ(script.messages.size(), 1);
  // The machine's own generator plays them all: every range is offered.
  editor->CmbSoundGen->setCurrentIndex(0);
  QTest::keyClick(editor->GridPattern, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(editor->CmbOktav->currentIndex(), 0);
}

TEST_F(MusicEditorWindow, EscAsksBeforeAChangedSongIsDropped) {
  // Unchanged: Esc closes without a question.
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(script.questions.isEmpty());

  // Changed, and the answer is No: closed without saving.
  editor->show();
  editor->BtnNewPattern->click();
  script.answers.push_back(false);
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  ASSERT_EQ(script.questions.size(), 1);
  EXPECT_EQ(script.questions[0], QString::fromUtf8("A zene nincs mentve! Elmentsem?"));

  // Yes, and the save dialog cancelled: the window stays with the song.
  editor->show();
  script.answers.push_back(true);
  script.files.push_back(std::nullopt);
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->LBoxPattern->count(), 1);

  // Yes with a bare name: saved with the song extension, then closed; the
  // saved song closes without a question.
  const std::string bare = dir.file("tune");
  script.answers.push_back(true);
  script.files.push_back(QString::fromStdString(bare));
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(base::files::readFile(bare + ".sng"), saved());
  EXPECT_FALSE(base::files::exists(bare));
  editor->show();
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(script.questions.size(), 3);
}

// Every control that edits the song, used as a user does, makes the closing
// question come; the question's answer No then drops the song. A song saved
// as it stands, and a look at another pattern, ask nothing.
TEST_F(MusicEditorWindow, EveryEditOfTheSongAsksBeforeItIsDropped) {
  const auto saveAs = [&](const std::string& name) {
    script.files.push_back(QString::fromStdString(dir.file(name)));
    editor->CmdSaveMusic->trigger();
  };
  // The song every case starts from, saved: an instrument, two patterns,
  // one of them in channel 0's track.
  const auto start = [&] {
    editor = std::make_unique<TFormMusicEditor>();
    editor->setPrompter(std::make_unique<ScriptedPrompter>(script));
    editor->show();
    editor->BtneNewEnvelope->click();
    editor->BtnNewPattern->click();
    editor->BtnNewPattern->click();
    editor->LBoxPattern->setCurrentRow(0);
    editor->BtnAddPatternCh0->click();
    saveAs("start.sng");
    editor->LBoxEnvelope->setCurrentRow(1);
    editor->LBoxPattern->setCurrentRow(1);
  };
  struct Case {
    const char* what;
    std::function<void()> edit;
    bool changes;
  };
  const Case cases[] = {
      {"new instrument", [&] { editor->BtneNewEnvelope->click(); }, true},
      {"instrument name", [&] { typeName(editor->TxtEnvelopeName, "Bass"); }, true},
      {"instrument values",
       [&] {
         editor->TxtEnvelopeValues->setFocus();
         editor->TxtEnvelopeValues->selectAll();
         QTest::keyClicks(editor->TxtEnvelopeValues, "9,1");
       },
       true},
      {"delete instrument",
       [&] {
         script.answers.push_back(true);
         editor->BtnDeleteEnvelope->click();
       },
       true},
      {"new pattern", [&] { editor->BtnNewPattern->click(); }, true},
      {"pattern name",
       [&] {
         editor->TxtPatternName->setFocus();
         QTest::keyClicks(editor->TxtPatternName, "x");
       },
       true},
      {"note typed",
       [&] {
         editor->GridPattern->setCurrentCell(0, 1);
         keys({Qt::Key_E});
       },
       true},
      {"row emptied",
       [&] {
         editor->GridPattern->setCurrentCell(0, 1);
         keys({Qt::Key_E});
         saveAs("note.sng");
         keys({Qt::Key_Up, Qt::Key_Delete});
       },
       true},
      {"clone pattern", [&] { editor->BtnPannernClone->click(); }, true},
      {"transpose up",
       [&] {
         editor->GridPattern->setCurrentCell(0, 1);
         keys({Qt::Key_E});
         saveAs("note.sng");
         editor->BtnTransposeUp->click();
       },
       true},
      {"longer pattern", [&] { editor->BtnIncPattern->click(); }, true},
      {"shorter pattern", [&] { editor->BtnDecPattern->click(); }, true},
      {"channel 0 track", [&] { editor->BtnAddPatternCh0->click(); }, true},
      {"channel 1 track", [&] { editor->BtnAddPatternCh1->click(); }, true},
      {"insert into a track",
       [&] {
         editor->GridTrack->setCurrentCell(0, 1);
         editor->BtnInsPatternCh0->click();
       },
       true},
      {"delete from a track",
       [&] {
         editor->GridTrack->setCurrentCell(0, 1);
         editor->BtnDelPatternCh0->click();
       },
       true},
      {"another pattern looked at", [&] { editor->LBoxPattern->setCurrentRow(0); }, false},
      {"another generator", [&] { editor->CmbSoundGen->setCurrentIndex(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    c.edit();
    script.questions.clear();  // those of the edit itself
    script.answers.clear();
    if (c.changes) script.answers.push_back(false);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(script.questions.size(), c.changes ? 1 : 0)
        << script.questions.join(" | ").toStdString();
  }
}

// "Zene betöltése" replaces the song only after the question closing asks.
TEST_F(MusicEditorWindow, LoadingAsksBeforeAChangedSongIsReplaced) {
  MusicSong other = MusicSong::Initial();
  other.Instruments.push_back("Other:\t9");
  ASSERT_TRUE(base::files::writeFile(dir.file("other.sng"), *WriteSong(other)));
  const QString otherFile = QString::fromStdString(dir.file("other.sng"));

  // Unchanged: loaded without a question.
  script.files.push_back(otherFile);
  editor->CmdLoadMusic->trigger();
  EXPECT_TRUE(script.questions.isEmpty());
  EXPECT_EQ(editor->LBoxEnvelope->count(), 2);

  // Changed, Yes, and the save dialog cancelled: nothing is opened, the song stays.
  editor->BtnNewPattern->click();
  const std::vector<uint8_t> changed = saved();
  script.answers.push_back(true);
  script.files.push_back(std::nullopt);
  editor->CmdLoadMusic->trigger();
  ASSERT_EQ(script.questions.size(), 1);
  EXPECT_EQ(script.questions[0], QString::fromUtf8("A zene nincs mentve! Elmentsem?"));
  EXPECT_TRUE(script.files.empty());
  EXPECT_EQ(saved(), changed);

  // No: the other song replaces it.
  script.answers.push_back(false);
  script.files.push_back(otherFile);
  editor->CmdLoadMusic->trigger();
  EXPECT_EQ(script.questions.size(), 2);
  EXPECT_EQ(saved(), *WriteSong(other));
}

// Names holding a character the song file cannot hold are refused where
// they are typed.
TEST_F(MusicEditorWindow, NamesTheSongFileCannotHoldAreRefused) {
  editor->BtnNewPattern->click();
  editor->TxtPatternName->setFocus();
  tvc::test::typeText(editor->TxtPatternName, QString::fromUtf8("é"));
  EXPECT_EQ(editor->song().Patterns[0], base::text::utf8ToCp1250("p0é"));
  tvc::test::typeText(editor->TxtPatternName, QString::fromUtf8("Ω"));
  EXPECT_EQ(editor->song().Patterns[0], base::text::utf8ToCp1250("p0é"));
  EXPECT_EQ(editor->TxtPatternName->text(), QString::fromUtf8("p0é"));
  ASSERT_EQ(script.messages.size(), 1);
  EXPECT_TRUE(script.messages[0].contains(QString::fromUtf8("Ω")));

  editor->LBoxEnvelope->setCurrentRow(0);
  editor->TxtEnvelopeName->setFocus();
  tvc::test::typeText(editor->TxtEnvelopeName, QString::fromUtf8("→"));
  QTest::keyClick(editor->TxtEnvelopeName, Qt::Key_Return);
  EXPECT_EQ(InstrumentName(editor->song().Instruments[0]), "Alap");
  EXPECT_EQ(editor->TxtEnvelopeName->text(), "Alap");
  ASSERT_EQ(script.messages.size(), 2);
  EXPECT_TRUE(script.messages[1].contains(QString::fromUtf8("→")));
}

// Answers the next message box the window shows with answer, once it is up;
// records its text and its buttons' texts.
struct RealQuestion {
  QString text;
  QStringList buttons;
  bool seen = false;
};
void whenQuestionShows(RealQuestion& seen, std::function<void(QMessageBox*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, &seen, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    seen.seen = true;
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove('&');
    answer(box);
  });
  poll->start();
}

TEST_F(MusicEditorWindow, EscOnTheSongQuestionKeepsTheWindowAndTheSong) {
  editor->setPrompter(std::make_unique<base::ui::DialogPrompter>(editor.get()));
  editor->BtnNewPattern->click();
  const std::vector<uint8_t> song = saved();
  // Esc answers the question with Esc, then its close box closes it: each time
  // the window and the song stay.
  const std::vector<std::function<void(QMessageBox*)>> dismissals = {
      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
      [](QMessageBox* box) { box->close(); }};
  for (const auto& dismiss : dismissals) {
    RealQuestion question;
    whenQuestionShows(question, dismiss);
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    ASSERT_TRUE(question.seen);
    EXPECT_EQ(question.text, QString::fromUtf8("A zene nincs mentve! Elmentsem?"));
    EXPECT_EQ(question.buttons.size(), 3) << question.buttons.join(",").toStdString();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(saved(), song);
    EXPECT_EQ(editor->LBoxPattern->count(), 1);
  }
  // No closes the window without saving.
  RealQuestion question;
  whenQuestionShows(question, [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  ASSERT_TRUE(question.seen);
  EXPECT_FALSE(editor->isVisible());
}

// Each delete question answered with Enter, in a real message box: what it
// would delete stays.
TEST_F(MusicEditorWindow, EnterOnADeleteQuestionKeepsTheSong) {
  editor->setPrompter(std::make_unique<base::ui::DialogPrompter>(editor.get()));
  editor->BtneNewEnvelope->click();
  typeName(editor->TxtEnvelopeName, "Lead");
  editor->BtnNewPattern->click();
  editor->BtnAddPatternCh0->click();
  editor->BtnNewPattern->click();
  ASSERT_EQ(editor->LBoxEnvelope->count(), 2);
  ASSERT_EQ(editor->LBoxPattern->count(), 2);
  const std::vector<uint8_t> song = saved();
  const std::pair<const char*, std::function<void()>> deletes[] = {
      {"Biztosan törölni szeretnéd ezt a hangszert?",
       [&] {
         editor->LBoxEnvelope->setCurrentRow(1);
         editor->BtnDeleteEnvelope->click();
       }},
      {"Biztosan törölni szeretnéd ezt a patternt?",
       [&] {
         editor->LBoxPattern->setCurrentRow(1);
         editor->BtnDelPattern->click();
       }},
      {"Biztosan törlöd az összes track-et?", [&] { editor->CmdDelAllTracks->trigger(); }},
      {"Biztosan törlöd az összes pattern-t?", [&] { editor->CmdDelAllPatterns->trigger(); }},
  };
  for (const auto& [question, run] : deletes) {
    SCOPED_TRACE(question);
    tvc::test::EnterOnQuestions enter;
    run();
    EXPECT_EQ(enter.asked, QStringList{QString::fromUtf8(question)});
    EXPECT_EQ(saved(), song);
  }
  EXPECT_EQ(editor->LBoxEnvelope->count(), 2);
  EXPECT_EQ(editor->LBoxPattern->count(), 2);
}

TEST_F(MusicEditorWindow, DeletingAllPatternsEmptiesThePatternName) {
  editor->BtnNewPattern->click();
  EXPECT_EQ(editor->TxtPatternName->text(), "p0");
  script.answers.push_back(true);
  editor->CmdDelAllPatterns->trigger();
  EXPECT_EQ(editor->LBoxPattern->count(), 0);
  EXPECT_EQ(editor->TxtPatternName->text(), "");
}

}  // namespace
}  // namespace sound::ui
