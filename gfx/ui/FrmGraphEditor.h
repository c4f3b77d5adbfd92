// TFrameGraphEditor: the graphics tab's frame. It owns the worksheet document
// (gfx::Worksheet) and is what the main window drives: InitEditor,
// SaveWorksheet, LoadWorksheet, Undo, Redo and the Modified flag. The views
// of the atlas, pixel editor, scenes and animations join it here.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "gfx/Worksheet.h"

class QComboBox;
class QTabWidget;
class QLabel;
class QPushButton;
class QTableWidget;

namespace gfx::ui {

class SceneTab;
class AnimTab;
class CollisionTab;

class TFrameGraphEditor : public QWidget {
  Q_OBJECT

 public:
  // Puts the 96-number half sine table on the clipboard, as every opening
  // of a graphics tab does.
  explicit TFrameGraphEditor(QWidget* parent = nullptr);
  ~TFrameGraphEditor() override;

  // Closures bound by the main window.
  std::function<std::string(const Bytes&, int&, int)> OnFormatBytes;
  std::function<std::string(const std::vector<uint16_t>&, int&, int)> OnFormatWords;
  std::function<void(QTableWidget*, const std::string&)> OnSetupGridColumns;
  std::function<void(int)> OnActivateEditorTab;
  // Shows a message (UTF-8); a message box when unset.
  std::function<void(const QString&)> OnShowMessage;
  // Asks a yes/no question; a warning box with Yes and No when unset.
  std::function<bool(const QString&)> OnAskQuestion;

  void InitEditor();
  // Paths are UTF-8. A failure is shown and returns false; a load that fails
  // leaves the worksheet as it was.
  bool SaveWorksheet(const std::string& path);
  bool LoadWorksheet(const std::string& path);
  void Undo();
  void Redo();
  bool Modified() const { return Sheet.Modified; }

  // The 16 colours with their names; the item index is the colour index.
  void FillColorBox(QComboBox* box) const;
  void ShowMessage(const QString& text) { showMessage(text); }
  bool AskYesNo(const QString& text);
  // Grid columns from "width,title; ..." items, "-" for no title; used
  // when the main window bound no OnSetupGridColumns.
  static void SetupGridColumns(QTableWidget* grid, const std::string& spec);
  // The selected sprite changed from a scene or animation view.
  void SpriteSelectionChanged() {}

  // The scene list shown again when the tab becomes active.
  void RefreshSceneSelection();
  // The Delete key on the scene page deletes the selected row.
  bool HandleSceneDeleteKey(int key);
  // The mouse wheel over the scene view steps the selected row's deltas.
  bool SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step, const QPoint& globalPos);

  Worksheet Sheet;
  QLabel* LblSummary = nullptr;
  QTabWidget* PageControlScene = nullptr;
  SceneTab* TabSheetScene = nullptr;
  AnimTab* TabSheetAnim = nullptr;
  CollisionTab* TabSheetTazmorTable = nullptr;
  QPushButton* BtnSprCompressInfo = nullptr;

 public slots:
  void BtnSprCompressInfoClick();

 private:
  void showMessage(const QString& text);
  void refresh();
};

}  // namespace gfx::ui
