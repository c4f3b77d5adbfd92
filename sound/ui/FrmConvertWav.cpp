/*
 * Takes a picked WAV file through reading, naming and packing in one go, and leaves the assembly
 * text on the clipboard. LoadFile fills WavData and the name field, then ConvertWav reads the
 * current choices from the widgets, so the convert button can run it again without reading the
 * file. Names cross from Qt's Unicode to CP1250 on the way into the converter and its text crosses
 * back on the way out. Refusals go to Prompter, while exceptions are caught only in the two button
 * slots, so a direct caller of LoadFile or ConvertWav gets them itself.
 */
#include "sound/ui/FrmConvertWav.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "base/Files.h"
#include "base/Text.h"
#include "sound/LabelNote.h"

namespace sound::ui {

TFormConvertWav::TFormConvertWav(QWidget* owner)
    : QDialog(owner), Prompter(std::make_unique<base::ui::DialogPrompter>(this)) {
  setWindowTitle("Wav file-ok konvertálása");
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel("Hangminta neve:", this);
  TxtSampleName = new QLineEdit(kDefaultSampleName, this);
  TxtSampleName->setObjectName("TxtSampleName");
  ChkCompress = new QCheckBox("ZX7 tömörítés:", this);
  ChkCompress->setObjectName("ChkCompress");
  ChkCompress->setChecked(true);
  CmbBytePerSample = new QComboBox(this);
  CmbBytePerSample->setObjectName("CmbBytePerSample");
  // The order of the items carries meaning: ConvertWav reads index 0 as two samples a byte and the
  // other index as one.
  CmbBytePerSample->addItems({"1 byte-on 2 hangminta tárolva", "1 byte-on 1 hangminta tárolva"});
  Label2 = new QLabel("Elő szűrés:", this);
  CmbPreFilter = new QComboBox(this);
  CmbPreFilter->setObjectName("CmbPreFilter");
  // The index is handed on as preFilter, so the items must stay in the order 0 "4 bit" to 3 "1
  // bit".
  CmbPreFilter->addItems({"4 bit", "3 bit", "2 bit", "1 bit"});
  LblConvSize = new QLabel("Konvertált méret:  00000 kb", this);
  LblConvSize->setObjectName("LblConvSize");
  LblConvSize->setStyleSheet("color: blue; font-weight: bold;");
  BtnLoad = new QPushButton("Betöltés", this);
  BtnLoad->setObjectName("BtnLoad");
  BtnConvert = new QPushButton("Konvertálás, vágólapra helyezés", this);
  BtnConvert->setObjectName("BtnConvert");
  // Push buttons in a QDialog are auto-default, so without this Return in the name field would
  // press one of them.
  BtnLoad->setAutoDefault(false);
  BtnConvert->setAutoDefault(false);

  grid->addWidget(Label1, 0, 0);
  grid->addWidget(TxtSampleName, 0, 1);
  grid->addWidget(ChkCompress, 1, 0, 1, 2);
  grid->addWidget(CmbBytePerSample, 2, 0, 1, 2);
  grid->addWidget(Label2, 3, 0);
  grid->addWidget(CmbPreFilter, 3, 1);
  grid->addWidget(LblConvSize, 4, 0, 1, 2);
  grid->addWidget(BtnLoad, 5, 0);
  grid->addWidget(BtnConvert, 5, 1);

  connect(BtnLoad, &QPushButton::clicked, this, &TFormConvertWav::BtnLoadClick);
  connect(BtnConvert, &QPushButton::clicked, this, &TFormConvertWav::BtnConvertClick);
  FormActivate();
}

TFormConvertWav::~TFormConvertWav() = default;

// Takes over the prompter and destroys the previous one. It must not be null, since the later
// calls use it without a check.
void TFormConvertWav::setPrompter(std::unique_ptr<base::ui::Prompter> prompter) {
  Prompter = std::move(prompter);
}

void TFormConvertWav::FormActivate() {
  CmbBytePerSample->setCurrentIndex(0);
  CmbPreFilter->setCurrentIndex(0);
}

void TFormConvertWav::BtnLoadClick() {
  try {
    if (const auto path = Prompter->OpenFileName("WAV fileok|*.wav|Minden file|*.*"))
      LoadFile(*path);
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
  }
}

void TFormConvertWav::LoadFile(const QString& path) {
  const auto file = base::files::readFile(path.toStdString());
  if (!file) {
    Prompter->ShowError(QString("A(z) \"%1\" file nem olvasható.").arg(path));
    return;
  }
  std::string why;
  auto samples = ReadWavSamples(*file, &why);
  if (!samples) {
    Prompter->ShowError(
        QString("%1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(why)));
    return;
  }
  // Replaced only after the reader accepted the file, so a failed load keeps the earlier samples
  // and name ready to convert.
  WavData = std::move(samples);
  // The name without its folder and without the extension's text, shown as
  // the label the text will carry.
  QString name = QFileInfo(path).fileName();
  // The suffix is spelled as in the file name, so the case-sensitive removal also fits capitals:
  // KICK.WAV gives KICK.
  if (const QString ext = QFileInfo(path).suffix(); !ext.isEmpty()) name.remove("." + ext);
  TxtSampleName->setText(QString::fromStdString(
      base::text::cp1250ToUtf8(SampleLabel(base::text::utf8ToCp1250(name.toStdString())))));
  // Has to follow the setText above, because the conversion takes the name from the field.
  ConvertWav();
}

void TFormConvertWav::ConvertWav() {
  if (!WavData) {
    Prompter->ShowError("Nincs betöltött WAV file.");
    return;
  }
  const std::string name = base::text::utf8ToCp1250(TxtSampleName->text().toStdString());
  // The qualified name reaches the free function, which the method of the same name hides here. A
  // combo box without a selection reports -1, which max lifts to filter 0.
  const WavConversion result = sound::ConvertWav(
      *WavData, name, CmbBytePerSample->currentIndex() == 0,
      std::max(0, CmbPreFilter->currentIndex()), ChkCompress->isChecked(), OnFormatBytes);
  // Written before the refusal is looked at, so the label belongs to this conversion even when no
  // text is copied.
  LblConvSize->setText(QString("Konvertált méret: %1 byte").arg(result.Data.size()));
  if (!result.Refusal.empty()) {  // the clipboard keeps what it held
    Prompter->ShowError(QString::fromStdString(result.Refusal));
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(base::text::cp1250ToUtf8(result.Text)));
  if (const auto note = RenamedLabelNote(name, SampleLabel(name)))
    Prompter->Inform(QString::fromStdString(*note));
}

void TFormConvertWav::BtnConvertClick() {
  try {
    ConvertWav();
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
  }
}

void RunConvertWav(QWidget* owner, WavFormatBytesFn formatBytes) {
  TFormConvertWav dialog(owner);
  dialog.OnFormatBytes = std::move(formatBytes);
  dialog.exec();
}

}  // namespace sound::ui
