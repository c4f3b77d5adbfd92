#include "emu/host/ScreenView.h"

#include <QPainter>
#include <algorithm>
#include <array>

namespace emu::host {

ScreenView::ScreenView(int driver, VideoContext& ctx, QWidget* parent)
    : QWidget(parent), driver_(driver), ctx_(ctx) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  // The Direct3D 9 driver takes its options when it starts.
  d3d9_.crt = ctx.crtEmulation;
  d3d9_.doubleScan = ctx.doubleScan;
}

QImage ScreenView::colourImage(int rows) const {
  // Converted here, not by Qt: Qt converts an indexed picture on its shared
  // worker threads and waits for them, and a wake-up lost in that wait has
  // frozen the window on a busy machine.
  // A code past the palette is black.
  std::array<QRgb, 256> colours;
  colours.fill(qRgb(0, 0, 0));
  std::copy(ctx_.palette.begin(), ctx_.palette.end(), colours.begin());
  QImage img(kFrameWidth, rows, QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* codes = ctx_.frame + size_t(y) * kFrameWidth;
    auto* pixels = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kFrameWidth; ++x) pixels[x] = colours[codes[x]];
  }
  return img;
}

void ScreenView::present() {
  if (driver_ == DriverDirect3D9 && ctx_.frame)
    d3d9_.convert(ctx_.frame, ctx_.interlace, ctx_.interlaceShade, ctx_.tables, converted_);
  repaint();
}

void ScreenView::draw(QPainter& p, const std::vector<uint32_t>& converted) {
  if (!ctx_.frame) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  switch (driver_) {
    case DriverDirectDraw: {
      const QRect target = destination_.isEmpty() ? rect() : destination_;
      if (target != rect()) p.fillRect(rect(), Qt::black);
      p.drawImage(target, colourImage(288));
      break;
    }
    case DriverDirect3D9: {
      QRect target = rect();
      if (ctx_.keepAspectRatio && ctx_.fullScreen) {
        const Rect r = d3d9Letterbox(width(), height());
        target = QRect(r.x, r.y, r.w, r.h);
        p.fillRect(rect(), Qt::black);
      }
      if (converted.empty()) {
        p.fillRect(target, Qt::black);
        break;
      }
      const QImage img(reinterpret_cast<const uchar*>(converted.data()), kFrameWidth, d3d9_.rows(),
                       kFrameWidth * 4, QImage::Format_RGB32);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, img);
      break;
    }
    default:  // GDI and any other number
      p.fillRect(rect(), Qt::black);
      p.drawImage(0, 0, colourImage(576));
      break;
  }
}

void ScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw(p, converted_);
}

QImage ScreenView::presentedImage() {
  QImage img(size(), QImage::Format_RGB32);
  QPainter p(&img);
  draw(p, converted_);
  return img;
}

QImage ScreenView::frameImage() {
  if (driver_ == DriverDirect3D9 && ctx_.frame)
    d3d9_.convert(ctx_.frame, ctx_.interlace, ctx_.interlaceShade, ctx_.tables, captured_);
  QImage img(size(), QImage::Format_RGB32);
  QPainter p(&img);
  draw(p, driver_ == DriverDirect3D9 ? captured_ : converted_);
  return img;
}

}  // namespace emu::host
