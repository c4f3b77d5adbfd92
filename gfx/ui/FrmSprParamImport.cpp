#include "gfx/ui/FrmSprParamImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gfx/SpriteEdit.h"
#include "gfx/ui/FrmSprParam.h"
#include "gfx/ui/PixelEditor.h"

namespace gfx::ui {

TFormSprParamImport::TFormSprParamImport(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Sprite(ok) adatai");
  auto* form = new QFormLayout;
  CmbType = new QComboBox(this);
  CmbComressType = new QComboBox(this);
  fillTypeAndCompression(CmbType, CmbComressType);
  CmbMaskType = new QComboBox(this);
  CmbMaskType->addItems(
      {"-", QString::fromUtf8("Bal felső pixel"), QString::fromUtf8("Beállítandó")});
  PnlColor = new ColorPanel(this);
  PnlColor->setColor(QColor::fromRgb(kDefaultMaskColor));
  PnlColor->hide();
  auto* mask = new QHBoxLayout;
  mask->addWidget(CmbMaskType, 1);
  mask->addWidget(PnlColor);
  ChkHalfWidth = new QCheckBox(QString::fromUtf8("Felezett szélesség:"), this);
  ChkHalfWidth->setChecked(true);
  ChkFixPalette = new QCheckBox("Fix paletta:", this);
  ChkFixPalette->hide();
  PnlPalette = makePalettePanel(this, {&ColorBox1, &ColorBox2, &ColorBox3, &ColorBox4});

  PnlMatrix = new QWidget(this);
  auto* matrix = new QFormLayout(PnlMatrix);
  matrix->setContentsMargins(0, 0, 0, 0);
  TxtNamePrefix = new QLineEdit("ProbaSprite", PnlMatrix);
  TxtSprWidth = new QLineEdit("10", PnlMatrix);
  TxtSprHeight = new QLineEdit("10", PnlMatrix);
  TxtMatrixX = new QLineEdit("1", PnlMatrix);
  TxtMatrixY = new QLineEdit("1", PnlMatrix);
  for (QLineEdit* e : {TxtSprWidth, TxtSprHeight, TxtMatrixX, TxtMatrixY}) connectDigitFilter(e);
  matrix->addRow(QString::fromUtf8("Név előtag:"), TxtNamePrefix);
  matrix->addRow(QString::fromUtf8("Sprite szélesség:"), TxtSprWidth);
  matrix->addRow(QString::fromUtf8("Magasság:"), TxtSprHeight);
  matrix->addRow(QString::fromUtf8("Mátrix felbontása (x):"), TxtMatrixX);
  matrix->addRow("(y):", TxtMatrixY);

  form->addRow("Sprite tipusa:", CmbType);
  form->addRow(QString::fromUtf8("Tömörítés:"), CmbComressType);
  form->addRow("Maszk:", mask);
  form->addRow(ChkHalfWidth);
  form->addRow(ChkFixPalette);
  form->addRow(PnlPalette);
  form->addRow(PnlMatrix);

  finishSpriteDialog(this, form, BtnOk, "Ok", BtnCancel);

  connect(BtnOk, &QPushButton::clicked, this, &TFormSprParamImport::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFormSprParamImport::BtnCancelClick);
  connect(CmbType, &QComboBox::activated, this, &TFormSprParamImport::CmbTypeChange);
  connect(CmbMaskType, &QComboBox::activated, this, &TFormSprParamImport::CmbMaskTypeChange);
  connect(ChkFixPalette, &QCheckBox::clicked, this, &TFormSprParamImport::ChkFixPaletteClick);
}

void TFormSprParamImport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!activated_) {
    activated_ = true;
    FormActivate();
  }
}

void TFormSprParamImport::FormActivate() {
  PnlMatrix->setVisible(MatrixMode);
  CmbComressType->setCurrentIndex(std::min(Options & 7, 4));
  CmbMaskType->setCurrentIndex(std::min((Options >> 3) & 3, 2));
  ChkHalfWidth->setChecked(Options & 0x20);
  ChkFixPalette->setChecked(Options & 0x40);
  CmbType->setCurrentIndex(std::min<int>(SpriteType, 5));
  CmbTypeChange();
  ChkFixPaletteClick();
  QComboBox* const boxes[] = {ColorBox1, ColorBox2, ColorBox3, ColorBox4};
  for (int i = 0; i < 4; ++i) {
    if (OnFillColorBox) OnFillColorBox(boxes[i]);
    boxes[i]->setCurrentIndex(Palette4[size_t(i)] & 15);
  }
  CmbMaskTypeChange();
  adjustSize();
}

void TFormSprParamImport::CmbTypeChange() {
  const bool sixteen = CmbType->currentIndex() < 4;
  ChkHalfWidth->setVisible(sixteen);
  ChkHalfWidth->setChecked(sixteen);
  ChkFixPalette->setVisible(!sixteen);
}

void TFormSprParamImport::CmbMaskTypeChange() {
  PnlColor->setVisible(CmbMaskType->currentIndex() == 2);
}

void TFormSprParamImport::ChkFixPaletteClick() {
  PnlPalette->setVisible(ChkFixPalette->isChecked());
}

bool TFormSprParamImport::FixedPaletteChosen() const {
  return !PnlPalette->isHidden() && ChkFixPalette->isChecked();
}

std::array<uint8_t, 4> TFormSprParamImport::ChosenPalette() const {
  std::array<uint8_t, 4> p{};
  const QComboBox* const boxes[] = {ColorBox1, ColorBox2, ColorBox3, ColorBox4};
  for (size_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(std::max(boxes[i]->currentIndex(), 0));
  return p;
}

void TFormSprParamImport::BtnOkClick() {
  Options = static_cast<uint8_t>(CmbComressType->currentIndex() + CmbMaskType->currentIndex() * 8 +
                                 (ChkHalfWidth->isChecked() ? 32 : 0) +
                                 (ChkFixPalette->isChecked() ? 64 : 0));
  accept();
}

void TFormSprParamImport::BtnCancelClick() { reject(); }

}  // namespace gfx::ui
