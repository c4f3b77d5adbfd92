// The collision table of two fighters: a grid whose rows and columns are
// fighter frames (each also mirrored) and whose cells hold the range of
// distances "x1,x2" at which the row's frame hits the column's frame; the
// canvas that draws the pair side by side at the current distance; the
// table's text file and its export as assembler data. No widgets: the
// graphics frame's hidden page shows it.
//
// Cell texts and frame names are CP1250 bytes like the sprite names. Every
// operation that resolves a frame or reads a cell reports a bad name or
// number through its error text and changes nothing it had not changed yet.
#pragma once

#include <string>
#include <vector>

#include "gfx/Scene.h"
#include "gfx/Worksheet.h"

namespace gfx {

class CollisionTable {
 public:
  static constexpr const char* kInitialFrames =
      "karateka_15,karateka_17,karateka_21,karateka_23,karateka_25,karateka_58,karateka_56,"
      "karateka_63,karateka_44,karateka_44";
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 240;
  static constexpr uint8_t kBackground = 7;

  explicit CollisionTable(const Worksheet& sheet) : Sheet(sheet) {}

  const Worksheet& Sheet;
  std::vector<std::vector<std::string>> Cells;  // [row][column]; row 0 and column 0 are names
  ViewBuffer CollisionCanvas;
  int CollisionFixedX = 30;
  int CollisionMovingX = 10;
  int CollisionGrab = -1;
  int CollisionRow = 0;
  int CollisionCol = 0;

  int RowCount() const { return int(Cells.size()); }
  int ColCount() const { return Cells.empty() ? 0 : int(Cells[0].size()); }
  // The current distance, in units of 2 pixels.
  int Distance() const { return CollisionFixedX - CollisionMovingX; }

  void InitCollisionTable();
  bool SelectCell(int row, int col, std::string* error = nullptr);
  bool DrawCollisionPair(std::string* error = nullptr);
  bool DrawCollisionSprite(const std::string& name, int x, bool columnFighter,
                           std::string* error = nullptr);
  // Points are bitmap pixels (the view shows each 4 wide and 2 high).
  bool MouseDown(int bx, int by, std::string* error = nullptr);
  bool MouseMove(int bx, std::string* error = nullptr);
  void MouseUp() { CollisionGrab = -1; }

  void FromClick();
  void ToClick();
  void DelCellClick();
  // Adds the two rows of a sprite (and its mirror); false without one.
  bool AddRowClick(int selectedSprite);
  void DelRowClick();
  void DeleteCollisionRow(int r);
  void DeleteCollisionColumn(int c);

  // The table file: cells joined by ";", lines ended by CR LF.
  std::string TableText() const;
  // Replaces the grid by a file's text; an empty text is refused.
  bool LoadTableText(const std::string& text, std::string* error = nullptr);
  // The path a save writes: the file name gets the extension ".TazmorTable"
  // (everything after its first "." replaced); folders are left alone.
  static std::string TablePath(const std::string& path);
  bool SaveTable(const std::string& path, std::string* error = nullptr) const;
  bool LoadTable(const std::string& path, std::string* error = nullptr);

  // Puts every range in order and builds the export text; false (error set,
  // cells rewritten so far stay) on a cell that is not two numbers.
  bool ExportCollisionTable(std::string& text, std::string* error = nullptr);
  bool CheckCells(std::string* error = nullptr);

 private:
  struct Frame {
    const SpriteArrayElement* Sprite = nullptr;
    bool Mirrored = false;
    int Top = 0;
  };
  bool resolve(const std::string& name, Frame& frame, std::string* error) const;
  bool dataCellSelected() const;
  void setRangeEnd(bool first);
  bool scanCells(bool rewrite, std::vector<std::string>* values, std::string* error);
};

}  // namespace gfx
