// The animator tab: the animation list and head fields, the phase grid with
// its in-place editor, the view with the phase's sprite and control points,
// the player buttons driven by a 100 ms timer, and the list of phase
// deltas. The logic is gfx::Animator's.
#pragma once

#include <QDialog>
#include <QWidget>

#include "gfx/Animator.h"
#include "gfx/ui/GraphControls.h"
#include "gfx/ui/IndexPicture.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;

namespace gfx::ui {

class TFrameGraphEditor;

// A plain window with one read-only text.
class TFormMemoDebug : public QDialog {
  Q_OBJECT
 public:
  explicit TFormMemoDebug(QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;
};

class AnimTab : public QWidget {
  Q_OBJECT
 public:
  AnimTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent = nullptr);
  ~AnimTab() override;

  Animator Anim;

  QListWidget* LBoxAnim;
  QLineEdit* TxtAnimName;
  QComboBox* ColBoxAnimBackColor;
  QComboBox* CmbAnimVidMode;
  QCheckBox* ChkAnimHeadLoop;
  QLineEdit* TxtAnimHeadTag;
  QCheckBox* ChkAnimFixXKoordSave;
  QCheckBox* ChkAnimFixYKoordSave;
  QLabel* LblAnimIndex;
  QPushButton *BtnAnimNew, *BtnAnimClone, *BtnAnimDel, *BtnAnimUp, *BtnAnimDown;
  QPushButton *BtnAnimRowNew, *BtnAnimRowClone, *BtnAnimRowDel;
  QPushButton *BtnAnimFirst, *BtnAnimPrev, *BtnAnimNext, *BtnAnimLast, *BtnAnimStop, *BtnAnimPlay;
  QCheckBox* ChkAnimBackgroundFromScene;
  QCheckBox* ChkAnimPlayFromFirst;
  QTableWidget* GridAnim;
  GridCellEditor* TxtAnimGridEdit;
  IndexImageView* ImageAnimView;
  QTimer* Timer1;
  QMenu* GridAnimMenu;

  void RefreshAll();
  void RefreshAnimGrid();
  void RefreshAnimHead();
  void RefreshAnimListNames();
  void BlitAnimView();

 public slots:
  void LBoxAnimClick();
  void BtnAnimPlayClick();
  void BtnAnimStopClick();
  void Timer1Timer();
  void ListAnimDelta1Click();

 private:
  Worksheet& Sheet;
  TFrameGraphEditor& Frame;
  bool Filling = false;

  void afterCommand(bool changed);
  void showPlayState();
  void selectGridRow(int gridRow);
  void commitCellEdit();
};

}  // namespace gfx::ui
