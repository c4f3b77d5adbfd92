// The video drivers, the window's size and hints, the status bar and the
// picture settings.
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "emu/host/Dialogs.h"
#include "emu/host/GlScreen.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/host/WindowHints.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/palette.h"

namespace emu::host {

void MainWindow::applyDisplayAdjust() {
  const DisplayAdjust& d = settings_.display;
  machine::display_adjust = {d.saturation, d.brightness, d.gamma, d.contrast, d.interlaceShade};
}

void MainWindow::display_bitmap_build() {
  machine::machine_settings.black_and_white = settings_.BlackAndWhite;
  uint8_t table[16 * 4];
  machine::palette_build(table);
  for (int i = 0; i < 16; ++i)
    ctx_.palette[i] = 0xFF000000u | table[4 * i + 2] << 16 | table[4 * i + 1] << 8 | table[4 * i];
  ctx_.blackAndWhite = settings_.BlackAndWhite != 0;
  ctx_.tables = pal_tables_build(ctx_.palette, ctx_.blackAndWhite);
}

void MainWindow::applyVideoOptions() {
  ctx_.frame = machine::frame_buffer;
  ctx_.doubleScan = settings_.DoubleScan != 0;
  ctx_.crtEmulation = settings_.CrtEmulation != 0;
  ctx_.keepAspectRatio = settings_.KeepAspectRatio != 0;
  ctx_.vblankSync = settings_.VBlankSync != 0;
  ctx_.interlaceShade = static_cast<int>(settings_.display.interlaceShade);
  ctx_.fullScreen = full_screen_;
  machine::machine_settings.double_scan = settings_.DoubleScan;
}

void MainWindow::frameBufferRedraw() {
  machine::frame_buffer_clear();
  machine::video_render_still();
  finishedFrame_.clear();
}

int MainWindow::statusBarHeight() const { return statusBar_ ? statusBar_->sizeHint().height() : 0; }

void MainWindow::setClientSize(QSize client, bool fixed) {
  const int extra = menuBar()->sizeHint().height() + statusBarHeight();
  const QSize window(client.width(), client.height() + extra);
  if (fixed) {
    setFixedSize(window);
  } else {
    setMinimumSize(380, 288 + extra);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(window);
  }
}

int MainWindow::video_driver_switch(int driver) {
  if (machine::recording_kind != 0) return 0;
  const int kind =
      (driver == DriverDirectDraw || driver == DriverDirect3D9 || driver == DriverOpenGL)
          ? driver
          : DriverGdi;
  if (screen_) {
    QWidget* old = screen_->widget();
    containerLayout_->removeWidget(old);
    screen_ = nullptr;
    delete old;
  }
  applyVideoOptions();
  ScreenSurface* next = nullptr;
  if (kind == DriverOpenGL) {
    const bool gl = options_.openGlAvailable ? options_.openGlAvailable() : GlScreen::available();
    if (gl) next = new GlScreen(ctx_, options_.programFolder, container_);
  } else {
    next = new ScreenView(kind, ctx_, container_);
  }
  const int previous = driver_;
  if (!next) {
    // A driver that cannot start leaves the GDI driver with its own layout,
    // so the window always shows the machine's picture.
    video_driver_switch(DriverGdi);
    return 0;
  }
  screen_ = next;
  containerLayout_->addWidget(screen_->widget());
  screen_->widget()->show();
  machine::frame_line_extra = kind == DriverGdi ? 640 : 0;
  frameBufferRedraw();
  const bool wasGdi = previous == DriverGdi || previous < 0;
  if (kind == DriverGdi)
    setClientSize({640, 576}, true);
  else if (wasGdi)
    setClientSize({760, 576}, false);
  driver_ = kind;
  for (int d = 0; d < 4; ++d) setChecked(cmd::DriverFirst + d, d == kind);
  video_update_geometry();
  updateWindowHints();
  present_frame();
  return 1;
}

void MainWindow::statusBarShow(bool on) {
  statusBar_ = on ? new StatusBar(this) : nullptr;
  setStatusBar(statusBar_);  // deletes the one shown before
}

void MainWindow::statusBarToggle() {
  const int oldHeight = statusBarHeight();
  settings_.StatusBar = !settings_.StatusBar;
  statusBarShow(settings_.StatusBar);
  showModelName();
  setChecked(cmd::StatusBar, settings_.StatusBar);
  if (driver_ == DriverGdi) {
    setClientSize({640, 576}, true);
  } else {
    const int delta = settings_.StatusBar ? statusBarHeight() : -oldHeight;
    setMinimumSize(380, 288 + menuBar()->sizeHint().height() + statusBarHeight());
    resize(width(), height() + delta);
  }
  updateWindowHints();
}

void MainWindow::windowZoom(int id) {
  if (driver_ == DriverGdi || full_screen_) return;
  // From the largest down: a zoom whose window would not fit the screen's work
  // area gives the largest one that does (2/3x is always taken).
  static const struct {
    int id;
    double f;
    const char* name;
  } zooms[] = {{cmd::Zoom3, 3, "3x"},
               {cmd::Zoom2, 2, "2x"},
               {cmd::Zoom1, 1, "1x"},
               {cmd::Zoom23, 0.66, "2/3x"}};
  const QScreen* s = screen();
  const QRect available = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  const QSize frame = frameGeometry().size() - geometry().size();
  const int chrome = menuBar()->sizeHint().height() + statusBarHeight();
  const char* asked = nullptr;
  for (const auto& z : zooms) {
    if (z.id == id) asked = z.name;
    if (!asked) continue;
    const QSize client(static_cast<int>(z.f * 760), static_cast<int>(z.f * 576));
    const bool fits = client.width() + frame.width() <= available.width() &&
                      client.height() + chrome + frame.height() <= available.height();
    if (!fits && z.id != cmd::Zoom23) continue;
    frameBufferRedraw();
    setClientSize(client, false);
    if (z.id != id)
      status_message(std::string("A ") + asked +
                     " nézet nem fér el a képernyőn, helyette: " + z.name + ".");
    present_frame();
    return;
  }
}

void MainWindow::keepAspectToggle() {
  settings_.KeepAspectRatio = !settings_.KeepAspectRatio;
  setChecked(cmd::KeepAspectRatio, settings_.KeepAspectRatio);
  applyVideoOptions();
  if (settings_.KeepAspectRatio && driver_ != DriverGdi && !full_screen_) {
    const int cw = container_->width();
    setClientSize({cw, cw * 3 / 4}, false);
  }
  updateWindowHints();
}

void MainWindow::fullScreenToggle() {
  if (driver_ == DriverGdi) return;
  full_screen_ = !full_screen_;
  applyVideoOptions();
  if (full_screen_) {
    statusBarShow(false);
    menuBar()->hide();
    setCursor(Qt::BlankCursor);
    showFullScreen();
  } else {
    showNormal();
    menuBar()->show();
    unsetCursor();
    if (settings_.StatusBar) statusBarShow(true);
    showModelName();
  }
  video_update_geometry();
  updateWindowHints();
}

void MainWindow::video_update_geometry() {
  auto* view = dynamic_cast<ScreenView*>(screen_);
  if (!view) return;
  // DirectDraw letterboxes to 4:3 in full screen; the others do it themselves.
  if (full_screen_ && settings_.KeepAspectRatio && driver_ == DriverDirectDraw) {
    const QSize s = container_->size();
    const Rect r = fullScreenLetterbox(s.width(), s.height());
    view->setDestination(QRect(r.x, r.y, r.w, r.h));
  } else {
    view->setDestination({});
  }
}

void MainWindow::videoSettingsDialog() {
  if (!videoDialog_) {
    videoDialog_ = new VideoDialog(
        settings_.display,
        [this] {
          applyDisplayAdjust();
          display_bitmap_build();
          applyVideoOptions();
        },
        this);
  }
  const bool first = !videoDialog_->isVisible() && !videoDialogPlaced_;
  videoDialog_->openWith();
  // Its own size before it is first shown: laid out, not the default.
  videoDialog_->adjustSize();
  const QRect main = frameGeometry();
  const QScreen* s = screen();
  const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  const QSize size = videoDialog_->frameGeometry().size().expandedTo(videoDialog_->size());
  int x = main.right() + 1 + size.width() < avail.right() ? main.right() + 1 : main.left();
  // A dialog not placed yet has no top of its own: the main window's.
  int y = first || videoDialog_->y() < 0 ? main.top() : videoDialog_->y();
  // Whole on the screen, whatever the main window's place.
  x = std::max(avail.left(), std::min(x, avail.right() + 1 - size.width()));
  y = std::max(avail.top(), std::min(y, avail.bottom() + 1 - size.height()));
  videoDialog_->move(x, y);
  videoDialogPlaced_ = true;
  videoDialog_->show();
}

void MainWindow::updateWindowHints() {
  WindowHints hints;
  hints.keepAspect = settings_.KeepAspectRatio && driver_ != DriverGdi && !full_screen_;
  hints.base = QSize(0, menuBar()->sizeHint().height() + statusBarHeight());
  const QScreen* s = screen();
  const QRect available = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  hints.maxSize =
      maximisedWindowSize(available, frameGeometry().size() - geometry().size(), hints.base);
  applyWindowHints(this, hints);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  updateWindowHints();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Qt rewrites the window manager's hints whenever it changes the geometry.
  updateWindowHints();
  video_update_geometry();
  if (user_paused_) present_frame();
  pacing_reset();
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  // The video settings dialog travels along with the window.
  if (videoDialog_ && videoDialog_->isVisible())
    videoDialog_->move(videoDialog_->pos() + (e->pos() - e->oldPos()));
  pacing_reset();
}

void MainWindow::driverChoose(int driver) {
  // The user's choice is kept even when that driver cannot start now.
  settings_.UseGDI = static_cast<uint32_t>(driver);
  video_driver_switch(driver);
  for (int d = 0; d < 4; ++d) setChecked(cmd::DriverFirst + d, d == driver_);
}

void MainWindow::crtEmulationToggle() {
  flagToggle(settings_.CrtEmulation, cmd::CrtEmulation);
  applyVideoOptions();
  if (driver_ == DriverDirect3D9) video_driver_switch(DriverDirect3D9);
}

void MainWindow::blackAndWhiteToggle() {
  flagToggle(settings_.BlackAndWhite, cmd::BlackAndWhite);
  display_bitmap_build();
}

void MainWindow::doubleScanToggle() {
  flagToggle(settings_.DoubleScan, cmd::DoubleScan);
  applyVideoOptions();
  if (!settings_.DoubleScan) frameBufferRedraw();
  if (driver_ == DriverDirect3D9) video_driver_switch(DriverDirect3D9);
}

void MainWindow::vblankSyncToggle() {
  flagToggle(settings_.VBlankSync, cmd::VBlankSync);
  applyVideoOptions();
}

}  // namespace emu::host
