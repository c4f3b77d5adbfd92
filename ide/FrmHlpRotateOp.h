// TFormHlpRotateOp ("Z80 bit forgató utasítások"): the help picture that F1
// shows on an assembly tab. It draws the bit flow of the Z80 rotate and shift
// instructions: RLCA/RLC r, RRCA/RRC r, RLA/RL r, RRA/RR r, SLA r, SRA r,
// SLL r, SRL r, RLD and RRD, each between bit 7, bit 0 and the carry flag
// CY, and for RLD and RRD between the halves of A and of the byte at (HL).
// Escape or the window's close button closes it.
#pragma once

#include <QDialog>
#include <QWidget>

namespace ide {

// The 546 x 628 picture itself.
class RotateOpPicture : public QWidget {
 public:
  explicit RotateOpPicture(QWidget* parent = nullptr);
  static constexpr int kWidth = 546;
  static constexpr int kHeight = 628;
  // One diagram's cell: column 0 or 1, row 0..4 (RLD and RRD are row 4).
  static QRect CellRect(int column, int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFormHlpRotateOp : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHlpRotateOp(QWidget* owner);
  RotateOpPicture* Image1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Escape closes with the OK result; true when the key was used.
  bool FormShortCut(int key);
};

}  // namespace ide
