// The scene editor tab: the scene list and settings panel, the rendered
// scene with its control strip (alignment grid, zoom, marker, whole-scene
// move), and the row grid with its in-place editor, eye column and
// visibility menu. The logic is gfx::SceneEditor's; this widget turns
// events into its calls and shows the result.
#pragma once

#include <QWidget>
#include <functional>

#include "gfx/Scene.h"
#include "gfx/ui/GraphControls.h"
#include "gfx/ui/IndexPicture.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QWidget;

namespace gfx::ui {

class TFrameGraphEditor;

class SceneTab : public QWidget {
  Q_OBJECT
 public:
  SceneTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent = nullptr);
  ~SceneTab() override;

  SceneEditor Editor;
  QColor MarkerColor{255, 128, 0};

  QListWidget* LBoxSceneHead;
  QLineEdit* TxtSceneName;
  QComboBox* CmbSceneVidMode;
  QLineEdit* TxtSceneWidth;
  QLineEdit* TxtSceneHeight;
  QLabel* LblSceneBkgColorLbl;
  QComboBox* ColBoxSceneBackColor;
  QWidget* PnlSetScenePalCtrl;
  QComboBox* ColBoxScenePal1;
  QComboBox* ColBoxScenePal2;
  QComboBox* ColBoxScenePal3;
  QCheckBox* ChkScnSprOverwrite;
  QCheckBox* ChkSceneExpEnable;
  QPushButton *BtnSceneNew, *BtnSceneClone, *BtnSceneDel, *BtnSceneUp, *BtnSceneDown;
  QPushButton *BtnNewSceneRow, *BtnCloneSceneRow, *BtnDelSceneRow, *BtnReplaceSpriteSceneRow,
      *BtnCopySceneRow, *BtnPasteSceneRow;

  QScrollArea* ScrollBoxSceneView;
  IndexImageView* ImageSceneView;
  QCheckBox* ChkArrangeGrid;
  QLineEdit* TxtSceneGridW;
  QLineEdit* TxtSceneGridH;
  QCheckBox* ChkSceneVievZoom2x;
  QCheckBox* ChkSceneMarkerVisible;
  QPushButton* PnlSceneMarkerColor;
  QCheckBox* ChkAllSceneMove;
  QLabel* LblSceneEditorCoord;

  QTableWidget* Grid1;
  GridCellEditor* TxtGridEdit;
  QMenu* PopupMenu1;

  // Everything shown again from the worksheet (after a load, undo, redo).
  void RefreshAll();
  void RefreshSceneList();
  void RefillSceneGrid();
  void ShowSceneHead();
  void PrepareSceneView();
  void PaintSceneBuffer();
  void RenderScene();
  bool SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step, const QPoint& globalPos);

 public slots:
  void BtnSceneNewClick();
  void BtnSceneCloneClick();
  void BtnSceneDelClick();
  void BtnSceneUpClick();
  void BtnSceneDownClick();
  void BtnNewSceneRowClick();
  void BtnCloneSceneRowClick();
  void BtnDelSceneRowClick();
  void BtnReplaceSpriteSceneRowClick();
  void BtnCopySceneRowClick();
  void BtnPasteSceneRowClick();
  void LBoxSceneHeadClick();
  void CmbSceneVidModeChange(int index);
  void Grid1SelectCell(int row, int column);
  void Grid1DblClick(int row, int column);
  void SceneGridAllRowHiddenClick();
  void SceneGridAllRowVisibleClick();
  void SceneGridChangeRowVisibleClick();

 private:
  Worksheet& Sheet;
  TFrameGraphEditor& Frame;
  bool Filling = false;  // controls set by code run no handlers
  QPoint PanPress;       // where the last press over the view was

  void afterRowCommand(bool changed);
  void selectGridRow(int gridRow);
  void commitGridEdit();
  void updateRowButtons();
  void colourListItems();
  SceneEditor::Keys keysOf(Qt::KeyboardModifiers mods, bool a = false) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace gfx::ui
