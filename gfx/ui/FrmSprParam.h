// TFormSprParam ("Sprite adatai"): the parameters of a new sprite or of the
// selected one: name, size, type, compression, font character, export boxes
// and a fixed palette. OK is refused, with a message, while the name or the
// compression does not fit.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace gfx::ui {

class TFormSprParam : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSprParam(QWidget* parent = nullptr);

  std::string OrigName;  // CP1250
  uint8_t Flags = 0;
  bool EditMode = false;
  std::array<uint8_t, 4> Palette4{0, 0, 0, 0};
  bool Max8Colors = true;
  uint8_t FontChar = 0;
  std::vector<std::string> CharNames;                   // UTF-8
  std::function<int(const std::string&)> OnFindSprite;  // CP1250 name -> index or -1
  // CP1250 name -> why the export could not carry it (UTF-8), or nullopt.
  std::function<std::optional<std::string>(const std::string&)> OnNameClash;
  std::function<void(QComboBox*)> OnFillColorBox;
  // Shows a refusal; a message box when unset.
  std::function<void(const QString&)> OnShowMessage;

  QLineEdit* TxtName = nullptr;
  QLineEdit* TxtWidth = nullptr;
  QLineEdit* TxtHeight = nullptr;
  QComboBox* CmbType = nullptr;
  QComboBox* CmbComressType = nullptr;
  QComboBox* CmbFntChar = nullptr;
  QCheckBox* ChkExpEnable = nullptr;
  QCheckBox* ChkExpCompressPal8 = nullptr;
  QCheckBox* ChkFixPalette = nullptr;
  QWidget* PnlPalette = nullptr;
  QComboBox* ColorBox1 = nullptr;
  QComboBox* ColorBox2 = nullptr;
  QComboBox* ColorBox3 = nullptr;
  QComboBox* ColorBox4 = nullptr;
  QWidget* PanelSprDrawer = nullptr;
  QListWidget* LbSpriteDrawer = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

  // Keeps the digits of text; "1" when none is left.
  static QString DigitsOnly(const QString& text);
  // Whether the CP1250 name holds an accented Hungarian letter.
  static bool HasAccent(const std::string& name);
  // The drawing routine names for a type and compression.
  static QStringList DrawerNames(int type, int compression);

 public slots:
  void FormActivate();
  void BtnOkClick();
  void BtnCancelClick();
  void CmbTypeChange();
  void CmbComressTypeChange();
  void ChkFixPaletteClick();
  void LbSpriteDrawerDblClick();
  void FillDrawerList();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refuse(const QString& text);
  void updatePal8Box();
  bool activated_ = false;
};

// Size edits keep their digits only, the caret at the end after a change.
void connectDigitFilter(QLineEdit* edit);

// Shared parts of the sprite dialogs: the type and compression items; the
// hidden fixed-palette panel with its four colour boxes; the form above OK
// and Cancel.
void fillTypeAndCompression(QComboBox* type, QComboBox* compression);
QWidget* makePalettePanel(QWidget* parent, const std::array<QComboBox**, 4>& boxes);
void finishSpriteDialog(QDialog* dialog, QLayout* form, QPushButton*& ok, const QString& okText,
                        QPushButton*& cancel);

}  // namespace gfx::ui
