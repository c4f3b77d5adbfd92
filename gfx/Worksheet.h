// The graphics worksheet: the document half of the graphics tab. It holds the
// sprites, scenes and animations of one game with the selection state the
// views share, the 16-colour table, the lookups, the worksheet file (read and
// written in one binary format that also serves the undo history) and the
// undo history itself. No widgets: the Qt frame in gfx/ui/ shows and edits
// it, tests drive it directly.
//
// Strings (names, paths, comments) are CP1250 bytes, written to the file byte
// for byte. Element access by index is range-checked (std::out_of_range);
// the lookups answer -1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gfx {

using Bytes = std::vector<uint8_t>;

struct SpriteArrayElement {
  std::string Name;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Type = 0;   // SpriteType 0..5
  uint8_t Flags = 0;  // bits 0-2 compression, bit 6 not exported, bit 7 export the palette
  uint8_t FontChar = 0;
  Bytes Pixels;  // Width * Height / 2 bytes, two 4-bit values a byte, left pixel high
  std::array<uint8_t, 4> Palette{0, 2, 5, 9};
  std::string BitmapPath;
  uint8_t MaskKind = 0;  // collision mask: 0 none, 1 every second row, 2 every fourth
  Bytes Mask;
  uint8_t ExportUsed = 0;  // export's scratch mark, not saved
  std::string Comment;
  bool operator==(const SpriteArrayElement&) const = default;
};

struct SceneRowElement {
  std::string SpriteName;
  int16_t X = 0;
  int16_t Y = 0;
  uint8_t Flags = 0;  // bit 7 mirrored, bit 6 hidden
  uint8_t RepeatX = 1;
  uint8_t RepeatY = 1;
  int8_t DeltaXX = 0;
  int8_t DeltaXY = 0;
  int8_t DeltaY = 0;
  uint8_t ExtraCount = 0;  // 0..8
  std::array<uint8_t, 8> Extra{};
  uint8_t Tag = 0;
  uint8_t WideCoords = 0;  // set by the renderer, not saved
  bool operator==(const SceneRowElement&) const = default;
};

struct SceneHeadElement {
  std::string Name;
  uint8_t VideoMode = 2;  // 0 two, 1 four, 2 sixteen colours
  uint8_t BackColor = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  std::array<uint8_t, 4> Palette{};
  uint8_t Flags = 0x80;  // bit 7 exported, bit 6 sprites overwrite the background
  std::vector<SceneRowElement> Rows;
  bool operator==(const SceneHeadElement&) const = default;
};

struct AnimRowElement {
  std::string SpriteName;
  int16_t X = 0;
  int16_t Y = 0;
  int16_t CtrlX1 = -1;
  int16_t CtrlY1 = -1;
  int16_t CtrlX2 = -1;
  int16_t CtrlY2 = -1;
  uint8_t Control = 0;  // bits 0-3 wait ticks, bit 6 trigger, bit 7 mirrored
  bool operator==(const AnimRowElement&) const = default;
};

struct AnimHeadElement {
  std::string Name;
  uint8_t VideoMode = 2;
  uint8_t BackColor = 0;
  uint8_t Flags = 0;  // bit 7 loop, bit 6 fixed X, bit 5 fixed Y, bits 0-4 tag
  std::vector<AnimRowElement> Rows;
  bool operator==(const AnimHeadElement&) const = default;
};

// One undo snapshot: the whole worksheet in the file format, and the selection.
struct UndoElement {
  Bytes Data;
  int Sprite = -1;
  int Scene = -1;
  int SceneRow = -1;
  int Anim = -1;
  int AnimRow = -1;
  size_t Size() const { return Data.size(); }
};

// The 16 target colours as 0xRRGGBB and their names (UTF-8) for colour boxes.
struct ColorBoxItem {
  const char* Name;
  uint32_t Rgb;
};
const std::array<ColorBoxItem, 16>& colorTable();

// Bytes of a sprite's collision mask: ((Width / d) + 7) / 8 a row (d = 4 for
// types 4 and 5, else 2) times Height / (2 * MaskKind) rows; 0 without a mask.
size_t maskSize(uint16_t width, uint16_t height, uint8_t type, uint8_t maskKind);

// Types 4 and 5 keep every value in its StoredPixel form (type 5 bits 0-1;
// type 4 folds values above 3 into its transparent 4-7). Other types are
// left alone.
void NormalizeSprite4Pixels(SpriteArrayElement& sprite);

class Worksheet {
 public:
  static constexpr int kMaxUndo = 100;
  static constexpr const char* SpriteEndMarker = "#SprEnd#";

  Worksheet();

  // Sprites, scenes and animations: what the file and a snapshot hold.
  std::vector<SpriteArrayElement> Sprites;
  std::vector<SceneHeadElement> Scenes;
  std::vector<AnimHeadElement> Anims;

  // The 16 colours as 0xRRGGBB, and as blue, green, red triples (17th: the
  // scene marker colour).
  std::array<uint32_t, 16> Palette{};
  std::array<std::array<uint8_t, 3>, 17> PaletteBGR{};

  // Selection state shared by the views.
  int SelectedSprite = -1;
  int SelectedScene = -1;  // item index of the scene list
  int SelectedAnim = -1;   // item index of the animation list
  int SelectedSceneRow = -1;
  int SceneGridCol = -1;
  int SelectedAnimRow = -1;
  int AnimGridCol = -1;
  int AnimWaitLeft = 0;
  bool CellEditAllowsMinus = false;
  bool ShowCtrlPoints = false;
  bool SceneRowsReversed = true;
  std::array<int, 4> SelectionRect{-1, -1, -1, -1};
  std::array<int, 2> PressPoint{-1000, -1000};
  std::array<int, 2> CopiedSceneRow{-1, -1};
  std::array<int, 2> PlacePos{0, 0};

  std::vector<UndoElement> UndoSnapshots;
  int UndoIndex = -1;
  // The field whose typing the newest snapshot records (RecordTypedEdit);
  // null after any other push.
  const void* TypedField = nullptr;
  // The file image as last loaded or saved (an empty worksheet's at first).
  Bytes SavedImage;

  // Data-line formatters (byte and word arrays to "db" / "dw" lines).
  std::function<std::string(const Bytes&, int&, int)> OnFormatBytes;
  std::function<std::string(const std::vector<uint16_t>&, int&, int)> OnFormatWords;
  // Called after the document was replaced by a load, an undo or a redo, so
  // that views rebuild what they show.
  std::function<void()> OnDocumentReplaced;
  // Called after every pushed snapshot, that is after every command that
  // changed the document.
  std::function<void()> OnSnapshotPushed;

  // Palette and PaletteBGR from the colour table.
  void InitEditor();

  int FindSpriteByName(const std::string& name) const;
  int FindSpriteByFontChar(uint8_t c) const;
  // Row index of the first scene row using the sprite (sceneIndex gets its
  // scene); -1 (sceneIndex -1) when none, or when no scene is selected.
  int FindSpriteInScenes(const std::string& name, int& sceneIndex) const;
  int FindSpriteInAnims(const std::string& name) const;

  SpriteArrayElement& Sprite(int i) { return Sprites.at(static_cast<size_t>(i)); }
  SceneHeadElement& Scene(int i) { return Scenes.at(static_cast<size_t>(i)); }
  SceneRowElement& SceneRow(int scene, int row) {
    return Scene(scene).Rows.at(static_cast<size_t>(row));
  }
  AnimHeadElement& Anim(int i) { return Anims.at(static_cast<size_t>(i)); }
  AnimRowElement& AnimRow(int anim, int row) {
    return Anim(anim).Rows.at(static_cast<size_t>(row));
  }

  // A new sprite at the end of the atlas: zeroed pixels, palette 0, 2, 5, 9,
  // no mask. Returns its index.
  int AddSprite(const std::string& name, uint16_t width, uint16_t height, uint8_t type,
                uint8_t flags);
  // NormalizeSprite4Pixels on sprite index.
  void NormalizeSprite4Pixels(int index);
  void ClearSprites();
  void ClearScenes();
  void ClearAnims();
  void ResetPressPoint() { PressPoint = {-1000, -1000}; }

  // The 96 numbers of a half sine wave (0 up to 57 and back), separated by ",".
  static std::string HalfSineText();

  // ---- worksheet file and undo ----
  // Whether a save would write anything else than what was loaded or last
  // saved: every change of the document, by any control, and only those.
  bool Modified() const { return WriteWorksheet() != SavedImage; }
  // What is there now counts as saved.
  void MarkSaved() { SavedImage = WriteWorksheet(); }
  size_t WorksheetSize() const;
  // Writes the worksheet into buffer, which holds WorksheetSize() bytes.
  void WriteWorksheet(uint8_t* buffer) const;
  Bytes WriteWorksheet() const;
  // Replaces sprites, scenes and animations with what the data holds. Refused
  // data (error says why) leaves the document as it was.
  bool ReadWorksheet(const uint8_t* data, size_t length, std::string* error = nullptr);
  // Writes the file (through a temporary file renamed over it) and marks it
  // saved; false with error set when it cannot be written.
  bool SaveWorksheet(const std::string& path, std::string* error = nullptr);
  // Reads the file; on success selects the first scene, animation and sprite,
  // starts a new undo history (with a snapshot when there are sprites) and
  // marks it saved. A file that
  // cannot be read or is refused changes nothing.
  bool LoadWorksheet(const std::string& path, std::string* error = nullptr);

  int PushUndoSnapshot();
  // Records a text typed key by key into one field (a name, a comment) as
  // one undo step: its first key pushes a snapshot, the next keys of the same
  // field bring that snapshot up to date while nothing else was pushed. So
  // the undo of a later command keeps the typed text.
  void RecordTypedEdit(const void* field);
  void Undo();
  void Redo();
  void RestoreSnapshot();
};

}  // namespace gfx
