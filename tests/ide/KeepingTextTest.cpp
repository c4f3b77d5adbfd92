// What the user typed, opened or saved is kept: keys pressed while Enter is
// still down, every character and byte of a source through open, Enter,
// "Asm formázása" and save, the tab a save under another name makes, the
// file that finds no free tab, and a settings file that cannot be read.
// Through the real window and real key events under the offscreen platform.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <set>

#include "FormFixture.h"
#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/ui/Prompter.h"
#include "ide/FrmMain.h"
#include "ide/OutputPane.h"
#include "tests/base/EnterOnQuestions.h"
#include "tests/base/UnreadableFiles.h"

namespace ide {
namespace {

// What the formatter makes of a line (CP1250) on its own.
std::string formattedAlone(const std::string& cp1250) {
  z80asm formatter;
  return formatter.FormatLine(cp1250, 3, 8);
}

// The same for a line that continues the operands of the line before.
std::string formattedContinuation(const std::string& cp1250) {
  z80asm formatter;
  return formatter.FormatLine(cp1250, 7, 8);
}

// The lines of a text, split at CR LF or LF.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from - (at > from && text[at - 1] == '\r')));
    from = at + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

class KeepingText : public test::FormFixture {
 protected:
  // The fixture's window, shown and holding the keyboard.
  std::unique_ptr<TFormMain> makeForm() {
    auto form = FormFixture::makeForm();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(test::takeKeyboard(form.get()));
    return form;
  }
  std::string write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(base::files::writeFile(dir.file(name), bytes));
    return dir.file(name);
  }
  static std::string read(const std::string& path) {
    return base::files::readText(path).value_or("(unreadable)");
  }
  // A menu item chosen with the keyboard, as a user does.
  static void choose(TFormMain& f, const char* action) {
    ASSERT_TRUE(test::chooseFromMenu(&f, f.findChild<QAction*>(action))) << action;
  }
  // The open dialog of "Asm file megnyitása" answered with path.
  void open(TFormMain& f, const std::string& path) {
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(path), 1});
    choose(f, "OpenAsm");
  }
  static void saveByKey(TFormMain& f) {
    ASSERT_TRUE(test::takeKeyboard(&f));
    f.CurrentEditor->setFocus();
    QTest::keyClick(f.CurrentEditor, Qt::Key_S, Qt::ControlModifier);
  }
  static void settle(TFormMain& f) {
    EXPECT_TRUE(test::pumpUntil([&] { return !f.compileThread->running() && !f.RestartPending; }))
        << "the background pass did not end";
  }
  // Line n of the editor without its line break (UTF-8), NUL bytes and all.
  static std::string lineOf(const QsciScintilla* e, int n) {
    const auto line = static_cast<unsigned long>(n);
    const long start = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    std::string text(static_cast<size_t>(std::max(end - start, 0L)) + 1, '\0');
    e->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, text.data());
    text.pop_back();
    return text;
  }
  // "" when the file at path holds want, else where it first differs.
  static std::string fileDifference(const std::string& path, const std::string& want) {
    const std::string have = read(path);
    if (have == want) return "";
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
    return "differs at byte " + std::to_string(at) + " of " + std::to_string(want.size()) + ": '" +
           have.substr(at > 20 ? at - 20 : 0, 60) + "' != '" +
           want.substr(at > 20 ? at - 20 : 0, 60) + "'";
  }
  static std::string laidOut(const std::string& cp1250) { return formattedAlone(cp1250); }
  // The editor's lines (every step-th from the first) that differ from want;
  // the first few of them named.
  static std::vector<std::string> differences(const QsciScintilla* e,
                                              const std::vector<std::string>& want, int step = 1) {
    std::vector<std::string> out;
    for (size_t i = 0; i < want.size(); ++i) {
      const int n = static_cast<int>(i) * step;
      const std::string have = lineOf(e, n);
      if (have != want[i] && out.size() < 8)
        out.push_back("line " + std::to_string(n) + ": '" + have + "' != '" + want[i] + "'");
    }
    return out;
  }
  static std::string statusText(TFormMain& f) {
    auto* bar = f.findChild<QStatusBar*>();
    return bar ? bar->currentMessage().toStdString() : "";
  }
};

// ---- keys pressed before Enter comes up

struct Rollover {
  const char* first;  // typed, then Enter goes down
  const char* next;   // its first key goes down before Enter comes up
  bool nextUpFirst;   // that key also comes up before Enter does
};
const Rollover kRollover[] = {
    {"\tnop", "ret", false},
    {"\tnop", "ret", true},
    {"ld a,1", "ld b,2", false},
    {"ld a,1", "ld b,2", true},
};

TEST_F(KeepingText, KeysPressedBeforeEnterComesUpStayWhereTheyWereTyped) {
  auto f = makeForm();
  int n = 0;
  for (const Rollover& c : kRollover) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.next + (c.nextUpFirst ? " (up first)" : ""));
    const std::string path = write("r" + std::to_string(n++) + ".zq80asm", "");
    open(*f, path);
    QsciScintilla* e = f->CurrentEditor;
    ASSERT_TRUE(e);
    e->setFocus();
    QTest::keyClicks(e, c.first);
    QTest::keyPress(e, Qt::Key_Return);
    QTest::keyPress(e, c.next[0]);
    if (c.nextUpFirst) QTest::keyRelease(e, c.next[0]);
    QTest::keyRelease(e, Qt::Key_Return);
    if (!c.nextUpFirst) QTest::keyRelease(e, c.next[0]);
    QTest::keyClicks(e, c.next + 1);
    saveByKey(*f);
    EXPECT_EQ(read(path), laidOut(c.first) + "\r\n" + c.next);
    int line = -1, index = -1;
    e->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, static_cast<int>(std::string(c.next).size()));
    settle(*f);
    f->CloseTab(f->ActiveSlot());
  }
  EXPECT_TRUE(prompter.errors.isEmpty());
}

// ---- every key that re-lays a line

struct ReLayKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const ReLayKey kReLayKeys[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier},
    {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier},
    {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
    {"Ctrl+Shift+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
};

TEST_F(KeepingText, EveryReLayKeyEndsTheLineAndKeepsTheTypedOrder) {
  auto f = makeForm();
  const char* const typed[] = {"\tld c , 2", "ret", "start: inc a"};
  const char* const last = "\tnop ; more text";
  int n = 0;
  for (const bool autoFormat : {true, false}) {
    f->Settings.AutoFormat = autoFormat;
    for (const ReLayKey& k : kReLayKeys) {
      SCOPED_TRACE(std::string(k.name) + (autoFormat ? ", AutoFormat on" : ", AutoFormat off"));
      const std::string path = write("k" + std::to_string(n++) + ".zq80asm", "");
      open(*f, path);
      QsciScintilla* e = f->CurrentEditor;
      ASSERT_TRUE(e);
      e->setFocus();
      const bool reLays = autoFormat || (k.modifiers & Qt::ControlModifier);
      std::string want;
      for (const char* line : typed) {
        QTest::keyClicks(e, line);
        QTest::keyClick(e, k.key, k.modifiers);
        want += (reLays ? laidOut(line) : std::string(line)) + "\r\n";
      }
      QTest::keyClicks(e, last);
      want += last;
      saveByKey(*f);
      EXPECT_EQ(read(path), want);
      int line = -1, index = -1;
      e->getCursorPosition(&line, &index);
      EXPECT_EQ(line, 3);
      EXPECT_EQ(index, static_cast<int>(std::string(last).size()));
      settle(*f);
      f->CloseTab(f->ActiveSlot());
    }
  }
  EXPECT_TRUE(prompter.errors.isEmpty());
}

// Enter over a selection of several lines: the selection goes, the line
// break comes in its place, and the line it finished, where the selection
// began, is the one re-laid; the lines below stay as typed.
TEST_F(KeepingText, EnterOverASelectionReLaysTheLineItFinished) {
  auto f = makeForm();
  const std::string typed[] = {"\tld a , 1", "\tld b , 2", "\tld c , 3", "\tld d , 4"};
  const std::string text = typed[0] + "\r\n" + typed[1] + "\r\n" + typed[2] + "\r\n" + typed[3];
  struct Selection {
    const char* name;
    int fromLine;
    Qt::Key key;
  };
  const Selection selections[] = {{"Shift+Down twice from the end of line 1", 0, Qt::Key_Down},
                                  {"Shift+Up twice from the end of line 3", 2, Qt::Key_Up}};
  int n = 0;
  for (const bool autoFormat : {true, false}) {
    f->Settings.AutoFormat = autoFormat;
    for (const ReLayKey& k : kReLayKeys) {
      const bool reLays = autoFormat || (k.modifiers & Qt::ControlModifier);
      if (!reLays) continue;
      for (const Selection& sel : selections) {
        SCOPED_TRACE(std::string(k.name) + " after " + sel.name +
                     (autoFormat ? ", AutoFormat on" : ", AutoFormat off"));
        const std::string path = write("s" + std::to_string(n++) + ".zq80asm", text);
        open(*f, path);
        QsciScintilla* e = f->CurrentEditor;
        ASSERT_TRUE(e);
        e->setFocus();
        e->setCursorPosition(sel.fromLine, 0);
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClick(e, sel.key, Qt::ShiftModifier);
        QTest::keyClick(e, sel.key, Qt::ShiftModifier);
        ASSERT_TRUE(e->hasSelectedText());
        QTest::keyClick(e, k.key, k.modifiers);
        saveByKey(*f);
        EXPECT_EQ(read(path), laidOut(typed[0]) + "\r\n\r\n" + typed[3]);
        int line = -1, index = -1;
        e->getCursorPosition(&line, &index);
        EXPECT_EQ(line, 1);
        EXPECT_EQ(index, 0);
        settle(*f);
        f->CloseTab(f->ActiveSlot());
      }
    }
  }
  EXPECT_TRUE(prompter.errors.isEmpty());
}

// ---- every character and byte in comments and strings

// Where a character stands in a sample line: prefix, the character, suffix.
struct SamplePlace {
  const char* prefix;
  const char* suffix;
};
const SamplePlace kPlaces[] = {
    {"ld a,1 ; x", "y"},  // a comment after code, moved to its tab stop
    {"db \"", "\",0"},    // a string
};

// A source of sample lines as the file holds them, as the editor shows them
// and as re-laying them must give them back.
struct TextSample {
  std::vector<std::string> file, shown, laid;
  void add(const std::string& fileChar, const std::string& shownChar) {
    for (const SamplePlace& p : kPlaces) {
      if (std::string(p.prefix).back() == '"' && shownChar == "\"") continue;
      file.push_back(p.prefix + fileChar + p.suffix);
      shown.push_back(p.prefix + shownChar + p.suffix);
      // The character takes the place of a plain letter: the layout is the
      // letter's.
      std::string laid =
          base::text::cp1250ToUtf8(formattedAlone(std::string(p.prefix) + "Q" + p.suffix));
      laid.replace(laid.find('Q'), 1, shownChar);
      this->laid.push_back(laid);
    }
  }
  static std::string joined(const std::vector<std::string>& lines, const char* after) {
    std::string out;
    for (const std::string& l : lines) out += l + after;
    return out;
  }
};

// Code points of every plane: all of the first 256 (the C0 and C1 controls
// and NUL among them), a stride through the rest of the basic plane with the
// ones the reports named, and a stride through the astral planes.
TextSample codePointSample() {
  std::vector<char32_t> points;
  for (char32_t c = 0; c < 0x100; ++c) points.push_back(c);
  for (char32_t c = 0x100; c < 0x10000; c += 251)
    if (c < 0xD800 || c > 0xDFFF) points.push_back(c);
  for (char32_t c : {0x2192, 0x0416, 0x03B1, 0x2028, 0x2029, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF})
    points.push_back(c);
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 0x3FF1) points.push_back(c);
  for (char32_t c : {0x1F600, 0x20000, 0xE0001, 0x10FFFF}) points.push_back(c);
  TextSample s;
  for (char32_t c : points) {
    if (c == '\r' || c == '\n') continue;  // they end the line
    std::string utf8;
    base::text::appendUtf8(utf8, c);
    s.add(utf8, utf8);
  }
  return s;
}

// The character a single byte stands for when it is not UTF-8: Windows-1250
// by the C library's converter; the five codes that page leaves unassigned
// stand for the control character of the same value.
std::string cp1250Char(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  iconv_t cd = iconv_open("UTF-8", "CP1250");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  const bool converted = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (converted) return std::string(out, sizeof out - outLeft);
  std::string c1;
  base::text::appendUtf8(c1, byte);
  return c1;
}

// Every byte value but the two line ends, as it stands in a file; with a line
// of valid UTF-8 letters among them.
TextSample byteSample() {
  TextSample s;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    s.add(std::string(1, static_cast<char>(b)), cp1250Char(static_cast<unsigned char>(b)));
  }
  const std::string letters = "; árvíztűrő tükörfúrógép ŐŰ";
  s.file.push_back(letters);
  s.shown.push_back(letters);
  s.laid.push_back(letters);
  return s;
}

// The sample as a file, opened, saved without an edit, re-laid line by line
// (Enter at each line's end, or "Asm formázása" over all), and saved again:
// each character is shown as the file means it and comes back in its place.
struct SurvivalCase {
  const char* name;
  TextSample (*sample)();
  size_t strayBytes;  // bytes the status line says were read by the code page
};
const SurvivalCase kSurvival[] = {
    {"code points", codePointSample, 0},
    {"bytes", byteSample, 256},
};

TEST_F(KeepingText, EveryCharacterAndByteSurvivesOpenEnterFormatAndSave) {
  auto f = makeForm();
  for (const SurvivalCase& c : kSurvival) {
    SCOPED_TRACE(c.name);
    const TextSample s = c.sample();
    for (const char* reLay : {"Enter", "SrcFormat"}) {
      SCOPED_TRACE(reLay);
      const std::string path =
          write(std::string(c.name[0] == 'c' ? "points-" : "bytes-") + reLay + ".zq80asm",
                TextSample::joined(s.file, "\r\n"));
      open(*f, path);
      QsciScintilla* e = f->CurrentEditor;
      ASSERT_TRUE(e);
      ASSERT_EQ(e->lines(), static_cast<int>(s.file.size()) + 1);
      EXPECT_EQ(differences(e, s.shown), std::vector<std::string>{});
      if (c.strayBytes) {
        EXPECT_NE(statusText(*f).find(std::to_string(c.strayBytes) + " byte nem UTF-8"),
                  std::string::npos)
            << statusText(*f);
      }
      // Saved unedited: the whole text, as UTF-8.
      saveByKey(*f);
      EXPECT_EQ(fileDifference(path, TextSample::joined(s.shown, "\r\n")), "");

      if (std::string(reLay) == "Enter") {
        // From the last line up, so that each line keeps its number.
        e->setFocus();
        for (int i = static_cast<int>(s.file.size()) - 1; i >= 0; --i) {
          e->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                           e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                            static_cast<unsigned long>(i)));
          QTest::keyClick(e, Qt::Key_Return);
        }
        EXPECT_EQ(differences(e, s.laid, 2), std::vector<std::string>{});
        saveByKey(*f);
        EXPECT_EQ(fileDifference(path, TextSample::joined(s.laid, "\r\n\r\n")), "");
      } else {
        choose(*f, reLay);
        EXPECT_EQ(differences(e, s.laid), std::vector<std::string>{});
        saveByKey(*f);
        EXPECT_EQ(fileDifference(path, TextSample::joined(s.laid, "\r\n")), "");
      }
      EXPECT_FALSE(f->EditorPanels[f->ActiveSlot()].Modified);
      settle(*f);
      f->CloseTab(f->ActiveSlot());
    }
  }
  EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join("\n").toStdString();
}

// A line written with Q for each of chars, with chars in their places.
std::string withCharacters(std::string line, const std::vector<std::string>& chars) {
  size_t at = 0;
  for (const std::string& c : chars) {
    at = line.find('Q', at);
    line.replace(at, 1, c);
    at += c.size();
  }
  return line;
}

TEST_F(KeepingText, TheClockCycleViewKeepsCharactersOutsideWindows1250) {
  struct Line {
    const char* withQ;
    std::vector<std::string> chars;
  };
  const Line lines[] = {
      {"\t\torg\t6639", {}},
      {"; nyíl Q jobbra, Q, Q", {"→", "Ж", "α"}},
      {"\t\tdb\t\"Q\",0\t\t; Q", {"→", "😀"}},
      {"\t\tld\ta,1\t\t; aQb", {"\x01"}},
      {"\t\tret", {}},
  };
  std::string text, formatted;
  for (const Line& l : lines) {
    text += withCharacters(l.withQ, l.chars) + "\r\n";
    formatted +=
        withCharacters(base::text::cp1250ToUtf8(formattedAlone(base::text::utf8ToCp1250(l.withQ))),
                       l.chars) +
        "\r\n";
  }
  auto f = makeForm();
  const std::string path = write("clock.zq80asm", text);
  open(*f, path);
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_TRUE(e);
  choose(*f, "CpuClockView");
  // Each line gets its clock cycles and bytes in front; what follows is the
  // line as it was.
  for (size_t i = 0; i < std::size(lines); ++i) {
    const std::string was = withCharacters(lines[i].withQ, lines[i].chars);
    const std::string shown = lineOf(e, static_cast<int>(i));
    ASSERT_GE(shown.size(), was.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - was.size()), was);
  }
  EXPECT_EQ(lineOf(e, 3).front(), '[');  // the view is on: clock cycles of ld
  // Formatting leaves the view; each line is laid out with its characters.
  choose(*f, "SrcFormat");
  saveByKey(*f);
  EXPECT_EQ(fileDifference(path, formatted), "");
  settle(*f);
}

// ---- lines the assembler refuses

TEST_F(KeepingText, ALineTheAssemblerRefusesStaysAsTypedAfterEnter) {
  auto f = makeForm();
  const std::string path = write("refused.zq80asm", "");
  open(*f, path);
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_TRUE(e);
  e->setFocus();
  const char* const refused[] = {"\tdb ,1",       "\tdb 1,,2", "\tdb 1/0", "\tjr z",
                                 "\tld a,(bc+1)", "\tjp m",    "\tdw 1,,2"};
  std::string want;
  for (const char* line : refused) {
    QTest::keyClicks(e, line);
    QTest::keyClick(e, Qt::Key_Return);
    want += std::string(line) + "\r\n";
  }
  // Taken where the source defines the name, and re-laid then.
  const char* const taken[] = {"z: nop", "\tjr z", "\tdb 1,", "\t2"};
  for (const char* line : taken) {
    QTest::keyClicks(e, line);
    QTest::keyClick(e, Qt::Key_Return);
  }
  saveByKey(*f);
  const std::string saved = read(path);
  EXPECT_EQ(saved.substr(0, want.size()), want);
  EXPECT_EQ(saved.substr(want.size()), laidOut("z: nop") + "\r\n" + laidOut("\tjr z") + "\r\n" +
                                           laidOut("\tdb 1,") + "\r\n" +
                                           formattedContinuation("\t2") + "\r\n");
  settle(*f);
}

// "Asm formázása" over the sources whose faults the golden files record:
// every line the assembler refuses keeps its text.
TEST_F(KeepingText, FormattingKeepsEveryLineTheAssemblerRefuses) {
  auto f = makeForm();
  const std::string golden = std::string(TVC_SOURCE_DIR) + "/tests/golden/";
  for (const char* name : {"errors", "errors_pass", "errors_typos"}) {
    SCOPED_TRACE(name);
    const std::string source = read(golden + "asm/" + name + ".zq80asm");
    const std::string path = write(std::string(name) + ".zq80asm", source);
    // The rows the assembler names in its messages, counted from 1.
    std::set<int> rows;
    const std::string messages = read(golden + "expected/" + name + ".msg");
    const std::string module = std::string("[Modul: ") + name + ".zq80asm]";
    for (size_t at = messages.find("[Sor: "); at != std::string::npos;
         at = messages.find("[Sor: ", at + 1))
      if (messages.compare(messages.find(']', at) + 3, module.size(), module) == 0)
        rows.insert(std::stoi(messages.substr(at + 6)));
    ASSERT_FALSE(rows.empty());
    open(*f, path);
    choose(*f, "SrcFormat");
    saveByKey(*f);
    const std::vector<std::string> before = splitLines(source), after = splitLines(read(path));
    ASSERT_EQ(after.size(), before.size());
    for (const int row : rows)
      EXPECT_EQ(after[static_cast<size_t>(row - 1)], before[static_cast<size_t>(row - 1)])
          << "row " << row;
    settle(*f);
    f->CloseTab(f->ActiveSlot());
  }
}

// ---- copy and paste inside the workbench

TEST_F(KeepingText, CopyAndPasteKeepEveryByteNulIncluded) {
  auto f = makeForm();
  const std::string line = std::string("\t\tdb\t\"a") + '\0' + "b\"\t; x" + '\0' + "y";
  const std::string path = write("nul.zq80asm", line + "\r\n");
  open(*f, path);
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_TRUE(e);
  ASSERT_EQ(lineOf(e, 0), line);
  // The whole line copied with the keys, pasted below it with the keys;
  // then cut and pasted back through the menu of the window.
  e->setFocus();
  e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
  QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line);
  e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(lineOf(e, 1), line);
  e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
  QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
  choose(*f, "Cut1");
  EXPECT_EQ(lineOf(e, 0), "");
  choose(*f, "Paste1");
  EXPECT_EQ(lineOf(e, 0), line);
  saveByKey(*f);
  EXPECT_EQ(read(path), line + "\r\n" + line);
  settle(*f);
}

// ---- questions whose Yes would throw work away

TEST_F(KeepingText, EnterOnAQuestionThatWouldDropWorkKeepsIt) {
  auto f = makeForm();
  const std::string a = write("a.zq80asm", "\tnop\r\n");
  const std::string b = write("b.zq80asm", "\tret\r\n");
  open(*f, a);
  open(*f, b);
  f->PageControl1->setCurrentIndex(0);
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_TRUE(e);
  e->setFocus();
  e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(e, "; mine");
  // Another program writes the file meanwhile.
  const std::string theirs = "\tld a,1 ; theirs\r\n";
  write("a.zq80asm", theirs);

  // From now on every question is answered by Enter, in real message boxes.
  base::ui::DialogPrompter boxes(f.get());
  f->SetPrompter(&boxes);
  tvc::test::EnterOnQuestions enter;
  // Ctrl+S asks before it writes over their version; back in the window, or
  // back on the tab, the reload is offered once. Enter keeps both.
  saveByKey(*f);
  QTabBar* tabs = f->PageControl1->tabBar();
  for (const int tab : {1, 0})
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      QPoint(tabs->tabRect(tab).left() + 8, tabs->tabRect(tab).center().y()));
  ASSERT_EQ(f->CurrentEditor, e);
  ASSERT_TRUE(test::pumpUntil([&] { return enter.asked.size() >= 2; }));
  EXPECT_EQ(enter.asked.size(), 2);
  EXPECT_EQ(enter.asked.filter("Felülírjam?").size(), 1) << enter.asked.join('|').toStdString();
  EXPECT_EQ(enter.asked.filter("Betöltsem újra?").size(), 1) << enter.asked.join('|').toStdString();
  EXPECT_EQ(read(a), theirs);
  EXPECT_EQ(lineOf(e, 1), "; mine");
  EXPECT_TRUE(f->EditorPanels[f->ActiveSlot()].Modified);
  f->SetPrompter(&prompter);
  settle(*f);
}

// ---- a note of the user's own in front of a line

TEST_F(KeepingText, ANoteInFrontOfALineLeavesTheClockCycleViewOn) {
  // The lines as the assembler reads them: what a text assembles to, with
  // the messages of its errors.
  auto assembled = [](const std::string& text) {
    base::StringList lines;
    for (const std::string& line : splitLines(text)) lines.add(line);
    z80asm a;
    a.Assemble(lines, "/tmp/note.zq80asm");
    std::string errors;
    for (const ErrorListElement& e : a.ErrorList) errors += e.Text + "\n";
    return std::make_pair(a.ProgramBytes(), errors);
  };
  auto f = makeForm();
  const std::string typed = "\t\torg\t6639\r\n[TODO] ld a,1\r\n[ 4 ] nop\r\n\t\tret\r\n";
  const std::string path = write("todo.zq80asm", typed);
  open(*f, path);
  QsciScintilla* e = f->CurrentEditor;
  ASSERT_TRUE(e);
  choose(*f, "CpuClockView");
  EXPECT_TRUE(f->MemoOutput->toPlainText().contains("Sikeres fordítás!"));
  // Every instruction gets its clock cycles and bytes, but for the lines
  // with a note of their own in front: they stay as typed.
  const std::string ret = lineOf(e, 3);
  EXPECT_EQ(lineOf(e, 1), "[TODO] ld a,1");
  EXPECT_EQ(lineOf(e, 2), "[ 4 ] nop");
  EXPECT_EQ(ret.rfind("[10\t19F2:\tC9\t]", 0), 0u) << ret;
  // Once more: nothing is added twice.
  choose(*f, "CpuClockView");
  EXPECT_EQ(lineOf(e, 1), "[TODO] ld a,1");
  EXPECT_EQ(lineOf(e, 3), ret);
  // Saved while the view is on, the text assembles as typed.
  saveByKey(*f);
  const auto [bytes, errors] = assembled(read(path));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(bytes, assembled(typed).first);
  // Formatting leaves the view; the lines with a note stay as typed.
  choose(*f, "SrcFormat");
  saveByKey(*f);
  EXPECT_EQ(read(path), laidOut("\t\torg\t6639") + "\r\n[TODO] ld a,1\r\n[ 4 ] nop\r\n" +
                            laidOut("\t\tret") + "\r\n");
  settle(*f);
}

// ---- a save under another name

TEST_F(KeepingText, SaveAsMakesTheTabTheNewFile) {
  auto f = makeForm();
  const std::string a = write("a.zq80asm", "\t\tnop\r\n");
  const std::string b = dir.file("b.zq80asm");
  open(*f, a);
  QsciScintilla* e = f->CurrentEditor;
  e->setFocus();
  e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  QTest::keyClicks(e, "; one");
  prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(b), 1});
  prompter.answers = {Prompter::Yes};
  choose(*f, "SaveAsmAs");
  EXPECT_EQ(prompter.questions.value(0).toStdString(),
            "A megadott file neve eltér a megnyitott / létrehozott file nevétől!!\r\n\r\n"
            "Biztosan átnevezed?");
  EXPECT_EQ(read(b), "\t\tnop\r\n; one");
  EXPECT_EQ(f->PageControl1->tabText(f->PageControl1->currentIndex()).trimmed(), "b.zq80asm");
  EXPECT_FALSE(f->EditorPanels[f->ActiveSlot()].Modified);

  // Ctrl+S now writes the new file; the old one keeps what it had.
  e->setFocus();
  QTest::keyClicks(e, " two");
  saveByKey(*f);
  EXPECT_EQ(read(b), "\t\tnop\r\n; one two");
  EXPECT_EQ(read(a), "\t\tnop\r\n");

  // Unsaved edits of the new file are asked about by its name when the tab
  // closes; the old file is not touched.
  e->setFocus();
  QTest::keyClicks(e, " three");
  prompter.answers = {Prompter::Yes};
  ASSERT_TRUE(f->CloseTabAsking(f->ActiveSlot()));
  EXPECT_EQ(prompter.questions.value(1).toStdString(), "b.zq80asm nincs mentve! Elmentsem?");
  EXPECT_EQ(read(b), "\t\tnop\r\n; one two three");
  EXPECT_EQ(read(a), "\t\tnop\r\n");

  // The file it became is open once: opening it again shows that tab.
  open(*f, b);
  open(*f, a);
  open(*f, b);
  EXPECT_EQ(f->PageControl1->count(), 2);
  EXPECT_TRUE(prompter.errors.isEmpty());
  settle(*f);
}

// ---- no free tab

TEST_F(KeepingText, AFileWithNoFreeTabIsRefusedWithAMessage) {
  auto f = makeForm();
  for (int i = 0; i < TFormMain::kSlotCount; ++i)
    f->OpenSourceFile(write("f" + std::to_string(i) + ".zq80asm", "\t\tnop"));
  ASSERT_EQ(f->PageControl1->count(), TFormMain::kSlotCount);
  const int active = f->ActiveSlot();
  const std::string sheet = write("w.zq80work", "");
  // The menu item, what its dialog answers.
  const std::pair<const char*, std::string> commands[] = {
      {"OpenAsm", write("x.zq80asm", "\t\tret")},
      {"NewAsm", dir.file("new.zq80asm")},
      {"OpenGraphUtil", sheet},
      {"NewGraphUtil", dir.file("new.zq80work")},
  };
  for (const auto& [command, answer] : commands) {
    SCOPED_TRACE(command);
    prompter.errors.clear();
    prompter.files.push_back(Prompter::FileChoice{QString::fromStdString(answer), 1});
    choose(*f, command);
    EXPECT_EQ(prompter.errors,
              QStringList{"Nincs több szabad lap: legfeljebb 16 lap lehet nyitva egyszerre. "
                          "Zárj be egyet, és próbáld újra."});
    EXPECT_EQ(f->PageControl1->count(), TFormMain::kSlotCount);
    EXPECT_EQ(f->ActiveSlot(), active);
  }
  // A closed tab makes room again.
  f->CloseTab(3);
  prompter.errors.clear();
  open(*f, dir.file("x.zq80asm"));
  EXPECT_EQ(f->TabFileName(f->ActiveSlot()), "x.zq80asm");
  EXPECT_TRUE(prompter.errors.isEmpty());
  settle(*f);
}

// ---- a settings file that cannot be read

TEST_F(KeepingText, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  for (const tvc::test::UnreadableWay& u : tvc::test::kUnreadableWays) {
    SCOPED_TRACE(u.name);
    const std::string ini = dir.file("q.ini");
    std::filesystem::remove(ini);
    if (!u.make(ini, "[AsmEdit]\nFontSize=20\n; my notes\n")) {
      std::printf("%s: not possible here, skipped\n", u.name);
      continue;
    }
    const std::string before = tvc::test::fileIdentity(ini);
    prompter.errors.clear();
    {
      auto f = makeForm();
      ASSERT_EQ(prompter.errors.size(), 1);
      const std::string shown = prompter.errors[0].toStdString();
      EXPECT_EQ(shown.rfind("A beállítások file-ja nem olvasható (" + ini + ": ", 0), 0u) << shown;
      EXPECT_NE(shown.find("alapértékekkel fut"), std::string::npos) << shown;
      EXPECT_EQ(f->Settings.FontSize, WorkbenchSettings().FontSize);
      // Every way the workbench writes its settings: a file opened goes to the
      // recent list, the compiler switch, the session at close.
      open(*f, write("s.zq80asm", "\t\tnop"));
      ASSERT_TRUE(test::takeKeyboard(f.get()));
      QTest::keyClick(f->CurrentEditor, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
      settle(*f);
      EXPECT_TRUE(f->close());
    }
    EXPECT_EQ(prompter.errors.size(), 1) << prompter.errors.join("\n").toStdString();
    EXPECT_EQ(tvc::test::fileIdentity(ini), before);
    std::filesystem::permissions(ini, std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace ide
