// The music editor window "Zene szerkesztő": instruments (volume envelopes),
// patterns of note rows and the two channels' tracks of one song, which it
// saves and loads as a song file and exports as music data text (to the
// clipboard) and as a CAS file.
//
// The window only shows and edits a sound::MusicSong; every command changes
// the model and then rebuilds the views it touches. The grids are views: no
// cell is edited in place. Notes are typed while the pattern grid has the
// focus (the two keyboard rows play two octaves; keypad + and - move the
// octave range), Delete empties a row and Space writes silence.
//
// The main window opens it with RunMusicEditor, handing over its note-divider,
// frequency-table and word-line closures.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ui/Prompter.h"
#include "sound/MusicExport.h"
#include "sound/MusicSong.h"
#include "sound/NoteDivider.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableWidget;
class QAction;

namespace sound::ui {

using NoteDividerFn = std::function<uint16_t(int note, GeneratorKind kind)>;
using BuildFreqTableFn = std::function<void(GeneratorKind kind, std::vector<uint16_t>& dividers)>;

class TFormMusicEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TFormMusicEditor(QWidget* owner = nullptr);
  ~TFormMusicEditor() override;

  // Closures from the main window. The editor never calls the note divider;
  // the export calls the other two. They start bound to the sound library's
  // own functions.
  NoteDividerFn OnNoteDivider;
  BuildFreqTableFn OnBuildFreqTable;
  FormatWordsFn OnFormatWords;

  void setPrompter(std::unique_ptr<base::ui::Prompter> prompter);
  const MusicSong& song() const { return Song; }

  // Controls, named as the window's users and tests know them.
  QListWidget* LBoxEnvelope;
  QPushButton* BtneNewEnvelope;
  QPushButton* BtnDeleteEnvelope;
  QLineEdit* TxtEnvelopeName;
  QLineEdit* TxtEnvelopeValues;
  QListWidget* LBoxPattern;
  QTableWidget* GridPattern;
  QLineEdit* TxtPatternName;
  QComboBox* CmbOktav;
  QPushButton* BtnNewPattern;
  QPushButton* BtnDelPattern;
  QPushButton* BtnPannernClone;
  QPushButton* BtnTransposeUp;
  QPushButton* BtnTransposeDw;
  QPushButton* BtnIncPattern;
  QPushButton* BtnDecPattern;
  QTableWidget* GridTrack;
  QPushButton* BtnAddPatternCh0;
  QPushButton* BtnAddPatternCh1;
  QPushButton* BtnInsPatternCh0;
  QPushButton* BtnInsPatternCh1;
  QPushButton* BtnDelPatternCh0;
  QPushButton* BtnDelPatternCh1;
  QComboBox* CmbSoundGen;
  QAction* CmdLoadMusic;
  QAction* CmdSaveMusic;
  QAction* CmdExport;
  QAction* CmdExportToCas;
  QAction* CmdDelAllTracks;
  QAction* CmdDelAllPatterns;
  QAction* Info1;

  // The song file and the export (the menu commands run these). SaveSong
  // is true once the song is in a file.
  bool SaveSong();
  void LoadSong();
  void ExportMusic(bool withCasFile);

  static QString NoteName(int note);

 public slots:
  // Esc and the close box: a song changed since its last save is not
  // dropped without a question.
  void reject() override;
  void LBoxEnvelopeClick();
  void BtneNewEnvelopeClick();
  void BtnDeleteEnvelopeClick();
  void TxtEnvelopeNameChange();
  void TxtEnvelopeValuesChange();
  void LBoxPatternClick();
  void TxtPatternNameChange();
  void BtnNewPatternClick();
  void BtnDelPatternClick();
  void BtnPannernCloneClick();
  void BtnTransposeUpClick();
  void BtnTransposeDwClick();
  void BtnIncPatternClick();
  void BtnDecPatternClick();
  void BtnAddPatternCh0Click();
  void BtnAddPatternCh1Click();
  void BtnInsPatternCh0Click();
  void BtnInsPatternCh1Click();
  void BtnDelPatternCh0Click();
  void BtnDelPatternCh1Click();
  void CmdLoadMusicClick();
  void CmdSaveMusicClick();
  void CmdExportClick();
  void CmdExportToCasClick();
  void CmdDelAllTracksClick();
  void CmdDelAllPatternsClick();
  void Info1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormActivate();
  // The pattern grid's note keys; true when the key was used.
  bool FormShortCut(int key, bool keypad);
  static void SetupGridColumns(QTableWidget* grid, const QString& spec);
  void RefreshInstrumentList(int select);
  void RefreshPatternList(int select);
  void RefreshPatternGrid();
  void RefreshTrackGrid();
  void SetRowNote(uint8_t note, const std::string& instrument);
  void SetRowInstrument();
  std::string KeyInstrument() const;
  int SelectedPattern() const;
  bool PatternInTracks(int pattern) const;
  void AddTrack(int channel);
  void EditTrack(int channel, bool insert);
  void ClearTracks();
  void ClearPatterns();
  void moveGridCursorDown();
  // The lowest octave range whose notes the chosen generator plays.
  int LowestOctaveRange() const;
  void CmbSoundGenChange();
  bool SongChanged() const;
  // An unsaved song may be dropped: it was not changed, or the user saved it
  // or let it go when asked.
  bool MaySongGo();
  // A name holding a character the song file's Windows-1250 lacks is refused
  // with a message; true when it was.
  bool RefusedOutsideCp1250(const QString& name);
  // A question with Yes and No; true for Yes.
  bool Confirm(const QString& text);
  void RememberSavedSong();

  MusicSong Song;
  std::vector<TrackGridRow> TrackRows;  // what GridTrack shows
  std::vector<uint16_t> Dividers;       // the export's frequency table
  int EditedInstrument = -1;            // the item the name and value fields show
  std::vector<uint8_t> SavedBytes;      // the song as last saved, loaded or opened
  std::unique_ptr<base::ui::Prompter> Prompter;
};

// Creates the editor over owner with the main window's closures, runs it
// modally and frees it when it closes.
void RunMusicEditor(QWidget* owner, NoteDividerFn noteDivider, BuildFreqTableFn buildFreqTable,
                    FormatWordsFn formatWords);

}  // namespace sound::ui
