#include "sound/ui/FrmSvnTrackerConv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

#include "asm/DataLines.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "sound/LabelNote.h"
#include "sound/NoteDivider.h"

namespace sound::ui {

TFormSvnTrackerConv::TFormSvnTrackerConv(QWidget* owner)
    : QDialog(owner), Prompter(std::make_unique<base::ui::DialogPrompter>(this)) {
  setWindowTitle("SnevenTracker converter");
  auto* grid = new QGridLayout(this);
  LblChannelNr = new QLabel("Mentendő csatornák:", this);
  CmbChannelNr = new QComboBox(this);
  CmbChannelNr->setObjectName("CmbChannelNr");
  CmbChannelNr->setEditable(true);
  CmbChannelNr->addItems({"1", "2", "3", "4"});
  LblPatternSize = new QLabel("Pattern méret:", this);
  TxtPatternSize = new QLineEdit(this);
  TxtPatternSize->setEnabled(false);
  Label2 = new QLabel("Frekvencia tábla export:", this);
  CmbExportFreqTable = new QComboBox(this);
  CmbExportFreqTable->setObjectName("CmbExportFreqTable");
  CmbExportFreqTable->addItems({"Nem exportál frekvencia táblát", "TVC frekvencia tábla export",
                                "SN 76489 frekvencia tábla export"});
  LblMusicName = new QLabel("Zene címe:", this);
  TxtMusicName = new QLineEdit("TitleMusic", this);
  TxtMusicName->setObjectName("TxtMusicName");
  ChkCsource = new QCheckBox("Export C file-ba:", this);
  ChkCsource->setObjectName("ChkCsource");
  Label1 = new QLabel("Adatok:", this);
  MemoInstr = new QPlainTextEdit(this);
  MemoInstr->setObjectName("MemoInstr");
  MemoInstr->setReadOnly(true);
  MemoInstr->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoInstr->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BtnLoad = new QPushButton("Betöltés", this);
  BtnLoad->setObjectName("BtnLoad");
  BtnExport = new QPushButton("Export", this);
  BtnExport->setObjectName("BtnExport");
  BtnLoad->setAutoDefault(false);
  BtnExport->setAutoDefault(false);

  grid->addWidget(LblChannelNr, 0, 0);
  grid->addWidget(CmbChannelNr, 0, 1);
  grid->addWidget(LblPatternSize, 1, 0);
  grid->addWidget(TxtPatternSize, 1, 1);
  grid->addWidget(Label2, 2, 0);
  grid->addWidget(CmbExportFreqTable, 2, 1);
  grid->addWidget(LblMusicName, 3, 0);
  grid->addWidget(TxtMusicName, 3, 1);
  grid->addWidget(ChkCsource, 4, 0, 1, 2);
  grid->addWidget(Label1, 5, 0, 1, 2);
  grid->addWidget(MemoInstr, 6, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnLoad);
  buttons->addStretch();
  buttons->addWidget(BtnExport);
  grid->addLayout(buttons, 7, 0, 1, 2);
  resize(560, 520);

  connect(BtnLoad, &QPushButton::clicked, this, &TFormSvnTrackerConv::BtnLoadClick);
  connect(BtnExport, &QPushButton::clicked, this, &TFormSvnTrackerConv::BtnExportClick);
  FormActivate();
}

TFormSvnTrackerConv::~TFormSvnTrackerConv() = default;

void TFormSvnTrackerConv::setPrompter(std::unique_ptr<base::ui::Prompter> prompter) {
  Prompter = std::move(prompter);
}

void TFormSvnTrackerConv::FormActivate() {
  CmbChannelNr->setCurrentIndex(3);
  CmbExportFreqTable->setCurrentIndex(0);
  Song.reset();
}

void TFormSvnTrackerConv::BtnLoadClick() {
  try {
    if (const auto path = Prompter->OpenFileName("Text file|*.txt")) LoadFile(*path);
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
  }
}

void TFormSvnTrackerConv::LoadFile(const QString& path) {
  base::StringList source;
  if (!source.loadFromFile(path.toStdString())) {
    Prompter->ShowError(QString("A(z) \"%1\" file nem olvasható.").arg(path));
    return;
  }
  // The music's label comes from the file name, made into one the assembler
  // takes; a file that is refused leaves the label with the data it names.
  if (!ParseTrackerText(source)) return;
  QString name = QFileInfo(path).fileName();
  name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  TxtMusicName->setText(QString::fromStdString(base::text::cp1250ToUtf8(
      asmtext::LabelFromName(base::text::utf8ToCp1250(name.toStdString()), "TitleMusic"))));
}

bool TFormSvnTrackerConv::ParseTrackerText(const base::StringList& source) {
  bool ok = false;
  const int channels = CmbChannelNr->currentText().trimmed().toInt(&ok);
  if (!ok) {
    Prompter->ShowError(
        QString("A mentendő csatornák száma (\"%1\") nem szám.").arg(CmbChannelNr->currentText()));
    return false;
  }
  std::string why;
  auto read = sound::ParseTrackerText(source, channels, &why);
  if (!read) {
    Prompter->ShowError(QString::fromStdString(why));
    return false;
  }
  Song = std::move(read);
  TxtPatternSize->setText(QString::number(Song->RowsPerPattern));
  // The read-out of every file loaded follows the earlier ones.
  for (const std::string& line : Song->ReadOut)
    MemoInstr->appendPlainText(QString::fromStdString(base::text::cp1250ToUtf8(line)));
  return true;
}

bool TFormSvnTrackerConv::ExportConvertedMusic() {
  if (!Song) {
    Prompter->ShowError("Nincs betöltött zene: előbb töltsön be egy SnevenTracker text exportot.");
    return false;
  }
  TrackerExportOptions options;
  options.MusicName = base::text::utf8ToCp1250(TxtMusicName->text().toStdString());
  options.CSource = ChkCsource->isChecked();
  options.FreqTable = std::max(0, CmbExportFreqTable->currentIndex());
  // With a table, a divider its generator cannot take would play another
  // note: such notes are refused as the music editor refuses them.
  if (options.FreqTable > 0) {
    const std::vector<std::string> low =
        Song->NotesBelow(LowestPlayableNote(options.FreqTable - 1));
    if (!low.empty()) {
      std::vector<std::string> names;
      for (const std::string& note : low) names.push_back(base::text::cp1250ToUtf8(note));
      Prompter->ShowError(QString::fromStdString(UnplayableNotesMessage(names)));
      return false;
    }
  }
  options.OnFormatBytes = OnFormatBytes;
  options.OnFormatWords = OnFormatWords;
  options.OnFreqTableText = OnFreqTableText;
  const std::string text = sound::ExportConvertedMusic(*Song, options);
  QApplication::clipboard()->setText(QString::fromStdString(base::text::cp1250ToUtf8(text)));
  if (const auto note = RenamedLabelNote(options.MusicName, MusicLabel(options.MusicName)))
    Prompter->Inform(QString::fromStdString(*note));
  return true;
}

void TFormSvnTrackerConv::BtnExportClick() {
  try {
    if (ExportConvertedMusic()) accept();
  } catch (const std::exception& e) {
    Prompter->ShowError(QString::fromUtf8(e.what()));
  }
}

void RunSvnTrackerConv(QWidget* owner, FreqTableTextFn freqTableText, FormatBytesFn formatBytes,
                       FormatWordLinesFn formatWords) {
  TFormSvnTrackerConv dialog(owner);
  dialog.OnFreqTableText = std::move(freqTableText);
  dialog.OnFormatBytes = std::move(formatBytes);
  dialog.OnFormatWords = std::move(formatWords);
  dialog.exec();
}

}  // namespace sound::ui
