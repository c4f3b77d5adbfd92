// The small widgets of the sprite editor: the stretched picture that reports
// mouse presses, moves and releases in its own pixel coordinates (the zoomed
// pixel editor and the two palette strips), and the colour panel that holds
// a pen's display colour and the value it writes.
#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>
#include <functional>

namespace gfx::ui {

// An image drawn stretched over the whole widget without smoothing.
class StretchedImage : public QWidget {
  Q_OBJECT

 public:
  explicit StretchedImage(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  QImage& image() { return image_; }

  // Mouse position in widget pixels (negative or beyond the widget while a
  // button is held and the mouse left it) with the buttons held.
  std::function<void(int x, int y, Qt::MouseButtons buttons)> OnMouseDown;
  std::function<void(int x, int y, Qt::MouseButtons buttons)> OnMouseMove;
  std::function<void(int x, int y, Qt::MouseButton button)> OnMouseUp;
  // A drag that starts after the mouse moved this far with a button held
  // (0: no drag); OnStartDrag runs it.
  int DragThreshold = 0;
  std::function<void()> OnStartDrag;
  // Drops from another StretchedImage: accepted when OnDragOver says so.
  std::function<bool(QObject* source)> OnDragOver;
  std::function<void(QObject* source, int x, int y)> OnDragDrop;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QImage image_;
  QPoint pressAt_;
  bool dragging_ = false;
};

// Starts the drag of a palette colour from source; the drop target asks the
// source what it carries.
void startColourDrag(QWidget* source);

// A coloured panel: a pen (Tag is the value it writes) or the mask colour.
class ColorPanel : public QFrame {
  Q_OBJECT

 public:
  explicit ColorPanel(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  int Tag = 0;
  std::function<void(Qt::MouseButton)> OnMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor color_;
};

}  // namespace gfx::ui
