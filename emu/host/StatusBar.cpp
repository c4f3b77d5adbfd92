/*
 * Lays out the bar's three parts and paints the drive boxes. The two labels change at once through
 * status_printf, while status_draw_drives only records the lit drive and schedules a repaint, in
 * which paintEvent reads that record.
 */
#include "emu/host/StatusBar.h"

#include <QPainter>

namespace emu::host {

namespace {
constexpr int kBoxLeft[4] = {10, 30, 50, 70};  // within the 96-pixel middle part
constexpr int kBoxWidth = 13, kBoxHeight = 8;
constexpr int kTextLimit = 367;  // a longer message is cut to fit
}  // namespace

DriveIndicators::DriveIndicators(QWidget* parent) : QWidget(parent) { setFixedSize(96, 20); }

void DriveIndicators::status_draw_drives(int drive) {
  // An unchanged drive returns here, so repeated calls cost no repaint.
  if (drive == active_) return;
  active_ = drive;
  update();
}

void DriveIndicators::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int top = (height() - kBoxHeight) / 2;
  for (int i = 0; i < 4; ++i) {
    const int l = kBoxLeft[i], t = top, r = l + kBoxWidth, b = t + kBoxHeight;
    // A sunken frame: shadow above and left, highlight below and right.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(l - 1, b - 1, l - 1, t - 1);
    p.drawLine(l - 1, t - 1, r, t - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r, t - 1, r, b);
    p.drawLine(r, b, l - 2, b);
    // Fills l to r - 1 and t to b - 1, inside the frame lines; an active_ of -1 matches no box, so
    // all four turn black.
    p.fillRect(l, t, kBoxWidth, kBoxHeight, i == active_ ? Qt::red : Qt::black);
  }
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  part0_ = new QLabel(this);
  part0_->setFixedWidth(96);
  drives_ = new DriveIndicators(this);
  part2_ = new QLabel(this);
  addWidget(part0_);
  addWidget(drives_);
  addWidget(part2_, 1);
}

void StatusBar::status_printf(int part, const QString& text) {
  // Part 1 and unknown numbers have no label and are ignored.
  QLabel* label = part == 0 ? part0_ : part == 2 ? part2_ : nullptr;
  if (!label) return;
  const QString cut = text.left(kTextLimit);
  label->setText(cut);
  label->setToolTip(cut);
}

QString StatusBar::partText(int part) const {
  return part == 0 ? part0_->text() : part == 2 ? part2_->text() : QString();
}

}  // namespace emu::host
