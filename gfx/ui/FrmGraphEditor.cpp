#include "gfx/ui/FrmGraphEditor.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Text.h"
#include "gfx/SpriteSizeReport.h"

namespace gfx::ui {

TFrameGraphEditor::TFrameGraphEditor(QWidget* parent) : QWidget(parent) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(Worksheet::HalfSineText()));
  Sheet.OnDocumentReplaced = [this] { refresh(); };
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
  layout->addStretch(1);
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

void TFrameGraphEditor::BtnSprCompressInfoClick() {
  const std::string text = SpriteSizeReportText(Sheet);
  if (!text.empty()) showMessage(QString::fromStdString(base::text::cp1250ToUtf8(text)));
}

}  // namespace gfx::ui
