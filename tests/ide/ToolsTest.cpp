// The main window's tools under the offscreen platform: grid layouts, the
// sound tool launchers, the hex dump, the help key, the routine library
// browser and the C program wizard.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "FormFixture.h"
#include "QtTestSupport.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "ccomp/linker/AutoLinker.h"
#include "ide/FrmAutoLinkerView.h"
#include "ide/FrmCWizard.h"
#include "ide/FrmHexDump.h"
#include "ide/FrmHlpRotateOp.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "sound/ui/FrmMusicEditor.h"

namespace ide {
namespace {

using test::ScriptedPrompter;

// Tests the main window's tools by triggering their menu actions or handlers and looking at the
// dialogs, files, clipboard and editor text that result. Most dialogs are reached through the
// window's ShowModal hook: a test puts in a function that shows the dialog, works its controls and
// returns a result, so no modal loop blocks the test. File choices are queued in the prompter
// before the command that asks for them, and error messages are collected there for checking. Two
// derived fixtures add the routine library browser and the C program wizard, each with a small
// library file of its own.
class Tools : public test::FormFixture {
 protected:
  static QAction* actionNamed(TFormMain& f, const char* name) {
    return f.findChild<QAction*>(name);
  }
};

TEST_F(Tools, GridLayoutSetsWidthsAndTitlesAndRefusesWhatDoesNotFit) {
  auto f = makeForm();
  QTableWidget grid(7, 5);
  grid.setHorizontalHeaderLabels({"a", "b", "c", "d", "e"});
  // Entries are split at semicolons and belong to the columns in order. A "-" sets the width and
  // keeps the title, while an entry without a comma ("abc") or an empty one leaves its column
  // alone but still counts, so the last entry lands on column 4. The seven rows are cut to one.
  f->SetupGridColumns(&grid, "20,-; 200,Szimbólum neve; abc;; 50,Értéke");
  EXPECT_EQ(grid.rowCount(), 1);
  EXPECT_EQ(grid.columnWidth(0), 20);
  EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "a");
  EXPECT_EQ(grid.columnWidth(1), 200);
  EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Szimbólum neve");
  EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), "c");
  EXPECT_EQ(grid.columnWidth(4), 50);
  EXPECT_EQ(grid.horizontalHeaderItem(4)->text(), "Értéke");
  EXPECT_TRUE(prompter.errors.isEmpty());

  // Six columns for a grid of five, or a width that is no number: reported,
  // and the grid keeps every width, title and its rows.
  grid.setRowCount(3);
  // The second layout begins with a good entry, "30,x", before the bad "3o". Column 0 must still
  // keep its width of 20, so the whole layout has to be checked before any of it is applied.
  for (const char* bad : {"30,x; 30,y; 30,z; 30,v; 30,w; 30,six", "30,x; 3o,y"}) {
    f->SetupGridColumns(&grid, bad);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.columnWidth(0), 20);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "a");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Szimbólum neve");
  }
  ASSERT_EQ(prompter.errors.size(), 2);
  EXPECT_TRUE(prompter.errors[0].contains("5 oszlopa")) << prompter.errors[0].toStdString();
  // The quoted text keeps the blank after the semicolon.
  EXPECT_EQ(prompter.errors[1], "' 3o' is not a valid integer value");
}

TEST_F(Tools, SoundToolsOpenWithTheWindowsClosures) {
  auto f = makeForm();
  const QList<QAction*> items = f->MnuFile->actions();
  const char* names[] = {"MusicEditor", "SvnTrackerConvert", "ConvertWAV", "SoundEffectEditor"};
  for (const char* name : names) {
    QAction* a = actionNamed(*f, name);
    ASSERT_TRUE(a) << name;
    EXPECT_TRUE(items.contains(a));
    EXPECT_LT(items.indexOf(a), items.indexOf(f->MnuExit));
  }
  EXPECT_EQ(items.back(), f->MnuExit);

  // The music editor opens as a new window over the main one each time, with
  // the main window's closures.
  std::vector<const sound::ui::TFormMusicEditor*> opened;
  for (int round = 0; round < 2; ++round) {
    QTimer poll;
    poll.setInterval(20);
    // The menu command blocks in the editor's own modal loop until the editor closes, so the
    // checks run from a timer that fires inside that loop. It must be running before the trigger,
    // and reject at the end is what lets trigger return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* editor = qobject_cast<sound::ui::TFormMusicEditor*>(QApplication::activeModalWidget());
      if (!editor) return;
      poll.stop();
      opened.push_back(editor);
      EXPECT_EQ(editor->parentWidget(), f.get());
      EXPECT_EQ(editor->OnNoteDivider(33, 1), 254);
      std::vector<uint16_t> table;
      editor->OnBuildFreqTable(0, table);
      EXPECT_EQ(table.size(), 72u);
      int count = 0;
      std::string text = "x";
      editor->OnFormatWords({1, 65535}, count, text, 31);
      // The lines are appended to the text passed in, and the count grows by bytes: two words make
      // 4.
      EXPECT_EQ(text, "x\t\t\t\tdw\t1,65535");
      EXPECT_EQ(count, 4);
      editor->reject();
    });
    poll.start();
    actionNamed(*f, "MusicEditor")->trigger();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(prompter.errors.isEmpty());

  // The closures are bound to the window and give its data lines and dividers.
  const SoundToolClosures c = f->SoundToolClosuresFor(SoundTool::SvnTrackerConv);
  int count = 0;
  // The last argument is the highest index on a line, not the number of values: with 1, two values
  // go on the first line and the third begins a new one.
  EXPECT_EQ(c.OnFormatBytes({1, 2, 3}, count, 1), "\t\t\t\tdb\t1,2\r\n\t\t\t\tdb\t3");
  EXPECT_EQ(c.OnFormatWords({65535}, count, 31), "\t\t\t\tdw\t65535");
  // The count is added to, not set: 3 bytes from the first call and 2 for the single word.
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(c.OnFreqTableText(1, count).starts_with("\tFreqTable:\r\n\t\t\t\tdw\t"));
  // The table has 72 words, which are 144 bytes.
  EXPECT_EQ(count, 5 + 144);
  EXPECT_EQ(f->SoundToolClosuresFor(SoundTool::SoundEffectEditor).OnNoteDivider(33, 0), 3652);
  EXPECT_TRUE(f->SoundToolClosuresFor(SoundTool::SoundEffectEditor).OnSetupGridColumns);
}

// Opens the hex dump of the last build through its menu command; check runs
// while it is shown.
void withHexDump(TFormMain& f, const std::function<void(TFormHexDump&)>& check) {
  int shown = 0;
  f.ShowModal = [&](QDialog& d) {
    auto* dump = qobject_cast<TFormHexDump*>(&d);
    EXPECT_TRUE(dump);
    if (!dump) return 0;
    ++shown;
    dump->show();
    check(*dump);
    dump->close();
    return 1;
  };
  f.findChild<QAction*>("CmdHexDumpFromCompBfr")->trigger();
  // The hook refers to this function's local counter and to check, so it must not outlive the
  // call.
  f.ShowModal = nullptr;
  // Without this a command that opens no dialog would pass, since check would simply never run.
  EXPECT_EQ(shown, 1);
}

QStringList dumpLines(const TFormHexDump& d) {
  const QString text = d.MemoDump->toPlainText();
  // Splitting an empty text would give one empty line instead of none.
  return text.isEmpty() ? QStringList() : text.split('\n');
}

// The dump follows each field as it changes, so between the two calls it sees the new start with
// the old end. Only the state after both is meant to be checked.
void setRange(TFormHexDump& d, const char* start, const char* end) {
  d.TxtStartAddr->setText(start);
  d.TxtEndAddr->setText(end);
}

// A source, a hex dump or the settings that cannot be written: the message is
// Hungarian, says why and names the file once. The folder's mode closes it for
// every user, the superuser too.
TEST_F(Tools, SavesThatCannotBeWrittenSayWhyInHungarian) {
  const std::string closed = dir.file("closed");
  std::filesystem::create_directory(closed);
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("d.zq80asm", closed, fkAsm));
  TFormMain::SetEditorText(f->CurrentEditor, "\t\torg\t1000h\r\n\t\tdb\t1\r\n");
  // The build must come before the folder is closed, because the hex dump further down shows its
  // result.
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  ASSERT_EQ(f->Assembler->ErrorCount, 0);
  ::chmod(closed.c_str(), 0555);
  // Expects exactly one message and clears it, so the next save starts from none. An ASSERT that
  // fails in here leaves only the lambda, not the test.
  const auto expect_message = [&](const std::string& path) {
    ASSERT_EQ(prompter.errors.size(), 1);
    const std::string text = prompter.errors[0].toStdString();
    EXPECT_EQ(text, "Hiba a fájl írásakor: " + path + ": hozzáférés megtagadva");
    // The first and the last place of the path in the text are the same, so it occurs once.
    EXPECT_EQ(text.find(path), text.rfind(path)) << text;
    prompter.errors.clear();
  };
  EXPECT_FALSE(f->SaveAsmExecute());
  expect_message(closed + "/d.zq80asm");

  withHexDump(*f, [&](TFormHexDump& d) {
    setRange(d, "1000", "1000");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(closed + "/r.bin"), 1});
    d.BtnSave->click();
  });
  expect_message(closed + "/r.bin");

  f->SettingsFileName = closed + "/q.ini";
  EXPECT_FALSE(f->SaveSettings());
  expect_message(closed + "/q.ini");
  ::chmod(closed.c_str(), 0755);
}

TEST_F(Tools, HexDumpShowsAndSavesTheRangeOfTheLastBuild) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("d.zq80asm", dir.path(), fkAsm));
  std::string source = "\t\torg\t1000h\r\n";
  // Byte i is i*13+1, from 01h to F8h for i = 19, so all twenty differ and a shifted or repeated
  // byte shows up in the dump.
  for (int i = 0; i < 20; ++i) source += "\t\tdb\t" + std::to_string(i * 13 + 1) + "\r\n";
  TFormMain::SetEditorText(f->CurrentEditor, source);
  f->BuildActiveTab(2);
  f->WaitForBuilds();
  ASSERT_EQ(f->Assembler->ErrorCount, 0);
  // Known bytes beyond the program: the image's last 16.
  uint8_t* memory = f->Assembler->GetMemory();
  for (int i = 0; i < 16; ++i) memory[0xFFF0 + i] = static_cast<uint8_t>(0xF0 + i);

  withHexDump(*f, [&](TFormHexDump& d) {
    EXPECT_EQ(d.windowTitle(), "Hex dump");
    EXPECT_EQ(d.TxtStartAddr->text(), "1000");
    // The last byte of the program, one below the assembler's end.
    EXPECT_EQ(f->Assembler->EndAddress, 0x1014);
    EXPECT_EQ(d.TxtEndAddr->text(), "1013");
    const QStringList lines = dumpLines(d);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "1000:  01 0E 1B 28 35 42 4F 5C 69 76 83 90 9D AA B7 C4 ");
    EXPECT_TRUE(lines[1].startsWith("1010:  D1 DE EB F8 ")) << lines[1].toStdString();

    struct Case {
      const char *start, *end;
      QStringList lines;
    } cases[] = {
        {"1003", "1003", {"1003:  28 "}},
        {"FFF0", "FFFF", {"FFF0:  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF "}},
        {"fffe", "FFFF", {"FFFE:  FE FF "}},
        {"100F", "1011", {"100F:  C4 D1 DE "}},
    };
    for (const Case& c : cases) {
      setRange(d, c.start, c.end);
      EXPECT_EQ(dumpLines(d), c.lines) << c.start;
      EXPECT_TRUE(d.LblRangeError->isHidden());
    }
    setRange(d, "0000", "001F");
    EXPECT_EQ(dumpLines(d).size(), 2);
    setRange(d, "0000", "FFFF");
    // All 65536 bytes at 16 to a line.
    EXPECT_EQ(dumpLines(d).size(), 4096);
    EXPECT_EQ(dumpLines(d).back(), "FFF0:  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ");

    // An end below the start shows nothing and says why.
    setRange(d, "1005", "1004");
    EXPECT_TRUE(dumpLines(d).isEmpty());
    // isHidden asks for the label's own flag, whatever the state of the windows around it.
    EXPECT_FALSE(d.LblRangeError->isHidden());

    // A character that is no hex digit: typing goes on where the caret is,
    // the dump is empty and the message quotes the field.
    setRange(d, "1000", "1001");
    // The field is emptied and typed into key by key, as setText would not show whether an invalid
    // text is put back or the caret moved while typing.
    d.TxtEndAddr->clear();
    d.TxtEndAddr->setFocus();
    QTest::keyClicks(d.TxtEndAddr, "12G4");
    EXPECT_EQ(d.TxtEndAddr->text(), "12G4");
    EXPECT_EQ(d.TxtEndAddr->cursorPosition(), 4);
    EXPECT_TRUE(dumpLines(d).isEmpty());
    EXPECT_TRUE(d.LblRangeError->text().contains("\"12G4\""));

    // Saving: ".bin" only for a name without a dot; the range byte for byte.
    setRange(d, "1000", "1013");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("range")), 1});
    d.BtnSave->click();
    // The end of the vector's range is exclusive, so 0x1014 takes in the byte at 1013h.
    std::vector<uint8_t> expected(memory + 0x1000, memory + 0x1014);
    EXPECT_EQ(base::files::readFile(dir.file("range.bin")), expected);
    setRange(d, "1000", "1000");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("one.rom")), 1});
    d.BtnSave->click();
    EXPECT_EQ(base::files::readFile(dir.file("one.rom")), std::vector<uint8_t>{0x01});
    EXPECT_FALSE(base::files::exists(dir.file("one.rom.bin")));
    // The last two bytes of memory: the length must come out as 2 although the address after the
    // end no longer fits in 16 bits.
    setRange(d, "FFFE", "FFFF");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("top.bin")), 1});
    d.BtnSave->click();
    EXPECT_EQ(base::files::readFile(dir.file("top.bin")), (std::vector<uint8_t>{0xFE, 0xFF}));

    // A range that is no range, or an address left incomplete, writes
    // nothing: the file saved before stays as it was.
    for (auto [start, end] :
         {std::pair{"1001", "1000"}, std::pair{"10 0", "1000"}, std::pair{"1000", ""}}) {
      setRange(d, start, end);
      prompter.files.push_back(
          Prompter::FileChoice{QString::fromStdString(dir.file("one.rom")), 1});
      d.BtnSave->click();
      EXPECT_EQ(base::files::readFile(dir.file("one.rom")), std::vector<uint8_t>{0x01});
    }
    // One message for each refused save. The bad ranges typed earlier added none, as those are
    // told only by the label in the dialog.
    EXPECT_EQ(prompter.errors.size(), 3);
    // A folder that is not there: reported, nothing written.
    prompter.errors.clear();
    setRange(d, "1000", "1001");
    prompter.files.push_back(
        Prompter::FileChoice{QString::fromStdString(dir.file("none/x.bin")), 1});
    d.BtnSave->click();
    EXPECT_EQ(prompter.errors.size(), 1);
    // Cancelled: nothing asked, nothing written.
    prompter.files.push_back(std::nullopt);
    d.BtnSave->click();
    EXPECT_EQ(prompter.errors.size(), 1);
  });
  // Opened again: the range of the build, afresh.
  withHexDump(*f, [](TFormHexDump& d) { EXPECT_EQ(d.TxtStartAddr->text(), "1000"); });
}

TEST_F(Tools, HelpKeyOnAnAssemblyTabShowsTheRotatePicture) {
  auto f = makeForm();
  QAction* help = f->findChild<QAction*>("HelpKey");
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->shortcuts().contains(QKeySequence(Qt::Key_F1)));
  int shown = 0;
  // Counts a dialog of whatever kind, so anything opened without a tab is noticed.
  f->ShowModal = [&](QDialog&) { return ++shown, 1; };
  help->trigger();  // no tab: nothing
  EXPECT_EQ(shown, 0);

  ASSERT_TRUE(f->AddCodeTab("a.zq80asm", dir.path(), fkAsm));
  f->ShowModal = [&](QDialog& d) {
    auto* picture = qobject_cast<TFormHlpRotateOp*>(&d);
    EXPECT_TRUE(picture);
    if (!picture) return 0;
    ++shown;
    EXPECT_EQ(d.windowTitle(), "Z80 bit forgató utasítások");
    EXPECT_EQ(picture->Image1->size(), QSize(546, 628));
    d.show();
    // Every one of the ten diagrams draws something in its cell.
    const QImage image = picture->Image1->grab().toImage();
    // The cells lie in two columns and five rows: cell 7 is column 1, row 3. Two pixels are taken
    // off each side so that a frame alone does not count as drawing.
    for (int cell = 0; cell < 10; ++cell) {
      const QRect r = RotateOpPicture::CellRect(cell % 2, cell / 2).adjusted(2, 2, -2, -2);
      int dark = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (qGray(image.pixel(x, y)) < 100) ++dark;
      // A pixel is dark below grey level 100. The bound only tells a drawn cell from an empty one
      // and does not check the picture itself.
      EXPECT_GT(dark, 300) << "cell " << cell;
    }
    QTest::keyClick(&d, Qt::Key_Escape);
    // Escape accepts this dialog, where a plain QDialog would be rejected.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    return d.result();
  };
  help->trigger();
  help->trigger();
  EXPECT_EQ(shown, 2);
}

// A library of the programmer's beside the built-in one.
constexpr const char* kLibrary =
    ";ver: Teszt lib 1.2\r\n"
    ";colb: 200,220,240\r\n"
    ";def:\tPAL_DARKGREENISH\t\t16\t// sötét zöld paletta szín\r\n"
    ";def:\tTESZT_SUM\t10 + 22\r\n"
    ";def:\tTESZT_BARE\t7\r\n"
    ";alnk: qteszt_egy\r\n"
    ";use: teszt_egy(int a);\r\n"
    ";rem: Első sor a leírásból.\r\n"
    ";rem: Második sor<<Jel>>\r\n"
    ";rem: Harmadik sor\r\n"
    ";aut: Kovács Béla\r\n"
    ";lst: TESZTDOC\r\n"
    "\tret\r\n"
    ";#end\r\n"
    ";alnk: qmasik_ut\r\n"
    ";use: masik_ut();\r\n"
    ";rem: Egy másik.\r\n"
    ";aut: ÁRVAI\r\n"
    "\tret\r\n"
    ";#end\r\n"
    ";alnk: nemc_rutin\r\n"
    ";rem: Csak assemblyből hívható.\r\n"
    ";aut: Kovács Béla\r\n"
    "\tret\r\n"
    ";#end\r\n"
    ";doc: TESZTDOC\r\n"
    ";rem: Dokumentáció|két sorban<<Jel>>\r\n"
    ";REM: utolsó\r\n"
    "; vége\r\n";

// Sets up a window with the programmer's library loaded beside the built-in one and a C tab open,
// as the help key opens the browser there and the rotate picture on an assembly tab. browse runs a
// check inside the dialog, and the static helpers find rows by name, since the built-in routines
// and constants make row numbers unpredictable.
class Browser : public Tools {
 protected:
  std::unique_ptr<TFormMain> makeBrowsingForm() {
    auto f = makeForm();
    f->Linker().LibraryFiles.add(write("teszt.alnk", kLibrary));
    // The library list is read only on Reload, so the file has to be added first. Problems must
    // stay empty, or later failures would come from the test's own library text.
    f->Linker().Reload();
    EXPECT_TRUE(f->Linker().Problems.empty());
    EXPECT_TRUE(f->AddCodeTab("p.c", dir.path(), fkC));
    return f;
  }
  std::string write(const std::string& name, const std::string& utf8) {
    EXPECT_TRUE(base::files::writeFile(dir.file(name), utf8));
    return dir.file(name);
  }
  // F1 with the browser driven by check; returns the dialog's result.
  int browse(TFormMain& f, const std::function<void(TFormAutoLinkerView&)>& check) {
    // Stays -1 when no browser opens, which is no dialog result.
    int result = -1;
    f.ShowModal = [&](QDialog& d) {
      auto* view = qobject_cast<TFormAutoLinkerView*>(&d);
      EXPECT_TRUE(view);
      if (!view) return 0;
      view->show();
      check(*view);
      // A check that closed the browser itself keeps the result of that. Otherwise the dialog is
      // accepted here.
      if (view->isVisible()) view->accept();
      return result = view->result();
    };
    f.findChild<QAction*>("HelpKey")->trigger();
    f.ShowModal = nullptr;
    return result;
  }
  // Looks at hidden rows too, unlike shown, so that a routine can be found in the grid and still
  // be proved unlisted.
  static int rowOf(const TFormAutoLinkerView& v, const QString& asmName) {
    for (int r = 0; r < v.Grid->rowCount(); ++r)
      if (v.Grid->item(r, 5) && v.Grid->item(r, 5)->text() == asmName) return r;
    return -1;
  }
  static QStringList shown(const TFormAutoLinkerView& v) {
    QStringList names;
    for (int r = 0; r < v.Grid->rowCount(); ++r)
      if (!v.Grid->isRowHidden(r) && v.Grid->item(r, 5)) names << v.Grid->item(r, 5)->text();
    return names;
  }
  static int constantRow(const TFormAutoLinkerView& v, const QString& name) {
    for (int r = 0; r < v.GridDef->rowCount(); ++r)
      if (v.GridDef->item(r, 1) && v.GridDef->item(r, 1)->text() == name) return r;
    return -1;
  }
};

TEST_F(Browser, FiltersRoutinesAndShowsTheirDescriptions) {
  auto f = makeBrowsingForm();
  browse(*f, [&](TFormAutoLinkerView& v) {
    EXPECT_EQ(v.windowTitle(), "Auto-linker funkciók");
    EXPECT_EQ(v.Grid->horizontalHeaderItem(1)->text(), "Eljárás");
    EXPECT_EQ(v.Grid->horizontalHeaderItem(4)->text(), "Használata C-ben");
    EXPECT_EQ(v.GridDef->horizontalHeaderItem(1)->text(), "Konstans neve");
    EXPECT_EQ(v.Grid->columnWidth(2), 300);
    EXPECT_TRUE(v.PanelConstFilter->isHidden());
    const int strlenRow = rowOf(v, "qstrlen");
    ASSERT_GE(strlenRow, 0);
    EXPECT_EQ(v.Grid->item(strlenRow, 1)->text(), "strlen");
    const int own = rowOf(v, "qteszt_egy");
    ASSERT_GE(own, 0);
    EXPECT_EQ(v.Grid->item(own, 2)->text(), "Első sor a leírásból.");
    EXPECT_EQ(v.Grid->item(own, 3)->text(), "Kovács Béla");
    EXPECT_EQ(v.Grid->item(own, 4)->text(), "teszt_egy(int a);");
    EXPECT_EQ(v.Grid->item(own, 1)->background().color(), QColor(200, 220, 240));
    // A name without the leading "q" is never listed.
    EXPECT_GE(rowOf(v, "nemc_rutin"), 0);
    EXPECT_FALSE(shown(v).contains("nemc_rutin"));
    // The number of rows without a filter, against which the empty filter and "*" are compared.
    const qsizetype all = shown(v).size();

    struct Case {
      int field;
      const char* filter;
      QStringList expected;  // exactly these, or (empty) all of them
    } cases[] = {
        {0, "str", {"qstrlen", "qstrcpy"}},
        {0, "STRL", {"qstrlen"}},
        {0, "qstrl", {"qstrlen"}},
        {0, "*rlen", {"qstrlen"}},
        {0, "rlen", {}},
        {0, "*TESZT", {"qteszt_egy"}},
        {2, "kovács", {"qteszt_egy"}},
        {2, "árv", {"qmasik_ut"}},
        {1, "*másik", {"qmasik_ut"}},
        {1, "egy m", {"qmasik_ut"}},
    };
    for (const Case& c : cases) {
      v.CmbFilterField->setCurrentIndex(c.field);
      v.TxtFilterText->setText(c.filter);
      QStringList got = shown(v);
      // One name or none is compared exactly, so for "rlen" no row may be left. For several names
      // it is enough that they are among the rows, because the built-in library may have more that
      // match.
      if (c.expected.size() == 1 || c.expected.isEmpty())
        EXPECT_EQ(got, c.expected) << c.filter;
      else
        for (const QString& name : c.expected) EXPECT_TRUE(got.contains(name)) << c.filter;
    }
    for (const char* everything : {"", "*"}) {
      v.TxtFilterText->setText(everything);
      EXPECT_EQ(shown(v).size(), all);
    }
    // Another field chosen with the text kept: the rows follow the field at once.
    v.CmbFilterField->setCurrentIndex(0);
    v.TxtFilterText->setText("kovács");
    EXPECT_EQ(shown(v), QStringList{});
    // The End key chooses the last entry as a user at the keyboard would, with the filter text
    // untouched.
    QTest::keyClick(v.CmbFilterField, Qt::Key_End);
    EXPECT_EQ(v.CmbFilterField->currentIndex(), 2);
    EXPECT_EQ(shown(v), QStringList{"qteszt_egy"});

    // Selecting a routine shows its whole description on the first page.
    v.PageControl1->setCurrentWidget(v.TabSheet2);
    v.Grid->setCurrentCell(own, 1);
    EXPECT_EQ(v.PageControl1->currentWidget(), v.TabSheet1);
    // The text is put together from several entries: the first remark line, the C usage, the other
    // remark lines, the documentation named by the ";lst:" line, then the author and the library's
    // version line. A "|" in a remark becomes a line break, markers in double angle brackets are
    // left out, and ";REM:" counts like ";rem:".
    EXPECT_EQ(v.Memo1->toPlainText().toStdString(),
              "  Első sor a leírásból.\n\n  Használata:\n    teszt_egy(int a);\n    Második "
              "sor\n    Harmadik sor\n\n Dokumentáció\nkét sorban\n utolsó\n\n\n  Készítő / "
              "kategória:\n\n    Kovács Béla\n\n  Library:\n\n    Teszt lib 1.2");
  });
  // Activated again: the filter field is the name again, the filter text kept.
  browse(*f, [&](TFormAutoLinkerView& v) {
    // The first showing left this at 2, so 0 here means it was set back.
    EXPECT_EQ(v.CmbFilterField->currentIndex(), 0);
    v.TxtFilterText->setText("teszt");
    EXPECT_EQ(shown(v), QStringList{"qteszt_egy"});
  });
}

TEST_F(Browser, ConstantsFilterAndADoubleClickCopiesOne) {
  auto f = makeBrowsingForm();
  // A known text on the clipboard, so that a copy made too early is noticed.
  QApplication::clipboard()->setText("régi");
  const int result = browse(*f, [&](TFormAutoLinkerView& v) {
    const int green = constantRow(v, "PAL_DARKGREENISH");
    ASSERT_GE(green, 0);
    EXPECT_EQ(v.GridDef->item(green, 2)->text(), "16");
    EXPECT_EQ(v.GridDef->item(green, 3)->text(), "sötét zöld paletta szín");
    const int sum = constantRow(v, "TESZT_SUM");
    ASSERT_GE(sum, 0);
    // The library gives this one as "10 + 22": the grid shows the computed value.
    EXPECT_EQ(v.GridDef->item(sum, 2)->text(), "32");
    EXPECT_EQ(v.GridDef->item(constantRow(v, "TESZT_BARE"), 3)->text(), "");

    v.PageControl1->setCurrentWidget(v.TabSheet2);
    EXPECT_FALSE(v.PanelConstFilter->isHidden());
    auto visible = [&] {
      QStringList names;
      for (int r = 0; r < v.GridDef->rowCount(); ++r)
        if (!v.GridDef->isRowHidden(r)) names << v.GridDef->item(r, 1)->text();
      return names;
    };
    v.TxtConstFilter->setText("teszt_");
    // Compared in order as well: the two constants keep the order of the library file.
    EXPECT_EQ(visible(), (QStringList{"TESZT_SUM", "TESZT_BARE"}));
    v.TxtConstFilter->setText("*darkgreen");
    // PAL_DARKGREEN comes from the built-in library and PAL_DARKGREENISH from the test's own, so
    // the filter has to cover both.
    EXPECT_TRUE(visible().contains("PAL_DARKGREEN"));
    EXPECT_TRUE(visible().contains("PAL_DARKGREENISH"));
    EXPECT_FALSE(visible().contains("PAL_DARKBLUE"));
    v.TxtConstFilter->setText("*");
    EXPECT_EQ(visible().size(), v.GridDef->rowCount());

    // Before any row is chosen a double click does nothing.
    QTest::mouseDClick(v.GridDef->viewport(), Qt::LeftButton, {},
                       QPoint(5, v.GridDef->viewport()->height() - 2));
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), "régi");
    const QRect r = v.GridDef->visualItemRect(v.GridDef->item(sum, 1));
    QTest::mouseClick(v.GridDef->viewport(), Qt::LeftButton, {}, r.center());
    // The single click records the row, and the double click then copies that row's name and
    // closes the browser.
    EXPECT_EQ(v.SelectedDefRow, sum);
    QTest::mouseDClick(v.GridDef->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(v.isVisible());
  });
  // The double click closes the browser with Rejected although it copied a name, so the result
  // does not tell whether anything was copied.
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(QApplication::clipboard()->text(), "TESZT_SUM");
}

TEST_F(Browser, RemembersItsRectangleAndEscapeClosesIt) {
  auto f = makeBrowsingForm();
  const int result = browse(*f, [&](TFormAutoLinkerView& v) {
    v.setGeometry(40, 50, 700, 400);
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_FALSE(v.isVisible());
  });
  // Escape gives Accepted here as well, not the usual Rejected of a QDialog.
  EXPECT_EQ(result, QDialog::Accepted);
  const Rect r = f->Settings.AutoLinkerViewRect;
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 400);
  // Across runs: the settings file keeps it.
  auto again = std::make_unique<TFormMain>(dir.file("q.ini"));
  again->SetPrompter(&prompter);
  again->FormActivate();
  ASSERT_TRUE(again->AddCodeTab("p.c", dir.path(), fkC));
  browse(*again, [&](TFormAutoLinkerView& v) { EXPECT_EQ(v.size(), QSize(700, 400)); });
}

// The runtime library's documentation entry with its structure snippet
// between the markers, and lines around them that are not copied.
constexpr const char* kPlaykern =
    ";doc: GobjStruct\r\n"
    ";rem: A játék objektumok leírása (nem másolódik).\r\n"
    ";rem: <<PlaykernStruct>>\r\n"
    ";rem: struct GOBJ {|\tint x;|\tint y;|\tchar kind;|};\r\n"
    ";rem: struct GOBJ gobj[4];\r\n"
    ";rem: <<\\PlaykernStruct>>\r\n"
    ";rem: ez sem másolódik\r\n"
    "; vége\r\n"
    ";rem: a dokumentáció után sem\r\n";

// Creates C files through the wizard dialog and compares the whole generated text. newCFile queues
// the file name, works the boxes with the mouse and returns the new tab's text, and build then
// compiles that tab to show that the generated source is valid. The small Playkern library
// supplies the structure snippet and can be left out.
class Wizard : public Tools {
 protected:
  // One bit for each box, to be combined: Playkern | AfterDrawSpr is 9.
  enum Box {
    Playkern = 1,
    ExtraWidth = 2,
    SprMirror = 4,
    AfterDrawSpr = 8,
    AfterDrawAllSpr = 16,
    BeforeSprClip = 32
  };
  std::unique_ptr<TFormMain> makeWizardForm(bool withLibrary = true) {
    auto f = makeForm();
    if (withLibrary) {
      EXPECT_TRUE(base::files::writeFile(dir.file("Playkern.alnk"), std::string(kPlaykern)));
      f->Linker().LibraryFiles.add(dir.file("Playkern.alnk"));
      f->Linker().Reload();
    }
    return f;
  }
  // A new C file "name" with the boxes ticked (clicked, as a user does) and
  // Ok or Mégsem; the new tab's text, or nullopt when no tab is left.
  std::optional<std::string> newCFile(TFormMain& f, const std::string& name, int boxes,
                                      bool ok = true) {
    f.ShowModal = [&](QDialog& d) {
      auto* w = qobject_cast<TFormCWizard*>(&d);
      EXPECT_TRUE(w);
      if (!w) return 0;
      w->show();
      EXPECT_EQ(w->windowTitle(), "Új C program");
      // The options belong to the runtime library and are off until its box is ticked.
      EXPECT_FALSE(w->ChkExtraWidth->isEnabled());
      // The order matters: a click on a disabled box does nothing, so ChkPlaykern has to come
      // first. A set that names options without Playkern would leave them all unticked.
      const std::pair<int, QCheckBox*> order[] = {{Playkern, w->ChkPlaykern},
                                                  {ExtraWidth, w->ChkExtraWidth},
                                                  {SprMirror, w->ChkSprMirror},
                                                  {AfterDrawSpr, w->ChkAfterDrawSpr},
                                                  {AfterDrawAllSpr, w->ChkAfterDrawAllSpr},
                                                  {BeforeSprClip, w->ChkBeforeSprClip}};
      for (auto [bit, box] : order)
        if (boxes & bit)
          QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 8, box->height() / 2));
      QTest::mouseClick(ok ? w->BtnOk : w->BtnCancel, Qt::LeftButton);
      EXPECT_FALSE(w->isVisible());
      return w->result();
    };
    // A cancelled wizard closes the tab it was opened for, so an unchanged number of tabs means
    // that no file was made.
    const int tabs = f.PageControl1->count();
    // The command asks for the file name, so the answer must be queued before it runs.
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file(name)), 1});
    f.NewCfileExecute();
    f.ShowModal = nullptr;
    if (f.PageControl1->count() == tabs) return std::nullopt;
    return f.EditorPanels[f.ActiveSlot()].CodeEditor->text().toStdString();
  }
  // Builds the active tab without a CAS file; the output pane's lines.
  QStringList build(TFormMain& f) {
    f.BuildActiveTab(2);
    // The build runs in the background, and its output is complete only after this wait.
    f.WaitForBuilds();
    return f.MemoOutput->Lines();
  }
};

TEST_F(Wizard, WritesTheOptionBlockTheStructureAndTheStubs) {
  auto f = makeWizardForm();
  const auto all = newCFile(*f, "all", Playkern | AfterDrawSpr | AfterDrawAllSpr | BeforeSprClip);
  ASSERT_TRUE(all);
  // The boxes for extra width and mirroring work the other way round from the callbacks: left
  // unticked, as here, their PK_TILT defines are written. The stubs follow main in the reverse
  // order of their defines. Of the library's documentation only the lines between the two markers
  // appear, with each "|" turned into a line break.
  EXPECT_EQ(*all,
            "#options\r\n"
            "#define PK_TILT_MIRROR\r\n"
            "#define PK_TILT_EXTRA_WIDTH\r\n"
            "#define PK_BEFORE_GOBJ_CLIP\r\n"
            "#define PK_RENDER_AFTER_DRAW_SPRITE\r\n"
            "#define PK_RENDER_AFTER_DRAW_ALL_SPRITES\r\n"
            "#endoptions\r\n"
            "\r\n"
            " struct GOBJ {\r\n\tint x;\r\n\tint y;\r\n\tchar kind;\r\n};\r\n"
            " struct GOBJ gobj[4];\r\n"
            "main()\r\n{\r\n\r\n}\r\n"
            "\r\nRenderAfterDrawAllSprites()\r\n{\r\n}\r\n\r\n"
            "\r\nRenderAfterDrawSprite()\r\n{\r\n}\r\n\r\n"
            "\r\nPkBeforeClipGOBJ()\r\n{\r\n}\r\n");
  // The name was given as "all", and the extension is added.
  EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "all.c");
  QStringList out = build(*f);
  EXPECT_TRUE(out.contains("Hibák száma: 0")) << out.join('\n').toStdString();
  EXPECT_EQ(f->Assembler->ErrorCount, 0) << out.join('\n').toStdString();

  // Both options ticked, one callback: only its define and its stub.
  const auto some = newCFile(*f, "some", Playkern | ExtraWidth | SprMirror | BeforeSprClip);
  ASSERT_TRUE(some);
  // With both option boxes ticked the two PK_TILT defines are gone, which leaves the callback's
  // define alone in the block.
  EXPECT_EQ(*some,
            "#options\r\n#define PK_BEFORE_GOBJ_CLIP\r\n#endoptions\r\n\r\n"
            " struct GOBJ {\r\n\tint x;\r\n\tint y;\r\n\tchar kind;\r\n};\r\n"
            " struct GOBJ gobj[4];\r\nmain()\r\n{\r\n\r\n}\r\n"
            "\r\nPkBeforeClipGOBJ()\r\n{\r\n}\r\n");
  out = build(*f);
  EXPECT_TRUE(out.contains("Hibák száma: 0")) << out.join('\n').toStdString();
  EXPECT_EQ(f->Assembler->ErrorCount, 0) << out.join('\n').toStdString();

  // Only the runtime library: both option defines, no stubs.
  const auto plain = newCFile(*f, "plain", Playkern);
  ASSERT_TRUE(plain);
  // Compares only the part before the structure, whose text the cases above cover.
  EXPECT_EQ(plain->substr(0, plain->find(" struct")),
            "#options\r\n#define PK_TILT_MIRROR\r\n#define PK_TILT_EXTRA_WIDTH\r\n"
            "#endoptions\r\n\r\n");
  // With no stub to follow, the text ends at the closing brace without a line break.
  EXPECT_TRUE(plain->ends_with("main()\r\n{\r\n\r\n}"));
}

TEST_F(Wizard, WithoutTheRuntimeLibraryOnlyTheTemplate) {
  auto f = makeWizardForm();
  EXPECT_EQ(newCFile(*f, "a", 0), "main()\r\n{\r\n\r\n}");
  // Ticked and unticked again: the boxes are off but keep their ticks, and
  // nothing is written.
  f->ShowModal = [&](QDialog& d) {
    auto* w = qobject_cast<TFormCWizard*>(&d);
    if (!w) return 0;
    w->show();
    w->ChkPlaykern->click();
    w->ChkAfterDrawSpr->click();
    w->ChkPlaykern->click();
    // The callback's tick remains while its box is disabled, so the generator must look at the
    // runtime library's box first and not at the ticks alone.
    EXPECT_FALSE(w->ChkAfterDrawSpr->isEnabled());
    EXPECT_TRUE(w->ChkAfterDrawSpr->isChecked());
    w->BtnOk->click();
    return w->result();
  };
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("b")), 1});
  f->NewCfileExecute();
  EXPECT_EQ(f->EditorPanels[f->ActiveSlot()].CodeEditor->text().toStdString(),
            "main()\r\n{\r\n\r\n}");
  // Cancelled: the new tab is closed again.
  const int tabs = f->PageControl1->count();
  // Here the result has to be empty: Mégsem was clicked, though a box was ticked and a file name
  // given.
  EXPECT_FALSE(newCFile(*f, "c", Playkern, false));
  EXPECT_EQ(f->PageControl1->count(), tabs);
  EXPECT_EQ(f->FindTabByCaption("c.c"), -1);
}

TEST_F(Wizard, WithoutTheDocumentationOnlyTheEmptyLine) {
  auto f = makeWizardForm(false);
  const auto text = newCFile(*f, "nodoc", Playkern | AfterDrawSpr);
  ASSERT_TRUE(text);
  // The defines and the stub are written as usual. Where the structure would stand, main follows
  // the empty line after the option block directly.
  EXPECT_EQ(*text,
            "#options\r\n#define PK_TILT_MIRROR\r\n#define PK_TILT_EXTRA_WIDTH\r\n"
            "#define PK_RENDER_AFTER_DRAW_SPRITE\r\n#endoptions\r\n\r\nmain()\r\n{\r\n\r\n}"
            "\r\n\r\nRenderAfterDrawSprite()\r\n{\r\n}\r\n");
  const QStringList out = build(*f);
  // The source has to build without the structure too, and the absent documentation is not
  // reported as an error.
  EXPECT_TRUE(out.contains("Hibák száma: 0")) << out.join('\n').toStdString();
  EXPECT_TRUE(prompter.errors.isEmpty());
}

}  // namespace
}  // namespace ide
