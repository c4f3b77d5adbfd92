#include "gfx/ui/PixelEditor.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace gfx::ui {

namespace {
constexpr const char* kDragMime = "application/x-quorvant-colour";
}

StretchedImage::StretchedImage(QWidget* parent) : QWidget(parent) {}

void StretchedImage::setImage(const QImage& image) {
  image_ = image;
  update();
}

void StretchedImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!image_.isNull()) p.drawImage(rect(), image_);
}

void StretchedImage::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position().toPoint();
  dragging_ = false;
  if (OnMouseDown) OnMouseDown(pressAt_.x(), pressAt_.y(), event->buttons());
}

void StretchedImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (DragThreshold > 0 && OnStartDrag && (event->buttons() & Qt::LeftButton) && !dragging_ &&
      (at - pressAt_).manhattanLength() >= DragThreshold) {
    dragging_ = true;
    OnStartDrag();
    return;
  }
  if (OnMouseMove) OnMouseMove(at.x(), at.y(), event->buttons());
}

void StretchedImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseUp) OnMouseUp(at.x(), at.y(), event->button());
}

void StretchedImage::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kDragMime) && OnDragOver && OnDragOver(event->source()))
    event->acceptProposedAction();
}

void StretchedImage::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(kDragMime) && OnDragOver && OnDragOver(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void StretchedImage::dropEvent(QDropEvent* event) {
  if (!OnDragDrop) return;
  const QPoint at = event->position().toPoint();
  OnDragDrop(event->source(), at.x(), at.y());
  event->acceptProposedAction();
}

// A drag of a palette strip carries nothing but its source: the frame
// remembers the colour picked.
void startColourDrag(QWidget* source) {
  auto* drag = new QDrag(source);
  auto* mime = new QMimeData;
  mime->setData(kDragMime, QByteArray());
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

ColorPanel::ColorPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  setMinimumSize(24, 24);
}

void ColorPanel::setColor(const QColor& color) {
  color_ = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color);
  setPalette(pal);
}

void ColorPanel::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event->button());
}

}  // namespace gfx::ui
