#include "gfx/CollisionTable.h"

#include <algorithm>
#include <stdexcept>

#include "base/Files.h"
#include "gfx/SpritePixels.h"

namespace gfx {

namespace {

// Sprite colour value to colour index for the two fighters; values of 8 and
// more use the entry of their low three bits.
constexpr uint8_t kRowMap[8] = {0, 8, 14, 2, 4, 8, 6, 7};
constexpr uint8_t kColMap[8] = {0, 8, 14, 15, 4, 8, 6, 7};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A whole decimal integer, or false.
bool toInt(const std::string& s, int& value) {
  size_t used = 0;
  try {
    value = std::stoi(s, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == s.size();
}

std::string withoutT(std::string s) {
  for (size_t at; (at = s.find("_T")) != std::string::npos;) s.erase(at, 2);
  return s;
}

int fixedTop(int frame) {
  switch (frame) {
    case 42:
      return 175;
    case 43:
      return 167;
    case 44:
      return 164;
    case 62:
      return 173;
    case 63:
      return 161;
    case 64:
      return 171;
    case 77:
      return 181;
    default:
      return -1;
  }
}

}  // namespace

void CollisionTable::InitCollisionTable() {
  const std::vector<std::string> names = split(kInitialFrames, ',');
  const size_t n = 2 * names.size() + 1;
  Cells.assign(n, std::vector<std::string>(n));
  for (size_t k = 0; k < names.size(); ++k) {
    Cells[0][2 * k + 1] = Cells[2 * k + 1][0] = names[k];
    Cells[0][2 * k + 2] = Cells[2 * k + 2][0] = names[k] + "_T";
  }
  CollisionCanvas.Resize(kWidth, kHeight, kBackground);
  CollisionFixedX = 30;
  CollisionMovingX = 10;
  CollisionGrab = -1;
  CollisionRow = CollisionCol = 0;
}

bool CollisionTable::resolve(const std::string& name, Frame& frame, std::string* error) const {
  const std::string base = withoutT(name);
  const int s = Sheet.FindSpriteByName(base);
  if (s < 0) {
    if (error) *error = "Nincs ilyen sprite: " + base;
    return false;
  }
  int number = 0;
  const size_t us = base.find('_');
  if (us != std::string::npos && !toInt(base.substr(us + 1), number)) {
    if (error) *error = "'" + base.substr(us + 1) + "' nem érvényes egész szám.";
    return false;
  }
  frame.Sprite = &Sheet.Sprites[size_t(s)];
  frame.Mirrored = name.find("_T") != std::string::npos;
  const int top = fixedTop(number);
  frame.Top = top >= 0 ? top : kHeight - frame.Sprite->Height;
  return true;
}

bool CollisionTable::DrawCollisionSprite(const std::string& name, int p, bool columnFighter,
                                         std::string* error) {
  Frame f;
  if (!resolve(name, f, error)) return false;
  const SpriteArrayElement& s = *f.Sprite;
  const int w = s.Width, rowBytes = w / 2;
  if (s.Pixels.size() < size_t(rowBytes) * s.Height) return true;
  const uint8_t* map = columnFighter ? kColMap : kRowMap;
  for (int r = 0; r < s.Height; ++r) {
    const int y = f.Top + r;
    if (y >= kHeight) break;
    if (y < 0) continue;
    for (int k = 0; k < rowBytes * 2; ++k) {
      const uint8_t b = s.Pixels[size_t(r) * size_t(rowBytes) + size_t(k / 2)];
      const int v = k & 1 ? b & 15 : b >> 4;
      const int mapped = s.Type >= 2 ? s.Palette[size_t(v & 3)] : v;
      const int x = f.Mirrored ? 2 * p + w - 1 - k : 2 * p + k;
      // The opaque types draw every pixel, the others neither 0 nor what
      // they leave transparent.
      if (x >= 0 && x < kWidth && ((s.Type & 1) || (v != 0 && !PixelTransparent(s.Type, v))))
        CollisionCanvas.Pixels[size_t(y) * kWidth + size_t(x)] = map[mapped & 7];
    }
  }
  return true;
}

bool CollisionTable::DrawCollisionPair(std::string* error) {
  if (CollisionCanvas.Empty()) CollisionCanvas.Resize(kWidth, kHeight, kBackground);
  // Drawn into a copy first, so that a bad name keeps the last picture.
  const Bytes last = CollisionCanvas.Pixels;
  CollisionCanvas.Fill(kBackground);
  const bool ok =
      CollisionRow < RowCount() && CollisionCol < ColCount() &&
      DrawCollisionSprite(Cells[size_t(CollisionRow)][0], CollisionFixedX, false, error) &&
      DrawCollisionSprite(Cells[0][size_t(CollisionCol)], CollisionMovingX, true, error);
  if (!ok) CollisionCanvas.Pixels = last;
  return ok;
}

bool CollisionTable::SelectCell(int row, int col, std::string* error) {
  CollisionRow = row;
  CollisionCol = col;
  CollisionGrab = -1;
  if (row > 0 && col > 0 && row < RowCount() && col < ColCount()) {
    const std::string& cell = Cells[size_t(row)][size_t(col)];
    const size_t comma = cell.find(',');
    if (comma != std::string::npos) {
      int x1 = 0;
      if (!toInt(cell.substr(0, comma), x1)) {
        if (error) *error = "'" + cell.substr(0, comma) + "' nem érvényes egész szám.";
        return false;
      }
      CollisionMovingX = CollisionFixedX - x1;
    }
  }
  return DrawCollisionPair(error);
}

bool CollisionTable::MouseDown(int bx, int by, std::string* error) {
  CollisionGrab = -1;
  if (CollisionCol >= ColCount() || ColCount() == 0) return true;
  Frame f;
  if (!resolve(Cells[0][size_t(CollisionCol)], f, error)) return false;
  const int left = 2 * CollisionMovingX;
  if (f.Top <= by && by <= f.Top + f.Sprite->Height && left <= bx && bx <= left + f.Sprite->Width)
    CollisionGrab = bx - left;
  return true;
}

bool CollisionTable::MouseMove(int bx, std::string* error) {
  if (CollisionGrab < 0) return true;
  CollisionMovingX = (bx - CollisionGrab) / 2;
  return DrawCollisionPair(error);
}

bool CollisionTable::dataCellSelected() const {
  return CollisionRow > 0 && CollisionCol > 0 && CollisionRow < RowCount() &&
         CollisionCol < ColCount();
}

// An empty cell becomes "d,d"; a range gets d as its first or second end.
void CollisionTable::setRangeEnd(bool first) {
  if (!dataCellSelected()) return;
  std::string& cell = Cells[size_t(CollisionRow)][size_t(CollisionCol)];
  const std::string d = std::to_string(Distance());
  const size_t comma = cell.find(',');
  if (cell.empty())
    cell = d + "," + d;
  else if (comma != std::string::npos)
    cell = first ? d + cell.substr(comma) : cell.substr(0, comma + 1) + d;
}

void CollisionTable::FromClick() { setRangeEnd(true); }
void CollisionTable::ToClick() { setRangeEnd(false); }

void CollisionTable::DelCellClick() {
  if (dataCellSelected()) Cells[size_t(CollisionRow)][size_t(CollisionCol)].clear();
}

bool CollisionTable::AddRowClick(int selectedSprite) {
  if (selectedSprite < 0 || selectedSprite >= int(Sheet.Sprites.size()) || Cells.empty())
    return false;
  const std::string& name = Sheet.Sprites[size_t(selectedSprite)].Name;
  std::vector<std::string> row(static_cast<size_t>(ColCount()));
  row[0] = name;
  Cells.push_back(row);
  row[0] = name + "_T";
  Cells.push_back(row);
  return true;
}

void CollisionTable::DelRowClick() {
  const int r = CollisionRow;
  if (r <= 0 || r >= RowCount()) return;
  if (Cells[size_t(r)][0].find("_T") != std::string::npos) {
    DeleteCollisionRow(r);
    DeleteCollisionRow(r - 1);
    CollisionRow = std::min(r - 1, RowCount() - 1);
  } else {
    DeleteCollisionRow(r + 1);
    DeleteCollisionRow(r);
    CollisionRow = std::min(r, RowCount() - 1);
  }
}

// The grid keeps at least one row and one column.
void CollisionTable::DeleteCollisionRow(int r) {
  if (r < 0 || r >= RowCount() || RowCount() <= 1) return;
  Cells.erase(Cells.begin() + r);
}

void CollisionTable::DeleteCollisionColumn(int c) {
  if (c < 0 || c >= ColCount() || ColCount() <= 1) return;
  for (auto& row : Cells) row.erase(row.begin() + c);
  if (CollisionCol >= ColCount()) CollisionCol = ColCount() - 1;
}

std::string CollisionTable::TableText() const {
  std::string text;
  for (const auto& row : Cells) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) text += ';';
      text += row[c];
    }
    text += "\r\n";
  }
  return text;
}

bool CollisionTable::LoadTableText(const std::string& text, std::string* error) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) {
    if (error) *error = "A tábla fájl üres.";
    return false;
  }
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  const size_t cols = split(lines[0], ';').size();
  std::vector<std::vector<std::string>> cells(lines.size(), std::vector<std::string>(cols));
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string> fields = split(lines[r], ';');
    for (size_t c = 0; c < cols && c < fields.size(); ++c) cells[r][c] = fields[c];
  }
  Cells.swap(cells);
  return true;
}

std::string CollisionTable::TablePath(const std::string& path) {
  const std::string name = base::files::fileNameOf(path);
  if (name.find(".TazmorTable") != std::string::npos) return path;
  const std::string folder = path.substr(0, path.size() - name.size());
  const size_t dot = name.find('.');
  return folder + (dot == std::string::npos ? name + ".TazmorTable"
                                            : name.substr(0, dot + 1) + "TazmorTable");
}

bool CollisionTable::SaveTable(const std::string& path, std::string* error) const {
  return base::files::writeFile(TablePath(path), TableText(), error);
}

bool CollisionTable::LoadTable(const std::string& path, std::string* error) {
  const auto text = base::files::readText(path);
  if (!text) {
    if (error) *error = path + ": a fájl nem olvasható.";
    return false;
  }
  return LoadTableText(*text, error);
}

bool CollisionTable::scanCells(bool rewrite, std::vector<std::string>* values, std::string* error) {
  for (int r = 1; r < RowCount(); ++r)
    for (int c = 1; c < ColCount(); ++c) {
      std::string& cell = Cells[size_t(r)][size_t(c)];
      if (cell.empty()) continue;
      std::string value = cell;
      const size_t comma = cell.find(',');
      if (comma != std::string::npos) {
        int a = 0, b = 0;
        if (!toInt(cell.substr(0, comma), a) || !toInt(cell.substr(comma + 1), b)) {
          if (error) *error = "'" + cell + "' nem két egész szám.";
          return false;
        }
        value = std::to_string(std::min(a, b)) + "," + std::to_string(std::max(a, b));
        if (rewrite) cell = value;
      }
      if (values && std::find(values->begin(), values->end(), value) == values->end())
        values->push_back(value);
    }
  return true;
}

bool CollisionTable::CheckCells(std::string* error) { return scanCells(false, nullptr, error); }

bool CollisionTable::ExportCollisionTable(std::string& text, std::string* error) {
  std::vector<std::string> values;
  if (!scanCells(true, &values, error)) return false;
  text = "\tCollisionValues\r\n";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % 16 == 0) text += "\t\t\t\tdb\t";
    text += values[i];
    if (i % 16 == 15)
      text += "\r\n";
    else if (i + 1 < values.size())
      text += ", ";
  }
  text += " \r\n\tCollisionIndexes\r\n";
  for (int r = 1; r < RowCount(); ++r) {
    text += "\t\t\t\tdb\t";
    for (int c = 1; c < ColCount(); ++c) {
      if (c > 1) text += ",";
      const std::string& cell = Cells[size_t(r)][size_t(c)];
      const auto at = std::find(values.begin(), values.end(), cell);
      text += cell.empty() ? "0" : std::to_string(at - values.begin() + 1);
    }
    text += "\r\n";
  }
  return true;
}

}  // namespace gfx
