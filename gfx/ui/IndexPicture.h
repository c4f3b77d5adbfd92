// Index buffers of the graphics views (scene, animation, collision table)
// turned into pictures through the worksheet's colour triples, and the image
// widget that shows such a picture stretched to the target's pixel aspect
// and reports the mouse in buffer pixels.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

#include "gfx/Scene.h"

namespace gfx::ui {

// One 32-bit pixel a buffer byte, each through its blue, green, red triple
// (bytes of 17 and more show as colour 0). The marker's twelve corner pixels
// are drawn in the marker colour when rect has a right edge of 0 or more.
QImage PaintIndexBuffer(const ViewBuffer& buffer, const std::array<std::array<uint8_t, 3>, 17>& bgr,
                        const std::array<int, 4>& rect = {-1, -1, -1, -1},
                        QRgb marker = qRgb(255, 128, 0));

class IndexImageView : public QWidget {
  Q_OBJECT
 public:
  explicit IndexImageView(QWidget* parent = nullptr);
  void setPicture(const QImage& picture);
  const QImage& picture() const { return Picture; }
  // Buffer pixel under a widget point: divided by the rounded ratios of
  // the widget's size to the picture's.
  QPoint toPixel(const QPoint& p) const;

  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
  std::function<void()> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  QImage Picture;
};

}  // namespace gfx::ui
