// The emulated screen drawn with QPainter: the GDI driver (the 640 x 576
// picture unscaled), the DirectDraw driver (the 288-line picture
// stretched onto the window) and the Direct3D 9 driver (its own colour
// conversion, optionally with the CRT blend, drawn stretched with linear
// filtering).
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "emu/host/VideoContext.h"

namespace emu::host {

inline constexpr int DriverDirectDraw = 0, DriverGdi = 1, DriverDirect3D9 = 2, DriverOpenGL = 3;

// One of the four drivers' views, shown as the window's central widget.
class ScreenSurface {
 public:
  virtual ~ScreenSurface() = default;
  virtual QWidget* widget() = 0;
  virtual void present() = 0;
  // The picture as it was last presented, for tests and captures.
  virtual QImage presentedImage() = 0;
  // The frame the buffer holds now, drawn as presenting it would draw it, but
  // without presenting it: the video capture takes every frame, shown or not.
  virtual QImage frameImage() = 0;
};

class ScreenView : public QWidget, public ScreenSurface {
  Q_OBJECT
 public:
  ScreenView(int driver, VideoContext& ctx, QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  void present() override;
  QImage presentedImage() override;
  QImage frameImage() override;
  int driver() const { return driver_; }
  // The DirectDraw destination inside the widget (letterboxed in full
  // screen); empty for the whole widget.
  void setDestination(const QRect& r) { destination_ = r; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // The first rows of the frame in the palette's colours.
  QImage colourImage(int rows) const;
  void draw(QPainter& p, const std::vector<uint32_t>& converted);

  int driver_;
  VideoContext& ctx_;
  QRect destination_;
  D3d9Converter d3d9_;
  std::vector<uint32_t> converted_;
  std::vector<uint32_t> captured_;  // the Direct3D 9 conversion of a frame taken by frameImage
};

}  // namespace emu::host
