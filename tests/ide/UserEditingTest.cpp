// The workbench as a user edits: typing, the search dialogs, opening,
// saving and building, through real key and mouse events on the real
// window under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <set>

#include "BuildHold.h"
#include "FormFixture.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "base/Text.h"
#include "base/WindowManager.h"
#include "ide/FindDialog.h"
#include "ide/FrmAutoLinkerView.h"
#include "ide/FrmHexDump.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(",").toStdString(); }

namespace ide {
namespace {

class UserEditing : public test::FormFixture {
 protected:
  // The fixture's window, shown and holding the keyboard.
  std::unique_ptr<TFormMain> makeForm() {
    auto form = FormFixture::makeForm();
    form->show();
    EXPECT_TRUE(active(form.get()));
    return form;
  }
  std::string write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(base::files::writeFile(dir.file(name), bytes));
    return dir.file(name);
  }
  static std::string lineOf(const QsciScintilla* e, int n) { return e->text(n).toStdString(); }
  static void settle(TFormMain& f) {
    test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }, 60000);
  }
  // A dialog just shown takes the keyboard, as the window manager gives it.
  static bool active(QWidget* window) {
    if (!QTest::qWaitForWindowExposed(window, test::kPatienceMs)) return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, test::kPatienceMs) &&
           QApplication::activeWindow() == window;
  }
  // The open dialog answered with path.
  void open(TFormMain& f, const std::string& path) {
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
    f.findChild<QAction*>("OpenAsm")->trigger();
  }
  static void clickTab(TFormMain& f, int index) {
    QTabBar* bar = f.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).topLeft() + QPoint(6, 6));
    QCoreApplication::processEvents();
  }
  static void closeActiveTab(TFormMain& f) {
    const int index = f.PageControl1->currentIndex();
    f.UpdateCloseBox(index);
    const QRect box = f.EditorPanels[TFormMain::SlotOf(f.PageControl1->widget(index))].CloseBox;
    QTest::mouseClick(f.PageControl1->tabBar(), Qt::LeftButton, {}, box.center());
    QCoreApplication::processEvents();
  }
  // Ctrl+Shift+B in the editor, the window holding the keyboard.
  static void buildByKey(TFormMain& f, QsciScintilla* editor) {
    ASSERT_TRUE(test::takeKeyboard(&f));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    f.WaitForBuilds();
  }
  // The assembler's messages for a source of the line alone (after an org,
  // with the names "far" and "lab" defined), and the bytes it makes.
  std::pair<std::vector<std::string>, std::vector<uint8_t>> verdict(const std::string& line) {
    base::StringList lines;
    lines.add(" org 8000h");
    lines.add(base::text::utf8ToCp1250(line));
    for (const std::string name : {"far", "lab"})
      if (line.find(name + ":") == std::string::npos) lines.add(name + " equ 9000h");
    z80asm assembler;
    assembler.Assemble(lines, dir.file("a.zq80asm"));
    std::vector<std::string> messages;
    for (const auto& err : assembler.ErrorList) {
      const std::string text = base::text::cp1250ToUtf8(err.Text);
      messages.push_back(text.substr(8, text.find("   Hibakód") - 8));
    }
    const int end = std::max(0x8000, static_cast<int>(assembler.Address));
    return {messages, std::vector<uint8_t>(assembler.Memory + 0x8000, assembler.Memory + end)};
  }
  // The names in the symbol grid.
  static QStringList symbols(const TFormMain& f) {
    QStringList names;
    for (int r = 0; r < f.GridLabels->rowCount(); ++r)
      if (const auto* item = f.GridLabels->item(r, 1); item && !item->text().isEmpty())
        names << item->text();
    return names;
  }
};

TEST_F(UserEditing, EnterLeavesALineTheFormatterCannotReadExactlyAsTyped) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  int line = 0;
  for (const char* typed : {"frob a,1", "ld a,(hl", "loop2: lx a,1", "db 'abc"}) {
    SCOPED_TRACE(typed);
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);
    // The error is shown, and the text stays.
    EXPECT_FALSE(f->MemoOutput->toPlainText().trimmed().isEmpty());
    EXPECT_EQ(lineOf(e, line), std::string(typed) + "\r\n");
    ++line;
  }
  // A line the formatter reads whole is still laid out.
  QTest::keyClicks(e, "go: ld a , 5");
  QTest::keyClick(e, Qt::Key_Return);
  z80asm formatter;
  EXPECT_EQ(lineOf(e, line), formatter.FormatLine("go: ld a , 5", 3, 8) + "\r\n");
  settle(*f);
}

TEST_F(UserEditing, OpeningAndFormattingKeepLinesTheFormatterCannotRead) {
  auto f = makeForm();
  // Opening leaves every line as it is; the format command lays out every
  // line it can read.
  open(*f, write("t.zq80asm", "frob a,1\r\ngo: ld a , 5\r\n  ld a,(hl"));
  QsciScintilla* e = f->CurrentEditor;
  EXPECT_EQ(lineOf(e, 0), "frob a,1\r\n");
  f->findChild<QAction*>("SrcFormat")->trigger();
  z80asm formatter;
  EXPECT_EQ(e->text().toStdString(),
            "frob a,1\r\n" + formatter.FormatLine("go: ld a , 5", 3, 8) + "\r\n  ld a,(hl");
  EXPECT_TRUE(prompter.errors.isEmpty());
  settle(*f);
}

// Lines the formatter would read otherwise than they are written; the
// assembler refuses each, and each stays as typed with its message.
const char* const kMisread[] = {
    "ld ,a",  "push ,hl", "lab1: ld ,a",           "ld a,", "jp nz,", "ld (hl),",
    "ld a b", "ld a,,b",  "\tLD  A , , 1 ; twice",
};
// Lines it reads whole; each is laid out on its tab stops.
const char* const kReadable[] = {
    "start: ld a , 5", "LD A,B",        "ex af,af'",       "\tld a,(ix + 5) ; five",
    "lab: jp nz,lab",  "\tdb 1, 2 ,3",  "\tld a,'x'",      "\tjp lab + 2",
    "\tret",           "go ld a,\" \"", "\tdb \"x,,y\",0", "loop: djnz loop",
};

TEST_F(UserEditing, EnterReLaysOnlyALineThatReadsBackTheSame) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  z80asm formatter;
  int line = 0;
  for (const char* typed : kMisread) {
    SCOPED_TRACE(typed);
    // Each on its own: a line after one that ends with "," continues it.
    e->clear();
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text().toStdString(), std::string(typed) + "\r\n");
    const auto messages = verdict(typed).first;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(f->MemoOutput->Lines().last().toStdString(), messages.front());
  }
  e->clear();
  for (const char* typed : kReadable) {
    SCOPED_TRACE(typed);
    const std::string laid = formatter.FormatLine(typed, 3, 8);
    ASSERT_NE(laid, typed);
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(lineOf(e, line++), laid + "\r\n");
  }
  // Enter on an empty line leaves it empty.
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(lineOf(e, line), "\r\n");
  settle(*f);
}

// Enter asks the assembler itself: a line it refuses stays exactly as typed
// and the flash gives the assembler's own message; a line it takes is re-laid
// and still assembles to the same bytes. A note of the user's own in front of
// a line stays; only the clock-cycle view's notes go. The verdict of each
// line is the assembler's on a source of that line alone.
TEST_F(UserEditing, EnterKeepsEveryLineTheAssemblerRefusesAndReLaysTheRest) {
  struct Case {
    const char* before;  // the line above it, typed first ("" for none)
    const char* typed;
  };
  const Case cases[] = {
      {"", "nop nop"},           {"", "ldir x"},         {"", "ld a,\",\""},
      {"", "ld a,%1010"},        {"", "ld a,~0"},        {"", "ld a,(ix)"},
      {"", "ld (ix+),a"},        {"", "\tpush ,hl"},     {"\tdb 1,", "push ,hl"},
      {"\tdb 1,", "ld (ix+),a"}, {"", "#define"},        {"", "lonelabel"},
      {"", "[TODO] ld a,1"},     {"", "[TODO] nop nop"}, {"", "[4\t8000:\t00\t]\tnop ; x"},
      {"", "ld a , 5"},          {"", "go: jp nz,go"},   {"", "\tld a,(ix + 5) ; five"},
      {"", "ld (iy-3),b"},       {"", "\tex af,af'"},    {"", "LD HL,\"a b\""},
      {"", "#define NAME 5"},    {"", "lbl:"},           {"", "\tjp far"},
  };
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  int refusedCount = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.typed);
    e->clear();
    if (*c.before) {
      QTest::keyClicks(e, QString::fromUtf8(c.before));
      QTest::keyClick(e, Qt::Key_Return);
    }
    const int line = *c.before ? 1 : 0;
    const QStringList before = f->MemoOutput->Lines();
    QTest::keyClicks(e, QString::fromUtf8(c.typed));
    QTest::keyClick(e, Qt::Key_Return);
    const std::string shown = lineOf(e, line).substr(0, lineOf(e, line).size() - 2);
    const auto [messages, bytes] = verdict(c.typed);
    if (!messages.empty()) {
      ++refusedCount;
      EXPECT_EQ(shown, c.typed);
      EXPECT_EQ(f->MemoOutput->Lines().last().toStdString(), messages.front());
      continue;
    }
    EXPECT_EQ(f->MemoOutput->Lines(), before);
    EXPECT_EQ(verdict(shown), std::make_pair(messages, bytes)) << shown;
    if (std::string(c.typed).rfind("[TODO]", 0) == 0)
      EXPECT_EQ(shown, c.typed);
    else
      EXPECT_NE(shown, c.typed);
  }
  // The table holds both kinds.
  EXPECT_GE(refusedCount, 8);
  EXPECT_EQ(z80asm().FormatLine("lonelabel", 3, 8).rfind("lonelabel", 0), 0u);
  settle(*f);
}

TEST_F(UserEditing, EnterTakesPreprocessorLinesAsTheAssemblerDoes) {
  // Each "#" line as typed; laid: Enter lays it out as a directive, else it
  // stays as typed; fault: the flash, for the lines the assembler refuses.
  struct Case {
    const char* typed;
    bool laid;
    const char* fault;
  };
  const Case cases[] = {
      {"#define FOO 5", true, ""},
      {"#Define BAR", true, ""},
      {"#undef BAR", true, ""},
      {"#ifdef FOO", true, ""},
      {"\t#else ; other", true, ""},
      {"#endif ; foo", true, ""},
      {"  #IFNDEF FOO", true, ""},
      {"#endif", true, ""},
      {"#macro put(a,b)", true, ""},
      {"#endm", true, ""},
      {"#include \"x.inc\"", true, ""},
      {"#incbin \"x.bin\"", true, ""},
      {"#pragma once", true, ""},
      {"#genlist", true, ""},
      {"#prgentry 100", true, ""},
      // The block words are written without "#"; with it they are refused.
      {"#phase 100", false, "A(z) '#phase' direktíva nem támogatott, helyette: 'phase'!"},
      {"#endphase", false, "A(z) '#endphase' direktíva nem támogatott, helyette: 'endphase'!"},
      // A "#" word of no meaning is passed over by the assembler.
      {"#if", false, ""},
      {"#", false, ""},
      {"  #note ; c", false, ""},
      // With an operand it is refused.
      {"#if 1", false, "Hibás mnemonik: '#if'"},
      {"#elif FOO", false, "Hibás mnemonik: '#elif'"},
  };
  write("x.inc", " nop\r\n");
  write("x.bin", "\x01");
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  z80asm formatter;
  std::vector<std::string> source = {" org 8000h"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    e->clear();
    const QStringList before = f->MemoOutput->Lines();
    QTest::keyClicks(e, QString::fromUtf8(c.typed));
    QTest::keyClick(e, Qt::Key_Return);
    const std::string want = c.laid ? formatter.FormatLine(c.typed, 3, 8) : c.typed;
    EXPECT_EQ(e->text().toStdString(), want + "\r\n");
    if (*c.fault)
      EXPECT_EQ(f->MemoOutput->Lines().value(f->MemoOutput->Lines().size() - 1).toStdString(),
                c.fault);
    else
      EXPECT_EQ(f->MemoOutput->Lines(), before);
    source.push_back(want);
  }
  // The assembler refuses the same lines, with the same words, and no other.
  z80asm assembler;
  base::StringList lines;
  for (const std::string& l : source) lines.add(base::text::utf8ToCp1250(l));
  assembler.Assemble(lines, dir.file("a.zq80asm"));
  std::vector<std::string> refused, faults;
  for (const auto& err : assembler.ErrorList) {
    const std::string text = base::text::cp1250ToUtf8(err.Text);
    refused.push_back(text.substr(8, text.find("   Hibakód") - 8));
  }
  for (const Case& c : cases)
    if (*c.fault) faults.push_back(c.fault);
  EXPECT_EQ(refused, faults);
  settle(*f);
}

// While a build runs, the editor takes what is typed at once; a second build asked for meanwhile
// waits for the first one's end and then runs on the text as it was at its key.
TEST_F(UserEditing, TypingIsTakenDuringABuildAndACommandWaitsForItsEnd) {
  auto f = makeForm();
  const std::string path = write("g.zq80asm", "\torg 8000h\n\tnop");
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("OpenAsm")));
  f->Settings.DefPathCas = dir.path();
  QsciScintilla* e = f->CurrentEditor;
  e->setCursorPosition(1, 4);
  // The pane's lines when the first build has told its result.
  QStringList first;
  QObject::connect(f->MemoOutput->document(), &QTextDocument::contentsChanged, f.get(), [&] {
    if (first.isEmpty() && !f->MemoOutput->Lines().filter("sikeres", Qt::CaseInsensitive).isEmpty())
      first = f->MemoOutput->Lines();
  });
  {
    test::BuildHold hold(*f);
    ASSERT_TRUE(test::takeKeyboard(f.get()));
    e->setFocus();
    QTest::keyClick(e, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(f->BuildRunning());
    QTest::keyClick(e, Qt::Key_X);
    EXPECT_EQ(e->text(1).toStdString(), "\tnopx");
    QTest::keyClick(e, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    // The status line says that it waits.
    EXPECT_EQ(f->statusBar()->currentMessage().toStdString(),
              "A parancs a futó fordítás végén indul.");
    QTest::keyClick(e, Qt::Key_Y);
    EXPECT_EQ(e->text(1).toStdString(), "\tnopxy");
  }
  f->WaitForBuilds();
  EXPECT_EQ(f->statusBar()->currentMessage().toStdString(), "");
  // The first build ended on the text it was given.
  EXPECT_TRUE(first.contains("Sikeres fordítás!") && first.filter("nopx").isEmpty())
      << first.join('\n').toStdString();
  // Then the second build ran, on "nopx" (a word alone, taken as a label, is warned of).
  const QStringList second = f->MemoOutput->Lines();
  EXPECT_FALSE(second.filter("'nopx'").isEmpty()) << second.join('\n').toStdString();
  EXPECT_TRUE(second.filter("nopxy").isEmpty()) << second.join('\n').toStdString();
  settle(*f);
}

TEST_F(UserEditing, OpeningShowsTheFileAsOnDiskAndFormatKeepsWhatItCannotReadBack) {
  auto f = makeForm();
  std::vector<std::string> lines = {"ld a,,b", "start ld a,5", ""};
  for (const char* typed : kMisread) lines.insert(lines.end(), {typed, "", "\t\t"});
  for (const char* typed : kReadable) lines.insert(lines.end(), {typed, ""});
  std::string disk;
  for (const std::string& l : lines) disk += l + "\r\n";
  const std::string path = write("t.zq80asm", disk);

  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("OpenAsm")));
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text().toStdString(), disk);
  EXPECT_FALSE(f->EditorPanels[f->ActiveSlot()].Modified);

  // The workbench refuses the first line as the tools do, and writes nothing.
  f->Settings.DefPathCas = dir.path();
  buildByKey(*f, e);
  EXPECT_TRUE(f->MemoOutput->Lines().contains("A program fordítása nem sikerült!"));
  EXPECT_FALSE(base::files::exists(dir.file("t.cas")));
  EXPECT_EQ(e->text().toStdString(), disk);

  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("SrcFormat")));
  z80asm formatter;
  base::StringList all;
  for (const std::string& l : lines) all.add(l);
  // The lines the assembler refuses in this source (a label defined twice
  // among them), counted from 1.
  z80asm whole;
  whole.Assemble(all, path);
  std::set<int> refusedInSource;
  for (const ErrorListElement& err : whole.ErrorList) refusedInSource.insert(err.Line);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const bool continues = formatter.PrevLineContinues(all, static_cast<int>(i));
    // A line the assembler refuses, on its own or in the source, stays as
    // typed, also after a line that ends with ","; a blank line is laid out
    // empty.
    const bool blank = lines[i].find_first_not_of(" \t") == std::string::npos;
    const bool refused = !blank && (!verdict(lines[i]).first.empty() ||
                                    refusedInSource.count(static_cast<int>(i) + 1) != 0);
    const std::string want = blank     ? ""
                             : refused ? lines[i]
                                       : formatter.FormatLine(lines[i], continues ? 7 : 3, 8);
    EXPECT_EQ(lineOf(e, static_cast<int>(i)), want + "\r\n");
  }
  settle(*f);
}

TEST_F(UserEditing, TheFlashAfterEnterNamesTheFaultAndLeavesTheLog) {
  auto f = makeForm();
  f->TimerDelErrMemo->setInterval(300);  // a shorter show than a user's two seconds
  open(*f, write("ok.zq80asm", "\t\torg\t6639\r\n\t\tret\r\n"));
  QsciScintilla* e = f->CurrentEditor;
  buildByKey(*f, e);
  const QStringList log = f->MemoOutput->Lines();
  ASSERT_TRUE(log.contains("Sikeres fordítás!")) << log.join('\n').toStdString();
  e->setCursorPosition(2, 0);
  for (const char* typed : {"\tlx a,(hl)", "\tdb 'abc", "\tld a,(hl"}) {
    SCOPED_TRACE(typed);
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);
    const QStringList shown = f->MemoOutput->Lines();
    ASSERT_GT(shown.size(), log.size());
    EXPECT_EQ(shown.mid(0, log.size()), log);
    // One flash at a time, naming what is wrong with the line.
    EXPECT_EQ(shown.size(), log.size() + 1);
    EXPECT_FALSE(shown.last().contains("''")) << shown.last().toStdString();
  }
  EXPECT_EQ(f->MemoOutput->Lines().last(), "Hiányzó zárójel!");
  // The flash goes after its two seconds; the log stays.
  ASSERT_TRUE(test::pumpUntil([&] { return !f->TimerDelErrMemo->isActive(); }));
  EXPECT_EQ(f->MemoOutput->Lines(), log);
  settle(*f);
}

TEST_F(UserEditing, ACProgramsFaultsAreToldInCTerms) {
  auto f = makeForm();
  const std::string path =
      write("u.c", "main()\n{\n  int a;\n  a = 1;\n  Prinstr(\"x\");\n  a = 2;\n}\n");
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 5});
  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("OpenC")));
  f->Settings.DefPathCas = dir.path();
  // A build leaves the C tab active.
  QsciScintilla* c = f->CurrentEditor;
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    f->Settings.CompilerType = compiler;
    buildByKey(*f, c);
    const QStringList lines = f->MemoOutput->Lines();
    // The misspelt call by its C name at its C line, from the compiler, which then stops the
    // build: the assembler never meets the missing label.
    EXPECT_TRUE(
        lines.contains("[Sor: 5], (main) + 4: Nem definiált függvény vagy változó: Prinstr"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Hibák száma: 1"));
    EXPECT_TRUE(lines.filter("qPrinstr").isEmpty());
    EXPECT_TRUE(lines.filter("Hiányzó címke").isEmpty());
    EXPECT_FALSE(lines.contains("C fordítás kész!"));
  }

  // A compile that fails says so, and nothing of success.
  c->setText("main()\n{\n  b = 2;\n}\n");
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    f->Settings.CompilerType = compiler;
    buildByKey(*f, c);
    const QStringList lines = f->MemoOutput->Lines();
    EXPECT_TRUE(lines.contains("Hibák száma: 1")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("C fordítás kész!"));
  }
  // After a clean compile it is there.
  c->setText("main()\n{\n}\n");
  buildByKey(*f, c);
  EXPECT_TRUE(f->MemoOutput->Lines().contains("C fordítás kész!"));
  settle(*f);
}

// The assembler's reports about the generated text (an "#asm" block's line among them) name
// the generated tab and the line there, and a double click on one shows that line.
TEST_F(UserEditing, AssemblerReportsOfACProgramNameTheGeneratedTabAndItsLine) {
  auto f = makeForm();
  // A file of the user's bearing the generated tab's caption is open too.
  ASSERT_TRUE(f->OpenSourceFile(write("Dummy.zq80asm", " org 6639\n ld a,(hl)\n ret\n")));
  const std::string path =
      write("b.c", "int r;\nmain()\n{\n  r = 1;\n#asm\n  ld a,(hl\n#endasm\n  r = 2;\n}\n");
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 5});
  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("OpenC")));
  f->Settings.DefPathCas = dir.path();
  QsciScintilla* c = f->CurrentEditor;
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    f->Settings.CompilerType = compiler;
    f->ActivateEditorTab(c);
    buildByKey(*f, c);
    const QStringList reports = f->MemoOutput->Lines().filter("[Modul: ");
    ASSERT_FALSE(reports.isEmpty()) << f->MemoOutput->Lines().join('\n').toStdString();
    for (const QString& report : reports)
      EXPECT_TRUE(report.endsWith("[Modul: Dummy.zq80asm]")) << report.toStdString();
    // The report's line is the block's line in the generated tab.
    const int at = static_cast<int>(f->MemoOutput->Lines().indexOf(reports.first()));
    QTextCursor cursor(f->MemoOutput->document()->findBlockByNumber(at));
    f->MemoOutput->setTextCursor(cursor);
    f->MemoOutputDblClick();
    EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "Dummy.zq80asm");
    EXPECT_EQ(f->EditorPanels[f->ActiveSlot()].FileKind, fkGenerated);
    int line = -1, column = -1;
    f->CurrentEditor->getCursorPosition(&line, &column);
    EXPECT_NE(f->CurrentEditor->text(line).toStdString().find("a,(hl"), std::string::npos)
        << reports.join(QChar(10)).toStdString() << " / line " << line << ": "
        << f->CurrentEditor->text(line).toStdString();
  }
  settle(*f);
}

// A warning of bytes written over names the line that wrote them first as a line of the
// generated tab (the C file has no such line), and a double click on it shows the line that
// wrote over them.
TEST_F(UserEditing, BytesWrittenOverInACProgramAreNamedInTheGeneratedTab) {
  auto f = makeForm();
  const std::string path = write("w.c",
                                 "int r;\nmain()\n{\n  r = 1;\n#asm\n  org 0\n  db 11h\n"
                                 "  org 0\n  db 22h\n#endasm\n  r = 2;\n}\n");
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 5});
  ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>("OpenC")));
  f->Settings.DefPathCas = dir.path();
  QsciScintilla* c = f->CurrentEditor;
  const QRegularExpression firstWriter("a\\(z\\) (\\S+) ([0-9]+)\\. sora");
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    f->Settings.CompilerType = compiler;
    f->ActivateEditorTab(c);
    buildByKey(*f, c);
    const QStringList lines = f->MemoOutput->Lines();
    const QStringList warnings = lines.filter("felülírja");
    ASSERT_EQ(warnings.size(), 1) << lines.join('\n').toStdString();
    const QRegularExpressionMatch named = firstWriter.match(warnings[0]);
    ASSERT_TRUE(named.hasMatch()) << warnings[0].toStdString();
    EXPECT_EQ(named.captured(1), "Dummy.zq80asm") << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].endsWith("[Modul: Dummy.zq80asm]")) << warnings[0].toStdString();
    // Its line there wrote the bytes first; the double click shows the line that wrote over.
    QsciScintilla* generated =
        f->EditorPanels[f->SlotOf(f->PageControl1->widget(f->FindTabByCaption("Dummy.zq80asm")))]
            .CodeEditor;
    EXPECT_TRUE(generated->text(named.captured(2).toInt() - 1).contains("11h"))
        << named.captured(2).toStdString();
    QTextCursor cursor(
        f->MemoOutput->document()->findBlockByNumber(static_cast<int>(lines.indexOf(warnings[0]))));
    f->MemoOutput->setTextCursor(cursor);
    f->MemoOutputDblClick();
    EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "Dummy.zq80asm");
    int line = -1, column = -1;
    f->CurrentEditor->getCursorPosition(&line, &column);
    EXPECT_TRUE(f->CurrentEditor->text(line).contains("22h")) << line;
  }
  settle(*f);
}

TEST_F(UserEditing, ReturnInTheFindDialogActsInTheDialogOnly) {
  auto f = makeForm();
  f->AddCodeTab("a.zq80asm", dir.path(), fkAsm);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  // Enter last pressed at the end of a line that is not laid out.
  f->Settings.AutoFormat = false;
  QTest::keyClicks(e, "x: nop ; note");
  QTest::keyClick(e, Qt::Key_Return);
  f->Settings.AutoFormat = true;
  QTest::keyClicks(e, "\tnop\r\tret");
  const QString text = e->text();

  for (const char* wanted : {"nop", "ret"}) {
    SCOPED_TRACE(wanted);
    e->setCursorPosition(0, 0);
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(active(f->FindDialog1));
    // Reopened, the field holds the last search, all selected: typing replaces it.
    EXPECT_EQ(QApplication::focusWidget(), f->FindDialog1->TxtFind);
    EXPECT_EQ(f->FindDialog1->TxtFind->selectedText(), f->FindDialog1->TxtFind->text());
    QTest::keyClicks(QApplication::focusWidget(), wanted);
    EXPECT_EQ(f->FindDialog1->TxtFind->text(), wanted);
    // Return goes down in the dialog; the dialog closes and the editor has
    // the focus when the key comes up, so the release reaches the editor.
    QTest::keyPress(f->FindDialog1->TxtFind, Qt::Key_Return);
    EXPECT_FALSE(f->FindDialog1->isVisible());
    ASSERT_TRUE(active(f.get()));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, e);
    QTest::keyRelease(focus, Qt::Key_Return);
    EXPECT_EQ(e->text(), text);
    EXPECT_EQ(e->selectedText(), wanted);
  }
  // The replace dialog, reopened, the same.
  QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(active(f->ReplaceDialog1));
  QTest::keyClicks(QApplication::focusWidget(), "ret");
  f->ReplaceDialog1->close();
  ASSERT_TRUE(active(f.get()));
  QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(active(f->ReplaceDialog1));
  EXPECT_EQ(QApplication::focusWidget(), f->ReplaceDialog1->TxtFind);
  EXPECT_EQ(f->ReplaceDialog1->TxtFind->selectedText(), "ret");
  f->ReplaceDialog1->close();
  settle(*f);
}

TEST_F(UserEditing, TheSymbolGridFollowsOpeningAndClosing) {
  auto f = makeForm();
  const auto a = write("a.zq80asm", "\t\torg\t6639\r\nalpha\tnop\r\n");
  const auto b = write("b.zq80asm", "\t\torg\t6639\r\nbeta\tret\r\n");
  const auto c = write("c.c", "main() { }\r\n");
  open(*f, a);
  settle(*f);
  EXPECT_EQ(symbols(*f), QStringList{"alpha"});
  // Another file opened: its symbols, without any edit.
  open(*f, b);
  settle(*f);
  EXPECT_EQ(symbols(*f), QStringList{"beta"});
  open(*f, c);
  settle(*f);
  // Closing the tab whose symbols are shown takes them away; the assembly tab
  // that becomes active shows its own.
  clickTab(*f, 1);
  settle(*f);
  EXPECT_EQ(symbols(*f), QStringList{"beta"});
  closeActiveTab(*f);
  settle(*f);
  EXPECT_EQ(symbols(*f), QStringList{});
  clickTab(*f, 0);
  settle(*f);
  EXPECT_EQ(symbols(*f), QStringList{"alpha"});
  closeActiveTab(*f);
  settle(*f);
  ASSERT_EQ(f->PageControl1->count(), 1);
  EXPECT_EQ(symbols(*f), QStringList{});
  EXPECT_EQ(f->findChild<QLabel*>("LblLabelGridRows")->text(), "0");
}

TEST_F(UserEditing, TheSymbolGridShowsTheActiveTabsSymbolsOrNothing) {
  const auto a = write("a.zq80asm", "\t\torg\t6639\r\nalpha\tnop\r\n");
  const auto ac = write("a.c", "main() { }\r\n");
  const auto b = write("b.zq80asm", "\t\torg\t6639\r\nbeta\tret\r\n");
  const auto bc = write("b.c", "int gamma;\r\nmain() { gamma = 1; }\r\n");
  {
    auto f = makeForm();
    f->Settings.LoadSheets = true;
    ASSERT_TRUE(f->SaveSettings());
    for (const auto& path : {ac, a, bc, b}) open(*f, path);
    settle(*f);
    EXPECT_EQ(symbols(*f), QStringList{"beta"});
    // A C tab never built has no symbols to show; another assembly tab's are
    // not its own.
    const std::pair<int, QStringList> visits[] = {{2, {}}, {1, {"alpha"}}, {0, {}}};
    for (const auto& [tab, shown] : visits) {
      clickTab(*f, tab);
      settle(*f);
      EXPECT_EQ(symbols(*f), shown) << tab;
    }
    // Built, a C tab shows its generated assembly's symbols.
    clickTab(*f, 2);
    f->Settings.DefPathCas = dir.path();
    buildByKey(*f, f->CurrentEditor);
    settle(*f);
    EXPECT_TRUE(symbols(*f).contains("qgamma")) << symbols(*f).join(',').toStdString();
    clickTab(*f, 3);
    settle(*f);
    EXPECT_EQ(symbols(*f), QStringList{"beta"});
    prompter.answers = {Prompter::No, Prompter::No};
    EXPECT_TRUE(f->close());
  }
  // The session comes back with b.zq80asm active and its symbols on show at
  // once.
  auto f = makeForm();
  ASSERT_EQ(f->PageControl1->count(), 4);
  settle(*f);
  EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "b.zq80asm");
  EXPECT_EQ(symbols(*f), QStringList{"beta"});
  EXPECT_TRUE(f->close());
}

TEST_F(UserEditing, AFileOpenAlreadyIsActivatedNotOpenedTwice) {
  auto f = makeForm();
  const auto a = write("a.zq80asm", "\t\tnop\r\n");
  write("b.zq80asm", "\t\tret\r\n");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  open(*f, a);
  QsciScintilla* e = f->CurrentEditor;
  e->setCursorPosition(1, 0);
  QTest::keyClicks(e, "\tld a,1");
  open(*f, dir.file("b.zq80asm"));
  ASSERT_EQ(f->PageControl1->count(), 2);
  // Through the open dialog, under another spelling, and from the recent list.
  open(*f, dir.file("sub/../a.zq80asm"));
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_EQ(f->CurrentEditor, e);
  clickTab(*f, 1);
  QAction* recent = nullptr;
  for (QAction* item : f->MnuFile->actions())
    if (item->data().toString().toStdString() == a) recent = item;
  ASSERT_TRUE(recent);
  recent->trigger();
  EXPECT_EQ(f->PageControl1->count(), 2);
  ASSERT_EQ(f->CurrentEditor, e);
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(base::files::readText(a), e->text().toStdString());
  EXPECT_TRUE(e->text().endsWith("nop\r\n\tld a,1"));
  EXPECT_TRUE(prompter.questions.isEmpty());
}

TEST_F(UserEditing, ANewFileNamedAsAnOpenTabActivatesThatTab) {
  auto f = makeForm();
  // The C wizard, should it come, is answered with Ok.
  f->ShowModal = [](QDialog& d) { return d.accept(), d.result(); };
  const auto c = write("a.c", "main()\n{\n}\n");
  const auto a = write("a.zq80asm", "\t\tnop\r\n");
  for (const auto& path : {c, a}) open(*f, path);
  const QString cText = f->EditorPanels[f->CodeTabOfFile(c)].CodeEditor->text();
  const QString aText = f->EditorPanels[f->CodeTabOfFile(a)].CodeEditor->text();
  struct New {
    const char* command;
    std::string chosen, file;
  };
  const New news[] = {{"NewCfile", c, c},
                      {"NewAsm", a, a},
                      {"NewAsmBas", a, a},
                      {"NewCfile", dir.file("a"), c},
                      {"NewAsm", dir.file("a"), a}};
  for (const New& n : news) {
    SCOPED_TRACE(std::string(n.command) + " " + n.chosen);
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(n.chosen), 1});
    ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>(n.command)));
    EXPECT_EQ(f->PageControl1->count(), 2);
    EXPECT_EQ(f->ActiveSlot(), f->CodeTabOfFile(n.file));
  }
  EXPECT_EQ(f->EditorPanels[f->CodeTabOfFile(c)].CodeEditor->text(), cText);
  EXPECT_EQ(f->EditorPanels[f->CodeTabOfFile(a)].CodeEditor->text(), aText);
  settle(*f);
}

TEST_F(UserEditing, TheNewFileTemplatesBuildWithoutAWarning) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  for (const char* command : {"NewAsmBas", "NewAsm"}) {
    SCOPED_TRACE(command);
    const std::string path = dir.file(std::string(command) + ".zq80asm");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
    ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>(command)));
    buildByKey(*f, f->CurrentEditor);
    const QStringList lines = f->MemoOutput->Lines();
    EXPECT_TRUE(lines.contains("Sikeres fordítás!")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("Figyelem!!").isEmpty()) << lines.join('\n').toStdString();
  }
  settle(*f);
}

// A new tab, from a template or from the C wizard, shows no symbol of the tab
// that was active before it.
TEST_F(UserEditing, ANewTabShowsNoSymbolOfTheTabBefore) {
  auto f = makeForm();
  f->ShowModal = [](QDialog& d) { return d.accept(), d.result(); };
  const auto old = write("old.zq80asm", "stale1:\tnop\r\nstale2:\tret\r\n");
  for (const char* command : {"NewAsmBas", "NewAsm", "NewCfile"}) {
    SCOPED_TRACE(command);
    open(*f, old);
    settle(*f);
    ASSERT_TRUE(symbols(*f).contains("stale1"));
    const bool c = std::string(command) == "NewCfile";
    const std::string path = dir.file(std::string(command) + (c ? ".c" : ".zq80asm"));
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
    ASSERT_TRUE(test::chooseFromMenu(f.get(), f->findChild<QAction*>(command)));
    ASSERT_EQ(f->TabFileName(f->ActiveSlot()), base::files::fileNameOf(path));
    settle(*f);
    EXPECT_FALSE(symbols(*f).contains("stale1")) << symbols(*f).join(' ').toStdString();
  }
}

// The assembly a C build generates is no edit of the user's: closing the
// window after two builds asks nothing; an edit of it does ask.
TEST_F(UserEditing, TheGeneratedAssemblyIsNotAnUnsavedFile) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  open(*f, write("g.c", "main()\n{\n  PrintStr(\"x\");\n}\n"));
  QsciScintilla* c = f->CurrentEditor;
  for (int build = 0; build < 2; ++build) {
    buildByKey(*f, c);
    ASSERT_TRUE(f->MemoOutput->Lines().contains("Sikeres fordítás!"))
        << f->MemoOutput->Lines().join('\n').toStdString();
  }
  settle(*f);
  EXPECT_TRUE(f->FormClose());
  EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join('\n').toStdString();

  auto g = makeForm();
  g->Settings.DefPathCas = dir.path();
  open(*g, dir.file("g.c"));
  buildByKey(*g, g->CurrentEditor);
  const int generated =
      TFormMain::SlotOf(g->PageControl1->widget(g->FindTabByCaption(TFormMain::kGeneratedTab)));
  QsciScintilla* e = g->EditorPanels[generated].CodeEditor;
  g->ActivateEditorTab(e);
  e->setFocus();
  QTest::keyClicks(e, "; mine");
  prompter.answers = {Prompter::Cancel};
  EXPECT_FALSE(g->FormClose());
  EXPECT_EQ(prompter.questions.value(0), "Dummy.zq80asm nincs mentve! Elmentsem?");
  settle(*g);
}

TEST_F(UserEditing, AFileChangedOnDiskIsNeitherOverwrittenUnaskedNorLeftStale) {
  auto f = makeForm();
  const auto a = write("a.zq80asm", "\t\tnop\r\n");
  const auto b = write("b.zq80asm", "\t\tret\r\n");
  open(*f, a);
  open(*f, b);
  QsciScintilla* ea = f->EditorPanels[0].CodeEditor;
  QsciScintilla* eb = f->EditorPanels[1].CodeEditor;

  // Unmodified: the tab shows the new text when it becomes active, unasked.
  write("a.zq80asm", "\t\thalt\r\n\t\tdi\r\n");
  clickTab(*f, 0);
  EXPECT_EQ(ea->text(), "\t\thalt\r\n\t\tdi\r\n");
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  EXPECT_TRUE(prompter.questions.isEmpty());

  // Modified: saving over the other program's text asks first; No keeps it.
  ea->setFocus();
  ea->setCursorPosition(2, 0);
  QTest::keyClicks(ea, "\tei");
  write("a.zq80asm", "\t\tim\t1\r\n");
  prompter.answers = {Prompter::No, Prompter::No};
  QTest::keyClick(ea, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(prompter.questions.size(), 1);
  EXPECT_TRUE(prompter.questions[0].startsWith("a.zq80asm file-t egy másik program"));
  EXPECT_EQ(base::files::readText(a), "\t\tim\t1\r\n");
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  // Becoming active again offers the reload; declined, the edits stay and it
  // is not offered again for the same change.
  clickTab(*f, 1);
  clickTab(*f, 0);
  ASSERT_EQ(prompter.questions.size(), 2);
  EXPECT_EQ(ea->text(), "\t\thalt\r\n\t\tdi\r\n\tei");
  clickTab(*f, 1);
  clickTab(*f, 0);
  EXPECT_EQ(prompter.questions.size(), 2);
  // Saving asks still; Yes writes.
  prompter.answers = {Prompter::Yes};
  QTest::keyClick(ea, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(base::files::readText(a), "\t\thalt\r\n\t\tdi\r\n\tei");
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  // Saved: the next save asks nothing.
  QTest::keyClicks(ea, ";");
  QTest::keyClick(ea, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(prompter.questions.size(), 3);

  // A modified tab whose reload is accepted takes the file's text.
  eb->setFocus();
  QTest::keyClicks(eb, "x");
  clickTab(*f, 0);
  write("b.zq80asm", "\t\tnop\r\n\t\tnop\r\n");
  prompter.answers = {Prompter::Yes};
  clickTab(*f, 1);
  EXPECT_EQ(prompter.questions.size(), 4);
  EXPECT_EQ(eb->text(), "\t\tnop\r\n\t\tnop\r\n");
  EXPECT_FALSE(f->EditorPanels[1].Modified);
  EXPECT_TRUE(prompter.answers.empty());
  settle(*f);
}

TEST_F(UserEditing, TheSessionKeepsOnlyTabsWithAFileOnDisk) {
  const auto a = write("a.zq80asm", "\t\tnop\r\n");
  {
    auto f = makeForm();
    f->Settings.LoadSheets = true;
    ASSERT_TRUE(f->SaveSettings());
    open(*f, a);
    // A new file never saved, and the generated text of a C build.
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("n")), 1});
    f->findChild<QAction*>("NewAsm")->trigger();
    ASSERT_EQ(f->PageControl1->count(), 2);
    f->AddCodeTab(TFormMain::kGeneratedTab, "", fkGenerated);
    f->CurrentEditor->setText("\t\tret");
    clickTab(*f, 0);
    prompter.answers = {Prompter::No, Prompter::No};
    EXPECT_TRUE(f->close());
  }
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    auto f = makeForm();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    ASSERT_EQ(f->PageControl1->count(), 1);
    EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "a.zq80asm");
    EXPECT_TRUE(f->close());
  }
}

TEST_F(UserEditing, TheHexDumpEndsAtTheProgramsLastByteAsItsFilesDo) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  open(*f, write("h.zq80asm",
                 "\t\tgenbin\r\n\t\torg\t30A0h\r\n\t\tld\ta,1\r\n\t\tnop\r\n"
                 "\t\tdb\t1,2,3\r\n"));
  QTest::keyClick(f->CurrentEditor, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  f->WaitForBuilds();
  const std::vector<uint8_t> program = {0x3E, 0x01, 0x00, 0x01, 0x02, 0x03};
  // The assembler's own files hold exactly the emitted bytes.
  EXPECT_EQ(base::files::readFile(dir.file("h.bin")), program)
      << f->MemoOutput->toPlainText().toStdString();
  const auto cas = base::files::readFile(dir.file("h.cas"));
  ASSERT_TRUE(cas);
  ASSERT_EQ(cas->size(), 144 + program.size());
  EXPECT_EQ(std::vector<uint8_t>(cas->begin() + 144, cas->end()), program);
  EXPECT_EQ((*cas)[130] | (*cas)[131] << 8, static_cast<int>(program.size()));

  int shown = 0;
  f->ShowModal = [&](QDialog& d) {
    auto* dump = qobject_cast<TFormHexDump*>(&d);
    if (!dump) return 0;
    ++shown;
    dump->show();
    EXPECT_EQ(dump->TxtStartAddr->text(), "30A0");
    EXPECT_EQ(dump->TxtEndAddr->text(), "30A5");
    EXPECT_EQ(dump->MemoDump->toPlainText(), "30A0:  3E 01 00 01 02 03 ");
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(dir.file("d.bin")), 1});
    QTest::mouseClick(dump->BtnSave, Qt::LeftButton);
    dump->close();
    return 1;
  };
  f->findChild<QAction*>("CmdHexDumpFromCompBfr")->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(base::files::readFile(dir.file("d.bin")), program);
  settle(*f);
}

TEST_F(UserEditing, TypingInTheHexDumpsAddressesGoesWhereTheCursorIs) {
  auto f = makeForm();
  int shown = 0;
  f->ShowModal = [&](QDialog& d) {
    auto* dump = qobject_cast<TFormHexDump*>(&d);
    if (!dump) return 0;
    ++shown;
    dump->show();
    for (QLineEdit* edit : {dump->TxtStartAddr, dump->TxtEndAddr}) {
      SCOPED_TRACE(edit->objectName().toStdString());
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, "xyzq");
      EXPECT_EQ(edit->text(), "xyzq");
      EXPECT_EQ(edit->cursorPosition(), 4);
      // The message quotes what the field holds now, and the dump is empty.
      EXPECT_TRUE(dump->LblRangeError->text().contains("\"xyzq\""))
          << dump->LblRangeError->text().toStdString();
      EXPECT_TRUE(dump->MemoDump->toPlainText().isEmpty());
      QTest::keyClick(edit, Qt::Key_Home);
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, "1");
      EXPECT_EQ(edit->text(), "1yzq");
      EXPECT_TRUE(dump->LblRangeError->text().contains("\"1yzq\""));
      edit->selectAll();
      QTest::keyClicks(edit, "10");
    }
    EXPECT_TRUE(dump->LblRangeError->isHidden());
    EXPECT_EQ(dump->MemoDump->toPlainText().left(6), "0010: ");
    dump->close();
    return 1;
  };
  f->findChild<QAction*>("CmdHexDumpFromCompBfr")->trigger();
  EXPECT_EQ(shown, 1);
}

TEST_F(UserEditing, EveryColumnOfTheSymbolGridIsInSightAt1280Pixels) {
  auto f = makeForm();
  f->resize(1280, 720);
  open(*f, write("a.zq80asm", "\t\torg\t6639\r\nalpha\tnop\r\n"));
  settle(*f);
  QCoreApplication::processEvents();
  QTableWidget* grid = f->GridLabels;
  ASSERT_TRUE(grid->isVisible());
  const int last = grid->columnCount() - 1;
  EXPECT_EQ(grid->horizontalHeaderItem(last)->text(), "Modul");
  // The module column ends at the grid's right edge: nothing to scroll to.
  EXPECT_EQ(grid->columnViewportPosition(last) + grid->columnWidth(last),
            grid->viewport()->width());
  EXPECT_GE(grid->columnWidth(last), 120);
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}

TEST_F(UserEditing, TheConstantsGridFillsItsWidth) {
  auto f = makeForm();
  ASSERT_TRUE(f->AddCodeTab("p.c", dir.path(), fkC));
  int shown = 0;
  f->ShowModal = [&](QDialog& d) {
    auto* view = qobject_cast<TFormAutoLinkerView*>(&d);
    if (!view) return 0;
    ++shown;
    view->show();
    QTabBar* tabs = view->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    QTableWidget* grid = view->GridDef;
    EXPECT_TRUE(grid->isVisible());
    const int last = grid->columnCount() - 1;
    EXPECT_EQ(grid->columnViewportPosition(last) + grid->columnWidth(last),
              grid->viewport()->width());
    view->resize(view->width() + 200, view->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->columnViewportPosition(last) + grid->columnWidth(last),
              grid->viewport()->width());
    view->accept();
    return 1;
  };
  QTest::keyClick(f->CurrentEditor, Qt::Key_F1);
  EXPECT_EQ(shown, 1);
}

// Edit, save, build and run, twice: after a save that failed and after
// another program changed the file, nothing typed is lost and each build
// runs the text on screen.
TEST_F(UserEditing, EditBuildRunTwiceAfterAFailedSaveAndAnOutsideChange) {
  auto f = makeForm();
  const std::string folder = dir.file("src");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const auto src = write("src/g.zq80asm", "\t\torg\t6639\r\n\t\tnop\r\n");
  const auto log = dir.file("emu.args");
  const auto emulator = write("emu", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log +
                                         ".part\"\nmv \"" + log + ".part\" \"" + log + "\"\n");
  ASSERT_EQ(::chmod(emulator.c_str(), 0755), 0);
  f->Settings.Emulator = emulator;
  f->Settings.DefPathCas = dir.path();
  const std::string cas = dir.file("g.cas");
  // Build and run with Alt+F5: the emulator gets the CAS file, which holds
  // the program bytes.
  const auto buildAndRun = [&](const std::vector<uint8_t>& program) {
    std::remove(log.c_str());
    std::remove(cas.c_str());
    QTest::keyClick(f->CurrentEditor, Qt::Key_F5, Qt::AltModifier);
    std::optional<std::string> args;
    test::pumpUntil([&] { return (args = base::files::readText(log)).has_value(); }, 20000);
    EXPECT_EQ(args, cas + "\n") << f->MemoOutput->toPlainText().toStdString();
    const auto bytes = base::files::readFile(cas);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin() + 144, bytes->end()), program);
  };
  open(*f, src);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();

  // A save that fails: the folder is gone for a moment.
  e->setCursorPosition(2, 0);
  QTest::keyClicks(e, "\r\tret");
  ASSERT_EQ(::rename(folder.c_str(), (folder + ".away").c_str()), 0);
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(prompter.errors.size(), 1);
  EXPECT_TRUE(f->EditorPanels[0].Modified);
  ASSERT_EQ(::rename((folder + ".away").c_str(), folder.c_str()), 0);
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(f->EditorPanels[0].Modified);
  EXPECT_EQ(base::files::readText(src), e->text().toStdString());
  buildAndRun({0x00, 0xC9});
  QTest::keyClicks(e, "\r\tdi");
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  buildAndRun({0x00, 0xC9, 0xF3});

  // Another program writes the file; back in the window, the tab shows it.
  QWidget other;
  other.show();
  ASSERT_TRUE(active(&other));
  write("src/g.zq80asm", "\t\torg\t6639\r\n\t\thalt\r\n\t\tei\r\n");
  ASSERT_TRUE(active(f.get()));
  EXPECT_TRUE(test::pumpUntil(
      [&] { return !f->EditorPanels[0].Modified && e->text().contains("halt"); }, 20000));
  EXPECT_EQ(e->text(), "\t\torg\t6639\r\n\t\thalt\r\n\t\tei\r\n");
  buildAndRun({0x76, 0xFB});
  e->setFocus();
  e->setCursorPosition(3, 0);
  QTest::keyClicks(e, "\tnop");
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(base::files::readText(src), e->text().toStdString());
  buildAndRun({0x76, 0xFB, 0x00});
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(prompter.errors.size(), 1);
  settle(*f);
}

// The workbench maximised on a 1280x800 desktop with a window manager
// (openbox), as the ide_xvfb_layout test runs it; skipped elsewhere. With the
// debugger's panel shown and after it is gone again, the window stays
// maximised and every panel is whole on the screen.
TEST(DesktopLayout, TheDebuggerPanelFitsAMaximisedWindowAt1280x800) {
  if (!std::getenv("DISPLAY") || QStandardPaths::findExecutable("openbox").isEmpty())
    GTEST_SKIP() << "needs an X display and openbox";
  test::ensureQtApp();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "not on X";
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1280, 800));
  QProcess wm;
  ASSERT_TRUE(tvc::test::startWindowManager(wm));

  tvc::test::TempDir dir;
  test::ScriptedPrompter prompter;
  TFormMain f(dir.file("q.ini"));
  f.SetPrompter(&prompter);
  f.FormActivate();
  ASSERT_TRUE(base::files::writeFile(dir.file("a.zq80asm"), "\t\tnop\r\n"));
  ASSERT_TRUE(f.OpenSourceFile(dir.file("a.zq80asm")));
  f.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, test::kPatienceMs));
  const auto whole = [&](QWidget* w) {
    return screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  };
  const auto check = [&] {
    EXPECT_TRUE(test::pumpUntil([&] { return f.isMaximized(); }));
    // The manager's answer to the new size, however long a loaded machine takes.
    (void)test::pumpUntil([&] {
      bool fits = f.isMaximized() && screen.contains(f.frameGeometry()) && whole(f.PageControl1) &&
                  whole(f.MemoOutput) && whole(f.GridLabels);
      if (f.PanelDebugger->isVisible())
        fits =
            fits && whole(f.PanelDebugger) && whole(f.SynMemoRegisters) && whole(f.GridVariables) &&
            f.GridVariables->horizontalHeader()->length() <= f.GridVariables->viewport()->width() &&
            f.SynMemoRegisters->height() >= 150;
      return fits;
    });
    EXPECT_TRUE(f.isMaximized());
    EXPECT_TRUE(screen.contains(f.frameGeometry()))
        << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    EXPECT_LE(f.minimumSizeHint().width(), screen.width());
    for (QWidget* w : std::initializer_list<QWidget*>{f.PageControl1, f.MemoOutput, f.GridLabels})
      EXPECT_TRUE(whole(w)) << w->objectName().toStdString();
    EXPECT_GE(f.MemoOutput->height(), 150);
    EXPECT_GE(f.MemoOutput->width(), 200);
    // The active tab's close box is in sight.
    f.UpdateCloseBox(f.PageControl1->currentIndex());
    const QRect box = f.EditorPanels[f.ActiveSlot()].CloseBox;
    QTabBar* bar = f.PageControl1->tabBar();
    EXPECT_TRUE(screen.contains(QRect(bar->mapToGlobal(box.topLeft()), box.size())));
    if (f.PanelDebugger->isVisible()) {
      for (QWidget* w :
           std::initializer_list<QWidget*>{f.PanelDebugger, f.SynMemoRegisters, f.GridVariables})
        EXPECT_TRUE(whole(w)) << w->objectName().toStdString();
      // Every column of the watch grid is in sight.
      EXPECT_LE(f.GridVariables->horizontalHeader()->length(),
                f.GridVariables->viewport()->width());
      EXPECT_GE(f.SynMemoRegisters->height(), 150);
    }
  };
  // A debug session starts, stops, and starts again: its panel comes and goes.
  for (bool debugging : {true, false, true}) {
    SCOPED_TRACE(debugging);
    f.PanelDebugger->setVisible(debugging);
    check();
  }
  f.PanelDebugger->hide();
  f.close();
  wm.terminate();
  wm.waitForFinished(5000);
}

}  // namespace
}  // namespace ide
