// The tab strip draws a close box at the right end of every tab (in the room
// the caption's trailing blanks leave). The box under the mouse turns red; a
// press of any button on the active tab's box closes that tab after asking
// to save unsaved work.
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "ide/FrmMain.h"
#include "ide/GraphicsTab.h"

namespace ide {
namespace {

const QColor kBoxColor(0, 0, 255);
const QColor kHotBoxColor(255, 0, 0);

class CloseBoxTabBar : public QTabBar {
 public:
  explicit CloseBoxTabBar(TFormMain* form) : form_(form) {
    setObjectName("PageControl1TabBar");
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QTabBar::paintEvent(event);
    QPainter canvas(this);
    for (int i = 0; i < count(); ++i) form_->PageControl1DrawTab(canvas, i);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QTabBar::mouseMoveEvent(event);
    form_->PageControl1MouseMove(event->position().toPoint());
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A left press makes its tab the active one first; the close box is then
    // looked at once the press has been handled, as closing the tab changes
    // the strip under the press.
    QTabBar::mousePressEvent(event);
    QPointer<TFormMain> form = form_;
    const Qt::MouseButton button = event->button();
    const QPoint point = event->position().toPoint();
    QTimer::singleShot(0, form_, [form, button, point] {
      if (form) form->PageControl1MouseDown(button, point);
    });
  }
  void leaveEvent(QEvent* event) override {
    QTabBar::leaveEvent(event);
    form_->PageControl1MouseMove(QPoint(-1, -1));
  }

 private:
  TFormMain* form_;
};

class CloseBoxTabWidget : public QTabWidget {
 public:
  explicit CloseBoxTabWidget(TFormMain* form) { setTabBar(new CloseBoxTabBar(form)); }
};

}  // namespace

QTabWidget* TFormMain::MakePageControl1() { return new CloseBoxTabWidget(this); }

GraphicsTab* TFormMain::GraphicsOf(int slot) const {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return EditorPanels[slot].Graphics.get();
}

void TFormMain::UpdateCloseBox(int pageIndex) {
  const int slot = SlotOf(PageControl1->widget(pageIndex));
  if (slot < 0) return;
  const QRect tab = PageControl1->tabBar()->tabRect(pageIndex);
  // A square at the right end of the tab, two pixels in from top and bottom.
  const int top = tab.top() + 2;
  const int bottom = tab.top() + tab.height() - 2;
  const int right = tab.left() + tab.width() - 3;
  const int left = right - (bottom - top);
  EditorPanels[slot].CloseBox = QRect(left, top, right - left, bottom - top);
}

void TFormMain::DrawCloseBox(QPainter& canvas, const QColor& color, const QRect& rect) {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setPen(QPen(color, 1));
  canvas.drawRect(rect.adjusted(0, 0, -1, -1));
  const QRect cross = rect.adjusted(3, 3, -4, -4);
  const int right = cross.left() + cross.width();
  const int bottom = cross.top() + cross.height();
  canvas.setPen(QPen(color, 2));
  canvas.drawLine(cross.left(), cross.top(), right, bottom);
  canvas.drawLine(right, cross.top(), cross.left(), bottom);
  canvas.restore();
}

void TFormMain::PageControl1DrawTab(QPainter& canvas, int index) {
  const int slot = SlotOf(PageControl1->widget(index));
  if (slot < 0) return;
  UpdateCloseBox(index);
  const QRect& box = EditorPanels[slot].CloseBox;
  DrawCloseBox(canvas, box == HotCloseBox ? kHotBoxColor : kBoxColor, box);
}

void TFormMain::PageControl1MouseMove(const QPoint& point) {
  QTabBar* bar = PageControl1->tabBar();
  // One box is hot at a time: the hot one turns back before another lights up.
  for (int i = 0; i < PageControl1->count(); ++i) {
    const int slot = SlotOf(PageControl1->widget(i));
    if (slot < 0) continue;
    UpdateCloseBox(i);
    const QRect box = EditorPanels[slot].CloseBox;
    const bool inside = box.contains(point);
    if (HotCloseBox.left() < 0 && inside) {
      HotCloseBox = box;
      bar->update(box);
    } else if (HotCloseBox == box && !inside) {
      HotCloseBox = NoCloseBox();
      bar->update(box);
    }
  }
}

void TFormMain::PageControl1MouseDown(Qt::MouseButton, const QPoint& point) {
  const int slot = ActiveSlot();
  if (slot < 0) return;
  UpdateCloseBox(PageControl1->currentIndex());
  if (!EditorPanels[slot].CloseBox.contains(point)) return;
  CloseTabAsking(slot);
}

bool TFormMain::CloseTabAsking(int slot) {
  if (slot < 0 || slot >= kSlotCount || !EditorPanels[slot].TabSheet) return false;
  EditorPanelElement& panel = EditorPanels[slot];
  PageControl1->setCurrentWidget(panel.TabSheet);
  if (GraphicsOf(slot)) {
    if (!SaveWorksheetQuestion(slot)) return false;
  } else if (panel.CodeEditor && panel.Modified) {
    switch (prompt().Ask(QString::fromStdString(TabFileName(slot)) + " nincs mentve! Elmentsem?",
                         true)) {
      case Prompter::Cancel:
        return false;
      case Prompter::Yes:
        CurrentEditor = panel.CodeEditor;
        if (!SaveAsmExecute()) return false;
        break;
      case Prompter::No:
        break;
    }
  }
  HotCloseBox = NoCloseBox();
  CloseTab(slot);
  PageControl1->tabBar()->update();
  return true;
}

}  // namespace ide
