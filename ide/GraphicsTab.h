// What the workbench's editing commands ask of a graphics worksheet tab. A
// slot that holds a worksheet holds one of these beside its frame; the close
// box, the editing commands, the window's keys and the mouse wheel reach the
// worksheet only through it.
#pragma once

#include <Qt>

class QPoint;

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
  // The tab became the active one again: the selected scene is shown anew.
  virtual void RefreshSceneSelection() = 0;
  // Selects the sprite step places after (before, for a negative step) the
  // selected one.
  virtual void SelectSpriteRelative(int step) = 0;
  // The Delete key over the scene; true when the worksheet used it.
  virtual bool HandleSceneDeleteKey(int key) = 0;
  // One wheel step (-1, 0 or +1) at pos (global coordinates); true when the
  // worksheet used it.
  virtual bool SceneViewMouseWheel(Qt::KeyboardModifiers shift, int step, const QPoint& pos) = 0;
};

}  // namespace ide
