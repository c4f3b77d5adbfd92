/*
 * Draws a worksheet's scenes into a pixel buffer and carries out the editing of them by command,
 * grid cell and mouse. A scene is a list of rows naming sprites; RowCopies turns a row into
 * positions, and the draw routines put the sprite's nibbles there as colour indexes. SceneEditor
 * keeps its selection in the shared Sheet, where grid rows count from the end of the row list, so
 * grid row 1 is the one drawn last, on top. An edit changes the Sheet first, then sizes the view
 * buffer if the scene's size or mode changed, then redraws. Commands that are undo steps take
 * their snapshot last, so that it holds the finished state.
 */
#include "gfx/Scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "gfx/SpritePixels.h"

namespace gfx {

// Negative sizes count as 0. The old picture is not kept: every pixel gets the fill value, even
// when the size stays the same.
void ViewBuffer::Resize(int width, int height, uint8_t fill) {
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  Pixels.assign(size_t(Width) * size_t(Height), fill);
}

// Lists where a row's copies go, in drawing order; a hidden row (0x40) or a repeat of 0 gives
// none. y is carried on and not reset for the next line, so the slant of DeltaXY adds up. With X
// 10, Y 20, repeats 2 by 2, DeltaXX 8, DeltaXY 1 and DeltaY 16 the copies are (10,20), (18,21),
// (10,38) and (18,39).
std::vector<RowCopy> RowCopies(const SceneRowElement& row) {
  std::vector<RowCopy> copies;
  if (row.Flags & 0x40) return copies;
  int16_t y = row.Y;
  for (int j = 0; j < row.RepeatY; ++j) {
    for (int k = 0; k < row.RepeatX; ++k) {
      copies.push_back({static_cast<int16_t>(row.X + k * row.DeltaXX), y});
      y = static_cast<int16_t>(y + row.DeltaXY);
    }
    y = static_cast<int16_t>(y + row.DeltaY);
  }
  return copies;
}

// Rounds down to a multiple of 2 in mode 2 and of 4 in the other modes by clearing low bits, so 7
// becomes 6 or 4. Negative values also go down, not towards zero: -1 becomes -2 or -4.
int AlignSceneX(int mode, int x) {
  const int16_t v = static_cast<int16_t>(x);
  return static_cast<int16_t>(mode == 2 ? (v & ~1) : (v & ~3));
}

namespace {

// Colour index of a 4-bit value of a sprite.
uint8_t spriteColour(const SpriteArrayElement& s, int v, const uint8_t* palette) {
  if (s.Type <= 1) return static_cast<uint8_t>(v);
  if (s.Type <= 3) return s.Palette[size_t(v & 3)];
  return palette ? palette[v & 3] : s.Palette[size_t(v & 3)];
}

// With overwrite on, transparent pixels are painted too and cover what lies under them.
bool opaque(const SpriteArrayElement& s, int v, bool overwrite) {
  return overwrite || !PixelTransparent(s.Type, v);
}

// The leftmost column a row's pixels reach: mirrored rows are placed right
// to left from x + w - 1.
int firstColumn(const SpriteArrayElement& s, int x, bool mirrored) {
  return mirrored ? x + s.Width - s.Width / 2 * 2 : x;
}

// Guards the reads in drawSprite, which index Pixels by row and byte without further checks: a
// sprite with less data than its size calls for is not drawn at all.
bool hasPixels(const SpriteArrayElement& s) {
  return s.Pixels.size() >= size_t(s.Width / 2) * size_t(s.Height);
}

// Both draw routines: mirrored places the n-th pixel of a row at
// x + w - 1 - n and takes the nibble by the parity of that column.
bool drawSprite(const SpriteArrayElement& s, int x, int y, const uint8_t* palette, bool overwrite,
                ViewBuffer& b, bool mirrored) {
  if (!hasPixels(s)) return false;
  const int w = s.Width, h = s.Height, rowBytes = w / 2;
  for (int i = 0; i < h; ++i) {
    const int ty = y + i;
    // Lines go downwards, so the first one below the buffer ends the drawing, while those above it
    // are only skipped.
    if (ty >= b.Height) break;
    if (ty < 0) continue;
    const uint8_t* row = s.Pixels.data() + size_t(i) * size_t(rowBytes);
    for (int n = 0; n < rowBytes * 2; ++n) {
      int tx, v;
      if (mirrored) {
        // For x 10 and width 8 the first byte goes to columns 17 and 16, its high nibble to the
        // odd column 17.
        tx = x + w - 1 - n;
        v = (tx & 1) ? row[n / 2] >> 4 : row[n / 2] & 15;
      } else {
        tx = x + n;
        v = (n & 1) ? row[n / 2] & 15 : row[n / 2] >> 4;
      }
      if (tx < 0 || tx >= b.Width) continue;
      if (opaque(s, v, overwrite))
        b.Pixels[size_t(ty) * size_t(b.Width) + size_t(tx)] = spriteColour(s, v, palette);
    }
  }
  // The result tells whether the copy passed the buffer's edge, not whether anything was painted.
  return SpriteCopyClipped(s, x, y, mirrored, b.Width, b.Height);
}

}  // namespace

// Judges by the rectangle alone, so transparent pixels outside count as well. With a width of 128
// a sprite 8 wide at x 124 would end at 132 and is clipped. A sprite without full pixel data
// counts as not clipped.
bool SpriteCopyClipped(const SpriteArrayElement& s, int x, int y, bool mirrored, int width,
                       int height) {
  if (!hasPixels(s) || s.Height <= 0) return false;
  if (y < 0 || y + s.Height > height) return true;
  const int columns = s.Width / 2 * 2;
  const int left = firstColumn(s, x, mirrored);
  return columns > 0 && (left < 0 || left + columns > width);
}

// Sets WideCoords of each row to 1 when at least one of its copies reaches outside the scene. The
// scene's own size is the measure, not a buffer's. A hidden row has no copies and so gets 0.
void UpdateWideCoords(Worksheet& sheet, int scene) {
  SceneHeadElement& h = sheet.Scene(scene);
  const int width = std::max<int>(h.Width, 0), height = std::max<int>(h.Height, 0);
  for (SceneRowElement& r : h.Rows) {
    const int s = sheet.FindSpriteByName(r.SpriteName);
    if (s < 0) continue;  // keeps what the last drawing found
    r.WideCoords = 0;
    for (const RowCopy& c : RowCopies(r))
      if (SpriteCopyClipped(sheet.Sprite(s), c.X, c.Y, r.Flags & 0x80, width, height))
        r.WideCoords = 1;
  }
}

bool DrawSpriteToBuffer(const SpriteArrayElement& sprite, int x, int y, const uint8_t* palette,
                        bool overwrite, ViewBuffer& buffer) {
  return drawSprite(sprite, x, y, palette, overwrite, buffer, false);
}

bool DrawSpriteToBufferMirrored(const SpriteArrayElement& sprite, int x, int y,
                                const uint8_t* palette, bool overwrite, ViewBuffer& buffer) {
  return drawSprite(sprite, x, y, palette, overwrite, buffer, true);
}

// Takes y before x. The cross is 7 pixels wide and 11 high, cut at the buffer's edges, in value
// 16, which is one past the highest 4-bit colour.
void DrawCrossMarker(ViewBuffer& b, int y, int x) {
  auto put = [&](int px, int py) {
    if (px >= 0 && py >= 0 && px < b.Width && py < b.Height)
      b.Pixels[size_t(py) * size_t(b.Width) + size_t(px)] = 16;
  };
  for (int d = -3; d <= 3; ++d) put(x + d, y);
  for (int d = -5; d <= 5; ++d) put(x, y + d);
}

// Draws the rows from first to last, so later ones cover earlier ones. It also refreshes
// WideCoords in the worksheet, which makes it more than a read of the scene. Rows whose sprite
// name is unknown are skipped.
void RenderSceneToBuffer(Worksheet& sheet, int scene, ViewBuffer& buffer) {
  SceneHeadElement& h = sheet.Scene(scene);
  if (buffer.Width != std::max<int>(h.Width, 0) || buffer.Height != std::max<int>(h.Height, 0))
    buffer.Resize(h.Width, h.Height, h.BackColor);
  // Needed when the buffer already had the right size, since the previous picture is still in it
  // then.
  buffer.Fill(h.BackColor);
  const bool overwrite = h.Flags & 0x40;
  UpdateWideCoords(sheet, scene);
  for (const SceneRowElement& r : h.Rows) {
    const int s = sheet.FindSpriteByName(r.SpriteName);
    if (s < 0) continue;
    const SpriteArrayElement& sprite = sheet.Sprite(s);
    for (const RowCopy& c : RowCopies(r)) {
      if (r.Flags & 0x80)
        DrawSpriteToBufferMirrored(sprite, c.X, c.Y, h.Palette.data(), overwrite, buffer);
      else
        DrawSpriteToBuffer(sprite, c.X, c.Y, h.Palette.data(), overwrite, buffer);
    }
  }
}

// A minus is kept wherever it stands, so "1-2" passes unchanged with allowMinus; the result need
// not be a valid number.
std::string FilterDigits(const std::string& text, bool allowMinus) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || (allowMinus && c == '-')) kept += c;
  return kept;
}

// ---------------------------------------------------------------------------
// Document operations

SceneHeadElement* SceneEditor::Current() {
  const int i = Sheet.SelectedScene;
  return i >= 0 && i < int(Sheet.Scenes.size()) ? &Sheet.Scenes[size_t(i)] : nullptr;
}

int SceneEditor::RowCount() const {
  const int i = Sheet.SelectedScene;
  return i >= 0 && i < int(Sheet.Scenes.size()) ? int(Sheet.Scenes[size_t(i)].Rows.size()) : 0;
}

// Turns a grid row into a row index and gives -1 for the heading row 0 or a row past the end. With
// 5 rows, grid row 1 is index 4 and grid row 5 is index 0.
int SceneEditor::GridToIndex(int gridRow) const {
  const int n = RowCount();
  return gridRow >= 1 && gridRow <= n ? n - gridRow : -1;
}

// Current() needs no null check here: an index of 0 or more means that RowCount found a scene with
// rows.
SceneRowElement* SceneEditor::SelectedRow() {
  const int i = GridToIndex(Sheet.SelectedSceneRow);
  return i >= 0 ? &Current()->Rows[size_t(i)] : nullptr;
}

// Takes height before width. The new scene becomes the selected one and the view buffer is sized
// for it, but drawing is left to the caller.
int SceneEditor::AddScene(const std::string& name, uint8_t videoMode, uint8_t back, int16_t height,
                          int16_t width) {
  SceneHeadElement h;
  h.Name = name;
  h.VideoMode = videoMode;
  h.BackColor = back;
  h.Height = height;
  h.Width = width;
  // 0x80 in a scene's flags is the export switch, so new scenes are exported until
  // SetExportEnabled turns it off.
  h.Flags = 0x80;
  Sheet.Scenes.push_back(std::move(h));
  Sheet.SelectedScene = int(Sheet.Scenes.size()) - 1;
  PrepareSceneView();
  return Sheet.SelectedScene;
}

// Whole elements move, so each scene keeps its own flags.
void SceneEditor::DeleteScene(int index) {
  if (index < 0 || index >= int(Sheet.Scenes.size())) return;
  Sheet.Scenes.erase(Sheet.Scenes.begin() + index);
}

void SceneEditor::SwapScenes(int a, int b) { std::swap(Sheet.Scene(a), Sheet.Scene(b)); }

int SceneEditor::CloneScene() {
  SceneHeadElement* cur = Current();
  if (!cur) return -1;
  // A full copy, because AddScene appends to the vector cur points into and may move its elements.
  const SceneHeadElement source = *cur;
  const int i =
      AddScene(source.Name, source.VideoMode, source.BackColor, source.Height, source.Width);
  SceneHeadElement& copy = Sheet.Scene(i);
  copy.Palette = source.Palette;
  CopyRowArray(source.Rows, copy.Rows);
  return i;
}

// Appends at the end of the list, which is the top of the drawing and grid row 1. Returns the new
// index, or -1 with nothing changed when the scene already has kMaxRows rows.
int SceneEditor::AddSceneRow(int scene, const std::string& sprite, uint8_t flags, int16_t y,
                             int16_t x) {
  SceneHeadElement& h = Sheet.Scene(scene);
  if (h.Rows.size() >= size_t(kMaxRows)) return -1;
  SceneRowElement r;
  r.SpriteName = sprite;
  r.X = x;
  r.Y = y;
  r.Flags = flags;
  h.Rows.push_back(std::move(r));
  return int(h.Rows.size()) - 1;
}

// Appends the row and swaps it down to its place, so the others keep their order: a new row N put
// at 1 into A, B, C gives A, N, B, C. A position past the end leaves it last. Returns the index it
// ended at, or -1 when the scene is full.
int SceneEditor::InsertSceneRow(int position, int scene, uint8_t flags, int16_t y, int16_t x,
                                const std::string& sprite) {
  int i = AddSceneRow(scene, sprite, flags, y, x);
  if (i < 0) return -1;
  std::vector<SceneRowElement>& rows = Sheet.Scene(scene).Rows;
  for (; i > position && i > 0; --i) std::swap(rows[size_t(i)], rows[size_t(i - 1)]);
  return i;
}

// Needs a selected scene; an index outside its rows throws from at().
void SceneEditor::SwapSceneRows(int a, int b) {
  std::vector<SceneRowElement>& rows = Current()->Rows;
  std::swap(rows.at(size_t(a)), rows.at(size_t(b)));
}

void SceneEditor::DeleteSceneRow(int index) {
  SceneHeadElement* cur = Current();
  if (!cur || index < 0 || index >= int(cur->Rows.size())) return;
  cur->Rows.erase(cur->Rows.begin() + index);
}

void SceneEditor::CopyRowArray(const std::vector<SceneRowElement>& source,
                               std::vector<SceneRowElement>& target) {
  target = source;
}

// ---------------------------------------------------------------------------
// Commands

bool SceneEditor::refuseFull() {
  if (OnError) OnError("Egy pályán legfeljebb 255 elem lehet.");
  return false;
}

// The end of the commands that leave a row selected.
bool SceneEditor::selectNewRow() {
  Sheet.SelectedSceneRow = 1;
  Sheet.SceneGridCol = 1;
  return finishRowCommand();
}

bool SceneEditor::finishRowCommand() {
  UpdateSceneMarker();
  RenderScene();
  Sheet.PushUndoSnapshot();
  return true;
}

bool SceneEditor::SceneNew() {
  // Height comes first here: the scene is 128 wide and 240 high, as SetVideoMode makes it for mode
  // 2.
  AddScene("Empty", 2, 0, 240, 128);
  ShowScene();
  Sheet.PushUndoSnapshot();
  return true;
}

bool SceneEditor::SceneClone() {
  if (CloneScene() < 0) return false;
  ShowScene();
  Sheet.PushUndoSnapshot();
  return true;
}

bool SceneEditor::SceneDelete() {
  const int i = Sheet.SelectedScene;
  if (!Current()) return false;
  DeleteScene(i);
  const int n = int(Sheet.Scenes.size());
  // Otherwise the index stays and now means the scene that followed the deleted one. When the last
  // remaining scene goes, this gives -1, which stands for no selection.
  if (i >= n) Sheet.SelectedScene = n - 1;
  Sheet.SelectionRect = {-1, -1, -1, -1};
  Sheet.SelectedSceneRow = -1;
  if (Sheet.SelectedScene < 0)
    SceneViewBuffer.Fill(0);
  else
    ShowScene();
  Sheet.PushUndoSnapshot();
  return true;
}

// The selection moves along with the scene, so the same scene stays on view and needs no redraw.
// The row selection is dropped.
bool SceneEditor::SceneUp() {
  const int i = Sheet.SelectedScene;
  if (!Current() || i < 1) return false;
  SwapScenes(i, i - 1);
  Sheet.SelectedScene = i - 1;
  Sheet.SelectedSceneRow = -1;
  return true;
}

bool SceneEditor::SceneDown() {
  const int i = Sheet.SelectedScene;
  if (!Current() || i >= int(Sheet.Scenes.size()) - 1) return false;
  SwapScenes(i, i + 1);
  Sheet.SelectedScene = i + 1;
  Sheet.SelectedSceneRow = -1;
  return true;
}

// Places the selected sprite at PlacePos, which MouseDown sets just for this call and then puts
// back to 0,0.
bool SceneEditor::NewSceneRow() {
  if (!Current() || Sheet.SelectedSprite < 0 || Sheet.SelectedSprite >= int(Sheet.Sprites.size()))
    return false;
  if (AddSceneRow(Sheet.SelectedScene, Sheet.Sprite(Sheet.SelectedSprite).Name, 0,
                  static_cast<int16_t>(Sheet.PlacePos[1]),
                  static_cast<int16_t>(Sheet.PlacePos[0])) < 0) {
    return refuseFull();
  }
  return selectNewRow();
}

bool SceneEditor::CloneSceneRow() {
  const int r = GridToIndex(Sheet.SelectedSceneRow);
  if (!Current() || Sheet.SelectedSprite < 0 || r < 0) return false;
  // Copied by value, since the insertion below may move the rows in memory.
  const SceneRowElement source = Current()->Rows[size_t(r)];
  if (InsertSceneRow(r, Sheet.SelectedScene, source.Flags, source.Y, source.X, source.SpriteName) <
      0) {
    return refuseFull();
  }
  // The insertion put the clone at r and pushed the original to r + 1; the swap returns the
  // original to r and leaves the clone above it. The selected grid row then means the clone
  // without being changed: with 5 rows and r 2 it is 3, and among 6 rows grid row 3 is index 3.
  SwapSceneRows(r, r + 1);
  SceneRowElement& copy = Current()->Rows[size_t(r + 1)];
  // InsertSceneRow takes only name, flags and position, so the remaining values are carried over
  // one by one.
  copy.RepeatX = source.RepeatX;
  copy.RepeatY = source.RepeatY;
  copy.DeltaXX = source.DeltaXX;
  copy.DeltaXY = source.DeltaXY;
  copy.DeltaY = source.DeltaY;
  copy.ExtraCount = source.ExtraCount;
  copy.Tag = source.Tag;
  copy.Extra = source.Extra;
  return finishRowCommand();
}

bool SceneEditor::DelSceneRow() {
  const int r = GridToIndex(Sheet.SelectedSceneRow);
  if (!Current() || r < 0) return false;
  Sheet.SelectionRect = {-1, -1, -1, -1};
  DeleteSceneRow(r);
  Sheet.SelectedSceneRow = -1;
  RenderScene();
  Sheet.PushUndoSnapshot();
  return true;
}

bool SceneEditor::ReplaceSpriteSceneRow() {
  const int r = GridToIndex(Sheet.SelectedSceneRow);
  if (!Current() || r < 0 || Sheet.SelectedSprite < 0 ||
      Sheet.SelectedSprite >= int(Sheet.Sprites.size()))
    return false;
  Sheet.SelectionRect = {-1, -1, -1, -1};
  std::vector<SceneRowElement>& rows = Current()->Rows;
  const std::string old = rows[size_t(r)].SpriteName;
  const std::string now = Sheet.Sprite(Sheet.SelectedSprite).Name;
  rows[size_t(r)].SpriteName = now;
  // Other rows with the same old sprite are changed only after a yes for each of them; with no
  // OnAskReplace set, only the selected row changes.
  for (int i = 0; i < int(rows.size()); ++i)
    if (i != r && rows[size_t(i)].SpriteName == old && OnAskReplace && OnAskReplace(IndexToGrid(i)))
      rows[size_t(i)].SpriteName = now;
  RenderScene();
  Sheet.PushUndoSnapshot();
  return true;
}

bool SceneEditor::CopySceneRow() {
  const int r = GridToIndex(Sheet.SelectedSceneRow);
  if (!Current() || r < 0) return false;
  // Only the place is remembered, not the content: a paste takes whatever row stands there at that
  // time.
  Sheet.CopiedSceneRow = {Sheet.SelectedScene, r};
  return true;
}

bool SceneEditor::PasteSceneRow() {
  // The remembered place is checked again, as scenes or rows may have been deleted since the copy.
  const auto [s, r] = Sheet.CopiedSceneRow;
  if (!Current() || s < 0 || r < 0 || s >= int(Sheet.Scenes.size()) ||
      r >= int(Sheet.Scenes[size_t(s)].Rows.size()))
    return false;
  // The source may lie in the very scene that gets the new row, where appending can move it, so it
  // is copied first.
  const SceneRowElement source = Sheet.Scenes[size_t(s)].Rows[size_t(r)];
  const int i =
      AddSceneRow(Sheet.SelectedScene, source.SpriteName, source.Flags, source.Y, source.X);
  if (i < 0) {
    return refuseFull();
  }
  // Overwrites the whole element, which brings along the repeats, deltas and extra bytes
  // AddSceneRow does not take.
  Current()->Rows[size_t(i)] = source;
  return selectNewRow();
}

// Switching the mode also resets the scene to that mode's standard size, 128 or 256 by 240,
// whatever size was set before. Mode 0 is refused with a message and becomes 2. VidModeIndex
// changes even without a scene.
void SceneEditor::SetVideoMode(int index) {
  SceneHeadElement* h = Current();
  VidModeIndex = index;
  if (!h) return;
  if (index == 0) {
    if (OnError) OnError(kModeRefused);
    VidModeIndex = index = 2;
  }
  h->VideoMode = static_cast<uint8_t>(index);
  h->Width = index == 2 ? 128 : 256;
  h->Height = 240;
  if (index == 1) {
    // The four colours come from OnFourColours, else from the selected sprite, else they are these
    // defaults. They are cut to 4 bits, and the first also becomes the background.
    std::array<uint8_t, 4> c{0, 2, 5, 9};
    if (OnFourColours)
      c = OnFourColours();
    else if (Sheet.SelectedSprite >= 0 && Sheet.SelectedSprite < int(Sheet.Sprites.size()))
      c = Sheet.Sprite(Sheet.SelectedSprite).Palette;
    for (uint8_t& v : c) v &= 15;
    h->BackColor = c[0];
    h->Palette = c;
  }
  PrepareSceneView();
  RenderScene();
}

namespace {
// A size box's number: 1 when empty; beyond the 16-bit field it stays at
// the largest value the field holds.
int16_t sizeValue(const std::string& digits) {
  if (digits.empty()) return 1;
  // At most five digits reach stoi, so it cannot overflow; 40000 is then held at 32767.
  if (digits.size() > 5) return 32767;
  return static_cast<int16_t>(std::min(std::stoi(digits), 32767));
}
}  // namespace

// Returns the text with everything but digits removed, also when no scene is selected. The buffer
// must be sized before the drawing.
std::string SceneEditor::SetSceneWidth(const std::string& text) {
  const std::string kept = FilterDigits(text, false);
  if (SceneHeadElement* h = Current()) {
    h->Width = sizeValue(kept);
    PrepareSceneView();
    RenderScene();
  }
  return kept;
}

std::string SceneEditor::SetSceneHeight(const std::string& text) {
  const std::string kept = FilterDigits(text, false);
  if (SceneHeadElement* h = Current()) {
    h->Height = sizeValue(kept);
    PrepareSceneView();
    RenderScene();
  }
  return kept;
}

void SceneEditor::SetBackColor(uint8_t c) {
  if (SceneHeadElement* h = Current()) {
    h->BackColor = c;
    // Palette entry 0 and the background are kept the same here, as in SetVideoMode.
    h->Palette[0] = c;
    RenderScene();
  }
}

void SceneEditor::SetPaletteEntry(int k, uint8_t c) {
  if (SceneHeadElement* h = Current()) {
    // An entry outside 0 to 3 throws from at().
    h->Palette.at(size_t(k)) = c;
    RenderScene();
  }
}

// No redraw, as the drawing does not look at this bit. In a row's flags 0x80 means something else,
// namely mirrored.
void SceneEditor::SetExportEnabled(bool on) {
  if (SceneHeadElement* h = Current()) h->Flags = on ? h->Flags | 0x80 : h->Flags & 0x7F;
}

// In a scene's flags 0x40 makes transparent pixels paint over what is below; in a row's flags the
// same bit hides the row.
void SceneEditor::SetOverwrite(bool on) {
  if (SceneHeadElement* h = Current()) {
    h->Flags = on ? h->Flags | 0x40 : h->Flags & 0xBF;
    RenderScene();
  }
}

void SceneEditor::ShowScene() {
  Sheet.SelectionRect = {-1, -1, -1, -1};
  // Taken over from the scene because the alignment of x values goes by VidModeIndex and not by
  // the scene's own mode.
  if (SceneHeadElement* h = Current()) VidModeIndex = h->VideoMode;
  PrepareSceneView();
  RenderScene();
}

// Buffers of more than 16 M pixels are not made: such a scene shows empty.
void SceneEditor::PrepareSceneView() {
  SceneHeadElement* h = Current();
  if (!h) return;
  const int w = std::max<int>(h->Width, 0), ht = std::max<int>(h->Height, 0);
  if (int64_t(w) * ht > kMaxViewPixels)
    SceneViewBuffer.Resize(0, 0, 0);
  else
    SceneViewBuffer.Resize(w, ht, h->BackColor);
}

void SceneEditor::RenderScene() {
  SceneHeadElement* h = Current();
  // The test for an empty buffer also keeps oversized scenes out: RenderSceneToBuffer resizes a
  // buffer that does not match and would otherwise allocate the picture PrepareSceneView declined
  // to make.
  if (!h || SceneViewBuffer.Empty()) return;
  RenderSceneToBuffer(Sheet, Sheet.SelectedScene, SceneViewBuffer);
}

// Puts the marker on the first copy of the selected row, repeats not included, or clears it when
// there is no row or no such sprite. Right and bottom are inclusive: X 10 with width 8 gives 17.
void SceneEditor::UpdateSceneMarker() {
  Sheet.SelectionRect = {-1, -1, -1, -1};
  SceneRowElement* r = SelectedRow();
  if (!r) return;
  const int s = Sheet.FindSpriteByName(r->SpriteName);
  if (s < 0) return;
  const SpriteArrayElement& sp = Sheet.Sprite(s);
  Sheet.SelectionRect = {r->X, r->Y, r->X + sp.Width - 1, r->Y + sp.Height - 1};
}

// ---------------------------------------------------------------------------
// Grid

void SceneEditor::SelectCell(int column, int gridRow) {
  Sheet.SelectedSceneRow = gridRow;
  Sheet.SceneGridCol = column;
  // Columns 2, 3 and 7 are X, Y and DeltaXY, as CommitGridEdit stores them.
  Sheet.CellEditAllowsMinus = column == 2 || column == 3 || column == 7;
  if (!Current() || gridRow == 0 || RowCount() == 0) return;
  if (MarkerVisible || column == 2 || column == 3)
    UpdateSceneMarker();
  else
    Sheet.SelectionRect = {-1, -1, -1, -1};
}

bool SceneEditor::ToggleMirror() {
  SceneRowElement* r = SelectedRow();
  if (!r) return false;
  r->Flags ^= 0x80;
  RenderScene();
  return true;
}

// Stores an edited cell in the selected row. An empty text means 1 for the repeats and 0
// elsewhere; text that is not a number to its last character, or too large for an int, is refused
// with a message. Larger numbers are cut to the field: 300 as a repeat becomes 44, and 200 as a
// delta becomes -56. Returns false for columns that hold no editable number.
bool SceneEditor::CommitGridEdit(const std::string& text, std::string* error) {
  SceneRowElement* r = SelectedRow();
  if (!r) return false;
  const int col = Sheet.SceneGridCol;
  long value = col == 5 || col == 8 ? 1 : 0;
  if (!text.empty()) {
    size_t used = 0;
    try {
      value = std::stoi(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // stoi stops at the first foreign character, so "12a" uses 2 of 3 and fails here; an exception
    // leaves 0, which fails as well.
    if (used != text.size()) {
      if (error) *error = "'" + text + "' nem érvényes egész szám.";
      return false;
    }
  }
  const int16_t v = static_cast<int16_t>(value);
  const uint8_t low = static_cast<uint8_t>(value);
  switch (col) {
    case 2:
      r->X = static_cast<int16_t>(AlignSceneX(VidModeIndex, v));
      break;
    case 3:
      r->Y = v;
      break;
    case 5:
      r->RepeatX = low;
      break;
    case 6:
      r->DeltaXX = static_cast<int8_t>(low);
      break;
    case 7:
      r->DeltaXY = static_cast<int8_t>(low);
      break;
    case 8:
      r->RepeatY = low;
      break;
    case 9:
      r->DeltaY = static_cast<int8_t>(low);
      break;
    case 11:
      r->Tag = low;
      break;
    default:
      return false;
  }
  RenderScene();
  if (col == 2 || col == 3) UpdateSceneMarker();
  return true;
}

void SceneEditor::RowMoved(int fromGrid, int toGrid) {
  if (!Current()) return;
  int from = GridToIndex(fromGrid);
  const int to = GridToIndex(toGrid);
  if (from < 0 || to < 0) return;
  // Swapping neighbours step by step keeps the order of the rows in between. Just one of the two
  // loops runs.
  for (; from < to; ++from) SwapSceneRows(from, from + 1);
  for (; from > to; --from) SwapSceneRows(from, from - 1);
  Sheet.SelectedSceneRow = toGrid;
  Current()->Rows[size_t(to)].Flags ^= 0x40;
  UpdateSceneMarker();
  RenderScene();
}

void SceneEditor::ToggleRowHidden(int gridRow) {
  const int i = GridToIndex(gridRow);
  if (i < 0) return;
  Current()->Rows[size_t(i)].Flags ^= 0x40;
  Sheet.SceneGridCol = 1;
  RenderScene();
}

void SceneEditor::SetVisibility(Visibility v) {
  SceneHeadElement* h = Current();
  if (!h || h->Rows.empty()) return;
  // The remaining case inverts each row's hidden bit.
  for (SceneRowElement& r : h->Rows)
    r.Flags = v == Visibility::AllHidden    ? r.Flags | 0x40
              : v == Visibility::AllVisible ? r.Flags & 0xBF
                                            : r.Flags ^ 0x40;
  RenderScene();
}

// ---------------------------------------------------------------------------
// The view

int SceneEditor::HitTestSceneRows(int px, int py) {
  HitList.clear();
  SceneHeadElement* h = Current();
  if (!h) return -1;
  const int n = int(h->Rows.size());
  for (int i = 0; i < n; ++i) {
    const SceneRowElement& r = h->Rows[size_t(i)];
    const int s = Sheet.FindSpriteByName(r.SpriteName);
    if (s < 0) continue;
    const SpriteArrayElement& sp = Sheet.Sprite(s);
    for (const RowCopy& c : RowCopies(r))
      if (c.X <= px && px <= c.X + sp.Width && c.Y <= py && py <= c.Y + sp.Height)
        HitList.push_back(n - i);
  }
  return HitList.empty() ? -1 : HitList.front();
}

// 0 stands for no usable size and makes the callers leave that direction unsnapped.
int SceneEditor::gridSize(const std::string& text) const {
  const std::string digits = FilterDigits(text, false);
  if (digits.empty() || digits.size() > 5) return 0;
  return std::stoi(digits);
}

namespace {
// x / g to the nearest integer, a tie going to the even one, times g.
int snapValue(int x, int g) {
  // With g 8, x 12 gives 1.5 and goes to 16, while x 20 gives 2.5 and also goes to 16.
  const double q = std::nearbyint(double(x) / g);  // default rounding: ties to even
  return int(q) * g;
}
}  // namespace

void SceneEditor::SnapPointToGrid(int& x, int& y) const {
  if (!ArrangeGrid || Sheet.SelectedScene < 0) return;
  const int gw = gridSize(GridW), gh = gridSize(GridH);
  if (gw) x = snapValue(x, gw);
  if (gh) y = snapValue(y, gh);
}

void SceneEditor::SnapRowToGrid(SceneRowElement& r) {
  SceneHeadElement* h = Current();
  if (!ArrangeGrid || !h) return;
  const int gw = gridSize(GridW), gh = gridSize(GridH);
  int x = r.X, y = r.Y;
  SnapPointToGrid(x, y);
  r.X = static_cast<int16_t>(x);
  r.Y = static_cast<int16_t>(y);
  // MouseMove adds the distance from PressPoint to the marker, so both are put on the edge
  // together with the row.
  if (r.X < 0) {
    r.X = 0;
    Sheet.PressPoint[0] = 0;
    Sheet.SelectionRect[0] = 0;
    const int s = Sheet.FindSpriteByName(r.SpriteName);
    if (s >= 0) Sheet.SelectionRect[2] = Sheet.Sprite(s).Width - 1;
  }
  // With a grid size of 0 the row still stays inside the scene, on a byte.
  const int maxX = gw ? gw * ((h->Width - 1) / gw) : AlignSceneX(VidModeIndex, h->Width - 1);
  // A negative limit, as from a width of 0 without a grid step, is ignored, so it cannot push the
  // row out to the left.
  if (r.X > maxX && maxX >= 0) {
    r.X = static_cast<int16_t>(maxX);
    Sheet.PressPoint[0] = maxX;
  }
  if (r.Y < 0) {
    r.Y = 0;
    Sheet.PressPoint[1] = 0;
  }
  const int maxY = gh ? gh * ((h->Height - 1) / gh) : h->Height - 1;
  if (r.Y > maxY && maxY >= 0) {
    r.Y = static_cast<int16_t>(maxY);
    Sheet.PressPoint[1] = maxY;
  }
}

// The right button selects the topmost row under the point and its sprite, the left one with A
// places a new row, and a press on the marker starts a drag. Returns the grid row selected by the
// right button, else -1, also after placing.
int SceneEditor::MouseDown(Button button, Keys keys, int px, int py) {
  const bool place = keys.A && button == Button::Left && !AllSceneMove;
  MouseDownButton = button;
  if (!Current()) return -1;
  int hit = -1;
  if (!place && button == Button::Right) hit = HitTestSceneRows(px, py);
  int selected = -1;
  if (hit >= 0) {
    selected = *std::min_element(HitList.begin(), HitList.end());
    // Column 1 is neither X nor Y, so the marker appears only when MarkerVisible is set.
    SelectCell(1, selected);
    Sheet.SelectedSprite = Sheet.FindSpriteByName(SelectedRow()->SpriteName);
    HitList.clear();
  }
  if (!place && !hasMarker()) return selected;
  if (SceneViewBuffer.Empty()) return selected;
  Sheet.ResetPressPoint();
  if (place) {
    int x = px, y = py;
    SnapPointToGrid(x, y);
    Sheet.PlacePos = {x, y};
    NewSceneRow();
    Sheet.PlacePos = {0, 0};
    if (!hasMarker()) return selected;
  }
  const auto& m = Sheet.SelectionRect;
  // A drag starts only inside the marker, or with Ctrl on a row that was hit; otherwise PressPoint
  // stays reset and MouseMove does nothing.
  if (!(keys.Ctrl && hit >= 0) && !(m[0] <= px && px < m[2] && m[1] <= py && py < m[3]))
    return selected;
  Sheet.PressPoint = {px, py};
  return selected;
}

void SceneEditor::MouseMove(Keys keys, int px, int py) {
  if (SceneViewBuffer.Empty()) return;
  if (Sheet.PressPoint[0] < -900 || !hasMarker()) return;
  SceneRowElement* r = SelectedRow();
  if (!r || (r->Flags & 0x40)) return;
  const int ox = r->X, oy = r->Y;
  if (MouseDownButton == Button::None) return;
  auto& m = Sheet.SelectionRect;
  // The marker follows the mouse exactly and the row takes the marker's position aligned, so small
  // moves add up: in mode 1 the row stays at 8 while the marker goes from 8 to 11, and jumps at
  // 12.
  auto follow = [&] {
    const int dx = px - Sheet.PressPoint[0], dy = py - Sheet.PressPoint[1];
    m = {m[0] + dx, m[1] + dy, m[2] + dx, m[3] + dy};
    Sheet.PressPoint = {px, py};
    r->X = static_cast<int16_t>(AlignSceneX(VidModeIndex, m[0]));
    r->Y = static_cast<int16_t>(m[1]);
  };
  if (AllSceneMove) {
    follow();
    for (SceneRowElement& other : Current()->Rows)
      if (&other != r) {
        // The other rows shift by the aligned step of the dragged row, ox and oy being its
        // position before follow().
        other.X = static_cast<int16_t>(other.X + r->X - ox);
        other.Y = static_cast<int16_t>(other.Y + r->Y - oy);
      }
  } else if (!keys.Ctrl) {
    follow();
  } else if (px >= r->X && py >= r->Y) {
    const int s = Sheet.FindSpriteByName(r->SpriteName);
    if (s >= 0) {
      const int w = Sheet.Sprite(s).Width, h = Sheet.Sprite(s).Height;
      if (w > 0 && h > 0) {
        // Stretching with Ctrl sets the deltas to the sprite's size, so the copies lie side by
        // side. The repeats are rounded up to reach the mouse: width 8 and a distance of 20 give
        // 3, and a distance of 0 still gives 1.
        r->DeltaXX = static_cast<int8_t>(w);
        r->DeltaY = static_cast<int8_t>(h);
        const int dx = px - r->X, dy = py - r->Y;
        r->RepeatX = static_cast<uint8_t>(std::max(1, dx / w + (dx % w ? 1 : 0)));
        r->RepeatY = static_cast<uint8_t>(std::max(1, dy / h + (dy % h ? 1 : 0)));
      }
    }
  }
  SnapRowToGrid(*r);
  RenderScene();
}

void SceneEditor::MouseUp() {
  MouseDownButton = Button::None;
  if (Sheet.PressPoint[0] < -900 || !hasMarker()) return;
  Sheet.ResetPressPoint();
  SceneRowElement* r = SelectedRow();
  if (!r || (r->Flags & 0x40)) return;
  r->X = static_cast<int16_t>(AlignSceneX(VidModeIndex, Sheet.SelectionRect[0]));
  r->Y = static_cast<int16_t>(Sheet.SelectionRect[1]);
  SnapRowToGrid(*r);
  // Rebuilt from the row, since alignment and snapping may have moved it away from where the
  // marker was dragged.
  UpdateSceneMarker();
  RenderScene();
  // MouseMove takes no snapshots, so a whole drag is one undo step.
  Sheet.PushUndoSnapshot();
}

// Ctrl changes DeltaXX and Shift DeltaY; with both held Ctrl wins. Returns false only when no row
// is selected.
bool SceneEditor::Wheel(Keys keys, int step) {
  SceneRowElement* r = SelectedRow();
  if (!r) return false;
  auto bump = [step](int8_t& d) {
    // A negative result becomes 0, and so does a step past 127, which wraps to a negative number.
    const int8_t v = static_cast<int8_t>(d + step);
    d = v < 0 ? 0 : v;
  };
  if (keys.Ctrl)
    bump(r->DeltaXX);
  else if (keys.Shift)
    bump(r->DeltaY);
  RenderScene();
  return true;
}

std::string SceneEditor::CoordText(int px, int py) const {
  // In mode 2 the second pair shows half the x: the point 37,10 reads (18,10).
  const int bx = VidModeIndex == 2 ? px / 2 : px;
  return "Koord: " + std::to_string(px) + "," + std::to_string(py) + "  -  (" + std::to_string(bx) +
         "," + std::to_string(py) + ")";
}

}  // namespace gfx
