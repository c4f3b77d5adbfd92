#include "gfx/ui/SpriteAtlas.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gfx/SpriteEdit.h"

namespace gfx::ui {

namespace {
constexpr int kGap = 3;
constexpr int kBelow = 15;  // room for the export marker and the arrow
}  // namespace

SpriteAtlasView::SpriteAtlasView(const Worksheet& sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet) {
  LblSprAtlasMarker = new QLabel(QString::fromUtf8("▲"), this);
  LblSprAtlasMarker->setObjectName("LblSprAtlasMarker");
  LblSprAtlasMarker->setStyleSheet("color: red; font-weight: bold;");
  LblSpriteIndex = new QLabel(this);
  LblSpriteIndex->setObjectName("LblSpriteIndex");
  LblSprAtlasMarker->hide();
  LblSpriteIndex->hide();
}

int SpriteAtlasView::pictureWidth(const SpriteArrayElement& s) const {
  const int h = std::max(height() - kBelow, 1);
  const int w = s.Type >= 4 ? s.Width : 2 * s.Width;
  // A sprite without rows has no aspect: it gets a narrow slot of its own.
  if (s.Height == 0 || w == 0) return 4;
  const float perPixel = static_cast<float>(h) / static_cast<float>(s.Height);
  return std::clamp(static_cast<int>(std::lround(w * perPixel)), 1, 1 << 15);
}

void SpriteAtlasView::LayoutAtlas() {
  const size_t n = sheet_.Sprites.size();
  pictures_.assign(n, QImage());
  rects_.assign(n, QRect());
  const int h = std::max(height() - kBelow, 1);
  int x = kGap;
  for (size_t i = 0; i < n; ++i) {
    rects_[i] = QRect(x, 0, pictureWidth(sheet_.Sprites[i]), h);
    x += rects_[i].width() + kGap;
    RefreshAtlasImage(static_cast<int>(i));
  }
  setMinimumWidth(NeededWidth());
  PlaceAtlasMarker();
  update();
}

void SpriteAtlasView::RefreshAtlasImage(int index) {
  if (index < 0 || size_t(index) >= pictures_.size() || size_t(index) >= sheet_.Sprites.size())
    return;
  const RgbImage rgb =
      RenderSprite(sheet_.Sprites[size_t(index)], false, kDefaultMaskColor, sheet_.Palette);
  QImage image(std::max(rgb.Width, 1), std::max(rgb.Height, 1), QImage::Format_RGB32);
  image.fill(Qt::black);
  for (int y = 0; y < rgb.Height; ++y)
    for (int x = 0; x < rgb.Width; ++x) image.setPixel(x, y, 0xFF000000u | rgb.at(x, y));
  pictures_[size_t(index)] = image;
  update();
}

QRect SpriteAtlasView::AtlasImageRect(int index) const {
  return index >= 0 && size_t(index) < rects_.size() ? rects_[size_t(index)] : QRect();
}

QRect SpriteAtlasView::ExportMarkerRect(int index) const {
  const QRect r = AtlasImageRect(index);
  return r.isNull() ? QRect() : QRect(r.left(), r.bottom() + 1 + 2, r.width(), 2);
}

int SpriteAtlasView::NeededWidth() const {
  return rects_.empty() ? 0 : rects_.back().right() + 1 + kGap;
}

void SpriteAtlasView::PlaceAtlasMarker() {
  const int i = sheet_.SelectedSprite;
  const bool shown = i >= 0 && size_t(i) < rects_.size();
  LblSprAtlasMarker->setVisible(shown);
  LblSpriteIndex->setVisible(shown);
  if (!shown) return;
  const QRect r = rects_[size_t(i)];
  LblSprAtlasMarker->adjustSize();
  LblSprAtlasMarker->move(r.left() + r.width() / 2 - 7, r.bottom() + 5);
  LblSpriteIndex->setText(QString::number(i));
  LblSpriteIndex->adjustSize();
  LblSpriteIndex->move(LblSprAtlasMarker->x() + LblSprAtlasMarker->width() + 2, r.bottom() + 5);
}

void SpriteAtlasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (size_t i = 0; i < rects_.size() && i < sheet_.Sprites.size(); ++i) {
    if (!pictures_[i].isNull()) p.drawImage(rects_[i], pictures_[i]);
    const bool off = sheet_.Sprites[i].Flags & 0x40;
    p.fillRect(ExportMarkerRect(static_cast<int>(i)), off ? QColor(Qt::red) : QColor(0, 128, 0));
  }
}

void SpriteAtlasView::mousePressEvent(QMouseEvent* event) {
  for (size_t i = 0; i < rects_.size(); ++i)
    if (rects_[i].contains(event->position().toPoint())) {
      if (OnPictureClick) OnPictureClick(static_cast<int>(i));
      return;
    }
}

void SpriteAtlasView::resizeEvent(QResizeEvent*) {
  if (!rects_.empty() && rects_[0].height() != std::max(height() - kBelow, 1)) LayoutAtlas();
}

}  // namespace gfx::ui
