// TFormSprParamImport ("Sprite(ok) adatai"): type, compression, transparency,
// half width and fixed palette of sprites made from bitmaps, and in matrix
// mode the name prefix, cell size and matrix size. Options carries the
// choices in and out as one ImportOptions byte.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace gfx::ui {

class ColorPanel;

class TFormSprParamImport : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSprParamImport(QWidget* parent = nullptr);

  bool MatrixMode = false;
  std::function<void(QComboBox*)> OnFillColorBox;
  uint8_t Options = 0;
  uint8_t SpriteType = 0;
  std::array<uint8_t, 4> Palette4{0, 0, 0, 0};

  QComboBox* CmbType = nullptr;
  QComboBox* CmbComressType = nullptr;
  QComboBox* CmbMaskType = nullptr;
  ColorPanel* PnlColor = nullptr;
  QCheckBox* ChkHalfWidth = nullptr;
  QCheckBox* ChkFixPalette = nullptr;
  QWidget* PnlPalette = nullptr;
  QComboBox* ColorBox1 = nullptr;
  QComboBox* ColorBox2 = nullptr;
  QComboBox* ColorBox3 = nullptr;
  QComboBox* ColorBox4 = nullptr;
  QWidget* PnlMatrix = nullptr;
  QLineEdit* TxtNamePrefix = nullptr;
  QLineEdit* TxtSprWidth = nullptr;
  QLineEdit* TxtSprHeight = nullptr;
  QLineEdit* TxtMatrixX = nullptr;
  QLineEdit* TxtMatrixY = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  // The fixed palette chosen, when the box is ticked and its panel shown.
  bool FixedPaletteChosen() const;
  std::array<uint8_t, 4> ChosenPalette() const;

 public slots:
  void FormActivate();
  void BtnOkClick();
  void BtnCancelClick();
  void CmbTypeChange();
  void CmbMaskTypeChange();
  void ChkFixPaletteClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool activated_ = false;
};

}  // namespace gfx::ui
