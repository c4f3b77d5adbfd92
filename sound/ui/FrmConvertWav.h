// The WAV sample converter window "Wav file-ok konvertálása": loads an 8-bit
// mono WAV, packs its samples into 4-bit data (two or one a byte, with a
// pre-filter), optionally ZX7 compresses it, puts the data text on the
// clipboard and shows its size. The loaded samples stay, so the same file
// converts again with other choices. The logic is sound/WavConvert; the main
// window opens it with RunConvertWav.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "base/ui/Prompter.h"
#include "sound/WavConvert.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sound::ui {

class TFormConvertWav : public QDialog {
  Q_OBJECT

 public:
  explicit TFormConvertWav(QWidget* owner = nullptr);
  ~TFormConvertWav() override;

  WavFormatBytesFn OnFormatBytes;  // unset: the suite's own data lines

  void setPrompter(std::unique_ptr<base::ui::Prompter> prompter);

  QLabel* Label1;
  QLineEdit* TxtSampleName;
  QCheckBox* ChkCompress;
  QComboBox* CmbBytePerSample;
  QLabel* Label2;
  QComboBox* CmbPreFilter;
  QLabel* LblConvSize;
  QPushButton* BtnLoad;
  QPushButton* BtnConvert;

  // Reads the file at path and converts it, as the load button does.
  void LoadFile(const QString& path);
  void ConvertWav();

 public slots:
  void BtnLoadClick();
  void BtnConvertClick();

 private:
  void FormActivate();

  std::optional<std::vector<uint8_t>> WavData;  // the loaded file's samples
  std::unique_ptr<base::ui::Prompter> Prompter;
};

void RunConvertWav(QWidget* owner, WavFormatBytesFn formatBytes);

}  // namespace sound::ui
