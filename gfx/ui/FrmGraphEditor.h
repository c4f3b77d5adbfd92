// TFrameGraphEditor: the graphics tab's frame. It owns the worksheet document
// (gfx::Worksheet) and is what the main window drives: InitEditor,
// SaveWorksheet, LoadWorksheet, Undo, Redo and the Modified flag. The views
// of the atlas, pixel editor, scenes and animations join it here.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "gfx/Worksheet.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QsciScintilla;
class QSplitter;
class QTabWidget;
class QLabel;
class QPushButton;
class QTableWidget;

namespace gfx::ui {

class SpritePanel;
class SceneTab;
class AnimTab;
class CollisionTab;

class TFrameGraphEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TFrameGraphEditor(QWidget* parent = nullptr);
  ~TFrameGraphEditor() override;

  // Closures bound by the main window.
  std::function<std::string(const Bytes&, int&, int)> OnFormatBytes;
  std::function<std::string(const std::vector<uint16_t>&, int&, int)> OnFormatWords;
  std::function<void(QTableWidget*, const std::string&)> OnSetupGridColumns;
  std::function<void(QsciScintilla*)> OnActivateEditorTab;
  // Asks for the code tab an export writes into and the export's options
  // (flags, -1 when cancelled), given the presets: scenes, animations, base
  // address table.
  std::function<QsciScintilla*(int& flags, bool scenes, bool anims, bool baseTable)>
      OnSelectExportTarget;
  // The one-line input box (title, prompt, preset); nothing on cancel. A
  // dialog when unset.
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)>
      OnInputQuery;
  // Shows a message (UTF-8); a message box when unset.
  std::function<void(const QString&)> OnShowMessage;
  // Dialog hooks of the sprite commands; the real dialogs when unset. A
  // question with Yes and No; the picture files to open (start: a file or
  // folder, multi: several); the picture file to save ("" cancels); a modal
  // dialog run (its result).
  std::function<bool(const QString&)> OnAskYesNo;
  std::function<QStringList(const QString& start, bool multi)> OnOpenPictures;
  std::function<QString(const QString& start)> OnSavePicture;
  std::function<int(QDialog*)> OnExecDialog;

  void InitEditor();
  // Paths are UTF-8. A failure is shown and returns false; a load that fails
  // leaves the worksheet as it was.
  bool SaveWorksheet(const std::string& path);
  bool LoadWorksheet(const std::string& path);
  void Undo();
  void Redo();
  bool Modified() const { return Sheet.Modified(); }
  // Writes the worksheet as program data into the code tab the user picks
  // (GraphicsExport.cpp); the bytes the data takes on the target, 0 when
  // nothing was exported.
  int ExportToProgramData();
  int ExportedBytes = 0;

  // The 16 colours with their names; the item index is the colour index.
  void FillColorBox(QComboBox* box) const;
  // Grid columns from "width,title; ..." items, "-" for no title; used
  // when the main window bound no OnSetupGridColumns.
  static void SetupGridColumns(QTableWidget* grid, const std::string& spec);
  // The columns of a page's grid through OnSetupGridColumns (or the above).
  void SetupGrid(QTableWidget* grid, const std::string& spec);
  // The selected sprite changed from a scene or animation view: the atlas
  // and the pixel editor follow (previous: the sprite selected before).
  void SpriteSelectionChanged(int previous);

  // The scene list shown again when the tab becomes active.
  void RefreshSceneSelection();
  // The Delete key on the scene page deletes the selected row.
  bool HandleSceneDeleteKey(int key);
  // The mouse wheel over the scene view steps the selected row's deltas.
  bool SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step, const QPoint& globalPos);

  // The sprite atlas and editor (SpritePanel) as the main window and the
  // other views reach them.
  void SelectSpriteRelative(int step);
  void ShowSelectedSprite(int previous);
  void PlaceAtlasMarker();
  void FitAtlasWidth();
  void RefreshAtlasImage(int index);
  std::array<uint8_t, 4> ReadPalette4() const;

  void showMessage(const QString& text);
  // A warning with Yes and No; Enter answers Yes only when yesByDefault. A
  // question whose Yes throws work away passes false.
  bool askYesNo(const QString& text, bool yesByDefault = true);
  // The input box of OnInputQuery; the preset back on cancel.
  // The typed text, or nullopt when the box was cancelled.
  std::optional<QString> askText(const QString& caption, const QString& prompt,
                                 const QString& value);
  // The typed text; value again when the box was cancelled.
  QString inputText(const QString& caption, const QString& prompt, const QString& value);
  QStringList openPictures(const QString& start, bool multi);
  QString savePicture(const QString& start);
  int execDialog(QDialog* dialog);

  Worksheet Sheet;
  SpritePanel* Sprites = nullptr;
  QLabel* LblSummary = nullptr;
  QSplitter* Splitter1 = nullptr;
  QCheckBox* ChkSprEditViewVisible = nullptr;
  QTabWidget* PageControlScene = nullptr;
  SceneTab* TabSheetScene = nullptr;
  AnimTab* TabSheetAnim = nullptr;
  CollisionTab* TabSheetTazmorTable = nullptr;
  QPushButton* BtnSprCompressInfo = nullptr;

  // The "A" key held down over the frame (a click on the scene view then
  // places the selected sprite).
  bool PlaceKeyHeld = false;

 public slots:
  void BtnSprCompressInfoClick();
  // The font set of the sprites with font characters, to the clipboard; and
  // the list of sprites without one.
  void GenFntSetClick();
  void ChkFontSetClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool SplitterDragged = false;
  // Runs work on a worker thread while the window keeps answering and the
  // frame takes no input; a progress window (steps long, work counts done;
  // 0 steps: a busy bar) shows after a tenth of a second. work may touch
  // only what it owns.
  // False when the frame was closed meanwhile.
  bool RunOffWindow(const QString& label, int steps,
                    std::function<void(std::atomic<int>& done)> work);
  void SplitDefault();
  void refresh();
  void showSummary();
};

}  // namespace gfx::ui
