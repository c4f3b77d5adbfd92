#include "gfx/ui/FrmGraphEditor.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "gfx/SpriteSizeReport.h"
#include "gfx/ui/AnimTab.h"
#include "gfx/ui/CollisionTab.h"
#include "gfx/ui/SceneTab.h"

namespace gfx::ui {

TFrameGraphEditor::TFrameGraphEditor(QWidget* parent) : QWidget(parent) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(Worksheet::HalfSineText()));
  Sheet.OnDocumentReplaced = [this] { refresh(); };
}

// The pages use the worksheet: they go before it.
TFrameGraphEditor::~TFrameGraphEditor() {
  Sheet.OnDocumentReplaced = nullptr;
  delete PageControlScene;
}

void TFrameGraphEditor::InitEditor() {
  Sheet.InitEditor();
  if (OnFormatBytes) Sheet.OnFormatBytes = OnFormatBytes;
  if (OnFormatWords) Sheet.OnFormatWords = OnFormatWords;
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  LblSummary = new QLabel(this);
  LblSummary->setObjectName("LblSummary");
  BtnSprCompressInfo = new QPushButton("?", this);
  BtnSprCompressInfo->setObjectName("BtnSprCompressInfo");
  connect(BtnSprCompressInfo, &QPushButton::clicked, this,
          &TFrameGraphEditor::BtnSprCompressInfoClick);
  buttons->addWidget(LblSummary, 1);
  buttons->addWidget(BtnSprCompressInfo);
  layout->addLayout(buttons);
  PageControlScene = new QTabWidget(this);
  PageControlScene->setObjectName("PageControlScene");
  TabSheetScene = new SceneTab(Sheet, *this, PageControlScene);
  TabSheetScene->setObjectName("TabSheetScene");
  PageControlScene->addTab(TabSheetScene, "Pálya szerkesztő");
  TabSheetAnim = new AnimTab(Sheet, *this, PageControlScene);
  TabSheetAnim->setObjectName("TabSheetAnim");
  PageControlScene->addTab(TabSheetAnim, "Animátor");
  TabSheetAnim->Anim.SceneBuffer = &TabSheetScene->Editor.SceneViewBuffer;
  // The collision table's page exists but its tab stays hidden.
  TabSheetTazmorTable = new CollisionTab(Sheet, *this, PageControlScene);
  TabSheetTazmorTable->setObjectName("TabSheetTazmorTable");
  PageControlScene->addTab(TabSheetTazmorTable, "Tazmor tábla");
  PageControlScene->setTabVisible(2, false);
  layout->addWidget(PageControlScene, 1);
  refresh();
}

void TFrameGraphEditor::showMessage(const QString& text) {
  if (OnShowMessage)
    OnShowMessage(text);
  else
    QMessageBox::information(this, QString(), text);
}

void TFrameGraphEditor::refresh() {
  if (!LblSummary) return;
  TabSheetScene->RefreshAll();
  TabSheetAnim->RefreshAll();
  LblSummary->setText(QString("%1 sprite, %2 pálya, %3 animáció")
                          .arg(Sheet.Sprites.size())
                          .arg(Sheet.Scenes.size())
                          .arg(Sheet.Anims.size()));
}

bool TFrameGraphEditor::SaveWorksheet(const std::string& path) {
  std::string error;
  if (Sheet.SaveWorksheet(path, &error)) return true;
  showMessage(QString::fromStdString(error));
  return false;
}

bool TFrameGraphEditor::LoadWorksheet(const std::string& path) {
  std::string error;
  if (Sheet.LoadWorksheet(path, &error)) return true;
  showMessage(QString::fromStdString(error));
  return false;
}

void TFrameGraphEditor::Undo() { Sheet.Undo(); }
void TFrameGraphEditor::Redo() { Sheet.Redo(); }

void TFrameGraphEditor::FillColorBox(QComboBox* box) const {
  box->clear();
  for (const ColorBoxItem& c : colorTable()) {
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(c.Rgb));
    box->addItem(QIcon(swatch), QString::fromUtf8(c.Name), QColor::fromRgb(c.Rgb));
  }
}

bool TFrameGraphEditor::AskYesNo(const QString& text) {
  if (OnAskQuestion) return OnAskQuestion(text);
  return QMessageBox::warning(this, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TFrameGraphEditor::SetupGridColumns(QTableWidget* grid, const std::string& spec) {
  const auto columns = asmtext::SetupGridColumns(spec, grid->columnCount());
  if (!columns) return;
  grid->horizontalHeader()->setMinimumSectionSize(0);
  for (const asmtext::GridColumn& c : *columns) {
    grid->setColumnWidth(c.Column, c.Width);
    grid->setHorizontalHeaderItem(
        c.Column, new QTableWidgetItem(c.HasTitle ? QString::fromStdString(c.Title) : QString()));
  }
}

void TFrameGraphEditor::RefreshSceneSelection() {
  if (TabSheetScene && Sheet.SelectedScene >= 0) TabSheetScene->LBoxSceneHeadClick();
}

bool TFrameGraphEditor::HandleSceneDeleteKey(int key) {
  if (!PageControlScene || PageControlScene->currentWidget() != TabSheetScene ||
      key != Qt::Key_Delete)
    return false;
  TabSheetScene->BtnDelSceneRowClick();
  return true;
}

bool TFrameGraphEditor::SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step,
                                            const QPoint& globalPos) {
  return TabSheetScene && TabSheetScene->SceneViewMouseWheel(mods, step, globalPos);
}

void TFrameGraphEditor::BtnSprCompressInfoClick() {
  const std::string text = SpriteSizeReportText(Sheet);
  if (!text.empty()) showMessage(QString::fromStdString(base::text::cp1250ToUtf8(text)));
}

}  // namespace gfx::ui
