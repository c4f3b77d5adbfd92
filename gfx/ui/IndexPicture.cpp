#include "gfx/ui/IndexPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace gfx::ui {

QImage PaintIndexBuffer(const ViewBuffer& b, const std::array<std::array<uint8_t, 3>, 17>& bgr,
                        const std::array<int, 4>& rect, QRgb marker) {
  if (b.Empty()) return {};
  QImage image(b.Width, b.Height, QImage::Format_RGB32);
  std::array<QRgb, 256> table{};
  for (size_t i = 0; i < bgr.size(); ++i) table[i] = qRgb(bgr[i][2], bgr[i][1], bgr[i][0]);
  for (size_t i = bgr.size(); i < table.size(); ++i) table[i] = table[0];
  for (int y = 0; y < b.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uint8_t* src = b.Pixels.data() + size_t(y) * size_t(b.Width);
    for (int x = 0; x < b.Width; ++x) line[x] = table[src[x]];
  }
  if (rect[2] >= 0) {
    const auto [l, t, r, bt] = rect;
    const int points[12][2] = {{l, t},      {l + 1, t}, {l, t + 1},  {r, t},
                               {r - 1, t},  {r, t + 1}, {l, bt},     {l + 1, bt},
                               {l, bt - 1}, {r, bt},    {r - 1, bt}, {r, bt - 1}};
    for (const auto& p : points)
      if (p[0] >= 0 && p[1] >= 0 && p[0] < b.Width && p[1] < b.Height)
        image.setPixel(p[0], p[1], marker);
  }
  return image;
}

IndexImageView::IndexImageView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

void IndexImageView::setPicture(const QImage& picture) {
  Picture = picture;
  update();
}

QPoint IndexImageView::toPixel(const QPoint& p) const {
  if (Picture.isNull()) return {};
  const int zx = std::max(1, int(std::nearbyint(double(width()) / Picture.width())));
  const int zy = std::max(1, int(std::nearbyint(double(height()) / Picture.height())));
  // Integer division towards zero, as the coordinates left of the view give.
  return {p.x() / zx, p.y() / zy};
}

void IndexImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (Picture.isNull())
    painter.fillRect(rect(), Qt::black);
  else
    painter.drawImage(rect(), Picture);
}

void IndexImageView::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (OnMouseDown) OnMouseDown(e);
}
void IndexImageView::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e);
}
void IndexImageView::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(e);
}
void IndexImageView::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave();
}

}  // namespace gfx::ui
