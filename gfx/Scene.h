// Scenes of the worksheet without widgets: what a row stands for when drawn
// (its copies), the pixel rules of drawing a sprite into an index buffer,
// the renderer that shows a scene as the target would, and the scene editor's
// operations and commands (rows added, cloned, pasted, deleted, placed and
// dragged with the mouse, tiled, snapped to the alignment grid), each ending
// in an undo snapshot where the user expects one. The Qt views translate
// widget events into these calls and paint the index buffer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/Worksheet.h"

namespace gfx {

// One byte a pixel: a colour index 0..15, 16 for the marker colour.
struct ViewBuffer {
  int Width = 0;
  int Height = 0;
  Bytes Pixels;
  void Resize(int width, int height, uint8_t fill);
  void Fill(uint8_t value) { std::fill(Pixels.begin(), Pixels.end(), value); }
  uint8_t At(int x, int y) const { return Pixels.at(size_t(y) * size_t(Width) + size_t(x)); }
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

struct RowCopy {
  int16_t X;
  int16_t Y;
  bool operator==(const RowCopy&) const = default;
};

// The top-left corners of every copy a row yields, in drawing order: none
// for a hidden row or a repeat count of 0. x starts from X on every line, y
// runs on by DeltaXY after each copy and by DeltaY after each line.
std::vector<RowCopy> RowCopies(const SceneRowElement& row);

// x snapped to the video byte: even in sixteen-colour mode (2), a multiple
// of 4 otherwise; negative values go to the next lower multiple.
int AlignSceneX(int mode, int x);

// Draws one copy of a sprite into the buffer with its top-left corner at
// (x, y). Types 4 and 5 take their colours from palette (the sprite's own
// when null), types 2 and 3 from their own palette. The pixels the type
// leaves transparent (SpritePixels.h) are not drawn unless overwrite is set.
// Returns true when any pixel or row fell outside.
bool DrawSpriteToBuffer(const SpriteArrayElement& sprite, int x, int y, const uint8_t* palette,
                        bool overwrite, ViewBuffer& buffer);
// The same with the row's pixels placed right to left; the nibble taken
// follows the destination column (high nibble at odd columns), so at an odd
// x the row shows mirrored byte by byte, as on the target.
bool DrawSpriteToBufferMirrored(const SpriteArrayElement& sprite, int x, int y,
                                const uint8_t* palette, bool overwrite, ViewBuffer& buffer);
// Whether drawing a copy of the sprite at (x, y) into a width x height
// picture leaves any of its rows or pixels outside: what the drawing
// routines above return, worked out without drawing.
bool SpriteCopyClipped(const SpriteArrayElement& sprite, int x, int y, bool mirrored, int width,
                       int height);
// Sets WideCoords of every row of the scene whose sprite exists: 1 when a
// copy of it is clipped at the scene's edges, which the export writes with
// 16-bit coordinates. Rows without their sprite keep the old value.
void UpdateWideCoords(Worksheet& sheet, int scene);

// A cross of index 16: 7 pixels across and 11 down, clipped.
void DrawCrossMarker(ViewBuffer& buffer, int y, int x);

// Fills the buffer (sized to the scene) with the background and draws every
// copy of every row whose sprite exists; sets the rows' WideCoords.
// Sprites draw their transparent pixels when the scene's bit 6 is set.
void RenderSceneToBuffer(Worksheet& sheet, int scene, ViewBuffer& buffer);

// Keeps the digits (and "-" when allowed) of a typed text, in order.
std::string FilterDigits(const std::string& text, bool allowMinus);

// The scene editor: the selected scene's rows and the scene list, driven by
// the scene tab's views. Selection state lives in the worksheet
// (SelectedScene, SelectedSceneRow, SelectionRect, PressPoint ...); grid rows
// list the rows in reverse: grid row g shows row index n - g.
class SceneEditor {
 public:
  static constexpr int kMaxRows = 255;  // the export counts rows in a byte
  // The most pixels the scene view draws; a larger scene is not shown.
  static constexpr int kMaxViewPixels = 1 << 24;
  static constexpr const char* kModeRefused = "Ez az üzemmód jelenleg nem támogatott!";
  static constexpr const char* kReplaceAsk =
      "Találtam még ilyen sprite-ot az adott pályán.\r\n\r\nEzt is cseréljem?";

  enum class Button { None, Left, Right, Middle };
  struct Keys {
    bool Ctrl = false;
    bool Shift = false;
    bool Alt = false;
    bool A = false;  // the A key held: a left press places the selected sprite
  };

  explicit SceneEditor(Worksheet& sheet) : Sheet(sheet) {}

  Worksheet& Sheet;
  ViewBuffer SceneViewBuffer;
  // View options of the control strip.
  bool ArrangeGrid = false;
  std::string GridW = "8";
  std::string GridH = "8";
  bool MarkerVisible = true;
  bool AllSceneMove = false;
  int VidModeIndex = 2;  // the video mode box's item index
  std::vector<int> HitList;
  Button MouseDownButton = Button::None;

  // Asked once for each other row using a replaced sprite (grid row); true
  // replaces it too. Unset: no.
  std::function<bool(int)> OnAskReplace;
  // The pixel editor's four-colour strip as colour indexes; the selected
  // sprite's palette when unset.
  std::function<std::array<uint8_t, 4>()> OnFourColours;
  // Reports a refusal (UTF-8).
  std::function<void(const std::string&)> OnError;

  // ---- document operations ----
  int AddScene(const std::string& name, uint8_t videoMode, uint8_t back, int16_t height,
               int16_t width);
  void DeleteScene(int index);
  void SwapScenes(int a, int b);
  int CloneScene();
  // Appends a row (repeat 1 x 1, deltas 0); -1 when the scene already holds
  // kMaxRows rows.
  int AddSceneRow(int scene, const std::string& sprite, uint8_t flags, int16_t y, int16_t x);
  int InsertSceneRow(int position, int scene, uint8_t flags, int16_t y, int16_t x,
                     const std::string& sprite);
  void SwapSceneRows(int a, int b);
  void DeleteSceneRow(int index);
  static void CopyRowArray(const std::vector<SceneRowElement>& source,
                           std::vector<SceneRowElement>& target);

  SceneHeadElement* Current();
  int RowCount() const;
  // Grid row to row index and back; -1 when it names no row.
  int GridToIndex(int gridRow) const;
  int IndexToGrid(int index) const { return RowCount() - index; }
  SceneRowElement* SelectedRow();

  // ---- commands; true when they changed the document ----
  bool SceneNew();
  bool SceneClone();
  bool SceneDelete();
  bool SceneUp();
  bool SceneDown();
  bool NewSceneRow();
  bool CloneSceneRow();
  bool DelSceneRow();
  bool ReplaceSpriteSceneRow();
  bool CopySceneRow();
  bool PasteSceneRow();
  // The video mode box's choice; mode 0 is refused and becomes 2.
  void SetVideoMode(int index);
  // Width/height boxes: the filtered text; the scene takes it (1 when empty).
  std::string SetSceneWidth(const std::string& text);
  std::string SetSceneHeight(const std::string& text);
  void SetBackColor(uint8_t c);
  void SetPaletteEntry(int k, uint8_t c);
  void SetExportEnabled(bool on);
  void SetOverwrite(bool on);

  // Shows the selected scene: mode box, marker cleared, view rebuilt.
  void ShowScene();
  void PrepareSceneView();
  void RenderScene();
  void UpdateSceneMarker();

  // ---- grid ----
  void SelectCell(int column, int gridRow);
  // Double-click on column 4 toggles the mirror bit; true when it did.
  bool ToggleMirror();
  // The in-place editor's Enter on the selected cell; false with error set
  // when the text is not a number.
  bool CommitGridEdit(const std::string& text, std::string* error = nullptr);
  void RowMoved(int fromGrid, int toGrid);
  // The eye column: toggles the row's hidden bit.
  void ToggleRowHidden(int gridRow);
  enum class Visibility { AllHidden, AllVisible, Invert };
  void SetVisibility(Visibility v);

  // ---- the view; points are scene pixels ----
  int HitTestSceneRows(int px, int py);
  void SnapPointToGrid(int& x, int& y) const;
  void SnapRowToGrid(SceneRowElement& r);
  // Returns the grid row selected by a right press (-1 none).
  int MouseDown(Button button, Keys keys, int px, int py);
  void MouseMove(Keys keys, int px, int py);
  void MouseUp();
  void MouseLeave() { MouseDownButton = Button::None; }
  bool Wheel(Keys keys, int step);
  std::string CoordText(int px, int py) const;

 private:
  int gridSize(const std::string& text) const;
  bool refuseFull();
  bool finishRowCommand();
  bool selectNewRow();
  bool hasMarker() const { return Sheet.SelectionRect[2] >= 0; }
};

}  // namespace gfx
