// The sprite half of the graphics tab: the atlas panel (the strip and the
// buttons that manage the sprite list, the bitmap commands, "Code" and
// "Decode", the collision mask commands) and the sprite editor (header, pen
// and fill tools, palettes and pens, zoom, the pixel editor, shift and mirror
// buttons). Every change goes through the worksheet model (gfx/SpriteEdit.h,
// gfx/SpriteBitmap.h); this class translates mouse and keys into those calls
// and draws the result. The frame owns it and lends it its dialog hooks.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gfx/SpriteEdit.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace gfx::ui {

class ColorPanel;
class SpriteAtlasView;
class StretchedImage;
class TFrameGraphEditor;

class SpritePanel : public QWidget {
  Q_OBJECT

 public:
  SpritePanel(TFrameGraphEditor* frame, Worksheet& sheet, QWidget* parent = nullptr);

  // Called after sprites were renamed or deleted with their scene rows, so
  // the scene views refill and render.
  std::function<void()> OnSceneRowsChanged;

  // ---- atlas ----
  void RefreshAll();  // the whole atlas and editor from the document
  void RefreshAtlasImage(int index);
  void LayoutAtlas();
  void FitAtlasWidth();
  void PlaceAtlasMarker();
  void ScrollAtlasTo(int index);
  void ShowSelectedSprite(int previous);
  void SelectSpriteRelative(int step);

  // ---- pixel editor ----
  void LayoutSpriteEditor(int typeHint);
  int ZoomFactor() const;
  void PenAt(int mouseX, int mouseY, Qt::MouseButtons buttons);
  std::array<uint8_t, 4> ReadPalette4() const;
  // The editor's picture: the sprite with the mask view as the box stands
  // and the collision overlay when it is shown.
  RgbImage EditorPicture() const;
  // Drop of the 16-colour strip's last picked colour onto entry e.
  void DropOnPalette4(int entry);

  // Colour of the collision mask overlay: the scene view's marker colour.
  uint32_t MarkerColor = 0xFF8000;
  int DragColor = 0;
  std::array<uint8_t, 8> Code8Map{};
  std::vector<uint8_t> ImportPalette;
  uint8_t LastImportType = 0;
  uint8_t LastImportOptions = 0;

  // Controls, named as the frame's form names them.
  QWidget* PnlSpriteAtlas = nullptr;
  QWidget* PanelSprEditorMain = nullptr;  // everything below the atlas
  QScrollArea* ScrollBoxSpriteAtlas = nullptr;
  SpriteAtlasView* PnlSpriteAtlasMap = nullptr;
  QMenu* PopupMenu4 = nullptr;
  QAction* GenFntSet = nullptr;
  QAction* ChkFontSet = nullptr;
  QPushButton* BtnSprEditNewSprite = nullptr;
  QPushButton* BtnSprEditCloneSprite = nullptr;
  QPushButton* BtnSprEditDelSprite = nullptr;
  QPushButton* BtnSprEditMoveLeft = nullptr;
  QPushButton* BtnSprEditMoveRight = nullptr;
  QPushButton* BtnSprEditNewSpriteBmp = nullptr;
  QPushButton* BtnNewSpriesFromBmpMatrix = nullptr;
  QPushButton* BtnSprEditReimportSpriteBmp = nullptr;
  QPushButton* BtnSprEditSaveBmp = nullptr;
  QPushButton* BtnCode8 = nullptr;
  QPushButton* BtnDecode8 = nullptr;
  QWidget* PnlSpriteEditCollisionMask = nullptr;
  QPushButton* BtnSprEditAddCollisionMask = nullptr;
  QPushButton* BtnSprEditDelCollisionMask = nullptr;
  QPushButton* BtnSprCollMaskEll = nullptr;

  QLabel* LblSprEditSprName = nullptr;
  QLabel* LblSprEditSprMeret = nullptr;
  QLabel* LblSprEditType = nullptr;
  QLabel* LblSprEditCompressTye = nullptr;
  QLabel* LblSprEditFont = nullptr;
  QLineEdit* TxtSprComment = nullptr;
  QPushButton* BtnSprEditSetParam = nullptr;

  QToolButton* BtnSprEditPen = nullptr;
  QToolButton* BtnSprEditFill = nullptr;
  StretchedImage* ImgSprEditPal16 = nullptr;
  QWidget* PnlSprEditPal4 = nullptr;
  StretchedImage* ImgSprEditPal4 = nullptr;
  ColorPanel* PnlSprEditForeColor = nullptr;
  ColorPanel* PnlSprEditBackColor = nullptr;
  ColorPanel* PnlSprEditMaskColor = nullptr;
  QCheckBox* ChkSprEditMask = nullptr;
  QComboBox* CmbSprEditZoom = nullptr;
  QLabel* LblSprEditCoord = nullptr;
  QLabel* LblSprEditPick = nullptr;
  QCheckBox* ChkSpriteeditCollMask = nullptr;
  QScrollArea* ScrollBoxSprEditor = nullptr;
  QWidget* PnlSprEditor = nullptr;
  StretchedImage* ImgSprEditor = nullptr;
  QWidget* PnlSprEditRight = nullptr;
  QPushButton* BtnSprImageLeft = nullptr;
  QPushButton* BtnSprImageRight = nullptr;
  QPushButton* BtnSprImageUp = nullptr;
  QPushButton* BtnSprImageDown = nullptr;
  QPushButton* BtnSprImageMirrorX = nullptr;
  QPushButton* BtnSprImageMirrorY = nullptr;
  QMenu* PopupSprEditRight = nullptr;
  QAction* GenBitMap = nullptr;

 public slots:
  void BtnSprEditNewSpriteClick();
  void BtnSprEditCloneSpriteClick();
  void BtnSprEditMoveLeftClick();
  void BtnSprEditMoveRightClick();
  void BtnSprEditDelSpriteClick();
  void ImgSprAtlasClick(int index);
  void TxtSprCommentChange();
  void BtnSprEditSetParamClick();
  void ChkSprEditMaskClick();
  void CmbSprEditZoomChange();
  void BtnSprImageLeftClick();
  void BtnSprImageRightClick();
  void BtnSprImageUpClick();
  void BtnSprImageDownClick();
  void BtnSprImageMirrorXClick();
  void BtnSprImageMirrorYClick();
  void GenBitMapClick();
  void BtnCode8Click();
  void BtnDecode8Click();
  void BtnSprEditNewSpriteBmpClick();
  void BtnSprEditReimportSpriteBmpClick();
  void BtnNewSpriesFromBmpMatrixClick();
  void BtnSprEditSaveBmpClick();
  void BtnSprEditAddCollisionMaskClick();
  void BtnSprEditDelCollisionMaskClick();
  void BtnSprCollMaskEllClick();
  void ChkSpriteeditCollMaskClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct LoadedBitmap;
  SpriteArrayElement* selected();
  void buildAtlasPanel();
  void buildEditor();
  void renderEditor();
  void afterImageChange();
  // Runs edit on the selected sprite, then redraws and pushes a snapshot.
  void editSelected(const std::function<void(SpriteArrayElement&)>& edit);
  void imgSprEditorMouseUp(int x, int y);
  void pal16MouseDown(int x, Qt::MouseButtons buttons);
  void pal4MouseDown(int y, Qt::MouseButtons buttons);
  void maskColorMouseDown(Qt::MouseButton button);
  void applyPenColours();
  void importSpritesFromBmp(bool reimport);
  bool runImportDialog(class TFormSprParamImport& dialog, bool reimport);
  void importBitmaps(std::vector<LoadedBitmap>& bitmaps, bool reimport);

  TFrameGraphEditor* frame_;
  Worksheet& sheet_;
  int lastZoom_ = 8;
  bool stroke_ = false;
  int shownType_ = -1;
};

}  // namespace gfx::ui
