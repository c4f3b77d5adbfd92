// The collision table without widgets: the initial grid, the pair drawn on
// the canvas, a hit range found by dragging two small frames, the cell
// buttons, the table file and the export text.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Files.h"
#include "gfx/CollisionTable.h"
#include "tests/base/TempDir.h"

namespace {

using gfx::CollisionTable;
using gfx::Worksheet;

int count(const gfx::ViewBuffer& b, uint8_t colour) {
  return int(std::count(b.Pixels.begin(), b.Pixels.end(), colour));
}

TEST(CollisionTable, InitialTableAndFile) {
  Worksheet w;
  CollisionTable t(w);
  t.InitCollisionTable();
  ASSERT_EQ(t.RowCount(), 21);
  ASSERT_EQ(t.ColCount(), 21);
  EXPECT_EQ(t.Cells[0][1], "karateka_15");
  EXPECT_EQ(t.Cells[0][2], "karateka_15_T");
  EXPECT_EQ(t.Cells[20][0], "karateka_44_T");
  EXPECT_EQ(t.Cells[19][0], "karateka_44");
  EXPECT_EQ(t.Distance(), 20);
  EXPECT_EQ(count(t.CollisionCanvas, 7), 128 * 240);
  const std::string text = t.TableText();
  EXPECT_EQ(text.rfind(";karateka_15;karateka_15_T;karateka_17;", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);

  tvc::test::TempDir dir;
  t.Cells[3][4] = "5,9";
  ASSERT_TRUE(t.SaveTable(dir.file("tabla.txt")));
  EXPECT_TRUE(base::files::exists(dir.file("tabla.TazmorTable")));
  CollisionTable again(w);
  ASSERT_TRUE(again.LoadTable(dir.file("tabla.TazmorTable")));
  EXPECT_EQ(again.Cells, t.Cells);

  // Loading an empty file is reported and leaves the grid alone.
  ASSERT_TRUE(base::files::writeFile(dir.file("ures.TazmorTable"), std::string()));
  std::string error;
  EXPECT_FALSE(again.LoadTable(dir.file("ures.TazmorTable"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(again.Cells, t.Cells);
  // Short lines give empty cells.
  ASSERT_TRUE(again.LoadTableText(";a;b\r\nx\r\n"));
  EXPECT_EQ(again.Cells, (std::vector<std::vector<std::string>>{{"", "a", "b"}, {"x", "", ""}}));
}

TEST(CollisionTable, TablePathTouchesTheFileNameOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/a.b/tabla.txt", "/home/a.b/tabla.TazmorTable"},
      {"/home/a.b/tabla", "/home/a.b/tabla.TazmorTable"},
      {"/home/a.b/t.x.y", "/home/a.b/t.TazmorTable"},
      {"/home/a/t.TazmorTable", "/home/a/t.TazmorTable"},
      {"tabla", "tabla.TazmorTable"},
  };
  for (const Case& c : cases) EXPECT_EQ(CollisionTable::TablePath(c.in), c.out) << c.in;
}

TEST(CollisionTable, FramesOnTheCanvas) {
  Worksheet w;
  const int c = w.AddSprite("c_3", 4, 1, 0, 0);
  w.Sprite(c).Pixels = {0x12, 0x03};
  const int k = w.AddSprite("k_44", 4, 2, 1, 0);
  w.Sprite(k).Pixels = {0x33, 0x33, 0x33, 0x33};
  CollisionTable t(w);
  t.InitCollisionTable();
  ASSERT_TRUE(t.LoadTableText(";k_44;c_3_T\r\nc_3;;\r\nc_3_T;;\r\n"));
  ASSERT_TRUE(t.SelectCell(1, 1));
  // Row frame at 2 x 30: values 1 2 0 3 through the row map; 0 is clear.
  const auto& cv = t.CollisionCanvas;
  EXPECT_EQ(cv.At(60, 239), 8);
  EXPECT_EQ(cv.At(61, 239), 14);
  EXPECT_EQ(cv.At(62, 239), 7);
  EXPECT_EQ(cv.At(63, 239), 2);
  // Column frame 44 has a fixed top row of 164, drawn with the column map.
  EXPECT_EQ(cv.At(20, 164), 15);
  EXPECT_EQ(cv.At(23, 165), 15);
  EXPECT_EQ(count(cv, 15), 8);
  ASSERT_TRUE(t.SelectCell(2, 2));  // both mirrored
  EXPECT_EQ(cv.At(60, 239), 2);
  EXPECT_EQ(cv.At(61, 239), 7);
  EXPECT_EQ(cv.At(62, 239), 14);
  EXPECT_EQ(cv.At(63, 239), 8);
  EXPECT_EQ(cv.At(20, 239), 15);  // column map value 3

  // A name without its sprite, or a frame number that is not a number, is
  // reported and keeps the last picture.
  const gfx::Bytes last = cv.Pixels;
  t.Cells[0][1] = "nincs_1";
  std::string error;
  EXPECT_FALSE(t.SelectCell(1, 1, &error));
  EXPECT_NE(error.find("nincs_1"), std::string::npos);
  EXPECT_EQ(cv.Pixels, last);
  w.Sprite(k).Name = "k_x";
  t.Cells[0][1] = "k_x";
  EXPECT_FALSE(t.SelectCell(1, 1, &error));
  EXPECT_EQ(cv.Pixels, last);
  t.Cells[1][1] = "1,y";
  EXPECT_FALSE(t.SelectCell(1, 1, &error));
  std::string text;
  EXPECT_FALSE(t.ExportCollisionTable(text, &error));
  EXPECT_FALSE(t.CheckCells(&error));
}

// Two 4 x 2 frames of colour value 3: the row frame sits at x 60..63; the
// column frame at 2m..2m+3 covers part of it for m = 29, 30, 31, that is at
// the distances 1, 0 and -1.
TEST(CollisionTable, HitRangeFoundByDraggingTwoFrames) {
  Worksheet w;
  for (const char* name : {"a_1", "b_2"}) {
    const int s = w.AddSprite(name, 4, 2, 1, 0);
    w.Sprite(s).Pixels = {0x33, 0x33, 0x33, 0x33};
  }
  CollisionTable t(w);
  t.InitCollisionTable();
  ASSERT_TRUE(t.LoadTableText(";b_2;b_2_T\r\na_1;;\r\na_1_T;;\r\n"));
  ASSERT_TRUE(t.SelectCell(1, 1));
  ASSERT_TRUE(t.MouseDown(2 * t.CollisionMovingX + 1, 239));
  EXPECT_EQ(t.CollisionGrab, 1);
  bool inRange = false;
  for (int m = 20; m <= 40; ++m) {
    ASSERT_TRUE(t.MouseMove(2 * m + 1));
    ASSERT_EQ(t.CollisionMovingX, m);
    const bool hit = count(t.CollisionCanvas, 2) < 8;  // the row frame is covered
    if (hit && !inRange) t.FromClick();
    if (!hit && inRange) {
      ASSERT_TRUE(t.MouseMove(2 * (m - 1) + 1));
      t.ToClick();
      ASSERT_TRUE(t.MouseMove(2 * m + 1));
    }
    inRange = hit;
  }
  t.MouseUp();
  EXPECT_EQ(t.CollisionGrab, -1);
  EXPECT_EQ(t.Cells[1][1], "1,-1");
  // A press beside the frame grabs nothing.
  ASSERT_TRUE(t.MouseDown(0, 0));
  EXPECT_EQ(t.CollisionGrab, -1);

  std::string text;
  ASSERT_TRUE(t.ExportCollisionTable(text));
  EXPECT_EQ(t.Cells[1][1], "-1,1");
  EXPECT_EQ(text,
            "\tCollisionValues\r\n\t\t\t\tdb\t-1,1 \r\n\tCollisionIndexes\r\n"
            "\t\t\t\tdb\t1,0\r\n\t\t\t\tdb\t0,0\r\n");
  // Selecting the cell shows the pair at the range's first distance.
  ASSERT_TRUE(t.SelectCell(1, 1));
  EXPECT_EQ(t.CollisionMovingX, 31);
}

TEST(CollisionTable, CellButtonsRowsAndExport) {
  Worksheet w;
  w.AddSprite("hero", 2, 2, 0, 0);
  CollisionTable t(w);
  t.InitCollisionTable();
  t.CollisionRow = 1;
  t.CollisionCol = 1;
  t.CollisionMovingX = 25;
  t.FromClick();
  EXPECT_EQ(t.Cells[1][1], "5,5");
  t.CollisionMovingX = 21;
  t.ToClick();
  EXPECT_EQ(t.Cells[1][1], "5,9");
  t.CollisionMovingX = 18;
  t.FromClick();
  EXPECT_EQ(t.Cells[1][1], "12,9");
  t.DelCellClick();
  EXPECT_EQ(t.Cells[1][1], "");
  t.Cells[1][1] = "12,20";
  t.SelectCell(1, 1);  // the karateka frames are not in this worksheet
  EXPECT_EQ(t.CollisionMovingX, 18);
  EXPECT_EQ(t.Distance(), 12);
  t.CollisionRow = 0;
  t.FromClick();  // a header cell stays
  EXPECT_EQ(t.Cells[0][1], "karateka_15");

  // Seventeen distinct values: 16 on the first line, one on the second; a
  // reversed range shares the index of its ordered twin.
  for (int i = 0; i < 17; ++i) t.Cells[1 + i][1] = std::to_string(i) + "," + std::to_string(i);
  t.Cells[18][2] = "3,0";
  t.Cells[18][3] = "0,3";
  std::string text;
  ASSERT_TRUE(t.ExportCollisionTable(text));
  EXPECT_EQ(t.Cells[18][2], "0,3");
  std::vector<std::string> lines;
  for (size_t at = 0, next; (next = text.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[1].rfind("\t\t\t\tdb\t0,0, 1,1, ", 0), 0u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 7), ", 15,15");
  EXPECT_EQ(lines[2], "\t\t\t\tdb\t16,16, 0,3 ");
  EXPECT_EQ(lines[3], "\tCollisionIndexes");
  EXPECT_EQ(lines[4], "\t\t\t\tdb\t1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(lines[21], "\t\t\t\tdb\t0,18,18,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

  // Rows go in pairs: the mirrored row takes the one above with it.
  EXPECT_FALSE(t.AddRowClick(-1));
  ASSERT_TRUE(t.AddRowClick(0));
  ASSERT_EQ(t.RowCount(), 23);
  EXPECT_EQ(t.Cells[22][0], "hero_T");
  t.CollisionRow = 22;
  t.DelRowClick();
  EXPECT_EQ(t.RowCount(), 21);
  EXPECT_EQ(t.CollisionRow, 20);
  t.CollisionRow = 1;
  t.DelRowClick();
  EXPECT_EQ(t.RowCount(), 19);
  EXPECT_EQ(t.Cells[1][0], "karateka_17");
  t.DeleteCollisionColumn(1);
  EXPECT_EQ(t.ColCount(), 20);
  EXPECT_EQ(t.Cells[0][1], "karateka_15_T");
  for (int i = 0; i < 30; ++i) t.DeleteCollisionRow(t.RowCount() - 1);
  EXPECT_EQ(t.RowCount(), 1);
}

}  // namespace
