#include "gfx/ui/SpritePanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/SpriteBitmap.h"
#include "gfx/SpritePixels.h"
#include "gfx/Tvcsprite.h"
#include "gfx/ui/FrmAddCollisionMask.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/FrmSprParam.h"
#include "gfx/ui/FrmSprParamImport.h"
#include "gfx/ui/GraphControls.h"
#include "gfx/ui/PixelEditor.h"
#include "gfx/ui/SpriteAtlas.h"

namespace gfx::ui {

namespace {

QString utf8(const std::string& cp1250) {
  return QString::fromStdString(base::text::cp1250ToUtf8(cp1250));
}

std::string ansi(const QString& text) { return base::text::utf8ToCp1250(text.toStdString()); }

QImage toQImage(const RgbImage& rgb) {
  QImage image(std::max(rgb.Width, 1), std::max(rgb.Height, 1), QImage::Format_RGB32);
  image.fill(Qt::black);
  for (int y = 0; y < rgb.Height; ++y)
    for (int x = 0; x < rgb.Width; ++x) image.setPixel(x, y, 0xFF000000u | rgb.at(x, y));
  return image;
}

RgbImage toRgbImage(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  RgbImage rgb(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) rgb.set(x, y, line[x] & 0xFFFFFF);
  }
  return rgb;
}

uint32_t rgbOf(const QColor& c) { return c.rgb() & 0xFFFFFF; }

}  // namespace

// A bitmap picked for an import: where it came from and its pixels.
struct SpritePanel::LoadedBitmap {
  QString File;          // the file as the dialog gave it
  std::string Path;      // CP1250, empty for a matrix cell
  std::string FileName;  // with its extension
  std::string Name;      // the sprite's name
  RgbImage Image;
};

SpritePanel::SpritePanel(TFrameGraphEditor* frame, Worksheet& sheet, QWidget* parent)
    : QWidget(parent), frame_(frame), sheet_(sheet) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildAtlasPanel();
  buildEditor();
  layout->setSpacing(2);
  layout->addWidget(PnlSpriteAtlas);
  // The sprite's data and the drawing tools stand in a column left of the
  // drawing area, so the drawing area gets the editor's whole height: on a
  // screen 800 pixels high the pages below leave little of it.
  auto* side = new QVBoxLayout;
  side->setSpacing(2);
  auto* data = new QGridLayout;
  data->setVerticalSpacing(2);
  data->addWidget(LblSprEditSprName, 0, 0);
  data->addWidget(LblSprEditSprMeret, 0, 1);
  data->addWidget(LblSprEditType, 1, 0);
  data->addWidget(LblSprEditCompressTye, 1, 1);
  data->addWidget(LblSprEditFont, 2, 0, 1, 2);
  side->addLayout(data);
  auto* comment = new QHBoxLayout;
  comment->addWidget(new QLabel("Megjegyzés:", this));
  comment->addWidget(TxtSprComment, 1);
  comment->addWidget(BtnSprEditSetParam);
  side->addLayout(comment);
  auto* tools = new QHBoxLayout;
  tools->addWidget(BtnSprEditPen);
  tools->addWidget(BtnSprEditFill);
  tools->addWidget(ImgSprEditPal16);
  tools->addStretch(1);
  side->addLayout(tools);
  auto* pens = new QHBoxLayout;
  pens->addWidget(PnlSprEditPal4);
  auto* pick = new QGridLayout;
  pick->setVerticalSpacing(2);
  pick->addWidget(PnlSprEditForeColor, 0, 0);
  pick->addWidget(PnlSprEditBackColor, 0, 1);
  pick->addWidget(ChkSprEditMask, 0, 2);
  pick->addWidget(PnlSprEditMaskColor, 0, 3);
  pick->addWidget(new QLabel(QString::fromUtf8("Nagyítás:"), this), 1, 0, 1, 2);
  pick->addWidget(CmbSprEditZoom, 1, 2, 1, 2);
  pick->addWidget(LblSprEditCoord, 2, 0, 1, 2);
  pick->addWidget(LblSprEditPick, 2, 2, 1, 2);
  pick->addWidget(ChkSpriteeditCollMask, 3, 0, 1, 4);
  pens->addLayout(pick);
  pens->addStretch(1);
  side->addLayout(pens);
  side->addStretch(1);
  auto* editor = new QHBoxLayout;
  editor->addLayout(side);
  editor->addWidget(ScrollBoxSprEditor, 1);
  editor->addWidget(PnlSprEditRight);
  // The pixel editor on a panel of its own: "Sprite szerkesztő:" hides it
  // while the atlas, which placing in scenes and animations needs, stays.
  PanelSprEditorMain = new QWidget(this);
  PanelSprEditorMain->setObjectName("PanelSprEditorMain");
  editor->setContentsMargins(0, 0, 0, 0);
  PanelSprEditorMain->setLayout(editor);
  layout->addWidget(PanelSprEditorMain, 1);

  // Initial tool state: pen tool, red and black pens, zoom x 8.
  PnlSprEditForeColor->Tag = 10;
  PnlSprEditBackColor->Tag = 0;
  applyPenColours();
  PnlSprEditMaskColor->setColor(QColor::fromRgb(kDefaultMaskColor));
  QImage pal16(16, 1, QImage::Format_RGB32);
  for (int i = 0; i < 16; ++i) pal16.setPixel(i, 0, 0xFF000000u | sheet_.Palette[size_t(i)]);
  ImgSprEditPal16->setImage(pal16);
  QImage pal4(1, 4, QImage::Format_RGB32);
  const QRgb initial[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  for (int i = 0; i < 4; ++i) pal4.setPixel(0, i, initial[i]);
  ImgSprEditPal4->setImage(pal4);
  CmbSprEditZoom->setCurrentIndex(3);
  RefreshAll();
}

void SpritePanel::buildAtlasPanel() {
  auto* box = new QGroupBox("Sprite atlasz", this);
  PnlSpriteAtlas = box;
  const auto button = [box](QPushButton*& b, const char* text, const char* name) {
    b = new QPushButton(QString::fromUtf8(text), box);
    b->setObjectName(name);
  };
  button(BtnSprEditNewSprite, "Új sprite", "BtnSprEditNewSprite");
  button(BtnSprEditCloneSprite, "Sprite klónozása", "BtnSprEditCloneSprite");
  button(BtnSprEditDelSprite, "Sprite törlése", "BtnSprEditDelSprite");
  button(BtnSprEditMoveLeft, "◄", "BtnSprEditMoveLeft");
  button(BtnSprEditMoveRight, "►", "BtnSprEditMoveRight");
  button(BtnSprEditNewSpriteBmp, "Új sprite bmp-ből", "BtnSprEditNewSpriteBmp");
  button(BtnNewSpriesFromBmpMatrix, "Új sprite-ok bmp mátrixból", "BtnNewSpriesFromBmpMatrix");
  button(BtnSprEditReimportSpriteBmp, "Sprite újratöltése bmp-ből", "BtnSprEditReimportSpriteBmp");
  button(BtnSprEditSaveBmp, "Sprite mentése bmp-be", "BtnSprEditSaveBmp");
  button(BtnCode8, "Code", "BtnCode8");
  button(BtnDecode8, "Decode", "BtnDecode8");
  // The collision mask commands: defined, kept out of sight.
  PnlSpriteEditCollisionMask = new QWidget(box);
  auto* maskButtons = new QHBoxLayout(PnlSpriteEditCollisionMask);
  maskButtons->setContentsMargins(0, 0, 0, 0);
  button(BtnSprEditAddCollisionMask, "Ütközési maszk hozzáadása", "BtnSprEditAddCollisionMask");
  button(BtnSprEditDelCollisionMask, "Ütközési maszk törlése", "BtnSprEditDelCollisionMask");
  button(BtnSprCollMaskEll, "Ellenőrzés", "BtnSprCollMaskEll");
  for (QPushButton* b : {BtnSprEditAddCollisionMask, BtnSprEditDelCollisionMask, BtnSprCollMaskEll})
    maskButtons->addWidget(b);
  PnlSpriteEditCollisionMask->hide();

  ScrollBoxSpriteAtlas = new QScrollArea(box);
  ScrollBoxSpriteAtlas->setWidgetResizable(true);
  ScrollBoxSpriteAtlas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBoxSpriteAtlas->setFixedHeight(110);
  PnlSpriteAtlasMap = new SpriteAtlasView(sheet_);
  PnlSpriteAtlasMap->setObjectName("PnlSpriteAtlasMap");
  PnlSpriteAtlasMap->setFixedHeight(90);
  PnlSpriteAtlasMap->OnPictureClick = [this](int i) { ImgSprAtlasClick(i); };
  ScrollBoxSpriteAtlas->setWidget(PnlSpriteAtlasMap);
  // The strip's pop-up menu: the font set commands of the frame.
  PopupMenu4 = new QMenu(PnlSpriteAtlasMap);
  GenFntSet = PopupMenu4->addAction(QString::fromUtf8("Fontkészlet generálás a vágólapra"));
  ChkFontSet =
      PopupMenu4->addAction(QString::fromUtf8("Font karakter hozzárendelések ellenőrzése"));
  connect(GenFntSet, &QAction::triggered, frame_, &TFrameGraphEditor::GenFntSetClick);
  connect(ChkFontSet, &QAction::triggered, frame_, &TFrameGraphEditor::ChkFontSetClick);
  PnlSpriteAtlasMap->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PnlSpriteAtlasMap, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu4->popup(PnlSpriteAtlasMap->mapToGlobal(at)); });

  auto* row = new QHBoxLayout;
  for (QPushButton* b :
       {BtnSprEditNewSprite, BtnSprEditCloneSprite, BtnSprEditDelSprite, BtnSprEditMoveLeft,
        BtnSprEditMoveRight, BtnSprEditNewSpriteBmp, BtnNewSpriesFromBmpMatrix,
        BtnSprEditReimportSpriteBmp, BtnSprEditSaveBmp, BtnCode8, BtnDecode8})
    row->addWidget(b);
  row->addWidget(PnlSpriteEditCollisionMask);
  row->addStretch(1);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addLayout(row);
  layout->addWidget(ScrollBoxSpriteAtlas);

  connect(BtnSprEditNewSprite, &QPushButton::clicked, this, &SpritePanel::BtnSprEditNewSpriteClick);
  connect(BtnSprEditCloneSprite, &QPushButton::clicked, this,
          &SpritePanel::BtnSprEditCloneSpriteClick);
  connect(BtnSprEditDelSprite, &QPushButton::clicked, this, &SpritePanel::BtnSprEditDelSpriteClick);
  connect(BtnSprEditMoveLeft, &QPushButton::clicked, this, &SpritePanel::BtnSprEditMoveLeftClick);
  connect(BtnSprEditMoveRight, &QPushButton::clicked, this, &SpritePanel::BtnSprEditMoveRightClick);
  connect(BtnSprEditNewSpriteBmp, &QPushButton::clicked, this,
          &SpritePanel::BtnSprEditNewSpriteBmpClick);
  connect(BtnNewSpriesFromBmpMatrix, &QPushButton::clicked, this,
          &SpritePanel::BtnNewSpriesFromBmpMatrixClick);
  connect(BtnSprEditReimportSpriteBmp, &QPushButton::clicked, this,
          &SpritePanel::BtnSprEditReimportSpriteBmpClick);
  connect(BtnSprEditSaveBmp, &QPushButton::clicked, this, &SpritePanel::BtnSprEditSaveBmpClick);
  connect(BtnCode8, &QPushButton::clicked, this, &SpritePanel::BtnCode8Click);
  connect(BtnDecode8, &QPushButton::clicked, this, &SpritePanel::BtnDecode8Click);
  connect(BtnSprEditAddCollisionMask, &QPushButton::clicked, this,
          &SpritePanel::BtnSprEditAddCollisionMaskClick);
  connect(BtnSprEditDelCollisionMask, &QPushButton::clicked, this,
          &SpritePanel::BtnSprEditDelCollisionMaskClick);
  connect(BtnSprCollMaskEll, &QPushButton::clicked, this, &SpritePanel::BtnSprCollMaskEllClick);
}

void SpritePanel::buildEditor() {
  const auto label = [this](QLabel*& l, const char* name) {
    l = new QLabel(this);
    l->setObjectName(name);
  };
  label(LblSprEditSprName, "LblSprEditSprName");
  label(LblSprEditSprMeret, "LblSprEditSprMeret");
  label(LblSprEditType, "LblSprEditType");
  label(LblSprEditCompressTye, "LblSprEditCompressTye");
  label(LblSprEditFont, "LblSprEditFont");
  label(LblSprEditCoord, "LblSprEditCoord");
  label(LblSprEditPick, "LblSprEditPick");
  LblSprEditCoord->setMinimumWidth(90);
  LblSprEditPick->setMinimumWidth(60);
  TxtSprComment = new QLineEdit(this);
  TxtSprComment->setObjectName("TxtSprComment");
  BtnSprEditSetParam = new QPushButton(QString::fromUtf8("&Módosítás"), this);
  BtnSprEditSetParam->setObjectName("BtnSprEditSetParam");

  BtnSprEditPen = new QToolButton(this);
  BtnSprEditPen->setText("Toll");
  BtnSprEditFill = new QToolButton(this);
  BtnSprEditFill->setText(QString::fromUtf8("Kitöltés"));
  auto* group = new QButtonGroup(this);
  for (QToolButton* b : {BtnSprEditPen, BtnSprEditFill}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  BtnSprEditPen->setChecked(true);

  ImgSprEditPal16 = new StretchedImage(this);
  ImgSprEditPal16->setFixedSize(256, 16);
  ImgSprEditPal16->DragThreshold = 10;
  ImgSprEditPal16->OnStartDrag = [this] { startColourDrag(ImgSprEditPal16); };
  ImgSprEditPal16->OnMouseDown = [this](int x, int, Qt::MouseButtons b) { pal16MouseDown(x, b); };
  PnlSprEditPal4 = new QWidget(this);
  auto* pal4 = new QVBoxLayout(PnlSprEditPal4);
  pal4->setContentsMargins(0, 0, 0, 0);
  ImgSprEditPal4 = new StretchedImage(PnlSprEditPal4);
  ImgSprEditPal4->setFixedSize(16, 64);
  ImgSprEditPal4->setAcceptDrops(true);
  ImgSprEditPal4->OnMouseDown = [this](int, int y, Qt::MouseButtons b) { pal4MouseDown(y, b); };
  ImgSprEditPal4->OnDragOver = [this](QObject* source) {
    const SpriteArrayElement* s = selected();
    return s && s->Type > 1 && source == ImgSprEditPal16;
  };
  ImgSprEditPal4->OnDragDrop = [this](QObject*, int, int y) { DropOnPalette4(y / 16); };
  pal4->addWidget(ImgSprEditPal4);
  PnlSprEditForeColor = new ColorPanel(this);
  PnlSprEditBackColor = new ColorPanel(this);
  PnlSprEditMaskColor = new ColorPanel(this);
  PnlSprEditMaskColor->OnMouseDown = [this](Qt::MouseButton b) { maskColorMouseDown(b); };
  ChkSprEditMask = new QCheckBox("Maszk:", this);
  ChkSprEditMask->setLayoutDirection(Qt::RightToLeft);
  CmbSprEditZoom = new QComboBox(this);
  CmbSprEditZoom->addItems({" x 1 ", " x 2 ", " x 4 ", " x 8 ", " x 16 "});
  ChkSpriteeditCollMask = new QCheckBox(QString::fromUtf8("Ütközési maszk:"), this);
  ChkSpriteeditCollMask->setLayoutDirection(Qt::RightToLeft);
  ChkSpriteeditCollMask->hide();

  ScrollBoxSprEditor = new QScrollArea(this);
  ScrollBoxSprEditor->setWidgetResizable(false);
  PnlSprEditor = new QWidget;
  ImgSprEditor = new StretchedImage(PnlSprEditor);
  ImgSprEditor->setObjectName("ImgSprEditor");
  ImgSprEditor->setMouseTracking(true);
  ImgSprEditor->OnMouseDown = [this](int x, int y, Qt::MouseButtons b) {
    if (!selected()) return;
    stroke_ = true;
    PenAt(x, y, b);
  };
  ImgSprEditor->OnMouseMove = [this](int x, int y, Qt::MouseButtons b) { PenAt(x, y, b); };
  ImgSprEditor->OnMouseUp = [this](int x, int y, Qt::MouseButton) { imgSprEditorMouseUp(x, y); };
  ScrollBoxSprEditor->setWidget(PnlSprEditor);
  ScrollBoxSprEditor->viewport()->installEventFilter(this);

  PnlSprEditRight = new QWidget(this);
  auto* right = new QGridLayout(PnlSprEditRight);
  const auto arrow = [this](QPushButton*& b, const char* text, const char* name) {
    b = new QPushButton(QString::fromUtf8(text), PnlSprEditRight);
    b->setObjectName(name);
    b->setFixedWidth(32);
  };
  arrow(BtnSprImageUp, "▲", "BtnSprImageUp");
  arrow(BtnSprImageLeft, "◄", "BtnSprImageLeft");
  arrow(BtnSprImageRight, "►", "BtnSprImageRight");
  arrow(BtnSprImageDown, "▼", "BtnSprImageDown");
  arrow(BtnSprImageMirrorX, "↔", "BtnSprImageMirrorX");
  arrow(BtnSprImageMirrorY, "↨", "BtnSprImageMirrorY");
  right->addWidget(BtnSprImageUp, 0, 1);
  right->addWidget(BtnSprImageLeft, 1, 0);
  right->addWidget(BtnSprImageRight, 1, 2);
  right->addWidget(BtnSprImageDown, 2, 1);
  right->addWidget(BtnSprImageMirrorX, 3, 0);
  right->addWidget(BtnSprImageMirrorY, 3, 2);
  right->setRowStretch(4, 1);
  PopupSprEditRight = new QMenu(PnlSprEditRight);
  GenBitMap =
      PopupSprEditRight->addAction(QString::fromUtf8("Bitmap generálás és mentés a vágólapra"));
  PnlSprEditRight->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PnlSprEditRight, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupSprEditRight->popup(PnlSprEditRight->mapToGlobal(at)); });

  connect(GenBitMap, &QAction::triggered, this, &SpritePanel::GenBitMapClick);
  connect(TxtSprComment, &QLineEdit::textEdited, this, &SpritePanel::TxtSprCommentChange);
  connect(BtnSprEditSetParam, &QPushButton::clicked, this, &SpritePanel::BtnSprEditSetParamClick);
  connect(ChkSprEditMask, &QCheckBox::clicked, this, &SpritePanel::ChkSprEditMaskClick);
  connect(ChkSpriteeditCollMask, &QCheckBox::clicked, this,
          &SpritePanel::ChkSpriteeditCollMaskClick);
  connect(CmbSprEditZoom, &QComboBox::currentIndexChanged, this,
          &SpritePanel::CmbSprEditZoomChange);
  connect(BtnSprImageLeft, &QPushButton::clicked, this, &SpritePanel::BtnSprImageLeftClick);
  connect(BtnSprImageRight, &QPushButton::clicked, this, &SpritePanel::BtnSprImageRightClick);
  connect(BtnSprImageUp, &QPushButton::clicked, this, &SpritePanel::BtnSprImageUpClick);
  connect(BtnSprImageDown, &QPushButton::clicked, this, &SpritePanel::BtnSprImageDownClick);
  connect(BtnSprImageMirrorX, &QPushButton::clicked, this, &SpritePanel::BtnSprImageMirrorXClick);
  connect(BtnSprImageMirrorY, &QPushButton::clicked, this, &SpritePanel::BtnSprImageMirrorYClick);
}

bool SpritePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBoxSprEditor->viewport() && event->type() == QEvent::Resize)
    LayoutSpriteEditor(-1);
  return QWidget::eventFilter(watched, event);
}

SpriteArrayElement* SpritePanel::selected() {
  const int i = sheet_.SelectedSprite;
  return i >= 0 && size_t(i) < sheet_.Sprites.size() ? &sheet_.Sprites[size_t(i)] : nullptr;
}

// ---- atlas ----

void SpritePanel::RefreshAll() {
  LayoutAtlas();
  FitAtlasWidth();
  ShowSelectedSprite(-1);
  PlaceAtlasMarker();
}

void SpritePanel::RefreshAtlasImage(int index) { PnlSpriteAtlasMap->RefreshAtlasImage(index); }

void SpritePanel::LayoutAtlas() { PnlSpriteAtlasMap->LayoutAtlas(); }

void SpritePanel::FitAtlasWidth() {
  const int needed = PnlSpriteAtlasMap->NeededWidth();
  PnlSpriteAtlasMap->setMinimumWidth(needed);
}

void SpritePanel::PlaceAtlasMarker() { PnlSpriteAtlasMap->PlaceAtlasMarker(); }

void SpritePanel::ScrollAtlasTo(int index) {
  const QRect r = PnlSpriteAtlasMap->AtlasImageRect(index);
  if (r.isNull()) return;
  QScrollBar* bar = ScrollBoxSpriteAtlas->horizontalScrollBar();
  const int view = ScrollBoxSpriteAtlas->viewport()->width();
  int s = bar->value();
  const int a = r.left(), b = r.left() + r.width();
  if (a - s >= 0 && b - s <= view) return;
  if (a - s < 0) s = a;
  if (b - s > view) s = b - view;
  bar->setValue(s);
}

void SpritePanel::applyPenColours() {
  PnlSprEditForeColor->setColor(QColor::fromRgb(sheet_.Palette[PnlSprEditForeColor->Tag & 15]));
  PnlSprEditBackColor->setColor(QColor::fromRgb(sheet_.Palette[PnlSprEditBackColor->Tag & 15]));
}

void SpritePanel::ShowSelectedSprite(int previous) {
  const SpriteArrayElement* s = selected();
  if (!s) {
    // The placeholder: blue grows to the right, green downwards.
    QImage placeholder(8, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) placeholder.setPixel(x, y, qRgb(0, 16 * y, 32 * x));
    ImgSprEditor->setImage(placeholder);
    for (QLabel* l : {LblSprEditSprName, LblSprEditSprMeret, LblSprEditType, LblSprEditCompressTye,
                      LblSprEditFont})
      l->clear();
    TxtSprComment->clear();
    ChkSpriteeditCollMask->hide();
    shownType_ = -1;
    LayoutSpriteEditor(-1);
    return;
  }
  LblSprEditSprName->setText(utf8(s->Name));
  LblSprEditSprMeret->setText(QString("%1 x %2").arg(s->Width).arg(s->Height));
  LblSprEditType->setText(s->Type < 6 ? QString::fromUtf8(SpriteTypeNames()[s->Type]) : "?");
  LblSprEditCompressTye->setText(QString::fromUtf8(CompressionName(s->Flags)));
  TxtSprComment->setText(utf8(s->Comment));
  const auto& fonts = FontCharNames();
  LblSprEditFont->setText(
      QString::fromStdString(s->FontChar < fonts.size() ? fonts[s->FontChar] : "?"));

  if (s->Type < 2) {
    const bool wasFour = previous >= 0 && size_t(previous) < sheet_.Sprites.size() &&
                         sheet_.Sprites[size_t(previous)].Type >= 2;
    if (previous == -2 || wasFour) {
      PnlSprEditBackColor->Tag = 0;
      PnlSprEditForeColor->Tag = 10;
    }
    applyPenColours();
  } else {
    QImage& pal4 = ImgSprEditPal4->image();
    for (int i = 0; i < 4; ++i)
      pal4.setPixel(0, i, 0xFF000000u | sheet_.Palette[s->Palette[size_t(i)] & 15]);
    ImgSprEditPal4->update();
  }
  const bool maskType = s->Type == 0 || s->Type == 2 || s->Type == 4;
  ChkSprEditMask->setVisible(maskType);
  PnlSprEditMaskColor->setVisible(maskType);
  ChkSprEditMask->setChecked(maskType);
  ChkSprEditMask->setEnabled(s->Type != 4);
  PnlSprEditPal4->setVisible(s->Type >= 2);
  ChkSpriteeditCollMask->setVisible(s->MaskKind != 0);
  shownType_ = s->Type;
  renderEditor();
  LayoutSpriteEditor(-1);
}

void SpritePanel::SelectSpriteRelative(int step) {
  if (!gfx::SelectSpriteRelative(sheet_, step)) return;
  ShowSelectedSprite(-1);
  PlaceAtlasMarker();
  ScrollAtlasTo(sheet_.SelectedSprite);
}

void SpritePanel::ImgSprAtlasClick(int index) {
  const int previous = sheet_.SelectedSprite;
  SelectSprite(sheet_, index);
  ShowSelectedSprite(previous == -1 ? -2 : previous);
  PlaceAtlasMarker();
}

void SpritePanel::BtnSprEditNewSpriteClick() {
  TFormSprParam dialog(this);
  dialog.EditMode = false;
  dialog.ChkExpEnable->setChecked(true);
  dialog.ChkExpEnable->hide();
  dialog.Palette4 = ReadPalette4();
  dialog.CharNames = FontCharNames();
  dialog.OnFindSprite = [this](const std::string& n) { return sheet_.FindSpriteByName(n); };
  dialog.OnNameClash = [this](const std::string& n) { return ExportNameClash(sheet_, n, -1); };
  dialog.OnFillColorBox = [this](QComboBox* box) { frame_->FillColorBox(box); };
  dialog.OnShowMessage = [this](const QString& m) { frame_->showMessage(m); };
  dialog.TxtName->setText("ProbaSprite");
  dialog.TxtWidth->setText("10");
  dialog.TxtHeight->setText("20");
  dialog.CmbType->setCurrentIndex(0);
  dialog.Flags = 0;
  if (frame_->execDialog(&dialog) != QDialog::Accepted) return;
  const auto type = static_cast<uint8_t>(std::max(dialog.CmbType->currentIndex(), 0));
  const uint16_t width = TVCSprite::RoundWidth(dialog.TxtWidth->text().toUInt(), type);
  const auto height = static_cast<uint16_t>(dialog.TxtHeight->text().toUInt());
  NewSprite(sheet_, ansi(dialog.TxtName->text()), width, height, type,
            static_cast<uint8_t>(dialog.Flags & 7));
  LayoutAtlas();
  ShowSelectedSprite(-2);
  PlaceAtlasMarker();
  FitAtlasWidth();
  ScrollAtlasTo(sheet_.SelectedSprite);
}

void SpritePanel::BtnSprEditCloneSpriteClick() {
  const SpriteArrayElement* s = selected();
  if (!s) return;
  const QString current = utf8(s->Name);
  const auto answer = frame_->askText("Sprite név", QString::fromUtf8("Új sprite neve:"), current);
  if (!answer) return;
  const std::string name = ansi(*answer);
  switch (CloneSprite(sheet_, name)) {
    case CloneResult::SameName:
      frame_->showMessage(QString::fromUtf8("Ilyen névvel már létezik sprite!"));
      return;
    case CloneResult::NameTaken:
      frame_->showMessage(sheet_.FindSpriteByName(name) >= 0
                              ? QString::fromUtf8("Ilyen névvel már létezik sprite!")
                              : QString::fromStdString(*RefuseSpriteName(sheet_, name, -1)));
      return;
    case CloneResult::Cloned:
      LayoutAtlas();
      PlaceAtlasMarker();
      FitAtlasWidth();
      ScrollAtlasTo(sheet_.SelectedSprite);
      ShowSelectedSprite(-1);
      return;
    default:
      return;
  }
}

void SpritePanel::BtnSprEditMoveLeftClick() {
  if (!MoveSprite(sheet_, -1)) return;
  LayoutAtlas();
  PlaceAtlasMarker();
  ScrollAtlasTo(sheet_.SelectedSprite);
}

void SpritePanel::BtnSprEditMoveRightClick() {
  if (!MoveSprite(sheet_, 1)) return;
  LayoutAtlas();
  PlaceAtlasMarker();
  ScrollAtlasTo(sheet_.SelectedSprite);
}

void SpritePanel::BtnSprEditDelSpriteClick() {
  bool removeRows = false;
  switch (CheckDeleteSprite(sheet_)) {
    case DeleteCheck::NoSelection:
      return;
    case DeleteCheck::UsedInAnims:
      frame_->showMessage(QString::fromUtf8(
          "Erre a sprite-ra van hivatkozás az animációkban.\r\nA sprite nem törölhető!!!"));
      return;
    case DeleteCheck::UsedInScenes:
      if (!frame_->askYesNo(
              QString::fromUtf8(
                  "Erre a sprite-ra van hivatkozás a pálya adatokban.\r\nHa törlöd a sprite-ot, "
                  "akkor a pályákról is eltávolításra kerül!!\r\n\r\nBiztos törlöd?"),
              false))
        return;
      removeRows = true;
      break;
    case DeleteCheck::Free:
      break;
  }
  const bool removed = DeleteSprite(sheet_, removeRows);
  LayoutAtlas();
  PlaceAtlasMarker();
  ShowSelectedSprite(-1);
  FitAtlasWidth();
  if (removed && OnSceneRowsChanged) OnSceneRowsChanged();
}

void SpritePanel::TxtSprCommentChange() {
  SpriteArrayElement* s = selected();
  if (!s || !takesCp1250Text(TxtSprComment, s->Comment,
                             [this](const QString& m) { frame_->showMessage(m); }))
    return;
  s->Comment = ansi(TxtSprComment->text());
  sheet_.RecordTypedEdit(TxtSprComment);
}

void SpritePanel::BtnSprEditSetParamClick() {
  SpriteArrayElement* s = selected();
  if (!s) return;
  if (!ChkSprEditMask->isHidden()) {
    ChkSprEditMask->setChecked(true);
    renderEditor();
  }
  TFormSprParam dialog(this);
  dialog.OnFindSprite = [this](const std::string& n) { return sheet_.FindSpriteByName(n); };
  dialog.OnNameClash = [this](const std::string& n) {
    return ExportNameClash(sheet_, n, sheet_.SelectedSprite);
  };
  dialog.OnFillColorBox = [this](QComboBox* box) { frame_->FillColorBox(box); };
  dialog.OnShowMessage = [this](const QString& m) { frame_->showMessage(m); };
  dialog.EditMode = true;
  dialog.Palette4 = ReadPalette4();
  dialog.CharNames = FontCharNames();
  dialog.TxtName->setText(utf8(s->Name));
  dialog.CmbType->setCurrentIndex(std::min<int>(s->Type, 5));
  dialog.TxtWidth->setText(QString::number(s->Width));
  dialog.TxtHeight->setText(QString::number(s->Height));
  dialog.ChkExpEnable->setChecked(!(s->Flags & 0x40));
  dialog.ChkExpCompressPal8->setChecked(s->Flags & 0x80);
  dialog.Flags = s->Flags;
  dialog.FontChar = s->FontChar;
  dialog.Max8Colors = TVCSprite().ColorCount(s->Width, s->Height, s->Pixels) <= 8;
  const uint32_t maskColor = rgbOf(PnlSprEditMaskColor->color());
  if (frame_->execDialog(&dialog) == QDialog::Accepted) {
    SpriteParams p;
    p.Name = ansi(dialog.TxtName->text());
    p.Width = dialog.TxtWidth->text().toUInt();
    p.Height = dialog.TxtHeight->text().toUInt();
    p.Type = static_cast<uint8_t>(std::max(dialog.CmbType->currentIndex(), 0));
    p.Flags =
        static_cast<uint8_t>((dialog.Flags & 0x3F) | (dialog.ChkExpEnable->isChecked() ? 0 : 0x40) |
                             (dialog.ChkExpCompressPal8->isChecked() ? 0x80 : 0));
    p.FontChar = static_cast<uint8_t>(std::max(dialog.CmbFntChar->currentIndex(), 0));
    if (!dialog.PnlPalette->isHidden() && dialog.ChkFixPalette->isChecked()) {
      std::array<uint8_t, 4> fixed{};
      const QComboBox* boxes[] = {dialog.ColorBox1, dialog.ColorBox2, dialog.ColorBox3,
                                  dialog.ColorBox4};
      for (size_t i = 0; i < 4; ++i)
        fixed[i] = static_cast<uint8_t>(std::max(boxes[i]->currentIndex(), 0));
      p.FixedPalette = fixed;
    }
    const SpriteParamsResult r = ApplySpriteParams(sheet_, p, maskColor, ImportPalette);
    if (r.TypeRefused)
      frame_->showMessage(
          QString::fromUtf8("Több színt használ az eredeti sprite! Nem lehet konvertálni!"));
    LayoutAtlas();
    if ((r.NameChanged || r.Rebuilt) && OnSceneRowsChanged) OnSceneRowsChanged();
  }
  ShowSelectedSprite(-1);
  PlaceAtlasMarker();
}

// ---- pixel editor ----

int SpritePanel::ZoomFactor() const {
  const int i = CmbSprEditZoom->currentIndex();
  return i >= 0 && i <= 4 ? 1 << i : lastZoom_;
}

void SpritePanel::CmbSprEditZoomChange() {
  if (CmbSprEditZoom->currentIndex() >= 0) lastZoom_ = 1 << CmbSprEditZoom->currentIndex();
  LayoutSpriteEditor(-1);
}

void SpritePanel::LayoutSpriteEditor(int typeHint) {
  const QSize view = ScrollBoxSprEditor->viewport()->size();
  const int w = ImgSprEditor->image().width(), h = ImgSprEditor->image().height();
  const int z = ZoomFactor();
  const SpriteArrayElement* s = selected();
  const bool wide = (s && s->Type < 4) || (typeHint >= 0 && typeHint <= 3);
  const int W = w * (wide ? 2 * z : z), H = h * z;
  const int pw = std::max(view.width(), W + 32), ph = std::max(view.height(), H + 16);
  PnlSprEditor->resize(pw, ph);
  ImgSprEditor->setGeometry((pw - W) / 2, (ph - H) / 2, W, H);
}

RgbImage SpritePanel::EditorPicture() const {
  const int i = sheet_.SelectedSprite;
  if (i < 0 || size_t(i) >= sheet_.Sprites.size()) return {};
  const SpriteArrayElement& s = sheet_.Sprites[size_t(i)];
  RgbImage picture = RenderSprite(s, ChkSprEditMask->isChecked(),
                                  rgbOf(PnlSprEditMaskColor->color()), sheet_.Palette);
  if (ChkSpriteeditCollMask->isChecked() && !ChkSpriteeditCollMask->isHidden() && !s.Mask.empty())
    DrawCollisionMask(picture, s, MarkerColor);
  return picture;
}

void SpritePanel::renderEditor() {
  if (selected()) ImgSprEditor->setImage(toQImage(EditorPicture()));
}

void SpritePanel::PenAt(int mouseX, int mouseY, Qt::MouseButtons buttons) {
  SpriteArrayElement* s = selected();
  if (!s || !BtnSprEditPen->isChecked()) return;
  const int d = s->Type < 4 ? 2 : 1, z = ZoomFactor();
  const int x = mouseX / (z * d), y = mouseY / z;
  if (x >= s->Width || y >= s->Height || x < 0 || y < 0) return;
  LblSprEditCoord->setText(QString("%1,%2").arg(x).arg(y));
  const ColorPanel* pen = buttons & Qt::RightButton  ? PnlSprEditBackColor
                          : buttons & Qt::LeftButton ? PnlSprEditForeColor
                                                     : nullptr;
  if (pen) {
    if (stroke_ && SetSpritePixel(*s, x, y, static_cast<uint8_t>(pen->Tag & 15))) renderEditor();
    return;
  }
  LblSprEditPick->setText(QString::number(GetSpritePixel(*s, x, y)));
}

void SpritePanel::imgSprEditorMouseUp(int mx, int my) {
  SpriteArrayElement* s = selected();
  stroke_ = false;
  if (!s) return;
  if (BtnSprEditFill->isChecked()) {
    const int d = s->Type < 4 ? 2 : 1, z = ZoomFactor();
    const int x = mx / (z * d), y = my / z;
    if (x >= 0 && y >= 0 && x < s->Width && y < s->Height)
      FloodFill(*s, x, y, static_cast<uint8_t>(PnlSprEditForeColor->Tag & 15));
  }
  afterImageChange();
}

void SpritePanel::afterImageChange() {
  renderEditor();
  RefreshAtlasImage(sheet_.SelectedSprite);
  sheet_.PushUndoSnapshot();
}

void SpritePanel::pal16MouseDown(int x, Qt::MouseButtons buttons) {
  const int c = std::clamp(x / 16, 0, 15);
  DragColor = c;
  const SpriteArrayElement* s = selected();
  if (!s || s->Type > 1) return;
  ColorPanel* pen = buttons & Qt::LeftButton    ? PnlSprEditForeColor
                    : buttons & Qt::RightButton ? PnlSprEditBackColor
                                                : nullptr;
  if (!pen) return;
  pen->Tag = c;
  pen->setColor(QColor::fromRgb(ImgSprEditPal16->image().pixel(c, 0)));
}

void SpritePanel::pal4MouseDown(int y, Qt::MouseButtons buttons) {
  const int e = std::clamp(y / 16, 0, 3);
  DragColor = e;
  const SpriteArrayElement* s = selected();
  if (!s || s->Type < 2) return;
  ColorPanel* pen = buttons & Qt::LeftButton    ? PnlSprEditForeColor
                    : buttons & Qt::RightButton ? PnlSprEditBackColor
                                                : nullptr;
  if (!pen) return;
  pen->Tag = e;
  pen->setColor(QColor::fromRgb(ImgSprEditPal4->image().pixel(0, e)));
}

void SpritePanel::DropOnPalette4(int entry) {
  SpriteArrayElement* s = selected();
  if (!s || s->Type < 2 || entry < 0 || entry > 3) return;
  const int c = std::clamp(DragColor, 0, 15);
  ImgSprEditPal4->image().setPixel(0, entry, 0xFF000000u | sheet_.Palette[size_t(c)]);
  s->Palette[size_t(entry)] = static_cast<uint8_t>(c);
  ShowSelectedSprite(-1);
  RefreshAtlasImage(sheet_.SelectedSprite);
}

void SpritePanel::maskColorMouseDown(Qt::MouseButton button) {
  const SpriteArrayElement* s = selected();
  if (!s || s->Type != 4) return;
  ColorPanel* pen = button == Qt::LeftButton    ? PnlSprEditForeColor
                    : button == Qt::RightButton ? PnlSprEditBackColor
                                                : nullptr;
  if (!pen) return;
  pen->Tag = kMaskedPixel;
  pen->setColor(PnlSprEditMaskColor->color());
}

std::array<uint8_t, 4> SpritePanel::ReadPalette4() const {
  std::array<uint8_t, 4> out{};
  for (int i = 0; i < 4; ++i)
    out[size_t(i)] = ColorToTvcIndex(ImgSprEditPal4->image().pixel(0, i) & 0xFFFFFF);
  return out;
}

void SpritePanel::ChkSprEditMaskClick() { renderEditor(); }

void SpritePanel::editSelected(const std::function<void(SpriteArrayElement&)>& edit) {
  if (SpriteArrayElement* s = selected()) {
    edit(*s);
    afterImageChange();
  }
}

void SpritePanel::BtnSprImageLeftClick() {
  editSelected([](SpriteArrayElement& s) { ShiftSprite(s, ShiftDirection::Left); });
}

void SpritePanel::BtnSprImageRightClick() {
  editSelected([](SpriteArrayElement& s) { ShiftSprite(s, ShiftDirection::Right); });
}

void SpritePanel::BtnSprImageUpClick() {
  editSelected([](SpriteArrayElement& s) { ShiftSprite(s, ShiftDirection::Up); });
}

void SpritePanel::BtnSprImageDownClick() {
  editSelected([](SpriteArrayElement& s) { ShiftSprite(s, ShiftDirection::Down); });
}

void SpritePanel::BtnSprImageMirrorXClick() { editSelected(MirrorSpriteX); }

void SpritePanel::BtnSprImageMirrorYClick() { editSelected(MirrorSpriteY); }

void SpritePanel::GenBitMapClick() {
  if (!selected()) return;
  const Bytes bits = OneBitBitmap(EditorPicture(), rgbOf(PnlSprEditMaskColor->color()));
  int count = 0;
  const std::string text = sheet_.OnFormatBytes(bits, count, 31);
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(utf8(text));
}

void SpritePanel::BtnCode8Click() {
  SpriteArrayElement* s = selected();
  if (!s) return;
  TVCSprite encoder;
  encoder.Code8(s->Width, s->Height, s->Pixels, s->Type);
  std::copy(std::begin(encoder.Code8Map), std::end(encoder.Code8Map), Code8Map.begin());
  RefreshAtlasImage(sheet_.SelectedSprite);
}

void SpritePanel::BtnDecode8Click() {
  SpriteArrayElement* s = selected();
  if (!s) return;
  // The map only restores what a "Code" remapped: without one (an empty map)
  // or over values above 7, which no code stands for, the pixels would be
  // lost, so nothing is done.
  const bool mapped =
      std::any_of(Code8Map.begin(), Code8Map.end(), [](uint8_t v) { return v > 7; });
  const bool high =
      std::any_of(s->Pixels.begin(), s->Pixels.end(), [](uint8_t b) { return (b & 0x88) != 0; });
  if (!mapped || high) return;
  TVCSprite encoder;
  std::copy(Code8Map.begin(), Code8Map.end(), encoder.Code8Map);
  encoder.Decode8(s->Width, s->Height, s->Pixels, s->Type);
  RefreshAtlasImage(sheet_.SelectedSprite);
}

// ---- collision masks ----

void SpritePanel::BtnSprEditAddCollisionMaskClick() {
  SpriteArrayElement* s = selected();
  if (!s) return;
  TFormAddCollisionMask dialog(this);
  if (frame_->execDialog(&dialog) != QDialog::Accepted || !dialog.MaskKind) return;
  BuildCollisionMask(*s, dialog.MaskKind);
  ChkSpriteeditCollMask->show();
  ChkSpriteeditCollMask->setChecked(true);
  ShowSelectedSprite(-1);
}

void SpritePanel::BtnSprEditDelCollisionMaskClick() {
  if (SpriteArrayElement* s = selected()) RemoveCollisionMask(*s);
}

void SpritePanel::BtnSprCollMaskEllClick() {
  if (const SpriteArrayElement* s = selected())
    frame_->showMessage(QString::fromStdString(CollisionMaskText(*s)));
}

void SpritePanel::ChkSpriteeditCollMaskClick() { ShowSelectedSprite(-1); }

// ---- bitmap exchange ----

void SpritePanel::BtnSprEditNewSpriteBmpClick() { importSpritesFromBmp(false); }

void SpritePanel::BtnSprEditReimportSpriteBmpClick() {
  if (selected()) importSpritesFromBmp(true);
}

bool SpritePanel::runImportDialog(TFormSprParamImport& dialog, bool reimport) {
  const SpriteArrayElement* s = selected();
  dialog.OnFillColorBox = [this](QComboBox* box) { frame_->FillColorBox(box); };
  dialog.Palette4 = ReadPalette4();
  dialog.Options = reimport && s ? s->Flags : LastImportOptions;
  dialog.SpriteType = reimport && s ? s->Type : LastImportType;
  if (frame_->execDialog(&dialog) != QDialog::Accepted) return false;
  LastImportType = static_cast<uint8_t>(std::max(dialog.CmbType->currentIndex(), 0));
  LastImportOptions = dialog.Options;
  if (dialog.FixedPaletteChosen()) {
    const auto p = dialog.ChosenPalette();
    ImportPalette.assign(p.begin(), p.end());
  }
  return true;
}

void SpritePanel::importSpritesFromBmp(bool reimport) {
  const SpriteArrayElement* s = selected();
  const QStringList files =
      frame_->openPictures(reimport && s ? utf8(s->BitmapPath) : QString(), !reimport);
  if (files.isEmpty()) return;
  std::vector<LoadedBitmap> bitmaps;
  QString taken;
  for (const QString& file : files) {
    const QFileInfo info(file);
    LoadedBitmap b;
    b.File = file;
    b.Path = ansi(info.absoluteFilePath());
    b.FileName = ansi(info.fileName());
    QString name = info.fileName();
    if (!info.suffix().isEmpty()) name.remove("." + info.suffix());
    b.Name = ansi(name);
    const int found = sheet_.FindSpriteByName(b.Name);
    if ((found >= 0 && (!reimport || found != sheet_.SelectedSprite)) ||
        b.Name == Worksheet::SpriteEndMarker)
      taken += info.fileName() + "\r\n";
    bitmaps.push_back(std::move(b));
  }
  if (!taken.isEmpty()) {
    frame_->showMessage(
        QString::fromUtf8("A következő sprite(ok) már szerepel(nek) az atlaszban:\r\n\r\n") +
        taken);
    return;
  }
  TFormSprParamImport dialog(this);
  if (!runImportDialog(dialog, reimport)) return;
  // Every bitmap is read before anything changes: a file that cannot be read
  // leaves the worksheet as it was.
  for (LoadedBitmap& b : bitmaps) {
    const QImage image(b.File);
    if (image.isNull()) {
      frame_->showMessage(b.File + QString::fromUtf8(": a kép nem olvasható (nem létezik, vagy nem "
                                                     "támogatott a formátuma)."));
      return;
    }
    b.Image = toRgbImage(image);
  }
  importBitmaps(bitmaps, reimport);
}

void SpritePanel::importBitmaps(std::vector<LoadedBitmap>& bitmaps, bool reimport) {
  const uint8_t options = LastImportOptions;
  const int maskKind = ImportMaskKind(options);
  const bool half = options & kImportHalfWidth;
  const bool fixed = options & kImportFixedPalette && ImportPalette.size() == 4;
  const uint8_t flags = options & 0x2F;
  uint8_t type = LastImportType;
  for (LoadedBitmap& b : bitmaps) {
    const RgbImage& bmp = b.Image;
    const int columns = ImportedColumns(bmp.Width, half);
    const auto h = static_cast<uint16_t>(std::min(bmp.Height, 0xFFFF));
    // A picture the export could not carry is not taken in the first place.
    std::string why = TVCSprite::SizeProblem(type, flags, columns, h);
    if (why.empty())
      if (const char* problem = TVCSprite::CompressionProblem(type, flags)) why = problem;
    if (!why.empty()) {
      frame_->showMessage(utf8(b.FileName) + QString::fromUtf8(": a kép nem lehet sprite: ") +
                          QString::fromStdString(why));
      continue;
    }
    // Nor one whose name the export would define twice (sprites this run
    // already added included).
    if (const auto clash =
            SpriteNameIsLabel(b.Name)
                ? ExportNameClash(sheet_, b.Name, reimport ? sheet_.SelectedSprite : -1)
                : std::nullopt) {
      frame_->showMessage(QString::fromStdString(*clash));
      continue;
    }
    const uint32_t t = maskKind == 1 ? bmp.at(0, 0) : kDefaultMaskColor;
    if (type > 1 && !BitmapFitsType(bmp, t, type)) {
      const QString file = utf8(b.FileName);
      if (type <= 3) {
        if (!frame_->askYesNo(QString::fromUtf8("Nem tudom ebben a tipusban feldolgozni a "
                                                "következő képet csak, ha 16 színűvé alakítom: ") +
                              file + QString::fromUtf8("\r\n\r\nÁtalakítsam?")))
          continue;
        type = static_cast<uint8_t>(type - 2);
      } else {
        frame_->showMessage(
            QString::fromUtf8("Nem tudom ebben a tipusban feldolgozni a következő képet: ") + file);
        continue;
      }
    }
    // As wide as the type's bytes hold, so that every column taken is
    // exported; the columns beyond the picture stay 0.
    const uint16_t w = TVCSprite::RoundWidth(static_cast<unsigned>(columns), type);
    if (reimport) {
      SpriteArrayElement& s = sheet_.Sprite(sheet_.SelectedSprite);
      int scene = -1;
      bool keep = false;
      if (b.Name != s.Name && (sheet_.FindSpriteInScenes(s.Name, scene) >= 0 ||
                               sheet_.FindSpriteInAnims(s.Name) >= 0)) {
        if (frame_->askYesNo(
                QString::fromUtf8(
                    "Megváltozott a sprite neve, és ez a változás a már megtervezett pályákat is "
                    "érinti.\r\nHa újra lesz töltve a bmp, akkor a már megtervezett pályákon és "
                    "animációkban is le fog cserélődni!\r\n\r\nEzek ellenére újra töltsük?"),
                false))
          RenameSpriteRows(sheet_, s.Name, b.Name);
        else
          keep = true;
      }
      if (!keep) {
        SpriteArrayElement fresh;
        fresh.Name = b.Name;
        fresh.Width = w;
        fresh.Height = h;
        fresh.Type = type;
        fresh.Flags = flags;
        fresh.Pixels.assign(size_t{w} * h / 2, 0);
        fresh.Comment = s.Comment;
        fresh.ExportUsed = s.ExportUsed;
        s = std::move(fresh);
        ConvertBitmapToSprite(s, bmp, fixed, t, half, maskKind, type, ImportPalette);
      }
    } else {
      sheet_.SelectedSprite = sheet_.AddSprite(b.Name, w, h, type, flags);
      ConvertBitmapToSprite(sheet_.Sprite(sheet_.SelectedSprite), bmp, fixed, t, half, maskKind,
                            type, ImportPalette);
    }
    sheet_.Sprite(sheet_.SelectedSprite).BitmapPath = b.Path;
  }
  LayoutAtlas();
  ShowSelectedSprite(-2);
  PlaceAtlasMarker();
  FitAtlasWidth();
  ScrollAtlasTo(sheet_.SelectedSprite);
  if (reimport && OnSceneRowsChanged) OnSceneRowsChanged();
  sheet_.PushUndoSnapshot();
}

void SpritePanel::BtnNewSpriesFromBmpMatrixClick() {
  const QStringList files = frame_->openPictures(QString(), false);
  if (files.size() != 1) return;
  TFormSprParamImport dialog(this);
  dialog.MatrixMode = true;
  dialog.TxtNamePrefix->setText("proba");
  if (!runImportDialog(dialog, false)) return;
  const QImage image(files[0]);
  if (image.isNull()) {
    frame_->showMessage(files[0] + QString::fromUtf8(": a kép nem olvasható (nem létezik, vagy "
                                                     "nem támogatott a formátuma)."));
    return;
  }
  const int cw = dialog.TxtSprWidth->text().toInt(), ch = dialog.TxtSprHeight->text().toInt();
  const int columns = dialog.TxtMatrixX->text().toInt(), rows = dialog.TxtMatrixY->text().toInt();
  const bool half = LastImportOptions & kImportHalfWidth;
  const int f = half ? 2 : 1;
  if (cw < 1 || ch < 1 || cw * f > image.width() || ch > image.height()) {
    frame_->showMessage(files[0] + QString::fromUtf8(": a kép kisebb egy mátrix cellánál."));
    return;
  }
  // Cells beyond the picture are black; their number stays within what a
  // picture of this size could hold at one pixel a cell.
  if (columns < 1 || rows < 1 || columns > image.width() || rows > image.height()) {
    frame_->showMessage(
        QString::fromUtf8("A mátrix mérete legalább 1 x 1, és legfeljebb a kép "
                          "mérete lehet."));
    return;
  }
  std::vector<LoadedBitmap> bitmaps;
  for (BitmapCell& cell : CutBitmapMatrix(toRgbImage(image), ansi(dialog.TxtNamePrefix->text()), cw,
                                          half, rows, columns, ch)) {
    LoadedBitmap b;
    b.Name = cell.Name;
    b.FileName = cell.Name + ".bmp";
    b.Image = std::move(cell.Image);
    bitmaps.push_back(std::move(b));
  }
  importBitmaps(bitmaps, false);
}

void SpritePanel::BtnSprEditSaveBmpClick() {
  const SpriteArrayElement* s = selected();
  if (!s) return;
  QString name = utf8(s->Name);
  if (!name.right(4).toLower().endsWith(".bmp")) name += ".bmp";
  const QString path = frame_->savePicture(name);
  if (path.isEmpty()) return;
  const QImage image = toQImage(SpriteSavePicture(EditorPicture(), s->Type));
  const bool png = QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0;
  if (!image.save(path, png ? "PNG" : "BMP"))
    frame_->showMessage(path + QString::fromUtf8(": a kép nem írható."));
}

}  // namespace gfx::ui
