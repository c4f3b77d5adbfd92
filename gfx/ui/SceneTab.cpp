#include "gfx/ui/SceneTab.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/Text.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/GraphControls.h"

namespace gfx::ui {

namespace {

QLineEdit* edit(const char* name, const QString& text, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  return e;
}

// The eye of a visible row, painted: the fonts of many systems have no eye
// glyph. A 14 x 12 almond with a dark pupil.
const QIcon& eyeIcon() {
  static const QIcon icon = [] {
    QPixmap eye(14, 12);
    eye.fill(Qt::transparent);
    QPainter p(&eye);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath almond;
    almond.moveTo(0.5, 6);
    almond.quadTo(7, -2.5, 13.5, 6);
    almond.quadTo(7, 14.5, 0.5, 6);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(almond);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 140));
    p.drawEllipse(QPointF(7, 6), 2.6, 2.6);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(7, 6), 1.2, 1.2);
    return QIcon(eye);
  }();
  return icon;
}

}  // namespace

SceneTab::SceneTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent)
    : QWidget(parent), Editor(sheet), Sheet(sheet), Frame(frame) {
  Editor.OnError = [this](const std::string& m) { Frame.showMessage(QString::fromStdString(m)); };
  Editor.OnFourColours = [this] { return Frame.ReadPalette4(); };
  Editor.OnAskReplace = [this](int gridRow) {
    selectGridRow(gridRow);
    return Frame.askYesNo(QString::fromUtf8(SceneEditor::kReplaceAsk));
  };

  // ---- scene list and settings ----
  auto* head = new QWidget(this);
  head->setObjectName("PnlSceneHead");
  auto* headLayout = new QVBoxLayout(head);
  headLayout->addWidget(new QLabel("Helyszínek, pályák", head));
  LBoxSceneHead = new QListWidget(head);
  LBoxSceneHead->setObjectName("LBoxSceneHead");
  headLayout->addWidget(LBoxSceneHead, 1);
  auto* form = new QFormLayout;
  TxtSceneName = edit("TxtSceneName", "", head);
  form->addRow("Pálya neve:", TxtSceneName);
  CmbSceneVidMode = new QComboBox(head);
  CmbSceneVidMode->setObjectName("CmbSceneVidMode");
  CmbSceneVidMode->addItems({"2 színű mód", "4 színű mód", "16 színű mód"});
  CmbSceneVidMode->setCurrentIndex(2);
  form->addRow(CmbSceneVidMode);
  auto* size = new QHBoxLayout;
  TxtSceneWidth = edit("TxtSceneWidth", "128", head);
  TxtSceneHeight = edit("TxtSceneHeight", "240", head);
  size->addWidget(TxtSceneWidth);
  size->addWidget(new QLabel("x", head));
  size->addWidget(TxtSceneHeight);
  form->addRow("Mérete (pixelben):", size);
  LblSceneBkgColorLbl = new QLabel("Háttérszín:", head);
  ColBoxSceneBackColor = new QComboBox(head);
  ColBoxSceneBackColor->setObjectName("ColBoxSceneBackColor");
  form->addRow(LblSceneBkgColorLbl, ColBoxSceneBackColor);
  PnlSetScenePalCtrl = new QWidget(head);
  PnlSetScenePalCtrl->setObjectName("PnlSetScenePalCtrl");
  auto* pal = new QHBoxLayout(PnlSetScenePalCtrl);
  pal->setContentsMargins(0, 0, 0, 0);
  QComboBox** palBoxes[3] = {&ColBoxScenePal1, &ColBoxScenePal2, &ColBoxScenePal3};
  for (int k = 0; k < 3; ++k) {
    *palBoxes[k] = new QComboBox(PnlSetScenePalCtrl);
    (*palBoxes[k])->setObjectName(QString("ColBoxScenePal%1").arg(k + 1));
    pal->addWidget(*palBoxes[k]);
  }
  PnlSetScenePalCtrl->hide();
  form->addRow(PnlSetScenePalCtrl);
  ChkScnSprOverwrite = namedCheck("ChkScnSprOverwrite", "Felülíró spriteok:", head);
  ChkSceneExpEnable = namedCheck("ChkSceneExpEnable", "Export engélyezve:", head);
  form->addRow(ChkScnSprOverwrite);
  form->addRow(ChkSceneExpEnable);
  headLayout->addLayout(form);
  headLayout->addLayout(makeListButtons("Scene", {"Új pálya", "Pálya klónozása", "Pálya törlés"},
                                        head, BtnSceneNew, BtnSceneClone, BtnSceneDel, BtnSceneUp,
                                        BtnSceneDown));

  // ---- the view and its control strip ----
  auto* viewSide = new QWidget(this);
  auto* viewLayout = new QVBoxLayout(viewSide);
  ScrollBoxSceneView = new QScrollArea(viewSide);
  ScrollBoxSceneView->setObjectName("ScrollBoxSceneView");
  ScrollBoxSceneView->setAlignment(Qt::AlignCenter);
  // The view scrolls inside its box; the box gives way first, so that the
  // page with all its commands fits a 1280 x 800 window.
  ScrollBoxSceneView->setMinimumSize(280, 180);
  ImageSceneView = new IndexImageView;
  ImageSceneView->setObjectName("ImageSceneView");
  ScrollBoxSceneView->setWidget(ImageSceneView);
  viewLayout->addWidget(ScrollBoxSceneView, 1);
  // The control strip in four short rows: the alignment grid, then the view
  // options, so that the view side stays narrow.
  auto* arrange = new QHBoxLayout;
  auto* strip = new QHBoxLayout;
  auto* options = new QHBoxLayout;
  auto* moveAll = new QHBoxLayout;
  ChkArrangeGrid = namedCheck("ChkArrangeGrid", "Rácsra igazít:", viewSide);
  TxtSceneGridW = edit("TxtSceneGridW", "8", viewSide);
  TxtSceneGridH = edit("TxtSceneGridH", "8", viewSide);
  TxtSceneGridW->setMaximumWidth(40);
  TxtSceneGridH->setMaximumWidth(40);
  ChkSceneVievZoom2x = namedCheck("ChkSceneVievZoom2x", "Nagyítás 2x:", viewSide);
  ChkSceneMarkerVisible = namedCheck("ChkSceneMarkerVisible", "Jelölés mindig látszik:", viewSide);
  ChkSceneMarkerVisible->setChecked(true);
  PnlSceneMarkerColor = namedButton("PnlSceneMarkerColor", "", viewSide);
  PnlSceneMarkerColor->setFixedWidth(24);
  PnlSceneMarkerColor->setStyleSheet("background-color: " + MarkerColor.name());
  ChkAllSceneMove = namedCheck("ChkAllSceneMove", "Teljes pálya mozgatása:", viewSide);
  LblSceneEditorCoord = new QLabel(viewSide);
  LblSceneEditorCoord->setObjectName("LblSceneEditorCoord");
  arrange->addWidget(ChkArrangeGrid);
  arrange->addStretch(1);
  strip->addWidget(new QLabel("Igazítási rács mérete:", viewSide));
  strip->addWidget(TxtSceneGridW);
  strip->addWidget(new QLabel("x", viewSide));
  strip->addWidget(TxtSceneGridH);
  strip->addStretch(1);
  options->addWidget(ChkSceneVievZoom2x);
  options->addWidget(ChkSceneMarkerVisible);
  options->addWidget(PnlSceneMarkerColor);
  options->addStretch(1);
  moveAll->addWidget(ChkAllSceneMove);
  moveAll->addStretch(1);
  viewLayout->addLayout(arrange);
  viewLayout->addLayout(strip);
  viewLayout->addLayout(options);
  viewLayout->addLayout(moveAll);
  viewLayout->addWidget(LblSceneEditorCoord);

  // ---- the row grid ----
  auto* gridSide = new QWidget(this);
  auto* gridLayout = new QVBoxLayout(gridSide);
  Grid1 = makeRowGrid(
      "Grid1", 12, gridSide, gridLayout,
      [this](QTableWidget* grid) {
        Frame.SetupGrid(grid,
                        "20,-; 100,Sprite; 33,Poz.X; 33,Poz.Y; 50,Tükrözve; 40,Ism.X; "
                        "50,Delta XX; 50,Delta XY; 40,Ism.Y; 45,Delta Y; 50,Átfestés; 35,Tag");
      },
      "TxtGridEdit", TxtGridEdit);
  TxtGridEdit->AllowMinus = [this] { return Sheet.CellEditAllowsMinus; };
  TxtGridEdit->OnCommit = [this] { commitGridEdit(); };
  auto* rowButtons = new QGridLayout;
  BtnNewSceneRow = namedButton("BtnNewSceneRow", "Új elem", gridSide);
  BtnCloneSceneRow = namedButton("BtnCloneSceneRow", "Elem duplikálása", gridSide);
  BtnDelSceneRow = namedButton("BtnDelSceneRow", "Elem törlése", gridSide);
  BtnReplaceSpriteSceneRow = namedButton("BtnReplaceSpriteSceneRow", "Sprite cseréje", gridSide);
  BtnCopySceneRow = namedButton("BtnCopySceneRow", "Sor másolása", gridSide);
  BtnPasteSceneRow = namedButton("BtnPasteSceneRow", "Sor beillesztése", gridSide);
  int at = 0;
  for (QPushButton* b : {BtnNewSceneRow, BtnCloneSceneRow, BtnDelSceneRow, BtnReplaceSpriteSceneRow,
                         BtnCopySceneRow, BtnPasteSceneRow}) {
    rowButtons->addWidget(b, at / 3, at % 3);
    ++at;
  }
  gridLayout->addLayout(rowButtons);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  PopupMenu1->addAction("Új elem", this, &SceneTab::BtnNewSceneRowClick)
      ->setObjectName("PpNewSceneRow");
  PopupMenu1->addAction("Elem duplikálása", this, &SceneTab::BtnCloneSceneRowClick)
      ->setObjectName("PpCloneSceneRow");
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("Elem törlése", this, &SceneTab::BtnDelSceneRowClick)
      ->setObjectName("PpDelSceneRow");
  PopupMenu1->addSeparator();
  PopupMenu1->addAction("Minden elem láthatatlan", this, &SceneTab::SceneGridAllRowHiddenClick)
      ->setObjectName("SceneGridAllRowHidden");
  PopupMenu1->addAction("Minden elem látható", this, &SceneTab::SceneGridAllRowVisibleClick)
      ->setObjectName("SceneGridAllRowVisible");
  PopupMenu1
      ->addAction("Elemek láthatóságának megfordítása", this,
                  &SceneTab::SceneGridChangeRowVisibleClick)
      ->setObjectName("SceneGridChangeRowVisible");

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(head);
  layout->addWidget(viewSide, 1);
  layout->addWidget(gridSide);

  for (QComboBox* box : {ColBoxSceneBackColor, ColBoxScenePal1, ColBoxScenePal2, ColBoxScenePal3})
    Frame.FillColorBox(box);

  // ---- handlers ----
  connect(BtnSceneNew, &QPushButton::clicked, this, &SceneTab::BtnSceneNewClick);
  connect(BtnSceneClone, &QPushButton::clicked, this, &SceneTab::BtnSceneCloneClick);
  connect(BtnSceneDel, &QPushButton::clicked, this, &SceneTab::BtnSceneDelClick);
  connect(BtnSceneUp, &QPushButton::clicked, this, &SceneTab::BtnSceneUpClick);
  connect(BtnSceneDown, &QPushButton::clicked, this, &SceneTab::BtnSceneDownClick);
  connect(BtnNewSceneRow, &QPushButton::clicked, this, &SceneTab::BtnNewSceneRowClick);
  connect(BtnCloneSceneRow, &QPushButton::clicked, this, &SceneTab::BtnCloneSceneRowClick);
  connect(BtnDelSceneRow, &QPushButton::clicked, this, &SceneTab::BtnDelSceneRowClick);
  connect(BtnReplaceSpriteSceneRow, &QPushButton::clicked, this,
          &SceneTab::BtnReplaceSpriteSceneRowClick);
  connect(BtnCopySceneRow, &QPushButton::clicked, this, &SceneTab::BtnCopySceneRowClick);
  connect(BtnPasteSceneRow, &QPushButton::clicked, this, &SceneTab::BtnPasteSceneRowClick);
  connect(LBoxSceneHead, &QListWidget::currentRowChanged, this, [this](int row) {
    if (Filling) return;
    Sheet.SelectedScene = row;
    LBoxSceneHeadClick();
  });
  connect(CmbSceneVidMode, &QComboBox::activated, this, &SceneTab::CmbSceneVidModeChange);
  connect(TxtSceneName, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (Filling || !Editor.Current()) return;
    if (!takesCp1250Text(TxtSceneName, Editor.Current()->Name,
                         [this](const QString& m) { Frame.showMessage(m); }))
      return;
    Editor.Current()->Name = toAnsi(text);
    Sheet.RecordTypedEdit(TxtSceneName);
    RefreshSceneList();
  });
  connect(TxtSceneWidth, &QLineEdit::textChanged, this, [this] {
    filterNumberBox(TxtSceneWidth, false);
    if (Filling) return;
    Editor.SetSceneWidth(TxtSceneWidth->text().toStdString());
    PrepareSceneView();
  });
  connect(TxtSceneHeight, &QLineEdit::textChanged, this, [this] {
    filterNumberBox(TxtSceneHeight, false);
    if (Filling) return;
    Editor.SetSceneHeight(TxtSceneHeight->text().toStdString());
    PrepareSceneView();
  });
  connect(ColBoxSceneBackColor, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (Filling || i < 0) return;
    Editor.SetBackColor(uint8_t(i));
    PaintSceneBuffer();
  });
  for (int k = 0; k < 3; ++k)
    connect(*palBoxes[k], &QComboBox::currentIndexChanged, this, [this, k](int i) {
      if (Filling || i < 0) return;
      Editor.SetPaletteEntry(k + 1, uint8_t(i));
      PaintSceneBuffer();
    });
  connect(ChkSceneExpEnable, &QCheckBox::toggled, this, [this](bool on) {
    if (Filling) return;
    Editor.SetExportEnabled(on);
    RefreshSceneList();
  });
  connect(ChkScnSprOverwrite, &QCheckBox::toggled, this, [this](bool on) {
    if (Filling) return;
    Editor.SetOverwrite(on);
    PaintSceneBuffer();
  });
  connect(ChkArrangeGrid, &QCheckBox::toggled, this, [this](bool on) { Editor.ArrangeGrid = on; });
  connect(TxtSceneGridW, &QLineEdit::textChanged, this, [this] {
    filterNumberBox(TxtSceneGridW, false);
    Editor.GridW = TxtSceneGridW->text().toStdString();
  });
  connect(TxtSceneGridH, &QLineEdit::textChanged, this, [this] {
    filterNumberBox(TxtSceneGridH, false);
    Editor.GridH = TxtSceneGridH->text().toStdString();
  });
  connect(ChkSceneVievZoom2x, &QCheckBox::toggled, this, [this] {
    PrepareSceneView();
    RenderScene();
  });
  connect(ChkSceneMarkerVisible, &QCheckBox::toggled, this, [this](bool on) {
    Editor.MarkerVisible = on;
    RenderScene();
  });
  connect(PnlSceneMarkerColor, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(MarkerColor, this);
    if (!c.isValid()) return;
    MarkerColor = c;
    PnlSceneMarkerColor->setStyleSheet("background-color: " + c.name());
    RenderScene();
  });
  connect(ChkAllSceneMove, &QCheckBox::toggled, this, [this](bool on) {
    Editor.AllSceneMove = on;
    updateRowButtons();
  });
  connect(Grid1, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { Grid1SelectCell(row, col); });
  connect(Grid1, &QTableWidget::cellClicked, this, [this](int row, int col) {
    // The eye column: a click shows or hides the row.
    if (col != 0 || !Editor.Current()) return;
    Sheet.SelectedSceneRow = row + 1;
    Editor.ToggleRowHidden(row + 1);
    RefillSceneGrid();
    selectGridRow(row + 1);
    PaintSceneBuffer();
  });
  connect(Grid1, &QTableWidget::cellDoubleClicked, this, &SceneTab::Grid1DblClick);
  // A row dragged to a new place keeps its visibility.
  makeRowsDraggable(Grid1, [this](int from, int to) {
    Editor.RowMoved(from, to);
    Editor.ToggleRowHidden(to);
    RefillSceneGrid();
    selectGridRow(to);
    Sheet.SelectedSceneRow = to;
    PaintSceneBuffer();
  });
  connect(Grid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(Grid1->viewport()->mapToGlobal(p)); });

  // ---- the view's mouse ----
  ImageSceneView->OnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = ImageSceneView->toPixel(e->position().toPoint());
    const SceneEditor::Button b = e->button() == Qt::LeftButton    ? SceneEditor::Button::Left
                                  : e->button() == Qt::RightButton ? SceneEditor::Button::Right
                                                                   : SceneEditor::Button::Middle;
    PanPress = e->position().toPoint();
    const int rowsBefore = Editor.RowCount();
    const int spriteBefore = Sheet.SelectedSprite;
    const int hit = Editor.MouseDown(b, keysOf(e->modifiers(), Frame.PlaceKeyHeld), p.x(), p.y());
    if (Editor.RowCount() != rowsBefore || hit >= 0) {
      RefillSceneGrid();
      selectGridRow(Sheet.SelectedSceneRow);
      if (Sheet.SelectedSprite != spriteBefore) Frame.SpriteSelectionChanged(spriteBefore);
    }
    PaintSceneBuffer();
  };
  ImageSceneView->OnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = ImageSceneView->toPixel(e->position().toPoint());
    if (!Editor.Current() || Editor.SceneViewBuffer.Empty()) return;
    LblSceneEditorCoord->setText(QString::fromStdString(Editor.CoordText(p.x(), p.y())));
    if (e->buttons() == Qt::NoButton) return;
    // The middle button pans a view larger than its box.
    const QWidget* box = ScrollBoxSceneView->viewport();
    if (e->buttons() == Qt::MiddleButton &&
        (ImageSceneView->width() > box->width() || ImageSceneView->height() > box->height())) {
      const QPoint now = e->position().toPoint();
      QScrollBar* v = ScrollBoxSceneView->verticalScrollBar();
      QScrollBar* h = ScrollBoxSceneView->horizontalScrollBar();
      v->setValue(v->value() + PanPress.y() - now.y());
      h->setValue(h->value() + PanPress.x() - now.x());
      return;
    }
    Editor.MouseMove(keysOf(e->modifiers()), p.x(), p.y());
    PaintSceneBuffer();
  };
  ImageSceneView->OnMouseUp = [this](QMouseEvent*) {
    const bool dragging = Sheet.PressPoint[0] > -900;
    Editor.MouseUp();
    PaintSceneBuffer();
    if (dragging) RefillSceneGrid();
  };
  ImageSceneView->OnMouseLeave = [this] { Editor.MouseLeave(); };
  ScrollBoxSceneView->viewport()->installEventFilter(this);
  RefreshAll();
}

// The wheel over the view steps the selected row's deltas (Ctrl: DeltaXX,
// Shift: DeltaY) instead of scrolling while a row is selected.
bool SceneTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBoxSceneView->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    if (delta != 0 && SceneViewMouseWheel(wheel->modifiers(), delta > 0 ? -1 : 1,
                                          wheel->globalPosition().toPoint()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

SceneEditor::Keys SceneTab::keysOf(Qt::KeyboardModifiers mods, bool a) const {
  SceneEditor::Keys k;
  k.Ctrl = mods & Qt::ControlModifier;
  k.Shift = mods & Qt::ShiftModifier;
  k.Alt = mods & Qt::AltModifier;
  k.A = a;
  return k;
}

// ---------------------------------------------------------------------------
// Showing

void SceneTab::RefreshAll() {
  RefreshSceneList();
  ShowSceneHead();
  RefillSceneGrid();
  selectGridRow(Sheet.SelectedSceneRow);
  PrepareSceneView();
  RenderScene();
}

void SceneTab::RefreshSceneList() {
  const QSignalBlocker block(LBoxSceneHead);
  const int n = int(Sheet.Scenes.size());
  setItemCount(LBoxSceneHead, n);
  for (int i = 0; i < n; ++i)
    LBoxSceneHead->item(i)->setText(QString("%1. ").arg(i + 1) + fromAnsi(Sheet.Scene(i).Name));
  LBoxSceneHead->setCurrentRow(Sheet.SelectedScene);
  colourListItems();
}

// Scenes left out of the export show in red (yellow when selected).
void SceneTab::colourListItems() {
  for (int i = 0; i < LBoxSceneHead->count(); ++i) {
    const bool exported = Sheet.Scene(i).Flags & 0x80;
    const bool selected = i == Sheet.SelectedScene;
    LBoxSceneHead->item(i)->setForeground(exported   ? palette().text()
                                          : selected ? QBrush(Qt::yellow)
                                                     : QBrush(Qt::red));
  }
}

void SceneTab::ShowSceneHead() {
  SceneHeadElement* h = Editor.Current();
  Filling = true;
  if (!h) {
    // No scene: the fields show nothing of a worksheet open before.
    TxtSceneName->clear();
    ChkSceneExpEnable->setChecked(false);
    ChkScnSprOverwrite->setChecked(false);
    TxtSceneWidth->setText("128");
    TxtSceneHeight->setText("240");
    Filling = false;
    return;
  }
  TxtSceneName->setText(fromAnsi(h->Name));
  ColBoxSceneBackColor->setCurrentIndex(h->BackColor & 15);
  ColBoxScenePal1->setCurrentIndex(h->Palette[1] & 15);
  ColBoxScenePal2->setCurrentIndex(h->Palette[2] & 15);
  ColBoxScenePal3->setCurrentIndex(h->Palette[3] & 15);
  ChkSceneExpEnable->setChecked(h->Flags & 0x80);
  ChkScnSprOverwrite->setChecked(h->Flags & 0x40);
  CmbSceneVidMode->setCurrentIndex(h->VideoMode <= 2 ? h->VideoMode : 2);
  // The size boxes and the palette boxes follow the scene shown.
  TxtSceneWidth->setText(QString::number(h->Width));
  TxtSceneHeight->setText(QString::number(h->Height));
  PnlSetScenePalCtrl->setVisible(h->VideoMode == 1);
  LblSceneBkgColorLbl->setText(h->VideoMode == 1 ? "Paletta:" : "Háttérszín:");
  Filling = false;
}

void SceneTab::RefillSceneGrid() {
  const QSignalBlocker block(Grid1);
  TxtGridEdit->hide();
  SceneHeadElement* h = Editor.Current();
  const int n = h ? int(h->Rows.size()) : 0;
  Grid1->clearContents();
  Grid1->setRowCount(std::max(n, 1));
  for (int g = 1; g <= n; ++g) {
    const SceneRowElement& r = h->Rows[size_t(n - g)];
    const QString cells[12] = {QString(),
                               fromAnsi(r.SpriteName),
                               QString::number(r.X),
                               QString::number(r.Y),
                               r.Flags & 0x80 ? "Igen" : "Nem",
                               QString::number(r.RepeatX),
                               QString::number(r.DeltaXX),
                               QString::number(r.DeltaXY),
                               QString::number(r.RepeatY),
                               QString::number(r.DeltaY),
                               QString(),
                               QString::number(r.Tag)};
    for (int c = 0; c < 12; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == 0 && !(r.Flags & 0x40)) item->setIcon(eyeIcon());
      Grid1->setItem(g - 1, c, item);
    }
  }
  Grid1->clearSelection();
  Grid1->setCurrentCell(-1, -1);
  updateRowButtons();
}

void SceneTab::selectGridRow(int gridRow) {
  if (gridRow < 1 || gridRow > Grid1->rowCount()) return;
  const QSignalBlocker block(Grid1);
  Grid1->setFocus();
  Grid1->setCurrentCell(gridRow - 1, 1);
  Grid1->selectRow(gridRow - 1);
}

void SceneTab::PrepareSceneView() {
  Editor.PrepareSceneView();
  SceneHeadElement* h = Editor.Current();
  if (!h) return;
  // A scene the view cannot hold is not drawn; the line under the view says
  // why instead of leaving the view blank without a word.
  if (Editor.SceneViewBuffer.Empty())
    LblSceneEditorCoord->setText(
        h->Width > 0 && h->Height > 0
            ? QString::fromUtf8("A pálya túl nagy a megjelenítéshez: %1 x %2 képpont "
                                "(legfeljebb %3 képpont jeleníthető meg).")
                  .arg(h->Width)
                  .arg(h->Height)
                  .arg(SceneEditor::kMaxViewPixels)
            : QString::fromUtf8("A pálya nem jeleníthető meg: a mérete %1 x %2 képpont.")
                  .arg(h->Width)
                  .arg(h->Height));
  else if (!LblSceneEditorCoord->text().startsWith("Koord"))
    LblSceneEditorCoord->clear();
  const int f = ChkSceneVievZoom2x->isChecked() ? 4 : 2;
  const int w = Editor.SceneViewBuffer.Width, ht = Editor.SceneViewBuffer.Height;
  ImageSceneView->setFixedSize(std::max(w * std::max<int>(h->VideoMode, 1) * f, 1),
                               std::max(ht * f, 1));
  PaintSceneBuffer();
}

void SceneTab::PaintSceneBuffer() {
  Sheet.PaletteBGR[16] = {uint8_t(MarkerColor.blue()), uint8_t(MarkerColor.green()),
                          uint8_t(MarkerColor.red())};
  if (!Editor.Current()) {
    ImageSceneView->setPicture(QImage());
    return;
  }
  ImageSceneView->setPicture(PaintIndexBuffer(Editor.SceneViewBuffer, Sheet.PaletteBGR,
                                              Sheet.SelectionRect, MarkerColor.rgb()));
}

void SceneTab::RenderScene() {
  Editor.RenderScene();
  PaintSceneBuffer();
}

void SceneTab::updateRowButtons() {
  const bool on = !ChkAllSceneMove->isChecked();
  for (QPushButton* b : {BtnNewSceneRow, BtnCloneSceneRow, BtnReplaceSpriteSceneRow, BtnDelSceneRow,
                         BtnCopySceneRow, BtnPasteSceneRow})
    b->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Commands

void SceneTab::afterRowCommand(bool changed) {
  if (!changed) return;
  RefillSceneGrid();
  selectGridRow(Sheet.SelectedSceneRow);
  PaintSceneBuffer();
}

void SceneTab::BtnSceneNewClick() {
  Editor.SceneNew();
  RefreshAll();
}
void SceneTab::BtnSceneCloneClick() {
  if (Editor.SceneClone()) RefreshAll();
}
void SceneTab::BtnSceneDelClick() {
  if (Editor.SceneDelete()) RefreshAll();
}
void SceneTab::BtnSceneUpClick() {
  if (Editor.SceneUp()) RefreshAll();
}
void SceneTab::BtnSceneDownClick() {
  if (Editor.SceneDown()) RefreshAll();
}
void SceneTab::BtnNewSceneRowClick() { afterRowCommand(Editor.NewSceneRow()); }
void SceneTab::BtnCloneSceneRowClick() { afterRowCommand(Editor.CloneSceneRow()); }
void SceneTab::BtnDelSceneRowClick() { afterRowCommand(Editor.DelSceneRow()); }
void SceneTab::BtnReplaceSpriteSceneRowClick() {
  const int keep = Sheet.SelectedSceneRow;
  if (!Editor.ReplaceSpriteSceneRow()) return;
  RefillSceneGrid();
  Sheet.SelectedSceneRow = keep;
  PaintSceneBuffer();
}
void SceneTab::BtnCopySceneRowClick() { Editor.CopySceneRow(); }
void SceneTab::BtnPasteSceneRowClick() { afterRowCommand(Editor.PasteSceneRow()); }

void SceneTab::LBoxSceneHeadClick() {
  ChkSceneVievZoom2x->setChecked(false);
  ShowSceneHead();
  Sheet.SelectedSceneRow = -1;
  Editor.ShowScene();
  colourListItems();
  RefillSceneGrid();
  PrepareSceneView();
  RenderScene();
}

void SceneTab::CmbSceneVidModeChange(int index) {
  Editor.SetVideoMode(index);
  const int shown = Editor.VidModeIndex;
  CmbSceneVidMode->setCurrentIndex(shown);
  PnlSetScenePalCtrl->setVisible(index == 1);
  LblSceneBkgColorLbl->setText(index == 1 ? "Paletta:" : "Háttérszín:");
  if (SceneHeadElement* h = Editor.Current()) {
    Filling = true;
    TxtSceneWidth->setText(QString::number(h->Width));
    TxtSceneHeight->setText(QString::number(h->Height));
    if (index == 1) ShowSceneHead();
    Filling = false;
  }
  PrepareSceneView();
  RenderScene();
}

// ---------------------------------------------------------------------------
// Grid

void SceneTab::Grid1SelectCell(int row, int column) {
  TxtGridEdit->hide();
  Editor.SelectCell(column, row + 1);
  PaintSceneBuffer();
}

void SceneTab::Grid1DblClick(int row, int column) {
  Grid1SelectCell(row, column);
  if (!Editor.SelectedRow()) return;
  if (column == 4) {
    Editor.ToggleMirror();
    RefillSceneGrid();
    selectGridRow(row + 1);
    PaintSceneBuffer();
    return;
  }
  if (column < 2 || column == 10) return;
  TxtGridEdit->openOver(row, column);
}

void SceneTab::commitGridEdit() {
  std::string error;
  if (!Editor.CommitGridEdit(TxtGridEdit->text().toStdString(), &error)) {
    if (!error.empty()) Frame.showMessage(QString::fromStdString(error));
    return;
  }
  const int keep = Sheet.SelectedSceneRow;
  RefillSceneGrid();
  selectGridRow(keep);
  Sheet.SelectedSceneRow = keep;
  PaintSceneBuffer();
}

void SceneTab::SceneGridAllRowHiddenClick() {
  Editor.SetVisibility(SceneEditor::Visibility::AllHidden);
  RefillSceneGrid();
  PaintSceneBuffer();
}
void SceneTab::SceneGridAllRowVisibleClick() {
  Editor.SetVisibility(SceneEditor::Visibility::AllVisible);
  RefillSceneGrid();
  PaintSceneBuffer();
}
void SceneTab::SceneGridChangeRowVisibleClick() {
  Editor.SetVisibility(SceneEditor::Visibility::Invert);
  RefillSceneGrid();
  PaintSceneBuffer();
}

bool SceneTab::SceneViewMouseWheel(Qt::KeyboardModifiers mods, int step, const QPoint& globalPos) {
  const QRect box(ScrollBoxSceneView->mapToGlobal(QPoint(0, 0)), ScrollBoxSceneView->size());
  if (!box.contains(globalPos)) return false;
  if (!Editor.Wheel(keysOf(mods), step)) return false;
  const int keep = Sheet.SelectedSceneRow;
  RefillSceneGrid();
  selectGridRow(keep);
  Sheet.SelectedSceneRow = keep;
  PaintSceneBuffer();
  return true;
}

// The controls go after the members their handlers use: they stay silent.
SceneTab::~SceneTab() { silenceChildren(this); }

}  // namespace gfx::ui
