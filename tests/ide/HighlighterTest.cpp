// The Z80 highlighter inside a real editor: styles by token and fold levels.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "ide/SynHighlighterZ80.h"

namespace ide {
namespace {

// Loads Z80 source into a real QsciScintilla editor with the lexer attached, then reads back what
// Scintilla stored for it. SetUp builds the editor, setText replaces the text and forces styling,
// and the query helpers read style bytes and fold levels. The queries only mean something after
// styling has run, so a test that edits the text directly must send SCI_COLOURISE again.
class Highlighter : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureQtApp();
    owned = std::make_unique<QsciScintilla>();
    owned->setUtf8(true);
    owned->setLexer(new TSynZ80Syn(owned.get()));
    owned->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
  }
  void setText(const char* text) {
    editor().setText(QString::fromUtf8(text));
    // Style the whole text now, as a repaint would.
    editor().SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
  }
  int style(long pos) {
    // The position is a byte offset into the UTF-8 text, not a column; a tab counts as one.
    return static_cast<int>(
        editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
  }
  int level(int line) {
    return static_cast<int>(editor().SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL,
                                                   static_cast<unsigned long>(line)));
  }
  int depth(int line) {
    // Scintilla packs flags into the same value and counts from 0x400: a header at depth 1 is
    // 0x2401, masked to 0x401, giving 1.
    return (level(line) & QsciScintillaBase::SC_FOLDLEVELNUMBERMASK) -
           QsciScintillaBase::SC_FOLDLEVELBASE;
  }
  bool header(int line) { return level(line) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG; }

  std::unique_ptr<QsciScintilla> owned;
  QsciScintilla& editor() { return *owned; }
};

TEST_F(Highlighter, StylesFollowTokens) {
  setText("\tLD A,(IX+5) ; c\n");
  EXPECT_EQ(style(1), tkKey);
  EXPECT_EQ(style(4), tkRegister);
  EXPECT_EQ(style(5), tkIdentifier);  // the comma
  EXPECT_EQ(style(6), tkSymbol);
  EXPECT_EQ(style(9), tkSymbol);
  EXPECT_EQ(style(10), tkNumber);
  EXPECT_EQ(style(13), tkComment);
}

TEST_F(Highlighter, FoldLevels) {
  struct Row {
    const char* text;
    int depth;
    bool header;
  };
  // An opening line keeps the outer depth and a closing line the inner one. The surplus closer
  // near the end must not push the depth below 0.
  const std::vector<Row> rows = {
      {"start", 0, false},    {"  ;{ block", 0, true}, {"\tnop", 1, false}, {"#Macro m", 1, true},
      {"\tld a,b", 2, false}, {"#endm", 2, false},     {"", 1, false},      {";}", 1, false},
      {"after", 0, false},    {";} extra", 0, false},  {"last", 0, false},
  };
  std::string text;
  for (const Row& r : rows) text += std::string(r.text) + "\n";
  setText(text.c_str());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(depth(static_cast<int>(i)), rows[i].depth);
    EXPECT_EQ(header(static_cast<int>(i)), rows[i].header);
  }
  // An edit above re-levels the lines below it.
  editor().insertAt(";{\n", 0, 0);
  editor().SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
  EXPECT_TRUE(header(0));
  EXPECT_EQ(depth(1), 1);
  EXPECT_EQ(depth(10), 1);
  EXPECT_EQ(depth(11), 0);
}

}  // namespace
}  // namespace ide
