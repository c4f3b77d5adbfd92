// The settings dialog: every setting but the recent files, the browser
// rectangle and the tab list, on three pages, with a live sample of each
// code editor's colours. It works on a copy; the main window takes the
// result only after Ok, and Ok takes nothing until every field is valid.
#pragma once

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ide/Prompter.h"
#include "ide/Settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class QsciScintilla;

namespace ide {

class TFormConfig : public QDialog {
  Q_OBJECT
 public:
  TFormConfig(Prompter* prompter, QWidget* parent);

  // Fills the fields from the settings and the library files.
  void Fill(const WorkbenchSettings& settings, const std::vector<std::string>& libraryFiles);
  // Shows the first page, the font panel and the samples in the current colours.
  void FormActivate();

  // Folder browser (title, start folder) -> the folder, "" when none.
  std::function<QString(const QString&, const QString&)> OnBrowseFolder;

  // After Ok: the edited settings and library files.
  WorkbenchSettings Edited;
  std::vector<std::string> LibraryFiles;
  // A library file was added or removed (also after a cancelled "+").
  bool LibrariesChanged = false;

  // What the heap fields keep of a typed text: "$" and hex digits in lower
  // case after a leading "$", else decimal digits.
  static QString FilterHeapText(const QString& text);
  // A heap field's value: "$" leads hex, else decimal; empty is 0. Nothing
  // when the text is no integer.
  static std::optional<int> ParseHeapText(const QString& text);

  // The colour panels, in page order.
  std::vector<QFrame*> AsmColorPanels;
  std::vector<QFrame*> CColorPanels;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QCheckBox* ChkAsmEditAutoFormat = nullptr;
  QCheckBox* ChkCloseFolder = nullptr;
  QCheckBox* ChkLoadSheet = nullptr;
  QCheckBox* ChkAutoRun = nullptr;
  QListWidget* LbDefPathAsm = nullptr;
  QListWidget* LbDefPathC = nullptr;
  QListWidget* LbAlnk = nullptr;
  QLineEdit* TxtDefPathCas = nullptr;
  QLineEdit* TxtEmulator = nullptr;
  QLineEdit* TxtEmuParam = nullptr;
  QLineEdit* TxtDefPathWs = nullptr;
  QComboBox* CmbCompiletType = nullptr;
  QComboBox* CmbOptimize = nullptr;
  QComboBox* CmbAutoLinkMode = nullptr;
  QLineEdit* TxtHeapStart = nullptr;
  QLineEdit* TxtHeapSize = nullptr;
  QsciScintilla* SynMemo1 = nullptr;
  QsciScintilla* SynMemo2 = nullptr;
  QWidget* PanelFont = nullptr;
  QComboBox* CmbFontName = nullptr;
  QSpinBox* UpDownFont = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 public slots:
  void PnlColBackgroundClick(QFrame* panel);
  void PnlColBackgroundCClick(QFrame* panel);
  void CmbFontNameChange();
  void UpDownFontClick();
  void PanelFontControl();
  // tag 0: LbDefPathAsm, 1: LbDefPathC, 2: LbAlnk.
  void BtnAddDefPathAsmClick(int tag);
  void BtnDelDefPathAsmClick(int tag);
  void BtnDefPathAsmUpClick(int tag);
  void BtnDefPathAsmDownClick(int tag);
  void BtnDefPathCasClick();
  void BtnSetDefPathWsClick();
  void BtnEmulatorClick();
  void TxtHeapStartChange(QLineEdit* field);
  void BtnOkClick();
  void BtnCancelClick();

 private:
  QWidget* BuildAsmPage();
  QWidget* BuildCPage();
  QWidget* BuildWorksheetPage();
  QWidget* BuildFontPanel();
  QWidget* ListWithButtons(QListWidget*& list, const char* name, int tag, const char* add,
                           const char* del, const char* up, const char* down);
  QFrame* ColorPanel(const char* name, uint32_t* target, bool c);
  struct ColorRow {
    const char* name;
    const char* label;
    uint32_t* target;
  };
  // The colour panels of one page beside their labels (c: the C page).
  QGroupBox* ColorGroup(std::initializer_list<ColorRow> rows, bool c);
  QListWidget* ListOf(int tag) const;
  void ShowSamples();
  void SetPanelColor(QFrame* panel, uint32_t rgb);

  Prompter* prompter_;
  // The C sample keeps the font the dialog opened with.
  std::string openFontName_;
  int openFontSize_ = 8;
};

}  // namespace ide
