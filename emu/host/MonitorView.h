// The monitor's drawing: a widget laid over the emulated screen while the
// monitor is shown. It draws the rows the Monitor gives in the fixed-pitch
// system font, window text on the window background; a rule one pixel above
// row 3 separates the registers from the disassembly.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "emu/host/Monitor.h"

namespace emu::host {

class MonitorView : public QWidget {
  Q_OBJECT
 public:
  // The monitor's state lives here, with the view: hidden, not destroyed, between uses.
  MonitorView(ByteReader read, QWidget* parent);
  Monitor& monitor() { return monitor_; }

  // monitor_draw: the current view anew; the disassembly from PC when `follow`.
  void monitor_draw(bool follow);
  // Whole text rows and character width of the drawing area.
  int rows() const;
  int charWidth() const;
  int lineHeight() const;
  int bytesPerRow() const { return Monitor::bytesPerRow(width(), charWidth()); }
  // The rows drawn last (tests read them).
  const std::vector<std::string>& lines() const { return lines_; }

  // Wheel turns become line scrolls (the window handles them).
  std::function<void(int lines, bool up)> onWheel;

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Follows the size of the widget it lies on.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  Monitor monitor_;
  std::vector<std::string> lines_;
  bool rule_ = false;
};

}  // namespace emu::host
