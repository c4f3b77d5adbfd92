#include "emu/host/MonitorView.h"

#include <QFontDatabase>
#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>

#include "emu/machine/cpu_state.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine_bus.h"

namespace emu::host {

MonitorView::MonitorView(ByteReader read, QWidget* parent)
    : QWidget(parent), monitor_(std::move(read)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

bool MonitorView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    if (isVisible()) monitor_draw(false);
  }
  return QWidget::eventFilter(watched, e);
}

int MonitorView::lineHeight() const { return std::max(1, fontMetrics().height()); }
int MonitorView::charWidth() const { return std::max(1, fontMetrics().maxWidth()); }
int MonitorView::rows() const { return height() / lineHeight(); }

void MonitorView::monitor_draw(bool follow) {
  lines_.clear();
  rule_ = monitor_.view == Monitor::DISASSEMBLY;
  if (rule_) {
    if (follow) monitor_.start[Monitor::DISASSEMBLY] = machine::z80.PC;
    for (const std::string& l : Monitor::registerLines(machine::z80, machine::crtc.registers))
      lines_.push_back(l);
    for (const std::string& l : monitor_.disassembly(std::max(0, rows() - 3))) lines_.push_back(l);
  } else {
    lines_ = monitor_.memory(rows(), bytesPerRow());
  }
  update();
}

void MonitorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().windowText().color());
  const int h = lineHeight();
  const int ascent = fontMetrics().ascent();
  for (size_t i = 0; i < lines_.size(); ++i)
    p.drawText(0, static_cast<int>(i) * h + ascent, QString::fromStdString(lines_[i]));
  if (rule_) p.drawLine(0, 3 * h - 1, width(), 3 * h - 1);
}

void MonitorView::wheelEvent(QWheelEvent* e) {
  const int notches = e->angleDelta().y() / 120;
  const int lines = std::abs((notches * 256) / 120);
  if (onWheel && lines) onWheel(lines, notches > 0);
  e->accept();
}

}  // namespace emu::host
