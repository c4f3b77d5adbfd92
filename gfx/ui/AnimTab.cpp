/*
 * Builds the animation page and ties its widgets to an Animator and the shared Worksheet. Three
 * columns hold the animation list with its head fields, the picture with its player buttons, and
 * the grid of phases. A handler changes the data through Anim or Sheet first; the Refresh methods
 * then copy it back to the widgets and BlitAnimView paints the picture. As those copies would fire
 * the same handlers again, the Filling flag or a QSignalBlocker guards most of them. During
 * playback a timer drives the Animator, and showPlayState brings the button, timer, grid row and
 * picture in line after each step.
 */
#include "gfx/ui/AnimTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Text.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/GraphControls.h"

namespace gfx::ui {

namespace {
// The player buttons show the style's media icons: the fonts of many
// systems have no glyphs for the player symbols.
void setPlayerIcon(QPushButton* button, QStyle::StandardPixmap icon, const char* tip) {
  // showPlayState calls this again on the play button to swap play and pause, so icon and tooltip
  // are replaced together.
  button->setText(QString());
  button->setIcon(button->style()->standardIcon(icon));
  button->setToolTip(QString::fromUtf8(tip));
}
}  // namespace

// A window for one long read-only text, filled by the caller through Memo1 before it is shown.
// Wrapping is off so that each line of the text stays on one row.
TFormMemoDebug::TFormMemoDebug(QWidget* parent) : QDialog(parent) {
  resize(770, 634);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
}

// The order matters: the widgets are built first, then the handlers are connected, and RefreshAll
// fills in the data last. Setting initial values while building therefore reaches no handler of
// this class.
AnimTab::AnimTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent)
    : QWidget(parent), Anim(sheet), Sheet(sheet), Frame(frame) {
  auto* head = new QWidget(this);
  head->setObjectName("PnlAnimHead");
  auto* headLayout = new QVBoxLayout(head);
  LBoxAnim = new QListWidget(head);
  LBoxAnim->setObjectName("LBoxAnim");
  headLayout->addWidget(LBoxAnim, 1);
  auto* form = new QFormLayout;
  TxtAnimName = new QLineEdit(head);
  TxtAnimName->setObjectName("TxtAnimName");
  form->addRow("Animáció neve:", TxtAnimName);
  ColBoxAnimBackColor = new QComboBox(head);
  ColBoxAnimBackColor->setObjectName("ColBoxAnimBackColor");
  Frame.FillColorBox(ColBoxAnimBackColor);
  form->addRow("Háttérszín:", ColBoxAnimBackColor);
  CmbAnimVidMode = new QComboBox(head);
  CmbAnimVidMode->setObjectName("CmbAnimVidMode");
  CmbAnimVidMode->addItems({"2 színű mód", "4 színű mód", "16 színű mód"});
  CmbAnimVidMode->setCurrentIndex(2);
  form->addRow(CmbAnimVidMode);
  ChkAnimHeadLoop = namedCheck("ChkAnimHeadLoop", "Loop:", head);
  form->addRow(ChkAnimHeadLoop);
  TxtAnimHeadTag = new QLineEdit(head);
  TxtAnimHeadTag->setObjectName("TxtAnimHeadTag");
  form->addRow("Tag:", TxtAnimHeadTag);
  ChkAnimFixXKoordSave = namedCheck("ChkAnimFixXKoordSave", "Fix X koord. export:", head);
  ChkAnimFixYKoordSave = namedCheck("ChkAnimFixYKoordSave", "Fix Y koord. export:", head);
  form->addRow(ChkAnimFixXKoordSave);
  form->addRow(ChkAnimFixYKoordSave);
  LblAnimIndex = new QLabel(head);
  LblAnimIndex->setObjectName("LblAnimIndex");
  form->addRow(LblAnimIndex);
  headLayout->addLayout(form);
  // The five button pointers are filled in by this call, so it must come before the connect calls
  // that use them.
  headLayout->addLayout(
      makeListButtons("Anim", {"Új animáció", "Anim. klónozása", "Animáció törlés"}, head,
                      BtnAnimNew, BtnAnimClone, BtnAnimDel, BtnAnimUp, BtnAnimDown));

  auto* viewSide = new QWidget(this);
  auto* viewLayout = new QVBoxLayout(viewSide);
  auto* scroll = new QScrollArea(viewSide);
  scroll->setObjectName("ScrollBoxAnimView");
  scroll->setAlignment(Qt::AlignCenter);
  // The view scrolls inside its box; the box gives way first, so that the
  // page with all its commands fits a 1280 x 800 window.
  scroll->setMinimumSize(280, 180);
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // and deletes it.
  ImageAnimView = new IndexImageView;
  ImageAnimView->setObjectName("ImageAnimView");
  ImageAnimView->setFixedSize(512, 480);
  scroll->setWidget(ImageAnimView);
  viewLayout->addWidget(scroll, 1);
  auto* player = new QHBoxLayout;
  BtnAnimFirst = namedButton("BtnAnimFirst", "", viewSide);
  BtnAnimPrev = namedButton("BtnAnimPrev", "", viewSide);
  BtnAnimNext = namedButton("BtnAnimNext", "", viewSide);
  BtnAnimLast = namedButton("BtnAnimLast", "", viewSide);
  BtnAnimStop = namedButton("BtnAnimStop", "", viewSide);
  BtnAnimPlay = namedButton("BtnAnimPlay", "", viewSide);
  setPlayerIcon(BtnAnimFirst, QStyle::SP_MediaSkipBackward, "Első fázis");
  setPlayerIcon(BtnAnimPrev, QStyle::SP_MediaSeekBackward, "Előző fázis");
  setPlayerIcon(BtnAnimNext, QStyle::SP_MediaSeekForward, "Következő fázis");
  setPlayerIcon(BtnAnimLast, QStyle::SP_MediaSkipForward, "Utolsó fázis");
  setPlayerIcon(BtnAnimStop, QStyle::SP_MediaStop, "Leállítás");
  setPlayerIcon(BtnAnimPlay, QStyle::SP_MediaPlay, "Lejátszás");
  for (QPushButton* b :
       {BtnAnimFirst, BtnAnimPrev, BtnAnimNext, BtnAnimLast, BtnAnimStop, BtnAnimPlay})
    player->addWidget(b);
  viewLayout->addLayout(player);
  ChkAnimBackgroundFromScene =
      namedCheck("ChkAnimBackgroundFromScene", "A hátteret a pályaszerkesztőből veszi:", viewSide);
  ChkAnimPlayFromFirst =
      namedCheck("ChkAnimPlayFromFirst", "Mindíg előlről kezdi lejátszani:", viewSide);
  viewLayout->addWidget(ChkAnimBackgroundFromScene);
  viewLayout->addWidget(ChkAnimPlayFromFirst);

  auto* gridSide = new QWidget(this);
  auto* gridLayout = new QVBoxLayout(gridSide);
  // The order of these eleven entries is the column numbering used elsewhere: RefreshAnimGrid
  // fills the cells in this order, and the double-click handler tests columns 4 and 6 by number.
  // Moving a column means changing those places too.
  const std::string columns =
      "20,-; 150,Sprite; 33,Poz.X; 33,Poz.Y; 50,Tükrözve; 30,Vár; 35,Trigger; 40,ctrl.X 1; "
      "40,ctrl.Y 1; 40,ctrl.X 2; 40,ctrl.Y 2";
  GridAnim = makeRowGrid(
      "GridAnim", 11, gridSide, gridLayout,
      [this, &columns](QTableWidget* grid) { Frame.SetupGrid(grid, columns); }, "TxtAnimGridEdit",
      TxtAnimGridEdit);
  // A callback and not a copied value, so the editor sees the flag as it stands when it asks, not
  // as it was when the page was built.
  TxtAnimGridEdit->AllowMinus = [this] { return Sheet.CellEditAllowsMinus; };
  TxtAnimGridEdit->OnCommit = [this] { commitCellEdit(); };
  auto* rowButtons = new QHBoxLayout;
  BtnAnimRowNew = namedButton("BtnAnimRowNew", "Új elem", gridSide);
  BtnAnimRowClone = namedButton("BtnAnimRowClone", "Elem duplikálása", gridSide);
  BtnAnimRowDel = namedButton("BtnAnimRowDel", "Elem törlése", gridSide);
  for (QPushButton* b : {BtnAnimRowNew, BtnAnimRowClone, BtnAnimRowDel}) rowButtons->addWidget(b);
  gridLayout->addLayout(rowButtons);
  GridAnimMenu = new QMenu(this);
  GridAnimMenu
      ->addAction("Animációk fázisaihoz tartozó offset értékek listázása", this,
                  &AnimTab::ListAnimDelta1Click)
      ->setObjectName("ListAnimDelta1");

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(head);
  layout->addWidget(viewSide, 1);
  layout->addWidget(gridSide);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // A tick every 100 ms, ten a second. The timer is only configured here; showPlayState starts and
  // stops it.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &AnimTab::Timer1Timer);

  // The index is stored before LBoxAnimClick runs, because the head fields it refreshes show
  // Sheet.SelectedAnim. Qt reports row -1 when the list has no current row, and that value is
  // stored as it is.
  connect(LBoxAnim, &QListWidget::currentRowChanged, this, [this](int row) {
    if (Filling) return;
    Sheet.SelectedAnim = row;
    LBoxAnimClick();
  });
  // A new animation always rebuilds the page; the clone, delete and move commands below do so only
  // when the Animator reports a change.
  connect(BtnAnimNew, &QPushButton::clicked, this, [this] {
    Anim.AnimNew();
    RefreshAll();
  });
  connect(BtnAnimClone, &QPushButton::clicked, this, [this] {
    if (Anim.AnimClone()) RefreshAll();
  });
  connect(BtnAnimDel, &QPushButton::clicked, this, [this] {
    if (Anim.AnimDelete()) RefreshAll();
  });
  connect(BtnAnimUp, &QPushButton::clicked, this, [this] {
    if (Anim.AnimUp()) RefreshAll();
  });
  connect(BtnAnimDown, &QPushButton::clicked, this, [this] {
    if (Anim.AnimDown()) RefreshAll();
  });
  // Runs on each change of the text, so the name is stored while it is being typed. The check gets
  // the old name and must come before the assignment; when it refuses the text, the stored name
  // and the list stay as they are.
  connect(TxtAnimName, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (Filling || !Anim.Current()) return;
    if (!takesCp1250Text(TxtAnimName, Anim.Current()->Name,
                         [this](const QString& m) { Frame.showMessage(m); }))
      return;
    Anim.Current()->Name = toAnsi(t);
    Sheet.RecordTypedEdit(TxtAnimName);
    RefreshAnimListNames();
  });
  // A combo box without a choice reports -1, which the cast to uint8_t would turn into colour 255,
  // hence the test for i < 0.
  connect(ColBoxAnimBackColor, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (Filling || !Anim.Current() || i < 0) return;
    Anim.Current()->BackColor = uint8_t(i);
    Anim.RenderAnimView();
    BlitAnimView();
  });
  // There is no Filling test here, so when RefreshAnimHead changes the box for another animation,
  // Anim.VidModeIndex follows as well.
  connect(CmbAnimVidMode, &QComboBox::currentIndexChanged, this,
          [this](int i) { Anim.VidModeIndex = i; });
  connect(ChkAnimHeadLoop, &QCheckBox::toggled, this, [this](bool on) {
    if (!Filling) Anim.SetFlag(0x80, on);
  });
  connect(ChkAnimFixXKoordSave, &QCheckBox::toggled, this, [this](bool on) {
    if (!Filling) Anim.SetFlag(0x40, on);
  });
  connect(ChkAnimFixYKoordSave, &QCheckBox::toggled, this, [this](bool on) {
    if (!Filling) Anim.SetFlag(0x20, on);
  });
  connect(TxtAnimHeadTag, &QLineEdit::textChanged, this, [this] {
    if (Filling || !Anim.Current()) return;
    std::string text = TxtAnimHeadTag->text().toStdString();
    const bool ok = Anim.SetTag(text);
    // SetTag may hand back a different text. The field is rewritten only when it differs, since
    // setText would move the cursor to the end during normal typing; the blocker keeps that
    // rewrite from entering this handler again.
    if (QString::fromStdString(text) != TxtAnimHeadTag->text()) {
      const QSignalBlocker block(TxtAnimHeadTag);
      TxtAnimHeadTag->setText(QString::fromStdString(text));
    }
    if (!ok)
      Frame.showMessage(QString("'%1' nem érvényes egész szám.").arg(TxtAnimHeadTag->text()));
  });
  connect(BtnAnimRowNew, &QPushButton::clicked, this, [this] { afterCommand(Anim.RowNew()); });
  connect(BtnAnimRowClone, &QPushButton::clicked, this, [this] { afterCommand(Anim.RowClone()); });
  connect(BtnAnimRowDel, &QPushButton::clicked, this, [this] { afterCommand(Anim.RowDelete()); });
  // Makes one click handler per player command from a pointer to an Animator method. The handlers
  // hold copies of this and move, so they outlive the local step. The grid cells are not
  // rewritten, only the selected row and the picture are updated.
  auto step = [this](void (Animator::*move)()) {
    return [this, move] {
      (Anim.*move)();
      selectGridRow(Sheet.SelectedAnimRow);
      BlitAnimView();
    };
  };
  connect(BtnAnimFirst, &QPushButton::clicked, this, step(&Animator::First));
  connect(BtnAnimPrev, &QPushButton::clicked, this, step(&Animator::Prev));
  connect(BtnAnimNext, &QPushButton::clicked, this, step(&Animator::Next));
  connect(BtnAnimLast, &QPushButton::clicked, this, step(&Animator::Last));
  connect(BtnAnimPlay, &QPushButton::clicked, this, &AnimTab::BtnAnimPlayClick);
  connect(BtnAnimStop, &QPushButton::clicked, this, &AnimTab::BtnAnimStopClick);
  connect(ChkAnimBackgroundFromScene, &QCheckBox::toggled, this, [this](bool on) {
    Anim.BackgroundFromScene = on;
    Anim.RenderAnimView();
    BlitAnimView();
  });
  connect(ChkAnimPlayFromFirst, &QCheckBox::toggled, this,
          [this](bool on) { Anim.PlayFromFirst = on; });
  // Qt counts grid rows from 0 while the worksheet counts phases from 1, so grid row 0 becomes
  // phase 1 and Qt's -1 for no cell becomes 0. The cell editor is hidden first because it lies
  // over the cell being left.
  connect(GridAnim, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    TxtAnimGridEdit->hide();
    Anim.SelectCell(col, row + 1);
    BlitAnimView();
  });
  // The press has already made the cell current, so SelectCell has normally run before this. With
  // Ctrl held, the click also clears the control point of its column.
  connect(GridAnim, &QTableWidget::cellClicked, this, [this](int, int col) {
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) Anim.ClearCtrlPoint(col);
    const int spriteBefore = Sheet.SelectedSprite;
    Anim.GridClick();
    if (Sheet.SelectedSprite != spriteBefore) {
      // GridClick may have selected another sprite. While the timer runs only the atlas marker is
      // moved; the full selection change is announced only when playback is idle.
      if (Timer1->isActive())
        Frame.PlaceAtlasMarker();
      else
        Frame.SpriteSelectionChanged(spriteBefore);
    }
    RefreshAnimGrid();
    BlitAnimView();
  });
  // The target goes to selectGridRow without a shift, so it has to count rows from 1. The grid is
  // rewritten before the moved row is selected.
  makeRowsDraggable(GridAnim, [this](int from, int to) {
    Anim.RowMoved(from, to);
    RefreshAnimGrid();
    selectGridRow(to);
    BlitAnimView();
  });
  // An animation without phases still shows one blank row, so a double-click can arrive with no
  // phase behind it. Columns 4 and 6 are yes/no bits and flip at once, columns 0 and 1 do nothing,
  // and the others open the text editor.
  connect(GridAnim, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    if (!Anim.CurrentPhase()) return;
    if (col == 4 || col == 6) {
      Anim.ToggleControlBit(col);
      RefreshAnimGrid();
      BlitAnimView();
      return;
    }
    if (col < 2) return;
    TxtAnimGridEdit->openOver(row, col);
  });
  connect(GridAnim, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { GridAnimMenu->popup(GridAnim->viewport()->mapToGlobal(p)); });

  ImageAnimView->OnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = ImageAnimView->toPixel(e->position().toPoint());
    Anim.MouseDown(p.x(), p.y());
  };
  // Moves with no button held are passed over. A drag redraws only the picture; the grid cells
  // catch up when the button is released.
  ImageAnimView->OnMouseMove = [this](QMouseEvent* e) {
    if (e->buttons() == Qt::NoButton) return;
    const QPoint p = ImageAnimView->toPixel(e->position().toPoint());
    Anim.MouseMove(e->modifiers() & Qt::AltModifier, p.x(), p.y());
    BlitAnimView();
  };
  ImageAnimView->OnMouseUp = [this](QMouseEvent* e) {
    if (Sheet.PressPoint[0] < -900) return;
    const QPoint p = ImageAnimView->toPixel(e->position().toPoint());
    Anim.MouseUp(e->modifiers() & Qt::ControlModifier, e->modifiers() & Qt::ShiftModifier,
                 e->modifiers() & Qt::AltModifier, p.x(), p.y());
    RefreshAnimGrid();
    BlitAnimView();
  };
  // The handlers are connected by now, so this first fill depends on the guards inside the Refresh
  // methods just as later ones do.
  RefreshAll();
}

// The list must have its new length before names are written and a row is chosen. Its signals are
// blocked because setCurrentRow would otherwise run LBoxAnimClick in the middle of the rebuild.
// The head comes before SetupAnimView, so a changed video mode has already reached
// Anim.VidModeIndex.
void AnimTab::RefreshAll() {
  const QSignalBlocker block(LBoxAnim);
  setItemCount(LBoxAnim, int(Sheet.Anims.size()));
  RefreshAnimListNames();
  LBoxAnim->setCurrentRow(Sheet.SelectedAnim);
  RefreshAnimHead();
  if (Anim.Current()) {
    Anim.SetupAnimView();
    Anim.RenderAnimView();
  }
  RefreshAnimGrid();
  BlitAnimView();
}

// Stops at the shorter of list and worksheet, so it never touches a missing item. Only texts
// change, which leaves the selection alone while a name is typed.
void AnimTab::RefreshAnimListNames() {
  for (int i = 0; i < LBoxAnim->count() && i < int(Sheet.Anims.size()); ++i)
    LBoxAnim->item(i)->setText(fromAnsi(Sheet.Anim(i).Name));
}

void AnimTab::RefreshAnimHead() {
  AnimHeadElement* a = Anim.Current();
  // Setting the fields emits their change signals, and the flag keeps most handlers from writing
  // the values back. Both ways out must clear it, or later edits by the user would be ignored.
  Filling = true;
  if (!a) {
    // No animation: the fields show nothing of a worksheet open before.
    TxtAnimName->clear();
    ChkAnimHeadLoop->setChecked(false);
    TxtAnimHeadTag->clear();
    ChkAnimFixXKoordSave->setChecked(false);
    ChkAnimFixYKoordSave->setChecked(false);
    LblAnimIndex->clear();
    Filling = false;
    return;
  }
  TxtAnimName->setText(fromAnsi(a->Name));
  // The mask keeps the index within 0..15, so a stored 0x1F selects entry 15. On the next line a
  // video mode above 2 is shown as entry 2.
  ColBoxAnimBackColor->setCurrentIndex(a->BackColor & 15);
  CmbAnimVidMode->setCurrentIndex(a->VideoMode <= 2 ? a->VideoMode : 2);
  // One byte holds three switches and a number: 0x80 is loop, 0x40 fixed X, 0x20 fixed Y, and the
  // low five bits are the tag, 0..31. Flags of 0xC5 show loop and fixed X on, fixed Y off and tag
  // 5.
  ChkAnimHeadLoop->setChecked(a->Flags & 0x80);
  TxtAnimHeadTag->setText(QString::number(a->Flags & 0x1F));
  ChkAnimFixXKoordSave->setChecked(a->Flags & 0x40);
  ChkAnimFixYKoordSave->setChecked(a->Flags & 0x20);
  LblAnimIndex->setText(QString::number(Sheet.SelectedAnim));
  Filling = false;
}

void AnimTab::RefreshAnimGrid() {
  // Changing the row count or the current cell would emit currentCellChanged, whose handler hides
  // the editor and selects a cell in the Animator.
  const QSignalBlocker block(GridAnim);
  AnimHeadElement* a = Anim.Current();
  const int n = a ? int(a->Rows.size()) : 0;
  // The cells are rewritten in place: clearing the grid would reset its
  // model, and a double-click whose first click refreshed the grid would
  // then reach no cell.
  GridAnim->setRowCount(std::max(n, 1));
  // With no phases the single remaining row is emptied. takeItem passes ownership to the caller,
  // so the item is deleted here; deleting the null of an empty cell does nothing.
  if (n == 0)
    for (int c = 0; c < 11; ++c) delete GridAnim->takeItem(0, c);
  for (int i = 0; i < n; ++i) {
    const AnimRowElement& r = a->Rows[size_t(i)];
    // Control packs two bits and a number: 0x80 is the mirrored column, 0x40 the trigger column
    // and the low four bits the wait, 0..15. A Control of 0xC3 gives Igen, 3, Igen.
    const QString cells[11] = {QString(),
                               fromAnsi(r.SpriteName),
                               QString::number(r.X),
                               QString::number(r.Y),
                               r.Control & 0x80 ? "Igen" : "Nem",
                               QString::number(r.Control & 0x0F),
                               r.Control & 0x40 ? "Igen" : "Nem",
                               QString::number(r.CtrlX1),
                               QString::number(r.CtrlY1),
                               QString::number(r.CtrlX2),
                               QString::number(r.CtrlY2)};
    for (int c = 0; c < 11; ++c) {
      if (QTableWidgetItem* item = GridAnim->item(i, c))
        item->setText(cells[c]);
      else
        GridAnim->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
  }
  // The selection is restored only if that phase still exists. Column 0 carries no data, so the
  // current cell is put in column 1 or beyond.
  if (Sheet.SelectedAnimRow >= 1 && Sheet.SelectedAnimRow <= n)
    GridAnim->setCurrentCell(Sheet.SelectedAnimRow - 1, std::max(Sheet.AnimGridCol, 1));
}

void AnimTab::BlitAnimView() {
  if (!Anim.Current()) {
    ImageAnimView->setPicture(QImage());
    return;
  }
  const int w = Anim.AnimViewBuffer.Width;
  // A buffer 128 wide is shown at four times its width and others at twice, so 128 and 256 both
  // give 512. The max keeps the width at 2 or more for an empty buffer.
  ImageAnimView->setFixedSize(w == 128 ? 512 : 2 * std::max(w, 1), 480);
  ImageAnimView->setPicture(PaintIndexBuffer(Anim.AnimViewBuffer, Sheet.PaletteBGR));
}

// Takes a row counted from 1, as Sheet.SelectedAnimRow does, and ignores 0 or a row past the end.
// Signals are blocked because the selection comes from the Animator and must not be sent back to
// it through SelectCell.
void AnimTab::selectGridRow(int gridRow) {
  if (gridRow < 1 || gridRow > GridAnim->rowCount()) return;
  const QSignalBlocker block(GridAnim);
  GridAnim->setCurrentCell(gridRow - 1, 1);
  GridAnim->selectRow(gridRow - 1);
}

// Shared end of the row commands: the cells are rewritten first, since a new row must exist in the
// grid before it can be selected.
void AnimTab::afterCommand(bool changed) {
  if (!changed) return;
  RefreshAnimGrid();
  selectGridRow(Sheet.SelectedAnimRow);
  BlitAnimView();
}

// Leaves the list itself alone, as its own selection change is what leads here.
void AnimTab::LBoxAnimClick() {
  RefreshAnimHead();
  Anim.ShowAnim();
  RefreshAnimGrid();
  BlitAnimView();
}

// Reads Anim.Playing after every play, stop and tick, so playback that ends within a tick also
// stops the timer and brings back the play icon.
void AnimTab::showPlayState() {
  if (Anim.Playing)
    setPlayerIcon(BtnAnimPlay, QStyle::SP_MediaPause, "Szünet");
  else
    setPlayerIcon(BtnAnimPlay, QStyle::SP_MediaPlay, "Lejátszás");
  // Starting a running QTimer would begin its interval anew, so it is started only when idle.
  if (Anim.Playing && !Timer1->isActive()) Timer1->start();
  if (!Anim.Playing) Timer1->stop();
  selectGridRow(Sheet.SelectedAnimRow);
  BlitAnimView();
}

void AnimTab::BtnAnimPlayClick() {
  Anim.Play();
  showPlayState();
}

void AnimTab::BtnAnimStopClick() {
  Anim.Stop();
  showPlayState();
}

void AnimTab::Timer1Timer() {
  Anim.Tick();
  showPlayState();
}

void AnimTab::ListAnimDelta1Click() {
  // Differences between phases need at least two of them.
  if (Anim.PhaseCount() < 2) return;
  TFormMemoDebug window(this);
  window.setWindowTitle("Az animációs fázisok delta elmozdulásai");
  window.Memo1->setPlainText(QString::fromStdString(Anim.DeltaListText()));
  // exec blocks this method until the window is closed, but its own event loop keeps the timer
  // running, so playback goes on behind it. The window then goes away with the local variable.
  window.exec();
}

void AnimTab::commitCellEdit() {
  std::string error;
  // A refused value leaves grid and picture as they are. The reason is shown only if one was
  // given, so a refusal can also pass silently.
  if (!Anim.CommitCellEdit(TxtAnimGridEdit->text().toStdString(), &error)) {
    if (!error.empty()) Frame.showMessage(QString::fromStdString(error));
    return;
  }
  RefreshAnimGrid();
  BlitAnimView();
}

// The controls go after the members their handlers use: they stay silent.
AnimTab::~AnimTab() { silenceChildren(this); }

}  // namespace gfx::ui
