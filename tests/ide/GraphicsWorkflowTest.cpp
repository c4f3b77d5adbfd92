// A game's graphics from the first pixel to the CAS file, all through the
// workbench window under the offscreen platform: a new worksheet, a sprite
// made and painted in the frame, placed in a scene, exported into the code
// tab and built with the window's build command, twice over.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "FormFixture.h"
#include "base/Files.h"
#include "gfx/Tvcsprite.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/FrmSprParam.h"
#include "gfx/ui/PixelEditor.h"
#include "gfx/ui/SceneTab.h"
#include "gfx/ui/SpritePanel.h"
#include "ide/FrmEditTabSel.h"
#include "ide/OutputPane.h"

namespace ide {
namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Where the bytes of needle first occur in haystack; -1 when nowhere.
long find(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  return at == haystack.end() ? -1 : long(at - haystack.begin());
}

class GraphicsWorkflow : public test::FormFixture {};

// In the workbench the sprite dialog knows the routine library's names: a
// sprite whose C label would be a routine's ("qstrlen") is refused there,
// naming the label, and another name is taken.
TEST_F(GraphicsWorkflow, ASpriteIsNotNamedLikeARoutineOfTheLibrary) {
  auto f = makeForm();
  prompter.files = {Prompter::FileChoice{QString::fromStdString(dir.file("art.zq80work")), 1}};
  f->findChild<QAction*>("NewGraphUtil")->trigger();
  const int slot = f->WorksheetSlot();
  ASSERT_GE(slot, 0);
  gfx::ui::TFrameGraphEditor* frame = f->EditorPanels[slot].GraphicsFrame;
  for (const char* name : {"strlen", "hero"}) {
    SCOPED_TRACE(name);
    prompter.warnings.clear();
    QTimer::singleShot(0, [name] {
      auto* d = qobject_cast<gfx::ui::TFormSprParam*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->TxtName->setText(name);
      d->TxtWidth->setText("8");
      d->TxtHeight->setText("2");
      d->BtnOk->click();
      if (d->isVisible()) d->BtnCancel->click();
    });
    frame->Sprites->BtnSprEditNewSprite->click();
    const bool refused = std::string(name) == "strlen";
    ASSERT_EQ(prompter.warnings.size(), refused ? 1 : 0)
        << prompter.warnings.join('\n').toStdString();
    if (refused) {
      EXPECT_TRUE(prompter.warnings[0].contains("(qstrlen)")) << prompter.warnings[0].toStdString();
    }
  }
  ASSERT_EQ(frame->Sheet.Sprites.size(), 1u);
  EXPECT_EQ(frame->Sheet.Sprite(0).Name, "hero");
}

TEST_F(GraphicsWorkflow, PaintPlaceExportAndBuildTwice) {
  auto f = makeForm();
  f->Settings.DefPathCas = dir.path();
  ASSERT_TRUE(base::files::writeFile(dir.file("game.zq80asm"),
                                     "\t\torg\t6639\r\n"
                                     "start\tjr\tstart\r\n"
                                     "#pragma rem START_GFX_DATA\r\n"
                                     "#pragma rem END_GFX_DATA\r\n"
                                     "\t\tdb\t'end'\r\n"));
  ASSERT_TRUE(f->OpenSourceFile(dir.file("game.zq80asm")));
  QsciScintilla* code = f->CurrentEditor;

  // A new worksheet from the File menu.
  prompter.files = {Prompter::FileChoice{QString::fromStdString(dir.file("art.zq80work")), 1}};
  f->findChild<QAction*>("NewGraphUtil")->trigger();
  const int slot = f->WorksheetSlot();
  ASSERT_GE(slot, 0);
  gfx::ui::TFrameGraphEditor* frame = f->EditorPanels[slot].GraphicsFrame;
  gfx::Worksheet& sheet = frame->Sheet;

  // "Új sprite": the real dialog, answered from inside its own loop.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<gfx::ui::TFormSprParam*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->TxtName->setText("hero");
    d->TxtWidth->setText("8");
    d->TxtHeight->setText("2");
    d->CmbType->setCurrentIndex(1);  // 16 colours, opaque
    d->BtnOk->click();
  });
  frame->Sprites->BtnSprEditNewSprite->click();
  ASSERT_EQ(sheet.Sprites.size(), 1u);
  ASSERT_EQ(sheet.Sprite(0).Name, "hero");

  // A stroke with the left pen across the top row (16 x 8 screen pixels a
  // sprite pixel at this zoom), and one pixel of the second row.
  QWidget* img = frame->Sprites->ImgSprEditor;
  mouse(img, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
  for (int x = 18; x < 8 * 16; x += 16)
    mouse(img, QEvent::MouseMove, {x, 2}, Qt::NoButton, Qt::LeftButton);
  mouse(img, QEvent::MouseButtonRelease, {8 * 16 - 2, 2}, Qt::LeftButton, Qt::NoButton);
  mouse(img, QEvent::MouseButtonPress, {3 * 16 + 2, 10}, Qt::LeftButton, Qt::LeftButton);
  mouse(img, QEvent::MouseButtonRelease, {3 * 16 + 2, 10}, Qt::LeftButton, Qt::NoButton);
  const gfx::Bytes painted = sheet.Sprite(0).Pixels;
  ASSERT_EQ(painted, (gfx::Bytes{0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x0A, 0x00, 0x00}));

  // Into a new scene, at the place position.
  frame->TabSheetScene->BtnSceneNew->click();
  frame->TabSheetScene->BtnNewSceneRow->click();
  ASSERT_EQ(sheet.Scenes.size(), 1u);
  ASSERT_EQ(sheet.Scene(0).Rows.size(), 1u);
  EXPECT_EQ(sheet.Scene(0).Rows[0].SpriteName, "hero");

  // The sprite's bytes as the encoder makes them for the target.
  gfx::TVCSprite encoder;
  gfx::Bytes pixels = painted;
  ASSERT_GT(
      encoder.Convert("hero", sheet.Sprite(0).Type, 8, 2, sheet.Sprite(0).Flags, pixels, nullptr),
      0);
  const gfx::Bytes spriteBytes = encoder.ConvertedData;
  ASSERT_EQ(spriteBytes.size(), 8u);

  int dialogs = 0;
  f->ShowModal = [&dialogs](QDialog& d) {
    auto& dialog = dynamic_cast<TFormEditTabSel&>(d);
    ++dialogs;
    dialog.show();
    dialog.BtnOk->click();
    const int result = dialog.result();
    dialog.hide();
    return result;
  };
  std::vector<uint8_t> first;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(f->ActivateWorksheetTab());
    f->WorksheetToPrgData->trigger();
    ASSERT_EQ(dialogs, round + 1);
    // The code tab is in front with one copy of the data between the markers.
    ASSERT_EQ(f->CurrentEditor, code);
    const QString text = code->text();
    EXPECT_EQ(text.count("#pragma rem START_GFX_DATA"), 1);
    EXPECT_EQ(text.count("#pragma rem END_GFX_DATA"), 1);
    EXPECT_TRUE(text.contains("hero"));
    EXPECT_TRUE(text.endsWith("\t\tdb\t'end'\r\n"));

    std::remove(dir.file("game.cas").c_str());
    f->findChild<QAction*>("CompileAsm")->trigger();
    f->WaitForBuilds();
    const std::string pane = f->MemoOutput->toPlainText().toStdString();
    EXPECT_NE(pane.find("Sikeres fordítás!"), std::string::npos) << pane;
    const auto cas = base::files::readFile(dir.file("game.cas"));
    ASSERT_TRUE(cas.has_value()) << pane;
    EXPECT_GE(find(*cas, spriteBytes), 0) << "the painted sprite is not in the CAS";
    if (round == 0)
      first = *cas;
    else
      EXPECT_EQ(*cas, first) << "a second export and build gave other bytes";
  }
}

}  // namespace
}  // namespace ide
