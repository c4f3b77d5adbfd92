// What the workbench asks of a graphics worksheet tab. The worksheet frame
// that stands in a slot's GraphicsFrame implements this interface (besides
// being a QWidget); the close box, the editing commands, the window's keys and
// the mouse wheel reach the worksheet only through it, so the window needs no
// knowledge of the graphics editor itself.
#pragma once

#include <Qt>

class QPoint;
class QWidget;

namespace ide {

class GraphicsTab {
 public:
  virtual ~GraphicsTab() = default;
  // Unsaved changes on the worksheet.
  virtual bool Modified() const = 0;
  // Saves the worksheet; false when nothing was written (cancelled, failed).
  virtual bool SaveWorksheet() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Selects the sprite step places after (before, for a negative step) the
  // selected one.
  virtual void SelectSpriteRelative(int step) = 0;
  // The Delete key over the scene; true when the worksheet used it.
  virtual bool HandleSceneDeleteKey(int key) = 0;
  // One wheel step (-1, 0 or +1) at pos (global coordinates); true when the
  // worksheet used it.
  virtual bool SceneViewMouseWheel(Qt::KeyboardModifiers shift, int step, const QPoint& pos) = 0;
};

// The worksheet of a frame, or null when the frame is none or is no worksheet.
GraphicsTab* GraphicsTabOf(QWidget* frame);

}  // namespace ide
