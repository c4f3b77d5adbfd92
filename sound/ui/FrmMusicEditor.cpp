/*
 * Edits a two-channel song held in Song and shows it in lists and grids that are redrawn from it.
 * A user action changes Song first, and the widgets follow only if Song accepted the change. List
 * rows are indexes into Song's vectors, so a list must be refreshed whenever its vector grows or
 * shrinks. TrackRows keeps the rows the track grid was last drawn from, and SavedBytes keeps the
 * song's serialized form from the last save, load or start, which is how unsaved work is noticed.
 * Export builds a divider table for the chosen generator, turns the song into an image and text,
 * and puts the text on the clipboard.
 */
#include "sound/ui/FrmMusicEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "asm/DataLines.h"
#include "base/Files.h"
#include "base/Text.h"
#include "base/ui/CodePageText.h"
#include "base/ui/GridHeader.h"
#include "sound/NoteDivider.h"
#include "sound/SongFile.h"

namespace sound::ui {
namespace {

const char* const kSongFilter = "Song|*.sng|Minden file (*.*)|*.*";
const char* const kCasFilter = "Cas|*.cas|Minden file (*.*)|*.*";
// The keyboard's two rows of note keys, C upwards: the lower row from Y, the
// upper from Q ("," and "Q" are the same C).
const char* const kNoteKeys = "YSXDCVGBHNJM,Q2W3ER5T6Z7UI";
// The pattern name column of each channel in the track grid, indexed by channel. The channel's
// note and instrument columns follow it, so channel 1 uses columns 4, 5 and 6.
constexpr int kTrackPatternColumn[2] = {1, 4};
// The last column of a track row; it is filled like the others but hidden by the "+" in the grid's
// column spec.
constexpr int kFlagColumn = 7;

// Song keeps its texts in CP1250 and the widgets hold Unicode, so song text shown in a widget
// passes through here.
QString Q(const std::string& cp1250) {
  return QString::fromStdString(base::text::cp1250ToUtf8(cp1250));
}

// The way back from a widget to the song. The name edits turn away characters outside CP1250
// before they call this.
std::string C(const QString& text) { return base::text::utf8ToCp1250(text.toStdString()); }

// The flags leave out ItemIsEditable, so a cell can be selected but not typed into; changes go
// through the key handling and the buttons. The grid owns the item once setItem has taken it.
QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// A note column's cell: the number stays in the user role, the text is what
// the musician reads.
QTableWidgetItem* noteCell(const std::string& number) {
  // A blank track cell arrives as an empty string, on which std::stoi would throw. It gets no user
  // role number.
  if (number.empty()) return cell(QString());
  const int note = std::stoi(number);
  QString shown;
  // Silence is tested before the range, so it shows as "XXX" wherever its number lies. Any other
  // number above kNoteEmpty gets a blank text, but is still stored in the user role.
  if (note == kNoteSilence)
    shown = "XXX";
  else if (note < kNoteEmpty)
    shown = TFormMusicEditor::NoteName(note);
  else if (note == kNoteEmpty)
    shown = "---";
  QTableWidgetItem* item = cell(shown);
  item->setData(Qt::UserRole, note);
  return item;
}

QPushButton* button(const char* utf8, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(utf8), parent);
  // Return in a field must not press a button of the dialog.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TFormMusicEditor::TFormMusicEditor(QWidget* owner)
    : QDialog(owner), Prompter(std::make_unique<base::ui::DialogPrompter>(this)) {
  // These defaults make the editor work on its own; RunMusicEditor replaces only the ones it is
  // given.
  OnNoteDivider = sound::NoteDivider;
  OnBuildFreqTable = sound::BuildFreqTable;
  // Adapts the shared formatter, which returns its text, to the callback's form with an output
  // parameter. The count is passed on by reference.
  OnFormatWords = [](const std::vector<uint16_t>& words, int& count, std::string& text, int last) {
    text = asmtext::FormatDwLines(words, count, last);
  };
  setWindowTitle(QString::fromUtf8("Zene szerkesztő"));

  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu("File");
  CmdLoadMusic = file->addAction(QString::fromUtf8("Zene betöltése"));
  CmdSaveMusic = file->addAction(QString::fromUtf8("Zene mentése"));
  file->addSeparator();
  CmdExport = file->addAction("Export");
  CmdExportToCas = file->addAction("Export cas-ba");
  QMenu* edit = menu->addMenu(QString::fromUtf8("Szerkesztés"));
  CmdDelAllTracks = edit->addAction(QString::fromUtf8("Összes track törlése"));
  CmdDelAllPatterns = edit->addAction(QString::fromUtf8("Összes pattern törlése"));
  edit->addSeparator();
  Info1 = edit->addAction("Info");

  // Track part.
  auto* trackBox = new QGroupBox(this);
  auto* trackLayout = new QVBoxLayout(trackBox);
  GridTrack = new QTableWidget(trackBox);
  BtnAddPatternCh0 = button("Pattern hozzáadás CH.0", trackBox);
  BtnAddPatternCh1 = button("Pattern hozzáadás CH.1", trackBox);
  BtnInsPatternCh0 = button("Pattern beszúrás CH.0", trackBox);
  BtnInsPatternCh1 = button("Pattern beszúrás CH.1", trackBox);
  BtnDelPatternCh0 = button("Pattern törlés CH.0", trackBox);
  BtnDelPatternCh1 = button("Pattern törlés CH.1", trackBox);
  CmbSoundGen = new QComboBox(trackBox);
  // The index serves as the generator kind for the lowest playable note and the divider table, so
  // the items cannot be reordered on their own.
  CmbSoundGen->addItems(
      {QString::fromUtf8("TVC alap hanggenerátor"), "SN 76489 - Velunga", "SN 76489 - Ostrame"});
  trackLayout->addWidget(GridTrack, 1);
  auto* trackButtons = new QHBoxLayout;
  auto* ch0 = new QVBoxLayout;
  auto* ch1 = new QVBoxLayout;
  for (QPushButton* b : {BtnAddPatternCh0, BtnInsPatternCh0, BtnDelPatternCh0}) ch0->addWidget(b);
  for (QPushButton* b : {BtnAddPatternCh1, BtnInsPatternCh1, BtnDelPatternCh1}) ch1->addWidget(b);
  trackButtons->addLayout(ch0);
  trackButtons->addLayout(ch1);
  trackLayout->addLayout(trackButtons);
  trackLayout->addWidget(CmbSoundGen);

  // Pattern part.
  auto* patternBox = new QGroupBox(this);
  auto* patternLayout = new QVBoxLayout(patternBox);
  LBoxPattern = new QListWidget(patternBox);
  TxtPatternName = new QLineEdit(patternBox);
  TxtPatternName->setMaxLength(255);
  CmbOktav = new QComboBox(patternBox);
  CmbOktav->addItems({"1-2", "2-3", "3-4", "4-5"});
  // The box only displays the range; it is moved by the keypad's plus and minus and by a change of
  // generator. Index n means that the lower key row starts at note 12 * n.
  CmbOktav->setEnabled(false);
  BtnNewPattern = button("Új pattern", patternBox);
  BtnDelPattern = button("Pattern törlése", patternBox);
  BtnPannernClone = button("Pattern klónozás", patternBox);
  BtnTransposeUp = button("Transpose +", patternBox);
  BtnTransposeDw = button("Transpose -", patternBox);
  BtnIncPattern = button("Hossz +", patternBox);
  BtnDecPattern = button("Hossz -", patternBox);
  GridPattern = new QTableWidget(patternBox);
  patternLayout->addWidget(new QLabel("Pattern:", patternBox));
  patternLayout->addWidget(LBoxPattern);
  patternLayout->addWidget(new QLabel("Pattern neve:", patternBox));
  patternLayout->addWidget(TxtPatternName);
  patternLayout->addWidget(new QLabel(QString::fromUtf8("Oktáv:"), patternBox));
  patternLayout->addWidget(CmbOktav);
  auto* patternButtons = new QHBoxLayout;
  for (QPushButton* b : {BtnNewPattern, BtnDelPattern, BtnPannernClone})
    patternButtons->addWidget(b);
  auto* rowButtons = new QHBoxLayout;
  for (QPushButton* b : {BtnTransposeUp, BtnTransposeDw, BtnIncPattern, BtnDecPattern})
    rowButtons->addWidget(b);
  patternLayout->addLayout(patternButtons);
  patternLayout->addLayout(rowButtons);
  patternLayout->addWidget(GridPattern, 1);

  // Instrument part.
  auto* instrumentBox = new QGroupBox(this);
  auto* instrumentLayout = new QVBoxLayout(instrumentBox);
  LBoxEnvelope = new QListWidget(instrumentBox);
  BtneNewEnvelope = button("Új hangszer", instrumentBox);
  BtnDeleteEnvelope = button("Hangszer törlése", instrumentBox);
  TxtEnvelopeName = new QLineEdit(instrumentBox);
  TxtEnvelopeName->setMaxLength(255);
  TxtEnvelopeValues = new QLineEdit(instrumentBox);
  instrumentLayout->addWidget(LBoxEnvelope, 1);
  instrumentLayout->addWidget(BtneNewEnvelope);
  instrumentLayout->addWidget(BtnDeleteEnvelope);
  instrumentLayout->addWidget(new QLabel("Hangszer neve:", instrumentBox));
  instrumentLayout->addWidget(TxtEnvelopeName);
  instrumentLayout->addWidget(new QLabel(QString::fromUtf8("Hangerő lista:"), instrumentBox));
  instrumentLayout->addWidget(TxtEnvelopeValues);

  auto* panels = new QHBoxLayout(this);
  // A QDialog has no menu bar of its own, so the layout places this one above the panels.
  panels->setMenuBar(menu);
  panels->addWidget(trackBox, 3);
  panels->addWidget(patternBox, 2);
  panels->addWidget(instrumentBox, 1);
  resize(1200, 700);

  // Both signals are needed: moving with the arrow keys raises no click, and clicking the row that
  // is already current raises no row change. A click on another row runs the handler twice, with
  // the same result.
  connect(LBoxEnvelope, &QListWidget::itemClicked, this, &TFormMusicEditor::LBoxEnvelopeClick);
  connect(LBoxEnvelope, &QListWidget::currentRowChanged, this,
          &TFormMusicEditor::LBoxEnvelopeClick);
  connect(BtneNewEnvelope, &QPushButton::clicked, this, &TFormMusicEditor::BtneNewEnvelopeClick);
  connect(BtnDeleteEnvelope, &QPushButton::clicked, this,
          &TFormMusicEditor::BtnDeleteEnvelopeClick);
  // A new name takes effect when the edit is finished, so that names typed on
  // the way never touch another instrument's rows.
  connect(TxtEnvelopeName, &QLineEdit::editingFinished, this,
          &TFormMusicEditor::TxtEnvelopeNameChange);
  // textEdited fires for the user's typing only, so setText calls that fill the field do not write
  // back into the song.
  connect(TxtEnvelopeValues, &QLineEdit::textEdited, this,
          &TFormMusicEditor::TxtEnvelopeValuesChange);
  connect(LBoxPattern, &QListWidget::itemClicked, this, &TFormMusicEditor::LBoxPatternClick);
  connect(LBoxPattern, &QListWidget::currentRowChanged, this, &TFormMusicEditor::LBoxPatternClick);
  connect(TxtPatternName, &QLineEdit::textEdited, this, &TFormMusicEditor::TxtPatternNameChange);
  connect(BtnNewPattern, &QPushButton::clicked, this, &TFormMusicEditor::BtnNewPatternClick);
  connect(BtnDelPattern, &QPushButton::clicked, this, &TFormMusicEditor::BtnDelPatternClick);
  connect(BtnPannernClone, &QPushButton::clicked, this, &TFormMusicEditor::BtnPannernCloneClick);
  connect(BtnTransposeUp, &QPushButton::clicked, this, &TFormMusicEditor::BtnTransposeUpClick);
  connect(BtnTransposeDw, &QPushButton::clicked, this, &TFormMusicEditor::BtnTransposeDwClick);
  connect(BtnIncPattern, &QPushButton::clicked, this, &TFormMusicEditor::BtnIncPatternClick);
  connect(BtnDecPattern, &QPushButton::clicked, this, &TFormMusicEditor::BtnDecPatternClick);
  connect(BtnAddPatternCh0, &QPushButton::clicked, this, &TFormMusicEditor::BtnAddPatternCh0Click);
  connect(BtnAddPatternCh1, &QPushButton::clicked, this, &TFormMusicEditor::BtnAddPatternCh1Click);
  connect(BtnInsPatternCh0, &QPushButton::clicked, this, &TFormMusicEditor::BtnInsPatternCh0Click);
  connect(BtnInsPatternCh1, &QPushButton::clicked, this, &TFormMusicEditor::BtnInsPatternCh1Click);
  connect(BtnDelPatternCh0, &QPushButton::clicked, this, &TFormMusicEditor::BtnDelPatternCh0Click);
  connect(BtnDelPatternCh1, &QPushButton::clicked, this, &TFormMusicEditor::BtnDelPatternCh1Click);
  connect(CmdLoadMusic, &QAction::triggered, this, &TFormMusicEditor::CmdLoadMusicClick);
  connect(CmdSaveMusic, &QAction::triggered, this, &TFormMusicEditor::CmdSaveMusicClick);
  connect(CmdExport, &QAction::triggered, this, &TFormMusicEditor::CmdExportClick);
  connect(CmdExportToCas, &QAction::triggered, this, &TFormMusicEditor::CmdExportToCasClick);
  connect(CmdDelAllTracks, &QAction::triggered, this, &TFormMusicEditor::CmdDelAllTracksClick);
  connect(CmdDelAllPatterns, &QAction::triggered, this, &TFormMusicEditor::CmdDelAllPatternsClick);
  connect(Info1, &QAction::triggered, this, &TFormMusicEditor::Info1Click);
  connect(CmbSoundGen, &QComboBox::currentIndexChanged, this, &TFormMusicEditor::CmbSoundGenChange);
  // Lets the note keys be seen before the table uses them for its own keyboard search and
  // navigation.
  GridPattern->installEventFilter(this);

  // Runs last because it fills the grids and lists created above.
  FormActivate();
}

TFormMusicEditor::~TFormMusicEditor() = default;

void TFormMusicEditor::setPrompter(std::unique_ptr<base::ui::Prompter> prompter) {
  Prompter = std::move(prompter);
}

// Any answer other than Yes counts as a no.
bool TFormMusicEditor::Confirm(const QString& text) {
  // Every question here deletes what it names: Enter keeps it.
  return Prompter->Ask(text, false, base::ui::Prompter::No) == base::ui::Prompter::Yes;
}

// The qualified call reaches the free function; without the qualifier this method would call
// itself.
QString TFormMusicEditor::NoteName(int note) { return Q(sound::NoteName(note)); }

void TFormMusicEditor::FormActivate() {
  SetupGridColumns(GridPattern, "40,-; 60,Hang; 160,Hangszer");
  SetupGridColumns(
      GridTrack, "40,-; 70,Pattern; 60,Hang; 80,Hangszer; 70,Pattern; 60,Hang; 80,Hangszer; 20,+");
  LBoxPattern->setFocus();
  Song = MusicSong::Initial();
  RefreshInstrumentList(-1);
  CmbOktav->setCurrentIndex(0);
  // The snapshot is taken after the initial song is in place, so closing an untouched editor asks
  // nothing.
  RememberSavedSong();
}

// A song that cannot be serialized leaves an empty snapshot; SongChanged reports such a song as
// changed before it compares anything.
void TFormMusicEditor::RememberSavedSong() {
  const auto bytes = WriteSong(Song);
  SavedBytes = bytes ? *bytes : std::vector<uint8_t>{};
}

// Compares the whole serialized song instead of keeping a modified flag, so an edit that is taken
// back by hand no longer counts as a change. A song that cannot be written counts as changed, so
// it is not dropped without a question.
bool TFormMusicEditor::SongChanged() const {
  const auto bytes = WriteSong(Song);
  return !bytes || *bytes != SavedBytes;
}

// Returns true when the name was refused, with the warning already shown. The caller then has to
// put the old name back into its field.
bool TFormMusicEditor::RefusedOutsideCp1250(const QString& name) {
  const QString outside = base::ui::characterOutsideCp1250(name);
  if (outside.isEmpty()) return false;
  Prompter->ShowWarning(base::ui::cp1250Refusal(outside));
  return true;
}

// Tells whether the current song may be discarded, either by closing the window or by loading
// another. With Yes the answer is the result of the save, so a cancelled file dialog or a failed
// write keeps the song in the editor.
bool TFormMusicEditor::MaySongGo() {
  if (!SongChanged()) return true;
  // The close box of the question keeps the song.
  switch (Prompter->Ask(QString::fromUtf8("A zene nincs mentve! Elmentsem?"), true)) {
    case base::ui::Prompter::Cancel:
      return false;
    case base::ui::Prompter::Yes:
      return SaveSong();
    case base::ui::Prompter::No:
      break;
  }
  return true;
}

// Escape and the window's close box both end up here in a QDialog, so one check covers both. Not
// calling the base method leaves the window open.
void TFormMusicEditor::reject() {
  if (MaySongGo()) QDialog::reject();
}

// Range r starts at note 12 * r, so the lowest playable note is divided by 12 and rounded up. A
// lowest note of 0 gives range 0, 12 gives 23 / 12 = 1, and 13 gives 24 / 12 = 2, since range 1
// would still start one note too low.
int TFormMusicEditor::LowestOctaveRange() const {
  return (LowestPlayableNote(CmbSoundGen->currentIndex()) + 11) / 12;
}

// The note keys reach no note the chosen generator cannot play.
void TFormMusicEditor::CmbSoundGenChange() {
  // The range is only raised; a generator that reaches lower leaves it where it is. Notes already
  // in the song are not touched here, ExportMusic checks them.
  if (CmbOktav->currentIndex() < LowestOctaveRange())
    CmbOktav->setCurrentIndex(LowestOctaveRange());
}

// The spec lists the columns separated by ";", each as "width,header". A header "-" is blank, and
// a leading "+" hides the column. "40,-" therefore gives a 40 wide column without a title, and
// "20,+" a hidden one titled "Flag". An item without a comma gets an empty header and keeps the
// default width.
void TFormMusicEditor::SetupGridColumns(QTableWidget* grid, const QString& spec) {
  const QStringList items = spec.split(';');
  grid->clear();
  grid->setRowCount(0);
  grid->setColumnCount(static_cast<int>(items.size()));
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList headers;
  for (int i = 0; i < items.size(); ++i) {
    const qsizetype comma = items[i].indexOf(',');
    if (comma < 0) {
      headers << QString();
      continue;
    }
    QString header = items[i].mid(comma + 1).trimmed();
    if (header == "-") header.clear();
    if (header.startsWith('+')) {
      header = header.size() > 1 ? header.mid(1) : QString("Flag");
      grid->setColumnHidden(i, true);
    }
    headers << header;
  }
  grid->setHorizontalHeaderLabels(headers);
  // The widths wait for a second pass, when the header texts are in place.
  for (int i = 0; i < items.size(); ++i) {
    const qsizetype comma = items[i].indexOf(',');
    if (comma >= 0)
      base::ui::setColumnWidthFittingHeader(grid, i, items[i].left(comma).trimmed().toInt());
  }
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Rebuilds the list and selects a row, -1 for none. The signals are blocked because clearing and
// selecting would run LBoxEnvelopeClick in the middle of the rebuild and overwrite the edit
// fields. A caller that changes the selection therefore has to set EditedInstrument and the fields
// itself.
void TFormMusicEditor::RefreshInstrumentList(int select) {
  QSignalBlocker block(LBoxEnvelope);
  LBoxEnvelope->clear();
  for (const std::string& item : Song.Instruments) LBoxEnvelope->addItem(Q(item));
  LBoxEnvelope->setCurrentRow(select);
}

// Blocks the signals as the instrument list does, so the callers fill the name field and the
// pattern grid themselves, often through LBoxPatternClick.
void TFormMusicEditor::RefreshPatternList(int select) {
  QSignalBlocker block(LBoxPattern);
  LBoxPattern->clear();
  for (const std::string& name : Song.Patterns) LBoxPattern->addItem(Q(name));
  LBoxPattern->setCurrentRow(select);
}

int TFormMusicEditor::SelectedPattern() const {
  const int row = LBoxPattern->currentRow();
  return row >= 0 && row < static_cast<int>(Song.Patterns.size()) ? row : -1;
}

// Track entries refer to a pattern by its name, so the search goes by name. The check for -1 must
// come first, as it guards the index.
bool TFormMusicEditor::PatternInTracks(int pattern) const {
  return pattern >= 0 && Song.FindTrackEntry(Song.Patterns[static_cast<size_t>(pattern)]) >= 0;
}

// Instruments.

void TFormMusicEditor::LBoxEnvelopeClick() {
  const int row = LBoxEnvelope->currentRow();
  if (row < 0 || row >= static_cast<int>(Song.Instruments.size())) return;
  const std::string& item = Song.Instruments[static_cast<size_t>(row)];
  // An instrument is stored as one text with a ":" between its name and its volume list; an entry
  // without one has nothing to show in the two fields.
  if (item.find(':') == std::string::npos) return;
  // Remembers which instrument the fields show, apart from the list's selection. The name edit
  // often finishes because the focus moves to the list, and it must then rename the instrument it
  // was typed for.
  EditedInstrument = row;
  TxtEnvelopeName->setText(Q(InstrumentName(item)));
  TxtEnvelopeValues->setText(Q(InstrumentValues(item)));
}

void TFormMusicEditor::BtneNewEnvelopeClick() {
  const int index = Song.AddInstrument();
  RefreshInstrumentList(index);
  // The blocked refresh did not run LBoxEnvelopeClick, so the index is set by hand; otherwise the
  // next name edit would go to the instrument edited before.
  EditedInstrument = index;
  TxtEnvelopeName->setText(Q(InstrumentName(Song.Instruments[static_cast<size_t>(index)])));
}

void TFormMusicEditor::BtnDeleteEnvelopeClick() {
  const int index = LBoxEnvelope->currentRow();
  // The first instrument cannot be deleted; KeyInstrument falls back on it when nothing is
  // selected.
  if (index < 1 || index >= static_cast<int>(Song.Instruments.size())) return;
  if (!Confirm(QString::fromUtf8("Biztosan törölni szeretnéd ezt a hangszert?"))) return;
  // Gives the name of a pattern that uses the instrument, or an empty text. Pattern rows hold the
  // instrument's name, so removing a used one would leave rows that name nothing.
  const std::string user = Song.InstrumentUser(index);
  if (!user.empty()) {
    Prompter->Inform(QString::fromUtf8("A hangszer nem törölhető, mert szerepel a ") + Q(user) +
                     QString::fromUtf8(" patternben is!"));
    return;
  }
  Song.RemoveInstrument(index);
  // The instruments behind the removed one move down by one, so an index kept here could make the
  // fields edit a different one.
  EditedInstrument = -1;
  RefreshInstrumentList(-1);
}

void TFormMusicEditor::TxtEnvelopeNameChange() {
  if (EditedInstrument < 0 || EditedInstrument >= static_cast<int>(Song.Instruments.size())) return;
  // A reference into Song, so after a refused rename it still reads the name the instrument keeps.
  const std::string& item = Song.Instruments[static_cast<size_t>(EditedInstrument)];
  if (RefusedOutsideCp1250(TxtEnvelopeName->text()) ||
      !Song.RenameInstrument(EditedInstrument, C(TxtEnvelopeName->text()))) {
    // Refused (empty, holding ":", or another instrument's name): the field
    // shows the name the instrument keeps.
    TxtEnvelopeName->setText(Q(InstrumentName(item)));
    return;
  }
  // The list is refilled with its own selection kept. The rows in both grids show the instrument
  // by name, so they are redrawn too.
  RefreshInstrumentList(LBoxEnvelope->currentRow());
  RefreshPatternGrid();
  RefreshTrackGrid();
}

void TFormMusicEditor::TxtEnvelopeValuesChange() {
  if (EditedInstrument < 0 || EditedInstrument >= static_cast<int>(Song.Instruments.size())) return;
  // Runs on each keystroke, so only the one list entry is rewritten and the selection stays
  // untouched. Refused values leave the song and the list as they were.
  if (Song.SetInstrumentValues(EditedInstrument, C(TxtEnvelopeValues->text())))
    LBoxEnvelope->item(EditedInstrument)
        ->setText(Q(Song.Instruments[static_cast<size_t>(EditedInstrument)]));
}

// Patterns.

void TFormMusicEditor::LBoxPatternClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  TxtPatternName->setText(Q(Song.Patterns[static_cast<size_t>(p)]));
  RefreshPatternGrid();
}

void TFormMusicEditor::RefreshPatternGrid() {
  // Read before the grid is emptied, because setting the row count to 0 loses the current row.
  const int keepRow = GridPattern->currentRow();
  GridPattern->setRowCount(0);
  const int p = SelectedPattern();
  if (p < 0) return;
  const std::string& name = Song.Patterns[static_cast<size_t>(p)];
  const int start = Song.FindPatternStart(name);
  if (start < 0) return;
  // The rows of all patterns lie in one vector and the end index is inclusive: a pattern from 4 to
  // 7 has 7 - 4 + 1 = 4 rows, and grid row r is Song.Rows[4 + r].
  const int count = Song.FindPatternEnd(name) - start + 1;
  GridPattern->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    const EPattern& row = Song.Rows[static_cast<size_t>(start + r)];
    GridPattern->setItem(r, 0, cell(QString::number(r)));
    GridPattern->setItem(r, 1, noteCell(std::to_string(row.Note)));
    GridPattern->setItem(r, 2, cell(Q(row.Instrument)));
  }
  // Keeps the cursor on its row across a redraw. In a pattern of 4 rows a kept row 9 becomes 3,
  // and -1, no current row, becomes 0.
  GridPattern->setCurrentCell(std::clamp(keepRow, 0, count - 1), 1);
}

void TFormMusicEditor::TxtPatternNameChange() {
  const int p = SelectedPattern();
  const QString text = TxtPatternName->text();
  // The field is often emptied before a new name is typed; the song keeps the old name meanwhile
  // instead of refusing the edit.
  if (p < 0 || text.isEmpty()) return;
  // Runs on each keystroke, so a refused character or name puts the last accepted name back at
  // once.
  if (RefusedOutsideCp1250(text) || !Song.RenamePattern(p, C(text))) {
    TxtPatternName->setText(Q(Song.Patterns[static_cast<size_t>(p)]));
    RefreshPatternGrid();
    return;
  }
  LBoxPattern->item(p)->setText(text);
  // The track grid shows pattern names. The pattern is looked up after the rename, so under its
  // new name.
  if (PatternInTracks(p)) RefreshTrackGrid();
}

void TFormMusicEditor::BtnNewPatternClick() {
  const int p = Song.AddPattern();
  RefreshPatternList(p);
  TxtPatternName->setText(Q(Song.Patterns[static_cast<size_t>(p)]));
  RefreshPatternGrid();
}

void TFormMusicEditor::BtnPannernCloneClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  const int clone = Song.ClonePattern(p);
  // A negative index means that no clone was made, and the selection stays.
  if (clone < 0) return;
  RefreshPatternList(clone);
  LBoxPatternClick();
}

void TFormMusicEditor::BtnDelPatternClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  if (!Confirm(QString::fromUtf8("Biztosan törölni szeretnéd ezt a patternt?"))) return;
  if (PatternInTracks(p)) {
    Prompter->Inform(QString::fromUtf8("A pattern nem törölhető, mert szerepel a Tack-ekben is!"));
    return;
  }
  Song.RemovePattern(p);
  const int left = static_cast<int>(Song.Patterns.size());
  // The selection stays at the same index, which is now the following pattern, or moves to the new
  // last one. Of 5 patterns, removing index 4 leaves 4, and min(4, 3) selects 3.
  RefreshPatternList(left == 0 ? -1 : std::min(p, left - 1));
  // Without a selection LBoxPatternClick returns early and would leave the removed pattern's rows
  // on screen, so the grid is emptied here.
  if (SelectedPattern() >= 0)
    LBoxPatternClick();
  else
    GridPattern->setRowCount(0);
}

void TFormMusicEditor::BtnTransposeUpClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  Song.Transpose(p, +1);
  RefreshPatternGrid();
}

void TFormMusicEditor::BtnTransposeDwClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  Song.Transpose(p, -1);
  RefreshPatternGrid();
}

void TFormMusicEditor::BtnIncPatternClick() {
  const int p = SelectedPattern();
  if (p < 0) return;
  Song.AddRow(p);
  RefreshPatternGrid();
  // The track grid shows the rows of the patterns it uses, so it has to follow a change of length.
  if (PatternInTracks(p)) RefreshTrackGrid();
}

void TFormMusicEditor::BtnDecPatternClick() {
  const int p = SelectedPattern();
  // A refused removal ends here, before either grid is redrawn.
  if (p < 0 || !Song.RemoveLastRow(p)) return;
  RefreshPatternGrid();
  if (PatternInTracks(p)) RefreshTrackGrid();
}

// Note entry.

bool TFormMusicEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GridPattern && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // True stops the event, so the table never sees a key that was used. False lets arrows and
    // other keys through to it. The keypad flag tells the keypad's plus and minus from those of
    // the main block.
    return FormShortCut(key->key(), key->modifiers() & Qt::KeypadModifier);
  }
  return QDialog::eventFilter(watched, event);
}

bool TFormMusicEditor::FormShortCut(int key, bool keypad) {
  if (keypad && key == Qt::Key_Plus) {
    // At the last range the key is not consumed and goes on to the table.
    if (CmbOktav->currentIndex() >= CmbOktav->count() - 1) return false;
    CmbOktav->setCurrentIndex(CmbOktav->currentIndex() + 1);
    return true;
  }
  if (keypad && key == Qt::Key_Minus) {
    // The generator sets the lower bound, so the note keys cannot be moved below what it plays.
    if (CmbOktav->currentIndex() <= LowestOctaveRange()) return false;
    CmbOktav->setCurrentIndex(CmbOktav->currentIndex() - 1);
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Qt names the main key Return and the keypad's Enter; both stamp the instrument on the row.
    // SetRowInstrument leaves the cursor alone, unlike SetRowNote, so the step down is made here.
    SetRowInstrument();
    moveGridCursorDown();
    return true;
  }
  if (key == Qt::Key_Delete) {
    SetRowNote(kNoteEmpty, {});
    return true;
  }
  if (key == Qt::Key_Space) {
    SetRowNote(kNoteSilence, "Alap");
    return true;
  }
  // The keypad is shut out because its digits would match the upper key row, where 2 is a note.
  // Code 0 must not reach strchr, which would find the string's terminator, and codes from 128 up
  // do not fit the ASCII key table.
  if (keypad || key <= 0 || key >= 128) return false;
  const char* at = std::strchr(kNoteKeys, static_cast<char>(key));
  if (!at) return false;
  const int p = static_cast<int>(at - kNoteKeys) + 1;
  const int octave = CmbOktav->currentIndex();
  SetRowNote(static_cast<uint8_t>(12 * octave + (p <= 13 ? p - 1 : p - 2)), KeyInstrument());
  return true;
}

// The instrument a key press writes: the selected one, else the song's first, else the name
// "Alap". The list often has no selection, as several refreshes select -1.
std::string TFormMusicEditor::KeyInstrument() const {
  const int selected = LBoxEnvelope->currentRow();
  if (selected >= 0 && selected < static_cast<int>(Song.Instruments.size()))
    return InstrumentName(Song.Instruments[static_cast<size_t>(selected)]);
  if (!Song.Instruments.empty()) return InstrumentName(Song.Instruments.front());
  return "Alap";
}

void TFormMusicEditor::moveGridCursorDown() {
  const int row = GridPattern->currentRow();
  // On the last row the cursor stays, so a further note key overwrites that row instead of
  // lengthening the pattern.
  if (row >= 0 && row + 1 < GridPattern->rowCount())
    GridPattern->setCurrentCell(row + 1, GridPattern->currentColumn());
}

void TFormMusicEditor::SetRowNote(uint8_t note, const std::string& instrument) {
  const int p = SelectedPattern();
  const int row = GridPattern->currentRow();
  // Song decides first; when it refuses, the grid keeps its cells and the cursor does not move.
  if (p < 0 || !Song.SetRow(p, row, note, instrument)) return;
  // Only the two changed cells are replaced, which spares a redraw of the whole pattern. The
  // cursor then steps down so that notes can be typed one after another.
  GridPattern->setItem(row, 1, noteCell(std::to_string(note)));
  GridPattern->setItem(row, 2, cell(Q(instrument)));
  moveGridCursorDown();
  if (PatternInTracks(p)) RefreshTrackGrid();
}

void TFormMusicEditor::SetRowInstrument() {
  const int p = SelectedPattern();
  const int row = GridPattern->currentRow();
  const std::string instrument = KeyInstrument();
  // Changes the instrument and leaves the row's note as it is.
  if (p < 0 || !Song.SetRowInstrument(p, row, instrument)) return;
  GridPattern->setItem(row, 2, cell(Q(instrument)));
}

// Tracks.

void TFormMusicEditor::RefreshTrackGrid() {
  // The rows are kept as well as drawn, because EditTrack translates a grid row back through them.
  // They have to match what is on screen, so each change of the track entries ends in this method.
  TrackRows = Song.TrackGrid();
  const int keepRow = GridTrack->currentRow();
  const int keepColumn = GridTrack->currentColumn();
  GridTrack->setRowCount(static_cast<int>(TrackRows.size()));
  for (int r = 0; r < static_cast<int>(TrackRows.size()); ++r) {
    const TrackGridRow& row = TrackRows[static_cast<size_t>(r)];
    GridTrack->setItem(r, 0, cell(QString::number(r)));
    // Columns 2 and 5 carry note numbers as text and need noteCell; the others are plain CP1250
    // texts. Column 0 is the row number, written above.
    for (int c = 1; c <= kFlagColumn; ++c)
      GridTrack->setItem(r, c, c == 2 || c == 5 ? noteCell(row[c]) : cell(Q(row[c])));
  }
  // The grid may have become shorter, so the cursor is restored only if its row still exists. The
  // column is at least 1, which covers both -1 and the row number column.
  if (keepRow >= 0 && keepRow < GridTrack->rowCount())
    GridTrack->setCurrentCell(keepRow, std::max(keepColumn, 1));
}

void TFormMusicEditor::AddTrack(int channel) {
  const int p = SelectedPattern();
  if (p < 0) return;
  Song.AddTrackEntry(channel, Song.Patterns[static_cast<size_t>(p)]);
  RefreshTrackGrid();
}

// Inserts the selected pattern at the track grid's current row, or deletes the entry found there,
// in one channel.
void TFormMusicEditor::EditTrack(int channel, bool insert) {
  const int p = SelectedPattern();
  const int row = GridTrack->currentRow();
  if (p < 0 || row < 0 || row >= static_cast<int>(TrackRows.size())) return;
  // The row exists when either channel reaches that far, so this channel's pattern cell can be
  // empty; there is then no entry to work on.
  if (TrackRows[static_cast<size_t>(row)][kTrackPatternColumn[channel]].empty()) return;
  // A pattern spans several grid rows, so the row has to be turned into an entry position. The
  // call takes the number of rows up to and including the current one: grid row 0 passes 1.
  const int position = MusicSong::TrackPosition(TrackRows, row + 1, channel);
  if (insert)
    Song.InsertTrackEntry(channel, position, Song.Patterns[static_cast<size_t>(p)]);
  else
    Song.DeleteTrackEntry(channel, position);
  RefreshTrackGrid();
}

void TFormMusicEditor::BtnAddPatternCh0Click() { AddTrack(0); }
void TFormMusicEditor::BtnAddPatternCh1Click() { AddTrack(1); }
void TFormMusicEditor::BtnInsPatternCh0Click() { EditTrack(0, true); }
void TFormMusicEditor::BtnInsPatternCh1Click() { EditTrack(1, true); }
void TFormMusicEditor::BtnDelPatternCh0Click() { EditTrack(0, false); }
void TFormMusicEditor::BtnDelPatternCh1Click() { EditTrack(1, false); }

void TFormMusicEditor::ClearTracks() {
  Song.ClearTracks();
  RefreshTrackGrid();
}

void TFormMusicEditor::ClearPatterns() {
  // The track entries named these patterns: they go with them.
  Song.ClearPatterns();
  // The blocked list signals clear nothing else, so the name field and the pattern grid are
  // emptied by hand.
  RefreshPatternList(-1);
  TxtPatternName->clear();
  GridPattern->setRowCount(0);
  RefreshTrackGrid();
}

// Menus.

void TFormMusicEditor::CmdDelAllTracksClick() {
  if (Confirm(QString::fromUtf8("Biztosan törlöd az összes track-et?"))) ClearTracks();
}

void TFormMusicEditor::CmdDelAllPatternsClick() {
  if (Confirm(QString::fromUtf8("Biztosan törlöd az összes pattern-t?"))) ClearPatterns();
}

void TFormMusicEditor::Info1Click() {
  Prompter->Inform(QString::fromUtf8("Track-ek száma: %1\r\nPattern-ek száma: %2\r\n"
                                     "Exportált hamgok száma: %3\r\n")
                       .arg(Song.TrackEntries.size())
                       .arg(Song.Patterns.size())
                       .arg(Song.ExportedNoteCount()));
}

void TFormMusicEditor::CmdLoadMusicClick() { LoadSong(); }
void TFormMusicEditor::CmdSaveMusicClick() { SaveSong(); }
void TFormMusicEditor::CmdExportClick() { ExportMusic(false); }
void TFormMusicEditor::CmdExportToCasClick() { ExportMusic(true); }

bool TFormMusicEditor::SaveSong() {
  std::string why;
  // The song is serialized before a file name is asked for, so one that cannot be saved is
  // reported without a file dialog.
  const auto bytes = WriteSong(Song, &why);
  if (!bytes) {
    Prompter->ShowError(QString::fromUtf8("A zene nem menthető: ") + QString::fromStdString(why));
    return false;
  }
  const auto chosen = Prompter->SaveFileName(kSongFilter);
  if (!chosen) return false;
  // A bare name gets the song extension, so that the song filter shows it.
  std::string path = chosen->toStdString();
  // "tune" becomes "tune.sng", while a name that has an extension keeps it.
  if (base::files::extensionOf(path).empty()) path += ".sng";
  if (!base::files::writeFile(path, *bytes, &why)) {
    Prompter->ShowError(QString::fromStdString(why));
    return false;
  }
  // Updated only after a successful write, so after a failed or cancelled save the song still
  // counts as changed.
  SavedBytes = *bytes;
  return true;
}

void TFormMusicEditor::LoadSong() {
  // Comes before the file dialog, so the current song is either saved or given up before another
  // is chosen.
  if (!MaySongGo()) return;
  const auto path = Prompter->OpenFileName(kSongFilter);
  if (!path) return;
  const auto bytes = base::files::readFile(path->toStdString());
  // The reason shown when the file itself cannot be read; ReadSong is not called then, so the text
  // stays.
  std::string why = "a file nem olvasható";
  const auto song = bytes ? ReadSong(*bytes, &why) : std::nullopt;
  if (!song) {
    // The editor keeps its song: nothing was replaced.
    Prompter->ShowError(QString::fromUtf8("A zene betöltése nem sikerült: ") + *path + ": " +
                        QString::fromStdString(why));
    return;
  }
  // The file has been read in full by now, so the old song is replaced in one step.
  Song = *song;
  RememberSavedSong();
  // The fields still hold the old song's texts; without this an edit there would go to the new
  // song's instrument at the same index.
  EditedInstrument = -1;
  RefreshTrackGrid();
  RefreshPatternList(-1);
  // No pattern is selected after the load, and the blocked list signals leave the old song's rows
  // in the grid.
  GridPattern->setRowCount(0);
  RefreshInstrumentList(-1);
}

void TFormMusicEditor::ExportMusic(bool withCasFile) {
  // A divider the generator cannot take would play another note.
  const GeneratorKind kind = CmbSoundGen->currentIndex();
  // Notes can lie below the limit because the generator may be changed after they were entered.
  // The export stops and names them, and the clipboard is not touched.
  if (const std::vector<uint8_t> low = Song.NotesBelow(LowestPlayableNote(kind)); !low.empty()) {
    std::vector<std::string> names;
    for (const uint8_t note : low) names.push_back(sound::NoteName(note));
    Prompter->ShowError(QString::fromStdString(UnplayableNotesMessage(names)));
    return;
  }
  // The table is built anew for the chosen generator, since a kept one could belong to another,
  // and is emptied again once the export has used it.
  Dividers.clear();
  OnBuildFreqTable(kind, Dividers);
  std::string why;
  // The qualified call reaches the free function, as this class has an ExportMusic of its own.
  const auto music = sound::ExportMusic(Song, Dividers, OnFormatWords, &why);
  Dividers.clear();
  if (!music) {
    Prompter->ShowError(QString::fromUtf8("Az export nem sikerült: ") +
                        QString::fromStdString(why));
    return;
  }
  if (withCasFile) {
    // A cancelled or failed CAS save still leaves the text on the clipboard.
    if (const auto path = Prompter->SaveFileName(kCasFilter))
      if (!base::files::writeFile(path->toStdString(), WriteCasFile(music->Image), &why))
        Prompter->ShowError(QString::fromStdString(why));
  }
  Prompter->Inform(QString::fromUtf8("Teljes kiexportált hossz: ") +
                   QString::number(music->Image.size()));
  // Reached with or without a CAS file, as both menu entries deliver the text.
  QApplication::clipboard()->setText(Q(music->Text));
}

// Runs the editor as a modal window and returns when it is closed. An empty function keeps the
// constructor's default, and the replacements are in place before exec lets the user export.
void RunMusicEditor(QWidget* owner, NoteDividerFn noteDivider, BuildFreqTableFn buildFreqTable,
                    FormatWordsFn formatWords) {
  TFormMusicEditor editor(owner);
  if (noteDivider) editor.OnNoteDivider = std::move(noteDivider);
  if (buildFreqTable) editor.OnBuildFreqTable = std::move(buildFreqTable);
  if (formatWords) editor.OnFormatWords = std::move(formatWords);
  editor.exec();
}

}  // namespace sound::ui
