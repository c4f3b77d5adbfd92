/*
 * Edits, draws and plays sprite animations, each a list of phases that name a sprite and give its
 * position, control byte and two optional control points. The selection lives in the shared Sheet:
 * SelectedAnim counts from 0, while SelectedAnimRow is a grid row, so phase i stands in row i + 1.
 * Editing works on the selected animation or phase and redraws AnimViewBuffer when the picture may
 * have changed; many of the commands then push an undo snapshot of the finished state. Mouse
 * dragging keeps its progress in the sheet's SelectionRect and PressPoint. Playback is driven from
 * outside through Tick, which counts down the wait of the current phase and moves the grid row on.
 */
#include "gfx/Animator.h"

#include <algorithm>
#include <stdexcept>

namespace gfx {

// The pointer leads into the Anims vector, so adding or deleting an animation makes it invalid.
// Null means that nothing valid is selected.
AnimHeadElement* Animator::Current() {
  const int i = Sheet.SelectedAnim;
  return i >= 0 && i < int(Sheet.Anims.size()) ? &Sheet.Anims[size_t(i)] : nullptr;
}

int Animator::PhaseCount() const {
  const int i = Sheet.SelectedAnim;
  return i >= 0 && i < int(Sheet.Anims.size()) ? int(Sheet.Anims[size_t(i)].Rows.size()) : 0;
}

// Row 0 gives index -1 and so null. An index below PhaseCount() proves that an animation is
// selected, which is why Current() is used unchecked here.
AnimRowElement* Animator::CurrentPhase() {
  const int p = Sheet.SelectedAnimRow - 1;
  return p >= 0 && p < PhaseCount() ? &Current()->Rows[size_t(p)] : nullptr;
}

// ---------------------------------------------------------------------------
// Document operations

int Animator::AddAnim(const std::string& name, uint8_t videoMode, uint8_t back) {
  // The new animation goes to the end and becomes the selected one, and the view is sized for its
  // video mode.
  AnimHeadElement a;
  a.Name = name;
  a.VideoMode = videoMode;
  a.BackColor = back;
  Sheet.Anims.push_back(std::move(a));
  Sheet.SelectedAnim = int(Sheet.Anims.size()) - 1;
  SetupAnimView();
  return Sheet.SelectedAnim;
}

int Animator::CloneAnim() {
  AnimHeadElement* cur = Current();
  if (!cur) return -1;
  // A copy, not a reference: AddAnim may reallocate the vector that cur points into.
  const AnimHeadElement source = *cur;
  const int i = AddAnim(source.Name, source.VideoMode, source.BackColor);
  Sheet.Anim(i).Flags = source.Flags;
  Sheet.Anim(i).Rows = source.Rows;
  return i;
}

// SelectedAnim is left as it was; AnimDelete puts it right afterwards.
void Animator::DeleteAnim(int index) {
  if (index >= 0 && index < int(Sheet.Anims.size())) Sheet.Anims.erase(Sheet.Anims.begin() + index);
}

void Animator::SwapAnims(int a, int b) { std::swap(Sheet.Anim(a), Sheet.Anim(b)); }

// Note the order of the coordinates: y comes before x, here and in InsertAnimRow.
int Animator::AddAnimRow(int anim, const std::string& sprite, uint8_t control, int16_t y,
                         int16_t x) {
  AnimRowElement r;
  r.SpriteName = sprite;
  r.Control = control;
  r.X = x;
  r.Y = y;
  std::vector<AnimRowElement>& rows = Sheet.Anim(anim).Rows;
  rows.push_back(std::move(r));
  return int(rows.size()) - 1;
}

// Appends the row and swaps it down to its place, so the rows behind keep their order. With three
// rows and position 1 the new row goes from index 3 over 2 to 1. A position past the end leaves it
// last, a negative one puts it first. The final index is returned.
int Animator::InsertAnimRow(int position, int anim, uint8_t control, int16_t y, int16_t x,
                            const std::string& sprite) {
  int i = AddAnimRow(anim, sprite, control, y, x);
  std::vector<AnimRowElement>& rows = Sheet.Anim(anim).Rows;
  for (; i > position && i > 0; --i) std::swap(rows[size_t(i)], rows[size_t(i - 1)]);
  return i;
}

// Needs a selected animation; a bad index throws through at().
void Animator::SwapAnimRows(int a, int b) {
  std::vector<AnimRowElement>& rows = Current()->Rows;
  std::swap(rows.at(size_t(a)), rows.at(size_t(b)));
}

void Animator::DeleteAnimRow(int index) {
  AnimHeadElement* a = Current();
  if (!a || index < 0 || index >= int(a->Rows.size())) return;
  a->Rows.erase(a->Rows.begin() + index);
}

// Moves the phases after index by the same amount, so the steps between them stay as they were
// when one phase is moved. An index of -1 shifts every phase.
void Animator::ShiftFollowingAnimRows(int index, int dx, int dy) {
  AnimHeadElement* a = Current();
  if (!a) return;
  for (size_t i = size_t(std::max(index + 1, 0)); i < a->Rows.size(); ++i) {
    AnimRowElement& r = a->Rows[i];
    r.X = static_cast<int16_t>(r.X + dx);
    r.Y = static_cast<int16_t>(r.Y + dy);
    // A control point exists only when both coordinates are 0 or more; an unset one must keep its
    // -1 marks and is not shifted.
    if (r.CtrlX1 >= 0 && r.CtrlY1 >= 0) {
      r.CtrlX1 = static_cast<int16_t>(r.CtrlX1 + dx);
      r.CtrlY1 = static_cast<int16_t>(r.CtrlY1 + dy);
    }
    if (r.CtrlX2 >= 0 && r.CtrlY2 >= 0) {
      r.CtrlX2 = static_cast<int16_t>(r.CtrlX2 + dx);
      r.CtrlY2 = static_cast<int16_t>(r.CtrlY2 + dy);
    }
  }
}

// ---------------------------------------------------------------------------
// Commands

bool Animator::AnimNew() {
  AddAnim("Empty", 2, 7);
  ShowAnim();
  Sheet.PushUndoSnapshot();
  return true;
}

bool Animator::AnimClone() {
  if (CloneAnim() < 0) return false;
  ShowAnim();
  Sheet.PushUndoSnapshot();
  return true;
}

bool Animator::AnimDelete() {
  const int i = Sheet.SelectedAnim;
  if (!Current()) return false;
  DeleteAnim(i);
  const int n = int(Sheet.Anims.size());
  // Deleting in the middle leaves the index on the animation that moved up. Deleting the last of
  // three goes from 2 to 1, and deleting the only one gives -1, which blanks the view.
  if (i >= n) Sheet.SelectedAnim = n - 1;
  if (Sheet.SelectedAnim < 0)
    AnimViewBuffer.Fill(0);
  else
    ShowAnim();
  Sheet.PushUndoSnapshot();
  return true;
}

bool Animator::AnimUp() {
  const int i = Sheet.SelectedAnim;
  if (!Current() || i < 1) return false;
  SwapAnims(i, i - 1);
  // The selection follows the moved animation, so the view still shows the right picture without a
  // redraw.
  Sheet.SelectedAnim = i - 1;
  return true;
}

bool Animator::AnimDown() {
  const int i = Sheet.SelectedAnim;
  if (!Current() || i >= int(Sheet.Anims.size()) - 1) return false;
  SwapAnims(i, i + 1);
  Sheet.SelectedAnim = i + 1;
  return true;
}

// Brings the view in line with the newly selected animation. The row is limited before drawing,
// because RenderAnimView picks its phase from it, and the rectangle of the earlier selection is
// dropped so that it cannot be dragged.
void Animator::ShowAnim() {
  Sheet.SelectionRect = {-1, -1, -1, -1};
  AnimHeadElement* a = Current();
  if (!a) return;
  VidModeIndex = a->VideoMode;
  // The grid keeps its current row within its new row count.
  if (Sheet.SelectedAnimRow > LastGridRow()) Sheet.SelectedAnimRow = LastGridRow();
  SetupAnimView();
  RenderAnimView();
}

bool Animator::SetTag(std::string& text) {
  text = FilterDigits(text, false);
  AnimHeadElement* a = Current();
  // At most nine digits, so the number fits an int and std::stoi cannot overflow.
  if (!a || text.empty() || text.size() > 9) return false;
  const int t = std::stoi(text);
  // The tag takes the low five bits and the upper three flags stay: with flags 85h, "35" gives 35
  // & 1Fh = 3 and so 83h.
  a->Flags = static_cast<uint8_t>((t & 0x1F) | (a->Flags & 0xE0));
  return true;
}

// The bit is given as a mask, such as 80h for the loop flag, not as a bit number.
void Animator::SetFlag(uint8_t bit, bool on) {
  if (AnimHeadElement* a = Current()) a->Flags = on ? a->Flags | bit : a->Flags & ~bit;
}

// A phase refers to its sprite by name, so a sprite must be selected to make one.
bool Animator::RowNew() {
  AnimHeadElement* a = Current();
  if (!a || Sheet.SelectedSprite < 0 || Sheet.SelectedSprite >= int(Sheet.Sprites.size()))
    return false;
  AddAnimRow(Sheet.SelectedAnim, Sheet.Sprite(Sheet.SelectedSprite).Name, 0, 0, 0);
  Sheet.SelectedAnimRow = LastGridRow();
  RenderAnimView();
  Sheet.PushUndoSnapshot();
  return true;
}

bool Animator::RowClone() {
  AnimRowElement* phase = CurrentPhase();
  if (!phase || Sheet.SelectedSprite < 0) return false;
  const int p = Sheet.SelectedAnimRow - 1;
  // Copied by value, since inserting may reallocate the rows and leave phase dangling.
  const AnimRowElement source = *phase;
  InsertAnimRow(p, Sheet.SelectedAnim, source.Control, source.Y, source.X, source.SpriteName);
  // The insertion puts the copy before the original; the swap brings it behind. The control points
  // follow separately because InsertAnimRow does not take them.
  SwapAnimRows(p, p + 1);
  AnimRowElement& copy = Current()->Rows[size_t(p + 1)];
  copy.CtrlX1 = source.CtrlX1;
  copy.CtrlY1 = source.CtrlY1;
  copy.CtrlX2 = source.CtrlX2;
  copy.CtrlY2 = source.CtrlY2;
  // The copy is at index p + 1, which is grid row p + 2: cloning row 2 selects row 3.
  Sheet.SelectedAnimRow = p + 2;
  RenderAnimView();
  Sheet.PushUndoSnapshot();
  return true;
}

bool Animator::RowDelete() {
  if (!CurrentPhase()) return false;
  Sheet.SelectionRect = {-1, -1, -1, -1};
  DeleteAnimRow(Sheet.SelectedAnimRow - 1);
  Sheet.SelectedAnimRow = std::min(Sheet.SelectedAnimRow, LastGridRow());
  RenderAnimView();
  Sheet.PushUndoSnapshot();
  return true;
}

// Moves a phase by neighbour swaps, which keeps the order of the others: A B C with row 1 moved to
// 3 becomes B A C, then B C A. Moves from or to a row without a phase are ignored. Only one of the
// two loops runs.
void Animator::RowMoved(int fromGrid, int toGrid) {
  const int n = PhaseCount();
  int f = fromGrid - 1;
  const int t = toGrid - 1;
  if (f < 0 || t < 0 || f >= n || t >= n) return;
  for (; f < t; ++f) SwapAnimRows(f, f + 1);
  for (; f > t; --f) SwapAnimRows(f, f - 1);
  Sheet.SelectedAnimRow = toGrid;
  RenderAnimView();
}

// ---------------------------------------------------------------------------
// Grid

void Animator::SelectCell(int column, int gridRow) {
  Sheet.SelectedAnimRow = gridRow;
  Sheet.AnimGridCol = column;
  // Columns 7 to 10 hold the control points. Only there are the crosses shown and a minus sign
  // accepted, since -1 marks a point that is not set.
  Sheet.ShowCtrlPoints = Sheet.CellEditAllowsMinus = column >= 7 && column <= 10;
  if (gridRow >= 1 && PhaseCount() >= gridRow) SelectAnimRowRect();
}

// Selects the sprite of the current phase as well; a name without a sprite leaves the old
// selection. Play and Stop call this when playback ends, since stepping through the rows does not
// move the sprite selection.
void Animator::GridClick() {
  if (AnimRowElement* p = CurrentPhase()) {
    const int s = Sheet.FindSpriteByName(p->SpriteName);
    if (s >= 0) Sheet.SelectedSprite = s;
  }
  RenderAnimView();
}

bool Animator::ToggleControlBit(int column) {
  AnimRowElement* p = CurrentPhase();
  if (!p || (column != 4 && column != 6)) return false;
  // Bit 80h draws the sprite mirrored; 40h is only stored and does not change this view.
  p->Control ^= column == 4 ? 0x80 : 0x40;
  RenderAnimView();
  return true;
}

// Empty text counts as 0. Anything else must be a number to its last character: "12a" uses two of
// three characters and is refused with the message, as is a number too large for int.
bool Animator::CommitCellEdit(const std::string& text, std::string* error) {
  AnimRowElement* p = CurrentPhase();
  if (!p) return false;
  int v = 0;
  if (!text.empty()) {
    size_t used = 0;
    try {
      v = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size()) {
      if (error) *error = "'" + text + "' nem érvényes egész szám.";
      return false;
    }
  }
  const int ox = p->X, oy = p->Y;
  const int16_t n = static_cast<int16_t>(v);
  switch (Sheet.AnimGridCol) {
    case 2:
      p->X = static_cast<int16_t>(SnapX(n));
      break;
    case 3:
      p->Y = n;
      break;
    case 5:
      // The wait takes the low four bits and is limited, so "20" stores 15; the two flag bits on
      // top stay.
      p->Control = static_cast<uint8_t>((p->Control & 0xC0) | std::clamp(v, 0, 15));
      break;
    case 7:
      p->CtrlX1 = static_cast<int16_t>(SnapX(n));
      break;
    case 8:
      p->CtrlY1 = n;
      break;
    case 9:
      p->CtrlX2 = static_cast<int16_t>(SnapX(n));
      break;
    case 10:
      p->CtrlY2 = n;
      break;
    default:
      return false;
  }
  // The later phases move by the change actually stored, after snapping, so the steps between them
  // are kept.
  if (Sheet.AnimGridCol == 2 || Sheet.AnimGridCol == 3)
    ShiftFollowingAnimRows(Sheet.SelectedAnimRow - 1, p->X - ox, p->Y - oy);
  RenderAnimView();
  return true;
}

void Animator::ClearCtrlPoint(int column) {
  if (AnimRowElement* p = CurrentPhase()) {
    // Either cell of a pair clears both coordinates, as a point counts only when both are set.
    if (column == 7 || column == 8) p->CtrlX1 = p->CtrlY1 = -1;
    if (column == 9 || column == 10) p->CtrlX2 = p->CtrlY2 = -1;
  }
  RenderAnimView();
}

// ---------------------------------------------------------------------------
// View

void Animator::SetupAnimView() {
  AnimHeadElement* a = Current();
  if (!a) return;
  AnimViewBuffer.Resize(a->VideoMode == 2 ? 128 : 256, 240, a->BackColor);
}

void Animator::RenderAnimView() {
  AnimHeadElement* a = Current();
  if (!a) return;
  if (AnimViewBuffer.Empty()) SetupAnimView();
  // The scene's pixels are copied as they are, so both buffers must have the same size. A 128
  // pixel wide mode 2 animation over a 256 pixel wide scene gets the plain background colour
  // instead.
  if (BackgroundFromScene && SceneBuffer && SceneBuffer->Width == AnimViewBuffer.Width &&
      SceneBuffer->Height == AnimViewBuffer.Height)
    AnimViewBuffer.Pixels = SceneBuffer->Pixels;
  else
    AnimViewBuffer.Fill(a->BackColor);
  AnimRowElement* p = CurrentPhase();
  if (!p) return;
  const int s = Sheet.FindSpriteByName(p->SpriteName);
  if (s < 0) return;
  if (p->Control & 0x80)
    DrawSpriteToBufferMirrored(Sheet.Sprite(s), p->X, p->Y, nullptr, false, AnimViewBuffer);
  else
    DrawSpriteToBuffer(Sheet.Sprite(s), p->X, p->Y, nullptr, false, AnimViewBuffer);
  if (Sheet.ShowCtrlPoints) {
    // The marker takes y before x.
    if (p->CtrlX1 >= 0 && p->CtrlY1 >= 0) DrawCrossMarker(AnimViewBuffer, p->CtrlY1, p->CtrlX1);
    if (p->CtrlX2 >= 0 && p->CtrlY2 >= 0) DrawCrossMarker(AnimViewBuffer, p->CtrlY2, p->CtrlX2);
  }
}

// The rectangle has inclusive corners: a 16 by 24 sprite at 10, 20 gives 10, 20, 25, 43. With no
// phase or an unknown sprite it stays at -1, which the mouse methods take as nothing to drag.
void Animator::SelectAnimRowRect() {
  Sheet.SelectionRect = {-1, -1, -1, -1};
  AnimRowElement* p = CurrentPhase();
  if (!p) return;
  const int s = Sheet.FindSpriteByName(p->SpriteName);
  if (s < 0) return;
  Sheet.SelectionRect = {p->X, p->Y, p->X + Sheet.Sprite(s).Width - 1,
                         p->Y + Sheet.Sprite(s).Height - 1};
}

void Animator::MouseDown(int px, int py) {
  const auto& m = Sheet.SelectionRect;
  if (m[2] < 0 || !Current()) return;
  // A press outside the sprite leaves the point reset; MouseMove and MouseUp read an x below -900
  // as no drag.
  Sheet.ResetPressPoint();
  if (m[0] <= px && px < m[2] && m[1] <= py && py < m[3]) Sheet.PressPoint = {px, py};
}

void Animator::followDrag(bool alt, int px, int py) {
  auto& m = Sheet.SelectionRect;
  AnimRowElement* p = CurrentPhase();
  if (!p) return;
  const int dx = px - Sheet.PressPoint[0], dy = py - Sheet.PressPoint[1];
  // The rectangle follows the pointer without snapping and the phase takes its snapped place from
  // it. Small movements therefore add up instead of being lost to snapping each time.
  m = {m[0] + dx, m[1] + dy, m[2] + dx, m[3] + dy};
  const int ox = p->X, oy = p->Y;
  p->X = static_cast<int16_t>(SnapX(m[0]));
  p->Y = static_cast<int16_t>(m[1]);
  // With Alt only this phase moves; otherwise the later ones go along.
  if (!alt) ShiftFollowingAnimRows(Sheet.SelectedAnimRow - 1, p->X - ox, p->Y - oy);
}

void Animator::MouseMove(bool alt, int px, int py) {
  if (Sheet.PressPoint[0] < -900 || Sheet.SelectionRect[2] < 0) return;
  followDrag(alt, px, py);
  // followDrag adds the distance from the press point, so the point must move on or the same
  // distance would be added again.
  Sheet.PressPoint = {px, py};
  RenderAnimView();
}

// Ends the drag with one last movement. Ctrl also sets the first control point at the pointer,
// Ctrl with Shift the second. The rectangle is then rebuilt from the snapped position, and the
// whole drag makes a single undo snapshot, as MouseMove pushes none.
void Animator::MouseUp(bool ctrl, bool shift, bool alt, int px, int py) {
  if (Sheet.PressPoint[0] < -900 || Sheet.SelectionRect[2] < 0) return;
  followDrag(alt, px, py);
  Sheet.ResetPressPoint();
  if (AnimRowElement* p = CurrentPhase(); p && ctrl) {
    if (shift) {
      p->CtrlX2 = static_cast<int16_t>(SnapX(px));
      p->CtrlY2 = static_cast<int16_t>(py);
    } else {
      p->CtrlX1 = static_cast<int16_t>(SnapX(px));
      p->CtrlY1 = static_cast<int16_t>(py);
    }
    Sheet.ShowCtrlPoints = true;
  }
  SelectAnimRowRect();
  RenderAnimView();
  Sheet.PushUndoSnapshot();
}

// ---------------------------------------------------------------------------
// Playback

void Animator::setCurrentRow(int gridRow) {
  Sheet.SelectedAnimRow = gridRow;
  const AnimRowElement* p = CurrentPhase();
  // The low four bits of the control byte are the phase's wait, counted down by Tick.
  Sheet.AnimWaitLeft = p ? p->Control & 0x0F : 0;
  RenderAnimView();
}

void Animator::First() {
  if (PhaseCount() > 0) setCurrentRow(1);
}

void Animator::Last() {
  if (PhaseCount() > 0) setCurrentRow(PhaseCount());
}

void Animator::Prev() {
  if (Current() && Sheet.SelectedAnimRow >= 2) setCurrentRow(Sheet.SelectedAnimRow - 1);
}

void Animator::Next() {
  if (Current() && Sheet.SelectedAnimRow < LastGridRow()) setCurrentRow(Sheet.SelectedAnimRow + 1);
}

// Works as a toggle: during playback it pauses on the current row. Starting goes back to the first
// phase only with PlayFromFirst, otherwise on from the selected row.
void Animator::Play() {
  if (!Current()) return;
  if (Playing) {
    Playing = false;
    GridClick();
    return;
  }
  if (PlayFromFirst) First();
  Playing = true;
}

void Animator::Stop() {
  Playing = false;
  GridClick();
}

// A phase of wait w stays w + 1 ticks; the last one a single tick, then the
// animation starts again (loop bit) or stops.
void Animator::Tick() {
  AnimHeadElement* a = Current();
  if (!a) {
    Playing = false;
    return;
  }
  const int r = Sheet.SelectedAnimRow;
  if (r < LastGridRow()) {
    // A wait of 2 is counted to 1 and 0 by two ticks, and the third moves on.
    if (Sheet.AnimWaitLeft > 0)
      --Sheet.AnimWaitLeft;
    else
      setCurrentRow(std::max(r + 1, 1));
    return;
  }
  if (!a->Rows.empty() && (a->Flags & 0x80)) {
    First();
  } else {
    Playing = false;
    GridClick();
  }
}

// Lists the movement from each phase to the next as assembler data lines, so n phases give n - 1
// lines and fewer than two give empty text.
std::string Animator::DeltaListText() {
  std::string text;
  AnimHeadElement* a = Current();
  if (!a || a->Rows.size() < 2) return text;
  for (size_t i = 0; i + 1 < a->Rows.size(); ++i) {
    // Halved by integer division, which drops the remainder toward zero: from 10 to 15 gives 2,
    // from 15 to 10 gives -2.
    const int dx = (a->Rows[i + 1].X - a->Rows[i].X) / 2;
    const int dy = a->Rows[i + 1].Y - a->Rows[i].Y;
    text += "\t\t\tdb\t" + std::to_string(dx) + "," + std::to_string(dy) + "\t\t;" +
            std::to_string(i) + ". fázis\n";
  }
  return text;
}

}  // namespace gfx
