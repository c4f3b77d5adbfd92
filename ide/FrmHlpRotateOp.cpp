#include "ide/FrmHlpRotateOp.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>

namespace ide {
namespace {

constexpr int kCellWidth = RotateOpPicture::kWidth / 2;
constexpr int kCellHeight = RotateOpPicture::kHeight / 5;
constexpr int kBit = 16;  // width of one bit box
constexpr int kBoxHeight = 20;

// A polyline with an arrow head at its last point.
void arrow(QPainter& p, std::initializer_list<QPointF> points) {
  QPolygonF line(points);
  p.drawPolyline(line);
  const QPointF tip = line.back();
  const QPointF from = line[line.size() - 2];
  const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
  const double spread = 0.45, length = 7;
  QPolygonF head;
  head << tip << tip - QPointF(length * std::cos(angle - spread), length * std::sin(angle - spread))
       << tip - QPointF(length * std::cos(angle + spread), length * std::sin(angle + spread));
  p.save();
  p.setBrush(p.pen().color());
  p.drawPolygon(head);
  p.restore();
}

// An 8-bit register: eight boxes, bit 7 on the left.
void drawRegister(QPainter& p, int x, int y, const QString& name) {
  for (int i = 0; i < 8; ++i) p.drawRect(x + i * kBit, y, kBit, kBoxHeight);
  QFont small = p.font();
  small.setPointSize(7);
  p.save();
  p.setFont(small);
  p.drawText(QRect(x, y + kBoxHeight + 1, kBit, 12), Qt::AlignCenter, "7");
  p.drawText(QRect(x + 7 * kBit, y + kBoxHeight + 1, kBit, 12), Qt::AlignCenter, "0");
  p.drawText(QRect(x, y + kBoxHeight + 1, 8 * kBit, 12), Qt::AlignCenter, name);
  p.restore();
}

void drawCarry(QPainter& p, int x, int y) {
  p.drawRect(x, y, 28, kBoxHeight);
  p.drawText(QRect(x, y, 28, kBoxHeight), Qt::AlignCenter, "CY");
}

void drawTitle(QPainter& p, const QRect& cell, const QString& title, const QString& what) {
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  p.drawText(cell.x() + 10, cell.y() + 18, title);
  p.restore();
  QFont small = p.font();
  small.setPointSize(7);
  p.save();
  p.setFont(small);
  p.drawText(QRect(cell.x() + 10, cell.bottom() - 22, cell.width() - 20, 16), Qt::AlignLeft, what);
  p.restore();
}

enum class Carry { Left, Right };

// The shared frame of the eight single-register diagrams: the register in the
// middle, CY on the side the bits leave through, and the arrow into CY.
struct Frame {
  int rx, ry;       // register
  int cyx;          // carry box
  QPointF out, cy;  // the leaving bit's edge and the carry box's facing edge
};

Frame drawFrame(QPainter& p, const QRect& cell, Carry side) {
  Frame f;
  f.rx = cell.x() + 72;
  f.ry = cell.y() + 50;
  drawRegister(p, f.rx, f.ry, "r");
  const double mid = f.ry + kBoxHeight / 2.0;
  if (side == Carry::Left) {
    f.cyx = cell.x() + 14;
    f.out = {double(f.rx), mid};
    f.cy = {double(f.cyx + 28), mid};
  } else {
    f.cyx = f.rx + 8 * kBit + 30;
    f.out = {double(f.rx + 8 * kBit), mid};
    f.cy = {double(f.cyx), mid};
  }
  drawCarry(p, f.cyx, f.ry);
  arrow(p, {f.out, f.cy});
  return f;
}

// The rotate and shift diagrams of one register.
void drawShift(QPainter& p, const QRect& cell, int kind) {
  const bool left = kind == 0 || kind == 2 || kind == 4 || kind == 6;
  const Frame f = drawFrame(p, cell, left ? Carry::Left : Carry::Right);
  const double top = f.ry - 14, mid = f.ry + kBoxHeight / 2.0;
  const double rEnd = f.rx + 8 * kBit;
  switch (kind) {
    case 0:  // RLC: bit 7 also into bit 0
      arrow(p, {{f.rx + kBit / 2.0, double(f.ry)},
                {f.rx + kBit / 2.0, top},
                {rEnd + 12, top},
                {rEnd + 12, mid},
                {rEnd, mid}});
      break;
    case 1:  // RRC: bit 0 also into bit 7
      arrow(p, {{rEnd - kBit / 2.0, double(f.ry)},
                {rEnd - kBit / 2.0, top},
                {f.rx - 12.0, top},
                {f.rx - 12.0, mid},
                {double(f.rx), mid}});
      break;
    case 2:  // RL: the old CY into bit 0
      arrow(p, {{f.cyx + 14.0, double(f.ry)},
                {f.cyx + 14.0, top},
                {rEnd + 12, top},
                {rEnd + 12, mid},
                {rEnd, mid}});
      break;
    case 3:  // RR: the old CY into bit 7
      arrow(p, {{f.cyx + 14.0, double(f.ry)},
                {f.cyx + 14.0, top},
                {f.rx - 12.0, top},
                {f.rx - 12.0, mid},
                {double(f.rx), mid}});
      break;
    case 4:  // SLA: 0 into bit 0
    case 6:  // SLL: 1 into bit 0
      p.drawText(QRectF(rEnd + 22, f.ry, 14, kBoxHeight), Qt::AlignCenter, kind == 4 ? "0" : "1");
      arrow(p, {{rEnd + 22, mid}, {rEnd, mid}});
      break;
    case 5:  // SRA: bit 7 keeps its value
      arrow(p, {{f.rx + 4.0, double(f.ry)},
                {f.rx + 4.0, top},
                {f.rx + 12.0, top},
                {f.rx + 12.0, double(f.ry)}});
      break;
    case 7:  // SRL: 0 into bit 7
      p.drawText(QRectF(f.rx - 36, f.ry, 14, kBoxHeight), Qt::AlignCenter, "0");
      arrow(p, {{f.rx - 22.0, mid}, {double(f.rx), mid}});
      break;
  }
  // Which way the bits move inside the register.
  const double below = f.ry + kBoxHeight + 18;
  if (left)
    arrow(p, {{rEnd - 20, below}, {f.rx + 20.0, below}});
  else
    arrow(p, {{f.rx + 20.0, below}, {rEnd - 20, below}});
}

// RLD (left) and RRD: the low half of A and both halves of (HL).
void drawDigitRotate(QPainter& p, const QRect& cell, bool left) {
  constexpr int kHalf = 38;
  const int ax = cell.x() + 40, hx = cell.x() + 150, y = cell.y() + 44;
  for (int x : {ax, hx}) {
    p.drawRect(x, y, kHalf, kBoxHeight);
    p.drawRect(x + kHalf, y, kHalf, kBoxHeight);
    QFont small = p.font();
    small.setPointSize(7);
    p.save();
    p.setFont(small);
    p.drawText(QRect(x, y, kHalf, kBoxHeight), Qt::AlignCenter, "7-4");
    p.drawText(QRect(x + kHalf, y, kHalf, kBoxHeight), Qt::AlignCenter, "3-0");
    p.restore();
  }
  p.drawText(QRect(ax - 30, y, 26, kBoxHeight), Qt::AlignRight | Qt::AlignVCenter, "A");
  p.drawText(QRect(hx - 40, y, 36, kBoxHeight), Qt::AlignRight | Qt::AlignVCenter, "(HL)");
  const double aLow = ax + kHalf * 1.5, hHigh = hx + kHalf / 2.0, hLow = hx + kHalf * 1.5;
  const double top = y, bottom = y + kBoxHeight;
  if (left) {
    arrow(p, {{hLow, top}, {hLow, top - 12}, {hHigh, top - 12}, {hHigh, top}});
    arrow(p, {{hHigh, bottom}, {hHigh, bottom + 12}, {aLow + 6, bottom + 12}, {aLow + 6, bottom}});
    arrow(p, {{aLow - 6, bottom}, {aLow - 6, bottom + 24}, {hLow, bottom + 24}, {hLow, bottom}});
  } else {
    arrow(p, {{aLow, top}, {aLow, top - 12}, {hHigh, top - 12}, {hHigh, top}});
    arrow(p, {{hHigh, bottom}, {hHigh, bottom + 12}, {hLow - 6, bottom + 12}, {hLow - 6, bottom}});
    arrow(p, {{hLow + 6, bottom}, {hLow + 6, bottom + 24}, {aLow, bottom + 24}, {aLow, bottom}});
  }
}

struct Diagram {
  const char* title;
  const char* what;
};

constexpr Diagram kShifts[8] = {
    {"RLCA    RLC r", "balra forgat, a 7. bit a CY-be és a 0. bitbe"},
    {"RRCA    RRC r", "jobbra forgat, a 0. bit a CY-be és a 7. bitbe"},
    {"RLA    RL r", "balra forgat a CY-n át (9 bit)"},
    {"RRA    RR r", "jobbra forgat a CY-n át (9 bit)"},
    {"SLA r", "balra léptet, a 0. bitbe 0 kerül"},
    {"SRA r", "jobbra léptet, a 7. bit megmarad (előjel)"},
    {"SLL r", "balra léptet, a 0. bitbe 1 kerül"},
    {"SRL r", "jobbra léptet, a 7. bitbe 0 kerül"},
};

}  // namespace

RotateOpPicture::RotateOpPicture(QWidget* parent) : QWidget(parent) {
  setObjectName("Image1");
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

QRect RotateOpPicture::CellRect(int column, int row) {
  return QRect(column * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight);
}

void RotateOpPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  QFont font = p.font();
  font.setPointSize(9);
  p.setFont(font);
  p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
  for (int row = 1; row < 5; ++row) p.drawLine(0, row * kCellHeight, kWidth, row * kCellHeight);
  p.drawLine(kCellWidth, 0, kCellWidth, kHeight);
  p.setPen(QPen(Qt::black, 1.2));
  for (int i = 0; i < 8; ++i) {
    const QRect cell = CellRect(i % 2, i / 2);
    drawTitle(p, cell, kShifts[i].title, kShifts[i].what);
    drawShift(p, cell, i);
  }
  drawTitle(p, CellRect(0, 4), "RLD", "A alsó → (HL) alsó → (HL) felső → A alsó fél");
  drawDigitRotate(p, CellRect(0, 4), true);
  drawTitle(p, CellRect(1, 4), "RRD", "A alsó → (HL) felső → (HL) alsó → A alsó fél");
  drawDigitRotate(p, CellRect(1, 4), false);
}

TFormHlpRotateOp::TFormHlpRotateOp(QWidget* owner) : QDialog(owner) {
  setObjectName("FormHlpRotateOp");
  setWindowTitle("Z80 bit forgató utasítások");
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QFrame;
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(2, 2, 2, 2);
  Image1 = new RotateOpPicture;
  inner->addWidget(Image1);
  layout->addWidget(panel);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TFormHlpRotateOp::FormShortCut(int key) {
  if (key != Qt::Key_Escape) return false;
  accept();
  return true;
}

void TFormHlpRotateOp::keyPressEvent(QKeyEvent* event) {
  if (FormShortCut(event->key()))
    event->accept();
  else
    QDialog::keyPressEvent(event);
}

}  // namespace ide
