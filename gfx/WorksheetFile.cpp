// The worksheet file format (header "TVCW" and four version digits, the
// sprite, scene and animation sections; little-endian numbers, strings ended
// by a zero byte) and the undo history built on it. Versions 1 to 12 are read
// (a newer version is refused); version 12 is written.
#include <cstring>
#include <stdexcept>

#include "base/Files.h"
#include "gfx/Worksheet.h"

namespace gfx {

namespace {

// Highest version the reader accepts. The writer spells its version out in the header text, so a
// format change has to touch both, and WorksheetSize as well.
constexpr int kVersion = 12;

// A bare cursor over the output with no end to check against: the buffer must hold what
// WorksheetSize counted, so the two have to change together.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  void u8(uint8_t v) { *p_++ = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  // The text must hold no zero byte, because Reader::str ends at the first one.
  void str(const std::string& s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
    u8(0);
  }
  // Exactly n bytes of b, zeros where b is shorter.
  void bytes(const uint8_t* b, size_t have, size_t n) {
    const size_t k = std::min(have, n);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (k) std::memcpy(p_, b, k);
    std::memset(p_ + k, 0, n - k);
    p_ += n;
  }

 private:
  uint8_t* p_;
};

// Carries the reason out of nested Reader calls; ReadWorksheet catches it and turns it into the
// error text.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every read is checked against the end of the data before anything is
// allocated for it.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : p_(data), end_(data + length) {}
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  void need(size_t n, const char* what) {
    // Compares with the bytes left rather than forming p_ + n, which for a large n would point
    // outside the buffer.
    if (n > left()) throw Refused(std::string("a fájl véget ér ") + what + " közben");
  }
  uint8_t u8(const char* what) {
    need(1, what);
    return *p_++;
  }
  uint16_t u16(const char* what) {
    need(2, what);
    // Low byte first: 2Ch 01h gives 012Ch = 300.
    const uint16_t v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    return v;
  }
  int16_t i16(const char* what) { return static_cast<int16_t>(u16(what)); }
  std::string str(const char* what) {
    // The search stops at the end of the data, so an unterminated string is refused. An empty
    // string still uses up its one zero byte.
    const void* zero = std::memchr(p_, 0, left());
    if (!zero) throw Refused(std::string("a fájl véget ér ") + what + " közben");
    std::string s(reinterpret_cast<const char*>(p_), static_cast<const uint8_t*>(zero) - p_);
    p_ += s.size() + 1;
    return s;
  }
  Bytes bytes(size_t n, const char* what) {
    need(n, what);
    Bytes b(p_, p_ + n);
    p_ += n;
    return b;
  }
  void skip(size_t n, const char* what) {
    need(n, what);
    p_ += n;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Sizing, writing and reading all take the pixel length from here, which is why the file stores no
// length for it.
size_t pixelBytes(const SpriteArrayElement& s) { return size_t{s.Width} * s.Height / 2; }

}  // namespace

size_t Worksheet::WorksheetSize() const {
  size_t size = 8;
  // 3 is for the zero bytes ending the strings, 7 for width, height, type, flags and FontChar, the
  // single 1 for MaskKind. A type 0 sprite "A" of 8 by 8 without path, comment or mask takes 1 + 3
  // + 7 + 32 + 1 = 44 bytes.
  for (const SpriteArrayElement& s : Sprites)
    size += s.Name.size() + s.BitmapPath.size() + s.Comment.size() + 3 + 7 + (s.Type > 1 ? 4 : 0) +
            pixelBytes(s) + 1 + maskSize(s.Width, s.Height, s.Type, s.MaskKind);
  size += std::strlen(SpriteEndMarker) + 1;
  size += 4;
  // The 12 are the name's zero byte, video mode, background colour, four bytes of size, four of
  // palette and the flags. A row's 15 are its zero byte, the scene index, two coordinates and
  // eight single bytes.
  for (const SceneHeadElement& h : Scenes) {
    size += h.Name.size() + 12;
    for (const SceneRowElement& r : h.Rows)
      size += r.SpriteName.size() + 15 + std::min<size_t>(r.ExtraCount, 8);
  }
  size += 4;
  // The 4 are the name's zero byte and three single bytes; a row's 16 are its zero byte, the
  // animation index, six 16-bit coordinates and Control.
  for (const AnimHeadElement& a : Anims) {
    size += a.Name.size() + 4;
    for (const AnimRowElement& r : a.Rows) size += r.SpriteName.size() + 16;
  }
  return size;
}

void Worksheet::WriteWorksheet(uint8_t* buffer) const {
  Writer w(buffer);
  // Going through std::string leaves out the literal's closing zero, which a loop over the bare
  // literal would write as a ninth header byte.
  for (char c : std::string("TVCW0012")) w.u8(static_cast<uint8_t>(c));
  for (const SpriteArrayElement& s : Sprites) {
    w.str(s.Name);
    w.str(s.BitmapPath);
    w.u16(s.Width);
    w.u16(s.Height);
    w.u8(s.Type);
    w.u8(s.Flags);
    w.u8(s.FontChar);
    if (s.Type > 1) w.bytes(s.Palette.data(), 4, 4);
    // The length comes from Width and Height, not from the vector, since the reader computes it
    // the same way; surplus bytes in Pixels are cut off.
    w.bytes(s.Pixels.data(), s.Pixels.size(), pixelBytes(s));
    w.u8(s.MaskKind);
    w.bytes(s.Mask.data(), s.Mask.size(), maskSize(s.Width, s.Height, s.Type, s.MaskKind));
    w.str(s.Comment);
  }
  // There is no sprite count; the marker stands where the next sprite's name would.
  w.str(SpriteEndMarker);

  size_t rows = 0;
  w.u16(static_cast<uint16_t>(Scenes.size()));
  for (const SceneHeadElement& h : Scenes) {
    w.str(h.Name);
    w.u8(h.VideoMode);
    w.u8(h.BackColor);
    w.u16(static_cast<uint16_t>(h.Width));
    w.u16(static_cast<uint16_t>(h.Height));
    w.bytes(h.Palette.data(), 4, 4);
    w.u8(h.Flags);
    rows += h.Rows.size();
  }
  // The rows follow all the heads as one list with a single total over the scenes. The scene index
  // in each row ties it to its head, and writing scene by scene keeps the row order.
  w.u16(static_cast<uint16_t>(rows));
  for (size_t k = 0; k < Scenes.size(); ++k)
    for (const SceneRowElement& r : Scenes[k].Rows) {
      w.str(r.SpriteName);
      w.u16(static_cast<uint16_t>(k));
      w.u16(static_cast<uint16_t>(r.X));
      w.u16(static_cast<uint16_t>(r.Y));
      w.u8(r.Flags);
      w.u8(r.RepeatX);
      w.u8(r.RepeatY);
      w.u8(static_cast<uint8_t>(r.DeltaXX));
      w.u8(static_cast<uint8_t>(r.DeltaXY));
      w.u8(static_cast<uint8_t>(r.DeltaY));
      w.u8(r.Tag);
      // The clamped count is what gets stored, so it matches the bytes that follow and stays
      // within the 8 the reader accepts.
      const size_t n = std::min<size_t>(r.ExtraCount, 8);
      w.u8(static_cast<uint8_t>(n));
      w.bytes(r.Extra.data(), n, n);
    }

  rows = 0;
  w.u16(static_cast<uint16_t>(Anims.size()));
  for (const AnimHeadElement& a : Anims) {
    w.str(a.Name);
    w.u8(a.VideoMode);
    w.u8(a.BackColor);
    w.u8(a.Flags);
    rows += a.Rows.size();
  }
  w.u16(static_cast<uint16_t>(rows));
  for (size_t k = 0; k < Anims.size(); ++k)
    for (const AnimRowElement& r : Anims[k].Rows) {
      w.str(r.SpriteName);
      w.u16(static_cast<uint16_t>(k));
      for (int16_t v : {r.X, r.Y, r.CtrlX1, r.CtrlY1, r.CtrlX2, r.CtrlY2})
        w.u16(static_cast<uint16_t>(v));
      w.u8(r.Control);
    }
}

Bytes Worksheet::WriteWorksheet() const {
  Bytes data(WorksheetSize());
  WriteWorksheet(data.data());
  return data;
}

bool Worksheet::ReadWorksheet(const uint8_t* data, size_t length, std::string* error) {
  try {
    if (length < 8) throw Refused("rövidebb 8 byte-nál");
    // Another kind of file that happens to have digits after its first four
    // bytes must not be read as a worksheet.
    if (std::memcmp(data, "TVCW", 4) != 0) throw Refused("nem \"TVCW\" az eleje, nem munkalap");
    int v = 0;
    for (int i = 4; i < 8; ++i) {
      if (data[i] < '0' || data[i] > '9') throw Refused("a verziószáma nem szám");
      v = v * 10 + (data[i] - '0');
    }
    // A newer program's fields would be misread here, and a save would write
    // the worksheet back without them.
    if (v > kVersion) {
      if (error)
        *error = "A munkalap a program egy újabb változatával készült (" +
                 std::string(reinterpret_cast<const char*>(data) + 4, 4) +
                 ". verzió), ez a program legfeljebb a " + std::to_string(kVersion) +
                 ". verziót olvassa: nem nyitom meg, hogy egy mentés ne írja felül a régebbi "
                 "formában.";
      return false;
    }
    Reader in(data + 8, length - 8);

    // Everything goes into a fresh document that replaces this one only
    // when the whole file was read.
    Worksheet next;
    std::string name = in.str("a sprite neve");
    // Ends only at the marker; data that runs out first makes Reader throw, so a cut-off list is
    // refused.
    while (name != SpriteEndMarker) {
      SpriteArrayElement s;
      s.Name = std::move(name);
      if (v >= 2) s.BitmapPath = in.str("a bitkép útvonala");
      if (v >= 3) {
        s.Width = in.u16("a sprite szélessége");
        s.Height = in.u16("a sprite magassága");
      } else {
        s.Width = in.u8("a sprite szélessége");
        s.Height = in.u8("a sprite magassága");
      }
      s.Type = in.u8("a sprite típusa");
      s.Flags = in.u8("a sprite jelzői");
      // Bits 2-4 move up by one and bits 0-1 stay, which leaves bit 2 clear for the wider
      // compression field: 15h becomes 28h + 1 = 29h. The old bits 5-7 are dropped, so bits 6 and
      // 7 start out clear.
      if (v < 9) s.Flags = static_cast<uint8_t>((s.Flags & 0x1C) * 2 + (s.Flags & 3));
      if (v >= 12) s.FontChar = in.u8("a karakterkód");
      // Types 0 and 1 store no palette, so theirs stays at the default 0, 2, 5, 9.
      if (s.Type > 1) {
        const Bytes pal = in.bytes(4, "a paletta");
        std::copy(pal.begin(), pal.end(), s.Palette.begin());
      }
      s.Pixels = in.bytes(pixelBytes(s), "a sprite képpontjai");
      if (v >= 8) s.MaskKind = in.u8("a maszk fajtája");
      // Type, size and MaskKind must be known by now, as the mask's length follows from them.
      // Before version 8 MaskKind stays 0 and no mask is read.
      if (s.MaskKind) s.Mask = in.bytes(maskSize(s.Width, s.Height, s.Type, s.MaskKind), "a maszk");
      if (v >= 9) s.Comment = in.str("a megjegyzés");
      next.Sprites.push_back(std::move(s));
      // This can make the document differ from the bytes read. It does not count as a change after
      // a load, because MarkSaved takes its image from the document and not from the file.
      next.NormalizeSprite4Pixels(static_cast<int>(next.Sprites.size()) - 1);
      name = in.str("a sprite neve");
    }

    const uint16_t sceneCount = in.u16("a pályák száma");
    for (int k = 0; k < sceneCount; ++k) {
      SceneHeadElement h;
      if (v >= 2) h.Name = in.str("a pálya neve");
      h.VideoMode = in.u8("a pálya video módja");
      h.BackColor = in.u8("a pálya háttérszíne");
      h.Width = in.i16("a pálya szélessége");
      h.Height = in.i16("a pálya magassága");
      if (h.Width < 0 || h.Height < 0) throw Refused("egy pálya mérete negatív");
      if (v < 5) in.skip(4, "a pálya fejléce");
      const Bytes pal = in.bytes(4, "a pálya palettája");
      std::copy(pal.begin(), pal.end(), h.Palette.begin());
      // Scenes from before version 11 have no flags byte and count as exported.
      h.Flags = v >= 11 ? in.u8("a pálya jelzői") : 0x80;
      next.Scenes.push_back(std::move(h));
    }
    const uint16_t sceneRows = in.u16("a pálya sorok száma");
    for (int i = 0; i < sceneRows; ++i) {
      SceneRowElement r;
      r.SpriteName = in.str("a pálya sor");
      const uint16_t k = in.u16("a pálya sor");
      // Must come before next.Scenes[k] below, as operator[] does not check the range.
      if (k >= sceneCount) throw Refused("egy pálya sor nem létező pályára mutat");
      r.X = in.i16("a pálya sor");
      r.Y = in.i16("a pálya sor");
      r.Flags = in.u8("a pálya sor");
      r.RepeatX = in.u8("a pálya sor");
      r.RepeatY = in.u8("a pálya sor");
      r.DeltaXX = static_cast<int8_t>(in.u8("a pálya sor"));
      r.DeltaXY = static_cast<int8_t>(in.u8("a pálya sor"));
      r.DeltaY = static_cast<int8_t>(in.u8("a pálya sor"));
      if (v >= 4) r.Tag = in.u8("a pálya sor");
      r.ExtraCount = in.u8("a pálya sor");
      // Extra has room for 8, so a larger count has to be refused before the copy below.
      if (r.ExtraCount > 8) throw Refused("egy pálya sornak 8-nál több extra byte-ja van");
      const Bytes extra = in.bytes(r.ExtraCount, "a pálya sor");
      std::copy(extra.begin(), extra.end(), r.Extra.begin());
      next.Scenes[k].Rows.push_back(std::move(r));
    }

    // Older data ends with the scene rows; next.Anims then stays empty, and the swap below empties
    // Anims too.
    if (v >= 6) {
      const uint16_t animCount = in.u16("az animációk száma");
      for (int k = 0; k < animCount; ++k) {
        AnimHeadElement a;
        a.Name = in.str("az animáció neve");
        a.VideoMode = in.u8("az animáció");
        a.BackColor = in.u8("az animáció");
        a.Flags = in.u8("az animáció");
        next.Anims.push_back(std::move(a));
      }
      const uint16_t animRows = in.u16("az animáció sorok száma");
      for (int i = 0; i < animRows; ++i) {
        AnimRowElement r;
        r.SpriteName = in.str("az animáció sor");
        const uint16_t k = in.u16("az animáció sor");
        if (k >= animCount) throw Refused("egy animáció sor nem létező animációra mutat");
        r.X = in.i16("az animáció sor");
        r.Y = in.i16("az animáció sor");
        r.CtrlX1 = in.i16("az animáció sor");
        r.CtrlY1 = in.i16("az animáció sor");
        // Version 6 rows carry one control point; the second keeps its default -1, -1.
        if (v >= 7) {
          r.CtrlX2 = in.i16("az animáció sor");
          r.CtrlY2 = in.i16("az animáció sor");
        }
        r.Control = in.u8("az animáció sor");
        next.Anims[k].Rows.push_back(std::move(r));
      }
    }

    // Reached only when all sections were read, and the swaps do not throw, so the document
    // changes as a whole or not at all. Only the three lists move: callbacks, undo history and
    // SavedImage stay with this object.
    Sprites.swap(next.Sprites);
    Scenes.swap(next.Scenes);
    Anims.swap(next.Anims);
    // The lists were refilled: nothing is selected in them.
    SelectedScene = -1;
    SelectedAnim = -1;
    return true;
  } catch (const Refused& e) {
    if (error) *error = std::string("Hibás munkalap: ") + e.what() + ".";
  } catch (const std::bad_alloc&) {
    if (error) *error = "Hibás munkalap: nincs elég memória a beolvasásához.";
  }
  return false;
}

bool Worksheet::SaveWorksheet(const std::string& path, std::string* error) {
  size_t rows = 0, animRows = 0;
  for (const SceneHeadElement& h : Scenes) rows += h.Rows.size();
  for (const AnimHeadElement& a : Anims) animRows += a.Rows.size();
  // The file stores these counts in 16 bits, rows as totals over all scenes or animations. Without
  // the check 65536 rows would be written as 0.
  if (Scenes.size() > 0xFFFF || rows > 0xFFFF || Anims.size() > 0xFFFF || animRows > 0xFFFF) {
    if (error)
      *error = path + ": a munkalapon túl sok pálya, animáció vagy sor van (legfeljebb 65535).";
    return false;
  }
  const Bytes data = WriteWorksheet();
  if (!base::files::writeFile(path, data, error)) return false;
  // Set only after the write succeeded, so a failed save leaves Modified as it was.
  SavedImage = data;
  return true;
}

bool Worksheet::LoadWorksheet(const std::string& path, std::string* error) {
  const auto data = base::files::readFile(path);
  if (!data) {
    if (error) *error = path + ": a fájl nem olvasható (nem létezik, vagy 32 MB-nál nagyobb).";
    return false;
  }
  std::string why;
  if (!ReadWorksheet(data->data(), data->size(), &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  SelectedScene = Scenes.empty() ? -1 : 0;
  // Row 0 of the grid is its header, so 1 is the first data row.
  SelectedSceneRow = !Scenes.empty() && !Scenes[0].Rows.empty() ? 1 : -1;
  SelectedAnim = Anims.empty() ? -1 : 0;
  SelectedAnimRow = !Anims.empty() && !Anims[0].Rows.empty() ? 1 : -1;
  SelectedSprite = Sprites.empty() ? -1 : 0;
  SelectionRect = {-1, -1, -1, -1};
  // The opened file starts its own history: an undo must never bring back
  // the document that was open before under this file's name.
  UndoSnapshots.clear();
  UndoIndex = -1;
  // Comes after the selection is set, as the snapshot stores that too. Undo cannot go back behind
  // this first state.
  if (!Sprites.empty()) PushUndoSnapshot();
  // The image is in the current format, so a file of an older version does not show as modified
  // right after loading.
  MarkSaved();
  if (OnDocumentReplaced) OnDocumentReplaced();
  return true;
}

// Records the document as it is now, so it belongs after a change, not before; Undo then steps to
// the entry in front of it.
int Worksheet::PushUndoSnapshot() {
  // Drops the undone states: with UndoIndex 2 among 5 snapshots, 3 are kept and the new one
  // becomes index 3, which leaves nothing to redo.
  if (UndoIndex < static_cast<int>(UndoSnapshots.size()) - 1)
    UndoSnapshots.resize(static_cast<size_t>(UndoIndex + 1));
  UndoElement snap;
  snap.Data = WriteWorksheet();
  snap.Sprite = SelectedSprite;
  snap.Scene = SelectedScene;
  snap.SceneRow = SelectedSceneRow;
  snap.Anim = SelectedAnim;
  snap.AnimRow = SelectedAnimRow;
  UndoSnapshots.push_back(std::move(snap));
  // The 101st snapshot pushes out the oldest, after which UndoIndex is 99 again.
  if (UndoSnapshots.size() > static_cast<size_t>(kMaxUndo))
    UndoSnapshots.erase(UndoSnapshots.begin());
  UndoIndex = static_cast<int>(UndoSnapshots.size()) - 1;
  // Ends a run of typing; RecordTypedEdit sets the field again after its own push.
  TypedField = nullptr;
  if (OnSnapshotPushed) OnSnapshotPushed();
  return UndoIndex;
}

void Worksheet::RecordTypedEdit(const void* field) {
  // Any other push since this field's last key has cleared TypedField.
  const bool sameTyping = field == TypedField && UndoIndex >= 0 &&
                          UndoIndex == static_cast<int>(UndoSnapshots.size()) - 1;
  // After an Undo the index is not the newest, and after loading a file without sprites the
  // history is empty; in both cases the next key pushes a snapshot instead of rewriting one.
  if (sameTyping) {
    // Only Data is renewed; the selection stays as it was at the first key. Three letters typed in
    // a row thus share one snapshot, and one Undo takes back all three.
    UndoSnapshots[static_cast<size_t>(UndoIndex)].Data = WriteWorksheet();
    if (OnSnapshotPushed) OnSnapshotPushed();
  } else {
    PushUndoSnapshot();
  }
  TypedField = field;
}

void Worksheet::Undo() {
  // Index 0 is the oldest state kept, with nothing before it; -1 means an empty history.
  if (UndoIndex > 0) {
    --UndoIndex;
    RestoreSnapshot();
  }
}

void Worksheet::Redo() {
  // The size becomes int before the subtraction, so an empty history gives -1 and not a huge
  // unsigned number.
  if (UndoIndex < static_cast<int>(UndoSnapshots.size()) - 1) {
    ++UndoIndex;
    RestoreSnapshot();
  }
}

void Worksheet::RestoreSnapshot() {
  if (UndoIndex < 0 || UndoIndex >= static_cast<int>(UndoSnapshots.size())) return;
  // The reference stays valid through the read below because ReadWorksheet does not touch
  // UndoSnapshots.
  const UndoElement& snap = UndoSnapshots[static_cast<size_t>(UndoIndex)];
  // Snapshots are images this writer made; they always read back.
  if (!ReadWorksheet(snap.Data.data(), snap.Data.size())) return;
  // Sprite, scene and animation indexes are checked against the lists just read. They have to be
  // set after ReadWorksheet, which resets the scene and animation selection to -1.
  SelectedSprite = snap.Sprite < static_cast<int>(Sprites.size()) ? snap.Sprite : -1;
  SelectedScene = snap.Scene >= 0 && snap.Scene < static_cast<int>(Scenes.size()) ? snap.Scene : -1;
  SelectedAnim = snap.Anim >= 0 && snap.Anim < static_cast<int>(Anims.size()) ? snap.Anim : -1;
  // The scene grid has a header row and at least one data row.
  const int gridRows =
      SelectedScene >= 0
          ? std::max<int>(static_cast<int>(Scenes[static_cast<size_t>(SelectedScene)].Rows.size()),
                          1) +
                1
          : 2;
  SelectedSceneRow = snap.SceneRow < gridRows - 1 ? snap.SceneRow : -1;
  SelectedAnimRow = snap.AnimRow;
  SelectionRect = {-1, -1, -1, -1};
  // Comes last so that views find the lists and the selection already restored. SavedImage is
  // untouched, so undoing back to the saved state makes Modified false again.
  if (OnDocumentReplaced) OnDocumentReplaced();
}

}  // namespace gfx
