// The tracker converter, the WAV converter and the sound effect editor opened
// from the workbench's File menu under the offscreen platform: each is used
// through its own controls, twice, and leaves its data text on the clipboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/GridHeaderCheck.h"
#include "base/StringList.h"
#include "base/TempDir.h"
#include "base/Text.h"
#include "ide/FrmMain.h"
#include "sound/LabelNote.h"
#include "sound/NoteDivider.h"
#include "sound/SvnTracker.h"
#include "sound/WavConvert.h"
#include "sound/ui/FrmConvertWav.h"
#include "sound/ui/FrmSoundEffectEditor.h"
#include "sound/ui/FrmSvnTrackerConv.h"

namespace ide {
namespace {

// What a tool asked and said; file dialogs answer from files.
struct Script {
  QStringList files, errors, warnings, filters;
};

class ScriptedToolPrompter : public base::ui::Prompter {
 public:
  explicit ScriptedToolPrompter(Script& s) : s_(s) {}
  Answer Ask(const QString&, bool, Answer) override { return No; }
  void Inform(const QString& text) override { s_.warnings << text; }
  void ShowError(const QString& text) override { s_.errors << text; }
  void ShowWarning(const QString& text) override { s_.warnings << text; }
  std::optional<FileChoice> SaveFile(const QString&, const QString&, const QString&, int) override {
    return std::nullopt;
  }
  std::optional<FileChoice> OpenFile(const QString&, const QString&, const QString& filter,
                                     int) override {
    s_.filters << filter;
    if (s_.files.isEmpty()) return std::nullopt;
    return FileChoice{s_.files.takeFirst(), 1};
  }
  QString BrowseForFolder(const QString&, const QString&) override { return QString(); }
  std::optional<QColor> ChooseColor(const QColor&) override { return std::nullopt; }

 private:
  Script& s_;
};

class SoundTools : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    form = std::make_unique<TFormMain>(dir.file("q.ini"));
    form->SetPrompter(&prompter);
    form->FormActivate();
  }
  void TearDown() override { form.reset(); }

  // Triggers the File menu item and runs body on the tool's window while it
  // is shown modally; the window is closed afterwards unless body closed it.
  template <class Tool>
  void withTool(const char* action, const std::function<void(Tool&)>& body) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* tool = qobject_cast<Tool*>(QApplication::activeModalWidget());
      if (!tool) return;
      poll.stop();
      ran = true;
      EXPECT_EQ(tool->parentWidget(), form.get());
      tool->setPrompter(std::make_unique<ScriptedToolPrompter>(script));
      body(*tool);
      if (tool->isVisible()) tool->reject();
    });
    poll.start();
    QAction* a = form->findChild<QAction*>(action);
    ASSERT_TRUE(a) << action;
    a->trigger();
    EXPECT_TRUE(ran) << action;
  }

  static QString clipboard() { return QApplication::clipboard()->text(); }

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  std::unique_ptr<TFormMain> form;
  Script script;
};

const char* const kTune =
    "# SnevenTracker text export 0.2.1\r\n"
    "# Macros\r\n"
    "MACRO 0 0 -1 -1 0 : 15 10 5\r\n"
    "# Instruments\r\n"
    "INST2A03 0 0 -1 -1 -1 -1 \"Szóló\"\r\n"
    "# Tracks\r\n"
    "TRACK 4 6 150 \"Dal\"\r\n"
    "ORDER 00 : 00 00 00 00\r\n"
    "PATTERN 00\r\n"
    "ROW 00 : C-4 00 . ... : E-4 00 . ... : ... .. . ... : ... .. . ...\r\n"
    "ROW 01 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\r\n"
    "ROW 02 : --- .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\r\n"
    "ROW 03 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...\r\n";

TEST_F(SoundTools, TheTrackerConverterLoadsAnExportAndPutsTheDataImageOnTheClipboard) {
  const std::string tune = dir.file("tune.final.txt");
  ASSERT_TRUE(base::files::writeFile(tune, std::string(kTune)));
  const std::string foreign = dir.file("other.txt");
  ASSERT_TRUE(base::files::writeFile(foreign, std::string("# Something else\r\nTRACK 4\r\n")));
  base::StringList source;
  source.setText(base::text::utf8ToCp1250(kTune));
  const auto song = sound::ParseTrackerText(source, 2);
  ASSERT_TRUE(song);
  sound::TrackerExportOptions options;
  options.MusicName = "tune";
  options.FreqTable = 1;
  const QString expected =
      QString::fromStdString(base::text::cp1250ToUtf8(sound::ExportConvertedMusic(*song, options)));

  for (int round = 0; round < 2; ++round) {
    QApplication::clipboard()->setText("before");
    withTool<sound::ui::TFormSvnTrackerConv>("SvnTrackerConvert", [&](auto& conv) {
      script.errors.clear();
      // Each opening starts afresh.
      EXPECT_EQ(conv.TxtMusicName->text(), "TitleMusic");
      EXPECT_TRUE(conv.MemoInstr->toPlainText().isEmpty());
      EXPECT_EQ(conv.CmbChannelNr->currentText(), "4");
      // Export before anything was read is refused, and the window stays.
      QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
      EXPECT_EQ(script.errors.size(), 1);
      EXPECT_TRUE(conv.isVisible());

      conv.CmbChannelNr->setCurrentText("2");
      conv.CmbExportFreqTable->setCurrentIndex(1);
      script.files = {QString::fromStdString(tune), QString::fromStdString(foreign),
                      QString::fromStdString(tune)};
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      EXPECT_EQ(script.filters.back(), "Text file|*.txt");
      EXPECT_EQ(conv.TxtMusicName->text(), "tune");
      EXPECT_EQ(conv.TxtPatternSize->text(), "4");
      EXPECT_TRUE(conv.MemoInstr->toPlainText().startsWith("Szóló           15,10,5,128\n"))
          << conv.MemoInstr->toPlainText().toStdString();
      // A foreign file is refused and the reading before it stays, with the
      // label of its own file.
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      EXPECT_EQ(script.errors.back(), "Nem SnevenTracker file!");
      EXPECT_EQ(conv.TxtMusicName->text(), "tune");
      ASSERT_TRUE(conv.song());
      EXPECT_EQ(conv.song()->ChannelCount, 2);
      // A second reading's list follows the first one.
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      EXPECT_EQ(conv.MemoInstr->toPlainText().count("Szóló           15,10,5,128\n"), 2);
      EXPECT_EQ(conv.TxtMusicName->text(), "tune");

      QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
      EXPECT_FALSE(conv.isVisible());
      EXPECT_EQ(conv.result(), QDialog::Accepted);
    });
    EXPECT_EQ(clipboard(), expected);
    EXPECT_EQ(script.errors.size(), 2);
  }
  EXPECT_TRUE(
      clipboard().startsWith("\t\t;{\ttune\r\n\ttune:\r\n\r\n\t;ChannelNr\r\n\t\t\t\tdb\t2\r\n"));
  EXPECT_TRUE(clipboard().contains("\tFreqTable:\r\n"));
  EXPECT_TRUE(prompter.errors.isEmpty());
}

// Assembles `text` with the workbench's assembler; true without errors.
bool assembles(const QString& text) {
  auto a = std::make_unique<z80asm>();
  a->AssembleText(base::text::utf8ToCp1250(text.toStdString()), "sound.zq80asm");
  return a->ErrorCount == 0;
}

// A file whose name is no label gives the music a label the assembler takes.
TEST_F(SoundTools, TheTrackerConvertersLabelFromAFileNameAssembles) {
  const std::string tune = dir.file("2 my-tune.v1.txt");
  ASSERT_TRUE(base::files::writeFile(tune, std::string(kTune)));
  withTool<sound::ui::TFormSvnTrackerConv>("SvnTrackerConvert", [&](auto& conv) {
    conv.CmbChannelNr->setCurrentText("2");
    script.files = {QString::fromStdString(tune)};
    QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
    EXPECT_EQ(conv.TxtMusicName->text(), "_2_my_tune");
    QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
  });
  EXPECT_TRUE(clipboard().startsWith("\t\t;{\t_2_my_tune\r\n\t_2_my_tune:\r\n"))
      << clipboard().toStdString();
  EXPECT_TRUE(assembles("\tld hl,_2_my_tune\r\n" + clipboard()));
  EXPECT_TRUE(script.errors.isEmpty());
  EXPECT_TRUE(script.warnings.isEmpty());

  // A typed title is made into a label too, and the converter says so.
  const struct {
    const char* typed;
    const char* label;
  } titles[] = {{"1st song", "_1st_song"}, {"each", "_each"}, {"Dal", "Dal"}};
  for (const auto& t : titles) {
    SCOPED_TRACE(t.typed);
    script.warnings.clear();
    withTool<sound::ui::TFormSvnTrackerConv>("SvnTrackerConvert", [&](auto& conv) {
      conv.CmbChannelNr->setCurrentText("2");
      script.files = {QString::fromStdString(tune)};
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      conv.TxtMusicName->setFocus();
      conv.TxtMusicName->selectAll();
      QTest::keyClicks(conv.TxtMusicName, t.typed);
      QTest::mouseClick(conv.BtnExport, Qt::LeftButton);
    });
    EXPECT_TRUE(clipboard().contains(QString("\t%1:\r\n").arg(t.label)))
        << clipboard().toStdString();
    EXPECT_TRUE(assembles(QString("\tld hl,%1\r\n").arg(t.label) + clipboard()));
    if (QString(t.typed) == t.label) {
      EXPECT_TRUE(script.warnings.isEmpty());
      continue;
    }
    ASSERT_EQ(script.warnings.size(), 1);
    EXPECT_TRUE(script.warnings[0].contains(QString("\"%1\"").arg(t.typed)) &&
                script.warnings[0].contains(QString("\"%1\"").arg(t.label)))
        << script.warnings[0].toStdString();
  }
}

std::vector<uint8_t> wavFile(const std::vector<uint8_t>& samples) {
  auto le = [](std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  le(b, static_cast<uint32_t>(36 + samples.size()), 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  le(b, 16, 4);
  le(b, 1, 2);
  le(b, 1, 2);
  le(b, 11025, 4);
  le(b, 11025, 4);
  le(b, 1, 2);
  le(b, 8, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  le(b, static_cast<uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

TEST_F(SoundTools, TheWavConverterPutsPackedAndCompressedSamplesOnTheClipboard) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 2000; ++i)
    samples.push_back(static_cast<uint8_t>(128 + 120 * std::sin(i * 0.2)));
  const std::string boom = dir.file("boom.wav");
  ASSERT_TRUE(base::files::writeFile(boom, wavFile(samples)));
  const std::string stereo = dir.file("stereo.wav");
  std::vector<uint8_t> bad = wavFile(samples);
  bad[22] = 2;
  ASSERT_TRUE(base::files::writeFile(stereo, bad));
  const sound::WavConversion zx7 = sound::ConvertWav(samples, "boom", true, 0, true);
  const sound::WavConversion plain = sound::ConvertWav(samples, "boom", true, 0, false);
  const sound::WavConversion one = sound::ConvertWav(samples, "boom", false, 2, false);
  auto utf8 = [](const std::string& t) {
    return QString::fromStdString(base::text::cp1250ToUtf8(t));
  };

  for (int round = 0; round < 2; ++round)
    withTool<sound::ui::TFormConvertWav>("ConvertWAV", [&](auto& conv) {
      EXPECT_EQ(conv.TxtSampleName->text(), "WavForm");
      EXPECT_TRUE(conv.ChkCompress->isChecked());
      script.files = {QString::fromStdString(boom), QString::fromStdString(stereo)};
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      EXPECT_EQ(script.filters.back(), "WAV fileok|*.wav|Minden file|*.*");
      EXPECT_EQ(conv.TxtSampleName->text(), "boom");
      EXPECT_EQ(clipboard(), utf8(zx7.Text));
      EXPECT_EQ(conv.LblConvSize->text(),
                QString("Konvertált méret: %1 byte").arg(zx7.Data.size()));
      // A stereo file is refused; the loaded samples stay for the next run.
      QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
      ASSERT_FALSE(script.errors.isEmpty());
      EXPECT_TRUE(script.errors.back().startsWith("stereo.wav: "))
          << script.errors.back().toStdString();
      conv.ChkCompress->setChecked(false);
      QTest::mouseClick(conv.BtnConvert, Qt::LeftButton);
      EXPECT_EQ(clipboard(), utf8(plain.Text));
      EXPECT_EQ(conv.LblConvSize->text(), "Konvertált méret: 1000 byte");
      conv.CmbBytePerSample->setCurrentIndex(1);
      conv.CmbPreFilter->setCurrentIndex(2);
      QTest::mouseClick(conv.BtnConvert, Qt::LeftButton);
      EXPECT_EQ(clipboard(), utf8(one.Text));
    });
  EXPECT_EQ(script.errors.size(), 2);
}

// A sample whose data would not fit the machine's 64 KB is refused with the
// reason, its size is shown, and the clipboard keeps what it held; packed two
// a byte it fits and is put there.
TEST_F(SoundTools, TheWavConverterRefusesASampleLargerThanTheMachinesMemory) {
  const std::string longWav = dir.file("long.wav");
  ASSERT_TRUE(base::files::writeFile(longWav, wavFile(std::vector<uint8_t>(65536, 0x90))));
  withTool<sound::ui::TFormConvertWav>("ConvertWAV", [&](auto& conv) {
    QApplication::clipboard()->setText("before");
    conv.ChkCompress->setChecked(false);
    conv.CmbBytePerSample->setCurrentIndex(1);
    script.files = {QString::fromStdString(longWav)};
    QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
    ASSERT_EQ(script.errors.size(), 1);
    EXPECT_EQ(script.errors[0],
              "A konvertált hangminta 65536 byte: nem fér el a gép 64 KB-os memóriájában "
              "(legfeljebb 65535 byte lehet).");
    EXPECT_EQ(conv.LblConvSize->text(), "Konvertált méret: 65536 byte");
    EXPECT_EQ(clipboard(), "before");
    conv.CmbBytePerSample->setCurrentIndex(0);
    QTest::mouseClick(conv.BtnConvert, Qt::LeftButton);
    EXPECT_EQ(script.errors.size(), 1);
    EXPECT_TRUE(clipboard().startsWith("\t\tlong:\r\n\t\t\t\tdw\t32768\t"))
        << clipboard().toStdString();
  });
}

// A file whose name is no label: the field shows the label the text carries,
// and the clipboard text assembles with it; a name typed afterwards likewise.
TEST_F(SoundTools, TheWavConvertersLabelFromAFileNameAssembles) {
  const std::vector<uint8_t> samples(64, 0x90);
  const std::string tune = dir.file("1 my-tune.wav");
  ASSERT_TRUE(base::files::writeFile(tune, wavFile(samples)));
  withTool<sound::ui::TFormConvertWav>("ConvertWAV", [&](auto& conv) {
    script.files = {QString::fromStdString(tune)};
    QTest::mouseClick(conv.BtnLoad, Qt::LeftButton);
    EXPECT_EQ(conv.TxtSampleName->text(), "_1_my_tune");
    EXPECT_TRUE(clipboard().startsWith("\t\t_1_my_tune:\r\n")) << clipboard().toStdString();
    EXPECT_TRUE(assembles("\tld hl,_1_my_tune\r\n" + clipboard()));
    EXPECT_TRUE(script.warnings.isEmpty());
    // A typed name that is no label is written under one, and that is said.
    for (const auto& [typed, label] :
         {std::pair{"hang minta", "hang_minta"}, std::pair{"hl", "_hl"}}) {
      script.warnings.clear();
      conv.TxtSampleName->setFocus();
      conv.TxtSampleName->selectAll();
      QTest::keyClicks(conv.TxtSampleName, typed);
      QTest::mouseClick(conv.BtnConvert, Qt::LeftButton);
      EXPECT_TRUE(clipboard().startsWith(QString("\t\t%1:\r\n").arg(label)))
          << clipboard().toStdString();
      EXPECT_TRUE(assembles(QString("\tld hl,%1\r\n").arg(label) + clipboard()));
      ASSERT_EQ(script.warnings.size(), 1) << typed;
      EXPECT_TRUE(script.warnings[0].contains(QString("\"%1\"").arg(typed)) &&
                  script.warnings[0].contains(QString("\"%1\"").arg(label)))
          << script.warnings[0].toStdString();
    }
  });
  EXPECT_TRUE(script.errors.isEmpty());
}

TEST_F(SoundTools, TheEffectEditorTakesTypedStepsAndExportsThem) {
  for (int round = 0; round < 2; ++round)
    withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
      QTableWidget* grid = fx.DGrid;
      QLineEdit* edit = fx.CmbEdit->lineEdit();
      ASSERT_EQ(grid->rowCount(), 1);
      EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), "Pitch");
      EXPECT_GE(grid->columnWidth(1), 37);
      EXPECT_EQ(grid->currentRow(), 0);
      EXPECT_EQ(grid->currentColumn(), 2);
      auto type = [&](const char* first, const char* rest) {
        QTest::keyClicks(grid, first);
        ASSERT_TRUE(fx.Editing());
        QTest::keyClicks(edit, rest);
        QTest::keyClick(edit, Qt::Key_Return);
      };
      type("3", "x");  // a letter in Delay is dropped
      EXPECT_EQ(grid->currentColumn(), 3);
      type("c", "#27");
      type("1", "5");
      EXPECT_EQ(grid->item(0, 3)->text(), "C#2");
      EXPECT_EQ(grid->item(0, 2)->text(), "3");
      // Down on the complete last row appends a row at its Delay cell.
      QTest::keyClick(grid, Qt::Key_Down);
      ASSERT_EQ(grid->rowCount(), 2);
      EXPECT_EQ(grid->currentColumn(), 2);
      type("2", "");
      type("1", "000");
      type("1", "5");  // (a volume above 15 is refused, not cut)
      // Keypad + appends a third row; left empty, the export removes it.
      QTest::keyClick(grid, Qt::Key_Plus, Qt::KeypadModifier);
      ASSERT_EQ(grid->rowCount(), 3);
      // A double click on a Vissza cell marks the loop row.
      const QPoint loop = grid->visualRect(grid->model()->index(0, 1)).center();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, loop);
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, loop);
      ASSERT_TRUE(grid->item(0, 1));
      EXPECT_EQ(grid->item(0, 1)->text(), "X");

      QTest::mouseClick(fx.BtnExport, Qt::LeftButton);
      EXPECT_EQ(grid->rowCount(), 2);
      EXPECT_EQ(clipboard(), QString("\tEffect1:\r\n\t\t\t\tdb\t3\r\n\t\t\t\tdw\t%1+(15*4096)\r\n"
                                     "\t\t\t\tdb\t2\r\n\t\t\t\tdw\t1000+(15*4096)\r\n"
                                     "\t\t\t\tdb\t128+(2*SND_SAMPLE_SIZE)\r\n")
                                 .arg(sound::NoteDivider(13, 0)));
      EXPECT_TRUE(fx.isVisible());

      // Pitch 0 stops the export with a warning at that cell.
      QApplication::clipboard()->setText("kept");
      fx.SelectGridCell(1, 3);
      type("0", "");
      fx.SelectGridCell(0, 2);
      QTest::mouseClick(fx.BtnExport, Qt::LeftButton);
      EXPECT_EQ(script.warnings.size(), round + 1);
      EXPECT_EQ(grid->currentRow(), 1);
      EXPECT_EQ(grid->currentColumn(), 3);
      EXPECT_EQ(clipboard(), "kept");
      // Delete removes the row; on the only row it empties the cells.
      QTest::keyClick(grid, Qt::Key_Delete);
      QTest::keyClick(grid, Qt::Key_Delete);
      ASSERT_EQ(grid->rowCount(), 1);
      EXPECT_TRUE(grid->item(0, 2)->text().isEmpty());
    });
  EXPECT_TRUE(script.errors.isEmpty());
}

TEST_F(SoundTools, EnterInTheEffectEditorsCellKeepsTheTypedValueAndMovesOn) {
  withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
    QTableWidget* grid = fx.DGrid;
    // Keys reach the cell editor where a user's keys do: the combo box that
    // holds the focus, not its line edit.
    const auto typeIntoEditor = [&](const char* text) {
      ASSERT_TRUE(fx.Editing());
      QTest::keyClicks(fx.CmbEdit, text);
      QTest::keyClick(fx.CmbEdit, Qt::Key_Return);
    };
    const auto text = [&](int column) {
      return grid->item(0, column) ? grid->item(0, column)->text() : QString();
    };
    QTest::keyClicks(grid, "1");
    typeIntoEditor("2");
    EXPECT_FALSE(fx.Editing());
    EXPECT_EQ(text(2), "12");
    EXPECT_EQ(grid->currentColumn(), 3);
    QTest::keyClicks(grid, "a");
    typeIntoEditor("-3");
    EXPECT_FALSE(fx.Editing());
    EXPECT_EQ(text(3), "A-3");
    EXPECT_EQ(grid->currentColumn(), 4);
    QTest::keyClicks(grid, "9");
    typeIntoEditor("");
    EXPECT_FALSE(fx.Editing());
    EXPECT_EQ(text(4), "9");
    // Enter on a filled cell opens it with its text; Enter again keeps it.
    fx.SelectGridCell(0, 2);
    QTest::keyClick(grid, Qt::Key_Return);
    typeIntoEditor("");
    EXPECT_EQ(text(2), "12");
    EXPECT_FALSE(fx.Editing());
  });
  EXPECT_TRUE(script.errors.isEmpty());
}

TEST_F(SoundTools, TheEffectEditorsHeadersFitTheirColumns) {
  withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
    const QStringList cut = tvc::test::cutHeaders(fx);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
  });
}

TEST_F(SoundTools, TheEffectNameFieldShowsAWholeName) {
  withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
    QLineEdit* name = fx.TxtSoundName;
    for (const char* text : {"effect1", "explosion_big_2"}) {
      name->selectAll();
      QTest::keyClicks(name, text);
      EXPECT_EQ(name->text(), text);
      // The text and the caret after it lie inside the field.
      EXPECT_LT(name->fontMetrics().horizontalAdvance(name->text()),
                name->contentsRect().width() - 8)
          << text;
    }
  });
}

TEST_F(SoundTools, TheEffectEditorsRowKeysLoopMarkAndRowDragging) {
  withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
    QTableWidget* grid = fx.DGrid;
    auto text = [&](int r, int c) {
      return grid->item(r, c) ? grid->item(r, c)->text() : QString();
    };
    fx.SetSteps({{"", "1", "100", "1"}, {"", "2", "200", "2"}, {"", "", "", ""}});
    // Down on the incomplete last row does nothing; "+" on a complete row in
    // the middle appends at the end.
    fx.SelectGridCell(2, 2);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->currentRow(), 2);
    fx.SelectGridCell(1, 3);
    QTest::keyClick(grid, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(grid->currentColumn(), 2);
    // Insert on row 1 pushes rows 1.. down and leaves row 1 empty.
    fx.SelectGridCell(1, 2);
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_TRUE(text(1, 2).isEmpty());
    EXPECT_EQ(text(2, 2), "2");
    // The loop mark moves to the row double-clicked, and goes on a second one.
    grid->cellDoubleClicked(0, 1);
    grid->cellDoubleClicked(2, 1);
    EXPECT_TRUE(text(0, 1).isEmpty());
    EXPECT_EQ(text(2, 1), "X");
    grid->cellDoubleClicked(2, 1);
    EXPECT_TRUE(text(2, 1).isEmpty());
    // Dragging row 2 by its first cell onto row 0 moves it there.
    auto centre = [&](int r, int c) {
      return grid->visualRect(grid->model()->index(r, c)).center();
    };
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(2, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(0, 0));
    EXPECT_EQ(text(0, 2), "2");
    EXPECT_EQ(text(1, 2), "1");
    // Double-clicking a Pitch cell opens the note list on it.
    grid->cellDoubleClicked(0, 3);
    ASSERT_TRUE(fx.Editing());
    EXPECT_EQ(fx.CmbEdit->count(), 72);
    EXPECT_EQ(fx.CmbEdit->itemText(13), "C#2");
    EXPECT_EQ(fx.CmbEdit->currentText(), "200");
    // The export drops the incomplete rows and keeps the order.
    fx.TxtSoundName->setText("Lo");
    fx.ChkCsource->setChecked(true);
    fx.CmbHanggenSel->setCurrentIndex(1);
    QTest::mouseClick(fx.BtnExport, Qt::LeftButton);
    EXPECT_FALSE(fx.Editing());
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(clipboard(),
              "#asm\r\n\tqLo:\r\n\t\t\t\tdb\t2\r\n\t\t\t\tdw\t200+(2*4096)\r\n"
              "\t\t\t\tdb\t1\r\n\t\t\t\tdw\t100+(1*4096)\r\n\t\t\t\tdb\t0\r\n#endasm\r\n");
  });
  EXPECT_TRUE(script.errors.isEmpty());
}

// A typed effect name that is no label gives the effect a label the assembler
// takes, and code naming that label assembles with the exported text; the C
// form puts "q" in front of the same label.
TEST_F(SoundTools, TheEffectEditorsLabelFromATypedNameAssembles) {
  const struct {
    const char* typed;
    const char* label;
  } cases[] = {{"my effect", "my_effect"}, {"1-2", "_1_2"}, {"ld", "_ld"}, {"Effect2", "Effect2"}};
  withTool<sound::ui::TFormSoundEffectEditor>("SoundEffectEditor", [&](auto& fx) {
    fx.SetSteps({{"", "3", "1000", "15"}, {"", "2", "200", "2"}});
    for (const auto& c : cases) {
      fx.TxtSoundName->setText(c.typed);
      fx.ChkCsource->setChecked(false);
      QTest::mouseClick(fx.BtnExport, Qt::LeftButton);
      EXPECT_TRUE(clipboard().startsWith(QString("\t%1:\r\n").arg(c.label)))
          << c.typed << ": " << clipboard().toStdString();
      EXPECT_TRUE(assembles(QString("\tld hl,%1\r\n").arg(c.label) + clipboard())) << c.typed;
      fx.ChkCsource->setChecked(true);
      QTest::mouseClick(fx.BtnExport, Qt::LeftButton);
      EXPECT_TRUE(clipboard().startsWith(QString("#asm\r\n\tq%1:\r\n").arg(c.label)))
          << c.typed << ": " << clipboard().toStdString();
    }
    // The typed name stays as it was typed.
    EXPECT_EQ(fx.TxtSoundName->text(), "Effect2");
  });
  EXPECT_TRUE(script.errors.isEmpty());
  // Each export under another label than the typed name says so, naming both.
  QStringList expected;
  for (const auto& c : cases)
    if (QString(c.typed) != c.label)
      for (int form = 0; form < 2; ++form)
        expected << QString::fromStdString(*sound::RenamedLabelNote(c.typed, c.label));
  EXPECT_EQ(script.warnings, expected);
}

}  // namespace
}  // namespace ide
