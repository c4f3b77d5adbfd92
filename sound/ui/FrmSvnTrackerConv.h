// The tracker converter window "SnevenTracker converter": loads the outside
// tracker's text export, lists what it kept (instruments, order lists,
// encoded blocks), and exports the player's data image as assembly or
// C-with-assembly text to the clipboard, which closes the window.
//
// The reading and the export are sound::ParseTrackerText and
// sound::ExportConvertedMusic; a refused file is reported and the window keeps
// the reading it had. The main window opens it with RunSvnTrackerConv.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "base/ui/Prompter.h"
#include "sound/SvnTracker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sound::ui {

class TFormSvnTrackerConv : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSvnTrackerConv(QWidget* owner = nullptr);
  ~TFormSvnTrackerConv() override;

  // Closures from the main window for the export; unset ones use the sound
  // library's own data lines and frequency tables.
  FreqTableTextFn OnFreqTableText;
  FormatBytesFn OnFormatBytes;
  FormatWordLinesFn OnFormatWords;

  void setPrompter(std::unique_ptr<base::ui::Prompter> prompter);
  // The last good reading, if any.
  const std::optional<TrackerSong>& song() const { return Song; }

  QLabel* LblChannelNr;
  QComboBox* CmbChannelNr;
  QLabel* LblPatternSize;
  QLineEdit* TxtPatternSize;
  QLabel* Label2;
  QComboBox* CmbExportFreqTable;
  QLabel* LblMusicName;
  QLineEdit* TxtMusicName;
  QCheckBox* ChkCsource;
  QLabel* Label1;
  QPlainTextEdit* MemoInstr;
  QPushButton* BtnLoad;
  QPushButton* BtnExport;

  // Reads the file at path (UTF-8) as the load button does after its dialog.
  void LoadFile(const QString& path);
  // False, with the reason shown, when the text is refused: the loaded song stays.
  bool ParseTrackerText(const base::StringList& source);
  // The data text for the clipboard; false (and a message) without a reading.
  bool ExportConvertedMusic();

 public slots:
  void BtnLoadClick();
  void BtnExportClick();

 private:
  void FormActivate();

  std::optional<TrackerSong> Song;
  std::unique_ptr<base::ui::Prompter> Prompter;
};

void RunSvnTrackerConv(QWidget* owner, FreqTableTextFn freqTableText, FormatBytesFn formatBytes,
                       FormatWordLinesFn formatWords);

}  // namespace sound::ui
