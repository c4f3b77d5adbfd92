// The sound effect editor window for real (offscreen): steps typed into its
// grid, the export of every generator with the values it refuses, and the
// question before typed steps are dropped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "sound/NoteDivider.h"
#include "sound/ui/FrmSoundEffectEditor.h"
#include "tests/base/TestApp.h"
#include "tests/sound/ScriptedPrompter.h"

namespace sound::ui {
namespace {

class EffectEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    tvc::test::app();
    open();
  }
  void open() {
    script = Script{};
    editor = std::make_unique<TFormSoundEffectEditor>();
    editor->setPrompter(std::make_unique<ScriptedPrompter>(script));
    editor->show();
    QApplication::setActiveWindow(editor.get());
  }
  QPoint cellPoint(int row, int column) {
    return editor->DGrid->visualRect(editor->DGrid->model()->index(row, column)).center();
  }
  // Clicks the cell, types the text (the first key opens the cell editor)
  // and commits it with Return.
  void typeCell(int row, int column, const QString& text) {
    QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(row, column));
    editor->DGrid->setFocus();
    QTest::keyClicks(editor->DGrid, text.left(1));
    ASSERT_TRUE(editor->Editing());
    QTest::keyClicks(editor->CmbEdit->lineEdit(), text.mid(1));
    QTest::keyClick(editor->CmbEdit->lineEdit(), Qt::Key_Return);
    ASSERT_FALSE(editor->Editing());
  }
  // A row of Delay, Pitch and Volume; a new row is added below the last one
  // with Down.
  void typeStep(int row, const QString& delay, const QString& pitch, const QString& volume) {
    if (row == editor->DGrid->rowCount()) {
      QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(row - 1, 2));
      editor->DGrid->setFocus();
      QTest::keyClick(editor->DGrid, Qt::Key_Down);
    }
    typeCell(row, 2, delay);
    typeCell(row, 3, pitch);
    typeCell(row, 4, volume);
  }
  QString cell(int row, int column) {
    const QTableWidgetItem* item = editor->DGrid->item(row, column);
    return item ? item->text() : QString();
  }

  Script script;
  std::unique_ptr<TFormSoundEffectEditor> editor;
};

TEST_F(EffectEditorWindow, EveryGeneratorRefusesWhatItCannotPlayAtItsCell) {
  struct Case {
    int generator;
    const char* delay;
    const char* pitch;
    const char* volume;
    int column;        // the cell shown; 0: exported
    const char* says;  // the message, or a part of it
  };
  const std::string c1 = UnplayableNotesMessage({"C-1"});
  const Case cases[] = {
      {0, "5", "C-1", "15", 0, ""},
      {0, "127", "4095", "0", 0, ""},
      {1, "1", "1023", "3", 0, ""},
      {1, "5", "A-3", "3", 0, ""},
      {1, "5", "C-1", "3", 3, c1.c_str()},
      {1, "5", "1024", "3", 3, "1 és 1023 között"},
      {0, "5", "4096", "3", 3, "1 és 4095 között"},
      {0, "5", "5000", "3", 3, "1 és 4095 között"},
      {0, "0", "100", "3", 2, "1 és 127 között"},
      {1, "128", "100", "3", 2, "1 és 127 között"},
      {0, "200", "100", "3", 2, "1 és 127 között"},
      {0, "5", "100", "16", 4, "0 és 15 között"},
      {1, "5", "100", "20", 4, "0 és 15 között"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.generator) + ": " + c.delay + " " + c.pitch + " " + c.volume);
    open();
    editor->CmbHanggenSel->setCurrentIndex(c.generator);
    typeStep(0, "1", "100", "1");
    typeStep(1, c.delay, c.pitch, c.volume);
    QApplication::clipboard()->setText("the user's text");
    QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
    if (c.column == 0) {
      EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join('\n').toStdString();
      EXPECT_TRUE(QApplication::clipboard()->text().contains("\tEffect1:"));
      continue;
    }
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].contains(QString::fromUtf8(c.says)))
        << script.messages[0].toStdString();
    EXPECT_EQ(editor->DGrid->currentRow(), 1);
    EXPECT_EQ(editor->DGrid->currentColumn(), c.column);
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's text");
  }
}

TEST_F(EffectEditorWindow, EscAsksBeforeTypedStepsAreDropped) {
  // Nothing typed: Esc closes without a question.
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(script.questions.isEmpty());

  // Every control that changes what the export writes.
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"delay", [&] { typeCell(0, 2, "5"); }},
      {"pitch", [&] { typeCell(0, 3, "c#2"); }},
      {"volume", [&] { typeCell(0, 4, "7"); }},
      {"loop mark",
       [&] {
         QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(0, 1));
         QTest::mouseDClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(0, 1));
       }},
      {"name",
       [&] {
         editor->TxtSoundName->setFocus();
         QTest::keyClicks(editor->TxtSoundName, "2");
       }},
      {"C form", [&] { QTest::mouseClick(editor->ChkCsource, Qt::LeftButton); }},
      {"generator",
       [&] {
         editor->CmbHanggenSel->setFocus();
         QTest::keyClick(editor->CmbHanggenSel, Qt::Key_Down);
       }},
      {"a typed value left open",
       [&] {
         QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(0, 2));
         editor->DGrid->setFocus();
         QTest::keyClicks(editor->DGrid, "9");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    c.edit();
    script.answers.push_back(false);
    QTest::keyClick(editor->Editing() ? static_cast<QWidget*>(editor->CmbEdit->lineEdit())
                                      : static_cast<QWidget*>(editor.get()),
                    Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    ASSERT_EQ(script.questions.size(), 1);
    EXPECT_EQ(script.questions[0],
              QString::fromUtf8("A hangeffekt nincs exportálva! Exportáljam?"));
  }

  // Yes exports and closes; an export that is refused keeps the window and
  // the steps; after an export Esc asks nothing.
  open();
  typeStep(0, "3", "1000", "15");
  script.answers.push_back(true);
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(QApplication::clipboard()->text().contains("1000+(15*4096)"));

  open();
  typeStep(0, "0", "1000", "15");
  script.answers.push_back(true);
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(cell(0, 2), "0");
  typeCell(0, 2, "4");
  QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
  const int asked = static_cast<int>(script.questions.size());
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(script.questions.size(), asked);
}

// Steps typed from the keyboard alone, as the help page says: each key goes
// to the widget that has the keyboard focus; a value is typed and closed
// with Enter, Down below a complete last row adds the next row.
TEST_F(EffectEditorWindow, StepsTypedWithEnterAndDownAllArrive) {
  struct Step {
    const char* delay;
    const char* pitch;
    const char* volume;
  };
  const Step steps[] = {{"3", "1000", "15"},
                        {"4", "C-2", "10"},
                        {"5", "2000", "8"},
                        {"6", "D#3", "1"},
                        {"7", "300", "12"}};
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  auto key = [](Qt::Key k) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, k);
  };
  auto type = [](const char* text) {
    for (const char* c = text; *c; ++c) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClicks(focus, QString(QChar(*c)));
    }
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    if (i > 0) key(Qt::Key_Down);
    EXPECT_EQ(editor->DGrid->currentRow(), static_cast<int>(i));
    EXPECT_EQ(editor->DGrid->currentColumn(), 2);
    for (const char* value : {steps[i].delay, steps[i].pitch, steps[i].volume}) {
      type(value);
      key(Qt::Key_Return);
    }
    EXPECT_EQ(editor->DGrid->currentColumn(), 4);
    EXPECT_EQ(QApplication::focusWidget(), editor->DGrid);
  }
  ASSERT_EQ(editor->DGrid->rowCount(), static_cast<int>(std::size(steps)));
  for (size_t i = 0; i < std::size(steps); ++i) {
    const int r = static_cast<int>(i);
    EXPECT_EQ(cell(r, 2), steps[i].delay) << r;
    EXPECT_EQ(cell(r, 3), steps[i].pitch) << r;
    EXPECT_EQ(cell(r, 4), steps[i].volume) << r;
  }
  QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.contains("1000+(15*4096)")) << text.toStdString();
  EXPECT_TRUE(text.contains("300+(12*4096)")) << text.toStdString();
  EXPECT_EQ(text.count("\tdw\t"), static_cast<int>(std::size(steps)));
}

// A value typed into a cell is kept whichever way the user leaves the cell:
// every key that moves on, and a click elsewhere, first puts the typed text
// into its cell and then moves as the key does in the grid (Down below the
// last, complete row adds a row). The export writes what was typed.
TEST_F(EffectEditorWindow, EveryWayOutOfACellKeepsWhatWasTyped) {
  struct Column {
    int column;
    const char* typed;
  };
  const Column columns[] = {{2, "15"}, {3, "G-6"}, {4, "7"}};
  using Cell = std::pair<int, int>;  // row, column
  struct Leave {
    const char* name;
    std::function<void()> act;
    std::function<Cell(int)> then;  // the current cell after it, from the typed cell's column
    int rows;                       // the grid's rows after it
  };
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
    return [k, m] {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::keyClick(focus, k, m);
    };
  };
  auto at = [](int row, int column) { return [=](int) { return Cell{row, column}; }; };
  auto sameColumn = [](int row) { return [=](int c) { return Cell{row, c}; }; };
  // Enter stops at Volume; Tab goes on from Volume to the first cell of the
  // next row, from the last row to the first.
  auto enter = [](int c) { return Cell{1, std::min(c + 1, 4)}; };
  auto tab = [](int c) { return c < 4 ? Cell{1, c + 1} : Cell{0, 0}; };
  auto backTab = [](int c) { return Cell{1, c - 1}; };
  const Leave leaves[] = {
      {"Down", key(Qt::Key_Down), at(2, 2), 3},
      {"Up", key(Qt::Key_Up), sameColumn(0), 2},
      {"Page Down", key(Qt::Key_PageDown), sameColumn(1), 2},
      {"Page Up", key(Qt::Key_PageUp), sameColumn(0), 2},
      {"Return", key(Qt::Key_Return), enter, 2},
      {"keypad Enter", key(Qt::Key_Enter, Qt::KeypadModifier), enter, 2},
      {"Tab", key(Qt::Key_Tab), tab, 2},
      {"Shift+Tab", key(Qt::Key_Backtab, Qt::ShiftModifier), backTab, 2},
      {"a click on another cell",
       [this] {
         QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(0, 1));
       },
       at(0, 1), 2},
      {"a click on the name", [this] { QTest::mouseClick(editor->TxtSoundName, Qt::LeftButton); },
       sameColumn(1), 2},
  };
  for (const Column& c : columns) {
    for (const Leave& leave : leaves) {
      SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.column) + ", left by " +
                   leave.name);
      open();
      ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
      // The cell typed into is the only empty one of the last row.
      std::vector<EffectStep> steps = {{"", "3", "2000", "12"}, {"", "4", "1000", "9"}};
      EffectStep& last = steps[1];
      std::string& typedCell = c.column == 2   ? last.Delay
                               : c.column == 3 ? last.Pitch
                                               : last.Volume;
      typedCell.clear();
      editor->SetSteps(steps);
      QTest::mouseClick(editor->DGrid->viewport(), Qt::LeftButton, {}, cellPoint(1, c.column));
      for (const char* ch = c.typed; *ch; ++ch) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, QString(QChar(*ch)));
      }
      ASSERT_TRUE(editor->Editing());
      leave.act();
      EXPECT_FALSE(editor->Editing());
      typedCell = c.typed;
      for (int r = 0; r < 2; ++r) {
        const EffectStep& s = steps[static_cast<size_t>(r)];
        EXPECT_EQ(cell(r, 2).toStdString(), s.Delay) << r;
        EXPECT_EQ(cell(r, 3).toStdString(), s.Pitch) << r;
        EXPECT_EQ(cell(r, 4).toStdString(), s.Volume) << r;
      }
      EXPECT_EQ(editor->DGrid->rowCount(), leave.rows);
      EXPECT_EQ(Cell(editor->DGrid->currentRow(), editor->DGrid->currentColumn()),
                leave.then(c.column));
      // The export writes the typed value.
      QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
      EXPECT_TRUE(script.messages.isEmpty()) << script.messages.join('\n').toStdString();
      const auto want = ExportSoundEffect(steps, kDefaultEffectName, false, 0, NoteDivider);
      ASSERT_TRUE(want.has_value());
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), *want);
    }
  }
}

// A name the assembler does not take as a label is written under another
// one, and the editor says so.
TEST_F(EffectEditorWindow, ANameMadeIntoALabelIsTold) {
  editor->TxtSoundName->setFocus();
  editor->TxtSoundName->selectAll();
  QTest::keyClicks(editor->TxtSoundName, "hl");
  typeStep(0, "3", "1000", "15");
  QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("\t_hl:"));
  ASSERT_EQ(script.messages.size(), 1);
  EXPECT_TRUE(script.messages[0].contains("\"hl\"") && script.messages[0].contains("\"_hl\""))
      << script.messages[0].toStdString();
}

}  // namespace
}  // namespace sound::ui
