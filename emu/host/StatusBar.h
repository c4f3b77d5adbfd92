// The main window's status bar: the machine model or the tape position on
// the left, the four floppy-drive indicators in the middle, the last message
// on the right. Every text is also its part's tooltip.
#pragma once

#include <QLabel>
#include <QStatusBar>

namespace emu::host {

class DriveIndicators : public QWidget {
  Q_OBJECT
 public:
  explicit DriveIndicators(QWidget* parent = nullptr);
  // 0-3 lights that drive's box red, -1 none.
  void status_draw_drives(int drive);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int active_ = 0;
};

class StatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);
  // Part 0, 1 (no text: the drives) or 2.
  void status_printf(int part, const QString& text);
  void status_message(const QString& text) { status_printf(2, text); }
  QString partText(int part) const;
  DriveIndicators* drives() const { return drives_; }

 private:
  QLabel* part0_;
  DriveIndicators* drives_;
  QLabel* part2_;
};

}  // namespace emu::host
