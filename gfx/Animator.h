// The animator without widgets: the animation list and its phases, the view
// (one phase drawn over the background or the selected scene's picture,
// with its control points), dragging a phase with the later phases
// following, and the playback logic. Playback counts ticks only: the Qt tab
// drives Tick() from its timer, tests call it directly.
//
// The current phase is the grid row SelectedAnimRow of the worksheet (phase
// index + 1); the grid has one header row and at least one data row.
#pragma once

#include <string>

#include "gfx/Scene.h"
#include "gfx/Worksheet.h"

namespace gfx {

class Animator {
 public:
  explicit Animator(Worksheet& sheet) : Sheet(sheet) {}

  Worksheet& Sheet;
  ViewBuffer AnimViewBuffer;
  bool Playing = false;  // the playback timer runs
  bool PlayFromFirst = false;
  bool BackgroundFromScene = false;
  // The selected scene's picture, used as the background when asked for.
  const ViewBuffer* SceneBuffer = nullptr;
  int VidModeIndex = 2;  // the video mode box's item index: x snapping

  AnimHeadElement* Current();
  int PhaseCount() const;
  int LastGridRow() const { return std::max(PhaseCount(), 1); }
  AnimRowElement* CurrentPhase();

  // ---- document operations ----
  int AddAnim(const std::string& name, uint8_t videoMode, uint8_t back);
  int CloneAnim();
  void DeleteAnim(int index);
  void SwapAnims(int a, int b);
  int AddAnimRow(int anim, const std::string& sprite, uint8_t control, int16_t y, int16_t x);
  int InsertAnimRow(int position, int anim, uint8_t control, int16_t y, int16_t x,
                    const std::string& sprite);
  void SwapAnimRows(int a, int b);
  void DeleteAnimRow(int index);
  void ShiftFollowingAnimRows(int index, int dx, int dy);
  int SnapX(int x) const { return static_cast<int16_t>(VidModeIndex == 2 ? x & ~1 : x & ~3); }

  // ---- commands ----
  bool AnimNew();
  bool AnimClone();
  bool AnimDelete();
  bool AnimUp();
  bool AnimDown();
  // Shows the selected animation (list click): head, view rebuilt.
  void ShowAnim();
  // The tag box: keeps the digits, returns them; false on an empty or too
  // large number, leaving Flags alone.
  bool SetTag(std::string& text);
  void SetFlag(uint8_t bit, bool on);
  bool RowNew();
  bool RowClone();
  bool RowDelete();
  void RowMoved(int fromGrid, int toGrid);

  // ---- grid ----
  void SelectCell(int column, int gridRow);
  // The grid click: the phase's sprite becomes the selected sprite.
  void GridClick();
  bool ToggleControlBit(int column);
  bool CommitCellEdit(const std::string& text, std::string* error = nullptr);
  // Ctrl-click on a control point column clears that point.
  void ClearCtrlPoint(int column);

  // ---- view; points are buffer pixels ----
  void SetupAnimView();
  void RenderAnimView();
  void SelectAnimRowRect();
  void MouseDown(int px, int py);
  void MouseMove(bool alt, int px, int py);
  // ctrl sets a control point at the release (shift: the second one).
  void MouseUp(bool ctrl, bool shift, bool alt, int px, int py);

  // ---- playback ----
  void First();
  void Last();
  void Prev();
  void Next();
  void Play();
  void Stop();
  void Tick();

  // The "db dx,dy" lines of the position changes between phases.
  std::string DeltaListText();

 private:
  void setCurrentRow(int gridRow);
  void followDrag(bool alt, int px, int py);
};

}  // namespace gfx
