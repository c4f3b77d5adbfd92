#include "gfx/GraphicsExport.h"

#include <algorithm>
#include <array>

#include "asm/CSymbolLabel.h"
#include "asm/DataLines.h"
#include "asm/z80asm.h"
#include "base/Text.h"
#include "gfx/SpriteEdit.h"
#include "gfx/Tvcsprite.h"
#include "gfx/Zx7compress.h"

namespace gfx {
namespace {

using base::text::msg;

// The export's blocks (UTF-8 here, CP1250 in the store), after the sprite
// templates.
const char* const kExportTemplates =
    "SablonDbBlock\r\n"
    "\t\t\t\tdb\t\r\n"
    "end\r\n"
    "SablonSpritesBlock\r\n"
    "\t;{   Sprite-ok adatai (Automatikusan beemelve!)\r\n"
    "\tSpriteCount\t\tdb $sprCnt$\r\n"
    "\tSpriteIndexArray:\r\n"
    "$sprIndexData$\r\n"
    "\r\n"
    "\tSpriteDataBuffer\tds\t$sprBfrSize$,0\r\n"
    "\tDecompressBuffer\tds\t$sprDecompBfrSize$,0\r\n"
    "\r\n"
    "\tSpriteBaseAddr:\r\n"
    "$sprData$\r\n"
    "\t;}\r\n"
    "end\r\n"
    "SablonSceneBlock\r\n"
    "\t;{   A Scene-ek adatai (Automatikusan beemelve!)\r\n"
    "\tSceneCount\t\tdb $sceneCnt$\r\n"
    "\tSceneIndexArray:\r\n"
    "$sceneIndexData$\r\n"
    "\tSceneBaseAddr:\r\n"
    "$sceneData$\r\n"
    "\t;}\r\n"
    "end\r\n"
    "SablonSceneRowBlockVModeDim\r\n"
    "\t\t\t\tdb\t$vidMode$,$sceneRowCnt$\t\t; video mód, scene sorok száma\r\n"
    "\t\t\t\tdw\t$sceneWidth$,$sceneHeigth$\t; a scene szélessége, magassága\r\n"
    "\t\t\t\tdb\t$pal$\t; A paletta / háttér szín\r\n"
    " $sceneRowData$\t\t\t\t\r\n"
    "end\r\n"
    "SablonSceneRowBlockDim\r\n"
    "\t\t\t\tdb\t$sceneRowCnt$\t\t;  scene sorok száma\r\n"
    "\t\t\t\tdw\t$sceneWidth$,$sceneHeigth$\t; a scene szélessége, magassága\r\n"
    "\t\t\t\tdb\t$pal$\t; A paletta / háttér szín\r\n"
    " $sceneRowData$\t\t\t\t\r\n"
    "end\r\n"
    "SablonSceneRowBlockVMode\r\n"
    "\t\t\t\tdb\t$vidMode$,$sceneRowCnt$\t\t; video mód, scene sorok száma\r\n"
    "\t\t\t\tdb\t$pal$\t; A paletta / háttér szín\r\n"
    " $sceneRowData$\t\t\t\t\r\n"
    "end\r\n"
    "SablonSceneRowBlock\r\n"
    "\t\t\t\tdb\t$sceneRowCnt$\t\t;  scene sorok száma\r\n"
    "\t\t\t\tdb\t$pal$\t; A paletta / háttér szín\r\n"
    " $sceneRowData$\t\t\t\t\r\n"
    "end\r\n"
    "SablonAnimBlock\r\n"
    "\t;{   A Animok adatai (Automatikusan beemelve!)\r\n"
    "\tAnimCount\t\tdb $animCnt$\r\n"
    "\tAnimIndexArray:\r\n"
    "$animIndexData$\r\n"
    "\tAnimBaseAddr:\r\n"
    "$animData$\r\n"
    "\t;}\r\n"
    "end\r\n"
    "SablonAnimRowBlock\r\n"
    "\t\t\t\tdb\t$animRowCnt$,$animHeadFlag$\t\t; Anim kocka szám. Anim flag. 7. bit: loop\r\n"
    "$animRowData$\t\t\t\t\r\n"
    "end\r\n"
    "SablonAnimRowBlockNoFlag\r\n"
    "\t\t\t\tdb\t$animRowCnt$\t\t; Anim kocka szám.\r\n"
    "$animRowData$\t\t\t\t\r\n"
    "end\r\n";

constexpr const char* kDataStart = "START_GFX_DATA";
constexpr const char* kDataEnd = "END_GFX_DATA";
constexpr const char* kDefinesStart = "START_GFX_DEFINES";
constexpr const char* kDefinesEnd = "END_GFX_DEFINES";
constexpr const char* kAsmComment =
    "#asm   /* A grafikus munkaasztalból importált adatok. NE VÁLTOZTASD MEG! */\r\n";

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string spriteSymbol(const std::string& name) { return "SPR_IND_" + base::text::upper(name); }
std::string spriteSymbol(const SpriteArrayElement& s) { return spriteSymbol(s.Name); }

bool exported(const SpriteArrayElement& s) { return (s.Flags & 0x40) == 0; }

// What a sprite's export defines in a program of one kind.
std::array<std::string, 2> exportedNames(const std::string& name, bool cTarget) {
  return {cTarget ? asmtext::CSymbolLabel(name) : name, spriteSymbol(name)};
}

void put16(Bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

const std::vector<std::string>& ExportOwnLabels() {
  // The labels of the blocks above and of the base address table.
  static const std::vector<std::string> labels = {"SpriteCount",
                                                  "SpriteIndexArray",
                                                  "SpriteDataBuffer",
                                                  "DecompressBuffer",
                                                  "SpriteBaseAddr",
                                                  "SceneCount",
                                                  "SceneIndexArray",
                                                  "SceneBaseAddr",
                                                  "AnimCount",
                                                  "AnimIndexArray",
                                                  "AnimBaseAddr",
                                                  "GfxBaseAddr",
                                                  asmtext::CSymbolLabel("GraphicsBaseAddr")};
  return labels;
}

namespace {
std::function<bool(const std::string&)>& libraryLabels() {
  static std::function<bool(const std::string&)> isLibraryLabel;
  return isLibraryLabel;
}
}  // namespace

void SetCLibraryLabels(std::function<bool(const std::string&)> isLibraryLabel) {
  libraryLabels() = std::move(isLibraryLabel);
}

std::optional<std::string> CProgramLabelClash(const std::string& name) {
  // The compiler calls the program's main function by its label, and Fast C
  // keeps its locals after the label with "_data_area".
  static const std::vector<std::string> compilers = {asmtext::CSymbolLabel("main"),
                                                     asmtext::CSymbolLabel("main_data_area")};
  const std::string label = asmtext::CSymbolLabel(name);
  const bool compiler = std::find(compilers.begin(), compilers.end(), label) != compilers.end();
  if (!compiler && !(libraryLabels() && libraryLabels()(label))) return std::nullopt;
  return "A(z) " + quoted(name) + " sprite neve C programban olyan címkét adna (" + label +
         "), amelyet a " + (compiler ? "C fordító" : "rutinkönyvtár") +
         " is használ: válasszon másik nevet!";
}

std::optional<std::string> ExportNameClash(const Worksheet& sheet, const std::string& name,
                                           int self, bool exportedOnly) {
  // Where the target is not known yet, the C program's own labels count too.
  if (!exportedOnly)
    if (auto clash = CProgramLabelClash(name)) return clash;
  const std::vector<std::string>& own = ExportOwnLabels();
  for (const bool cTarget : {false, true})
    for (const std::string& mine : exportedNames(name, cTarget)) {
      if (std::find(own.begin(), own.end(), mine) != own.end())
        return "A(z) " + quoted(name) + " sprite neve az export saját címkéjét adná (" + mine +
               "): válasszon másik nevet!";
      for (size_t i = 0; i < sheet.Sprites.size(); ++i) {
        const SpriteArrayElement& other = sheet.Sprites[i];
        if (static_cast<int>(i) == self || (exportedOnly && !exported(other))) continue;
        for (const std::string& theirs : exportedNames(other.Name, cTarget))
          if (theirs == mine)
            return "A(z) " + quoted(name) + " és a(z) " + quoted(other.Name) +
                   " sprite ugyanazt a nevet adná az exportban (" + mine +
                   "): nevezze át az egyiket!";
      }
    }
  return std::nullopt;
}

const TemplateStore& exportTemplates() {
  static const TemplateStore store(spriteTemplateText() + msg(kExportTemplates));
  return store;
}

// ---------------------------------------------------------------------------
// Marker lines of the target source.

bool IsMarkerLine(const std::string& line) {
  std::string spaced = line;
  std::replace(spaced.begin(), spaced.end(), '\t', ' ');
  const size_t pragma = spaced.find("#pragma");
  return pragma != std::string::npos && spaced.find(" rem ", pragma + 7) != std::string::npos;
}

int FindMarkerLines(const std::string& startWord, const std::string& endWord,
                    const base::StringList& lines, int& endLine) {
  int start = -1;
  endLine = -1;
  for (int i = 0; i < lines.count(); ++i) {
    if (!IsMarkerLine(lines[i])) continue;
    if (lines[i].find(startWord) != std::string::npos) start = i;
    if (lines[i].find(endWord) != std::string::npos) {
      endLine = i;
      break;
    }
  }
  return start;
}

int CountMarkerLines(const std::string& word, const base::StringList& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return IsMarkerLine(l) && l.find(word) != std::string::npos;
  }));
}

void ReplaceLines(int start, int end, base::StringList& lines, const std::string& text) {
  base::StringList replacement;
  replacement.setText(text);
  const int n = replacement.count();
  if (n == 0 || start < 0 || end < start || end >= lines.count()) return;
  int span = end - start + 1;
  for (; span > n; --span) lines.remove(start);
  for (; span < n; ++span) lines.insert(start, " ");
  for (int i = 0; i < n; ++i) lines.put(start + i, replacement[i]);
}

void InsertLinesAt(int index, const std::string& text, base::StringList& lines) {
  base::StringList inserted;
  inserted.setText(text);
  index = std::clamp(index, 0, lines.count());
  for (int i = 0; i < inserted.count(); ++i) lines.insert(index + i, inserted[i]);
}

int FindEndOptionsLine(const base::StringList& lines) {
  for (int i = 0; i < lines.count(); ++i)
    if (lines[i].find("#endoption") != std::string::npos) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// The export.

GraphicsExport::GraphicsExport(Worksheet& sheet)
    : sheet_(sheet), sprite_(std::make_unique<TVCSprite>()) {
  sprite_->OnGetTemplate = [](const std::string& name) {
    return exportTemplates().GetTemplateBlock(name);
  };
  sprite_->OnListPlaceholders = [](const std::string& name, base::StringList& list) {
    exportTemplates().ListTemplatePlaceholders(name, list);
  };
  sprite_->OnFormatBytes = [this](const Bytes& values, int& count, int last) {
    return OnFormatBytes ? OnFormatBytes(values, count, last)
                         : asmtext::FormatDbLines(values, count, last);
  };
}

GraphicsExport::~GraphicsExport() = default;

int GraphicsExport::XDivisor(int videoMode) {
  switch (videoMode) {
    case 2:
      return 2;
    case 1:
      return 4;
    default:
      return 1;
  }
}

void GraphicsExport::ClearExportBuffers() {
  ExportSpriteIndex.clear();
  ExportSceneIndex.clear();
  ExportAnimIndex.clear();
  ExportSceneRows.clear();
  ExportAnimRows.clear();
}

std::string GraphicsExport::formatBytes(const Bytes& values) {
  return OnFormatBytes ? OnFormatBytes(values, ExportedBytes, 31)
                       : asmtext::FormatDbLines(values, ExportedBytes, 31);
}

std::string GraphicsExport::formatWords(const std::vector<uint16_t>& values) {
  return OnFormatWords ? OnFormatWords(values, ExportedBytes, 31)
                       : asmtext::FormatDwLines(values, ExportedBytes, 31);
}

int GraphicsExport::spriteTextBytes(const std::string& text) {
  if (!measure_) measure_ = std::make_unique<z80asm>();
  base::StringList lines;
  lines.setText(text);
  measure_->Assemble(lines, "sprite.zq80asm");
  if (measure_->ErrorCount != 0) return static_cast<int>(sprite_->EncodedImage.size());
  return static_cast<int>(measure_->ProgramBytes().size());
}

bool GraphicsExport::refuse(const std::string& why) {
  Error = why;
  return false;
}

int GraphicsExport::SceneRowRecordSize(const SceneRowElement& row) {
  int size = row.WideCoords ? 7 : 5;
  if (row.RepeatX > 1) size += row.DeltaXY != 0 ? 3 : 2;
  if (row.RepeatY > 1) size += 2;
  return size + row.ExtraCount;
}

int GraphicsExport::AnimRowRecordSize(const AnimRowElement& row) {
  int size = 4;
  if (row.CtrlX1 >= 0 || row.CtrlY1 >= 0) size += 2;
  if (row.CtrlX2 >= 0 || row.CtrlY2 >= 0) size += 2;
  return size;
}

int GraphicsExport::spriteNumber(const std::string& name, bool keepIndex) const {
  const int index = sheet_.FindSpriteByName(name);
  if (index < 0) return 0xFF;
  int number = index;
  if (!keepIndex)
    for (int i = 0; i < index; ++i)
      if (!exported(sheet_.Sprites[static_cast<size_t>(i)])) --number;
  return number;
}

bool GraphicsExport::refuseSpriteNumber(const std::string& where, const std::string& sprite,
                                        int number) {
  return refuse(where + msg(" a(z) ") + quoted(sprite) +
                msg(" sprite-ot használja, amelynek száma ") + std::to_string(number) +
                msg(", de egy sprite száma egy byte, legfeljebb 255."));
}

void GraphicsExport::EncodeSceneRow(int scene, int row, int videoMode, bool keepIndex) {
  const SceneRowElement& r = sheet_.SceneRow(scene, row);
  Bytes& out = ExportSceneRows;
  uint8_t flag = r.Flags & 0x80;
  if (r.RepeatX > 1) flag |= 0x40;
  if (r.RepeatX > 1 && r.DeltaXY != 0) flag |= 0x20;
  if (r.RepeatY > 1) flag |= 0x10;
  if (!r.WideCoords) flag |= 0x08;
  flag |= r.ExtraCount & 7;
  out.push_back(flag);
  out.push_back(static_cast<uint8_t>(spriteNumber(r.SpriteName, keepIndex)));
  out.push_back(r.Tag);
  const int divisor = XDivisor(videoMode);
  const int x = r.X / divisor;
  if (r.WideCoords) {
    put16(out, x);
    put16(out, r.Y);
  } else {
    out.push_back(static_cast<uint8_t>(x & 0xFF));
    out.push_back(static_cast<uint8_t>(r.Y & 0xFF));
  }
  if (r.RepeatX > 1) {
    out.push_back(r.RepeatX);
    out.push_back(static_cast<uint8_t>((r.DeltaXX / divisor) & 0xFF));
    if (r.DeltaXY != 0) out.push_back(static_cast<uint8_t>(r.DeltaXY));
  }
  if (r.RepeatY > 1) {
    out.push_back(r.RepeatY);
    out.push_back(static_cast<uint8_t>(r.DeltaY));
  }
  out.insert(out.end(), r.Extra.begin(), r.Extra.begin() + std::min<int>(r.ExtraCount, 8));
}

uint8_t GraphicsExport::animX(int anim, int row, int divisor, bool relativeX, bool first) const {
  const AnimRowElement& r = sheet_.AnimRow(anim, row);
  if (!relativeX) return static_cast<uint8_t>((r.X / divisor) & 0xFF);
  if (first) return 0;
  return static_cast<uint8_t>(((r.X - sheet_.AnimRow(anim, row - 1).X) / divisor) & 0xFF);
}

uint8_t GraphicsExport::animY(int anim, int row, bool relativeY, bool first) const {
  const AnimRowElement& r = sheet_.AnimRow(anim, row);
  if (!relativeY) return static_cast<uint8_t>(r.Y & 0xFF);
  if (first) return 0;
  return static_cast<uint8_t>((r.Y - sheet_.AnimRow(anim, row - 1).Y) & 0xFF);
}

void GraphicsExport::EncodeAnimRow(int anim, int row, int divisor, bool relativeY, bool relativeX,
                                   bool first) {
  const AnimRowElement& r = sheet_.AnimRow(anim, row);
  const bool point1 = r.CtrlX1 >= 0 || r.CtrlY1 >= 0;
  const bool point2 = r.CtrlX2 >= 0 || r.CtrlY2 >= 0;
  uint8_t flag = r.Control & 0x80;
  if (point1) flag |= 0x40;
  if (point2) flag |= 0x20;
  if (!relativeY && r.Y < 0) flag |= 0x01;
  Bytes& out = ExportAnimRows;
  out.push_back(flag);
  out.push_back(static_cast<uint8_t>(sheet_.FindSpriteByName(r.SpriteName) & 0xFF));
  out.push_back(animX(anim, row, divisor, relativeX, first));
  out.push_back(animY(anim, row, relativeY, first));
  if (point1) {
    out.push_back(static_cast<uint8_t>(((r.CtrlX1 - r.X) / divisor) & 0xFF));
    out.push_back(static_cast<uint8_t>((r.CtrlY1 - r.Y) & 0xFF));
  }
  if (point2) {
    out.push_back(static_cast<uint8_t>(((r.CtrlX2 - r.X) / divisor) & 0xFF));
    out.push_back(static_cast<uint8_t>((r.CtrlY2 - r.Y) & 0xFF));
  }
}

void GraphicsExport::EncodeAnimRowMin(int anim, int row, int divisor, bool relativeY,
                                      bool relativeX, bool first) {
  const AnimRowElement& r = sheet_.AnimRow(anim, row);
  const int index = sheet_.FindSpriteByName(r.SpriteName) & 0xFF;
  ExportAnimRows.push_back(static_cast<uint8_t>(((r.Control & 0x80) + index) & 0xFF));
  ExportAnimRows.push_back(animX(anim, row, divisor, relativeX, first));
  ExportAnimRows.push_back(animY(anim, row, relativeY, first));
}

std::string GraphicsExport::spriteSymbols(bool cTarget, std::string* defines) const {
  int last = -1;
  for (size_t i = 0; i < sheet_.Sprites.size(); ++i)
    if (exported(sheet_.Sprites[i])) last = static_cast<int>(i);
  if (sheet_.Sprites.empty()) return "";
  if (cTarget) {
    std::string block = msg("#pragma rem START_GFX_DEFINES\t\t// NE VÁLTOZTASD!\r\n");
    int n = 0;
    for (const SpriteArrayElement& s : sheet_.Sprites)
      if (exported(s)) block += "\r\n#define " + spriteSymbol(s) + "\t" + std::to_string(n++);
    *defines = block + "\r\n" + "\r\n#pragma rem END_GFX_DEFINES\r\n";
    return "";
  }
  std::string text =
      msg("\t;{\tEnumerált sprite indexek. Célszerű a főprogram elejére másolni!\r\n");
  bool first = true;
  for (size_t i = 0; i < sheet_.Sprites.size(); ++i) {
    const SpriteArrayElement& s = sheet_.Sprites[i];
    if (!exported(s)) continue;
    text += first ? "\t\t\t\tenum\t" : "\t\t\t\t\t";
    first = false;
    text += spriteSymbol(s);
    if (static_cast<int>(i) != last) text += ",";
    if (!s.Comment.empty()) text += "\t\t;" + s.Comment;
    text += "\r\n";
  }
  return text + "\r\n\t\t;}\r\n";
}

// A worksheet may hold names the dialogs no longer take: such a name would be
// read as an expression or stop the build, and a name that another exported
// name or the export's own label already stands for would be defined twice.
bool GraphicsExport::spriteNamesAreLabels(bool cTarget) {
  for (size_t i = 0; i < sheet_.Sprites.size(); ++i) {
    const SpriteArrayElement& s = sheet_.Sprites[i];
    if (!exported(s)) continue;
    if (!SpriteNameIsLabel(s.Name))
      return refuse(msg("A(z) ") + quoted(s.Name) + msg(" sprite neve nem írható címkének. ") +
                    msg(kSpriteNameCharsMessage));
    if (const auto clash = ExportNameClash(sheet_, s.Name, static_cast<int>(i), true))
      return refuse(msg(*clash));
    if (const auto clash = cTarget ? CProgramLabelClash(s.Name) : std::nullopt)
      return refuse(msg(*clash));
  }
  return true;
}

bool GraphicsExport::exportSprites(int flags, const std::string& prefix, std::string& block) {
  // SpriteCount and the sprite numbers of the scene rows are one byte each.
  const auto count = std::count_if(sheet_.Sprites.begin(), sheet_.Sprites.end(), exported);
  if (count > 255)
    return refuse(msg("A munkalapon ") + std::to_string(count) +
                  msg(" exportálandó sprite van, egy export legfeljebb 255 sprite-ot vihet."));
  if (!spriteNamesAreLabels(!prefix.empty())) return false;
  for (SpriteArrayElement& s : sheet_.Sprites) s.ExportUsed = 0;
  if (flags & gefScenes)
    for (const SceneHeadElement& head : sheet_.Scenes)
      for (const SceneRowElement& row : head.Rows) {
        const int s = sheet_.FindSpriteByName(row.SpriteName);
        if (s >= 0 && row.ExtraCount != 0) sheet_.Sprite(s).ExportUsed = 1;
      }
  int offset = 0, bufferSize = 0, decompressSize = 0;
  std::string data;
  for (SpriteArrayElement& s : sheet_.Sprites) {
    if (!exported(s)) continue;
    ExportSpriteIndex.push_back(static_cast<uint16_t>(offset));
    const bool paletted = s.Type >= 2 && s.Type <= 5;
    const int raw = sprite_->Convert(s.Name, s.Type, s.Width, s.Height, s.Flags, s.Pixels,
                                     paletted ? s.Palette.data() : nullptr);
    if (raw < 0) return refuse(sprite_->Error);
    // A width the editor no longer makes (a worksheet of an older version):
    // the columns beyond the last whole byte are not written, and the user
    // is told so.
    const int written = sprite_->BytesPerRow * TVCSprite::PixelsPerByte(s.Type);
    if (written < s.Width)
      Notes.push_back(msg("A(z) ") + quoted(s.Name) + msg(" sprite ") + std::to_string(s.Width) +
                      msg(" pont széles, az export ebben a tipusban csak ") +
                      std::to_string(written) + msg(" pontot ír ki belőle: a jobb szélső ") +
                      std::to_string(s.Width - written) + msg(" oszlopa kimaradt. ") +
                      std::to_string(TVCSprite::RoundWidth(s.Width, s.Type)) +
                      msg(" pont szélesre állítva minden oszlopa kikerül."));
    // Each buffer holds the largest sprite it serves whole: its video bytes
    // and, for type 4, the mask after them.
    const int whole = static_cast<int>(sprite_->ConvertedData.size());
    if (s.Flags & 7) decompressSize = std::max(decompressSize, whole);
    if (s.ExportUsed) bufferSize = std::max(bufferSize, whole);
    const std::string text = sprite_->GenerateAsm(prefix);
    if (!sprite_->Error.empty()) return refuse(sprite_->Error);
    // The next sprite starts after the text as assembled, whatever its
    // template writes.
    offset += spriteTextBytes(text);
    data += text;
    ExportedBytes += sprite_->HeaderLength + sprite_->ByteCounter;
  }
  block = exportTemplates().GetTemplateBlock("SablonSpritesBlock");
  replaceAll(block, "$sprCnt$", std::to_string(count));
  replaceAll(block, "$sprData$", data);
  replaceAll(block, "$sprIndexData$", formatWords(ExportSpriteIndex));
  replaceAll(block, "$sprBfrSize$", std::to_string(bufferSize));
  replaceAll(block, "$sprDecompBfrSize$",
             std::to_string((flags & gefDecompBuffer) ? decompressSize : 0));
  ExportedBytes += 1;
  return true;
}

bool GraphicsExport::exportScenes(int flags, std::string& block, int& scenesExported) {
  block = exportTemplates().GetTemplateBlock("SablonSceneBlock");
  scenesExported = 0;
  if (!(flags & gefScenes)) {
    replaceAll(
        block, "$sceneCnt$",
        msg("\t0\t\t; Érvénytelen adatok, csak azért kellenek, hogy a zq_80lib beforduljon"));
    std::string db = exportTemplates().GetTemplateBlock("SablonDbBlock");
    std::string dw = db;
    replaceAll(dw, "db", "dw");
    replaceAll(block, "$sceneIndexData$", dw + "0");
    replaceAll(block, "$sceneData$", db + "0");
    return true;
  }
  const bool keepIndex = flags & gefKeepSpriteIndex;
  int offset = 0;
  std::string data;
  for (int sc = 0; sc < static_cast<int>(sheet_.Scenes.size()); ++sc) {
    SceneHeadElement& head = sheet_.Scene(sc);
    if (!(head.Flags & 0x80)) continue;
    ++scenesExported;
    ExportSceneIndex.push_back(static_cast<uint16_t>(offset));
    ExportSceneRows.clear();
    UpdateWideCoords(sheet_, sc);
    if (head.VideoMode == 2) head.Palette[0] = head.BackColor;
    std::string name =
        (flags & gefSceneVidMode) ? "SablonSceneRowBlockVMode" : "SablonSceneRowBlock";
    if (flags & gefSceneDim) name += "Dim";
    std::string rowBlock = exportTemplates().GetTemplateBlock(name);
    std::string pal;
    for (int k = 0; k < (head.VideoMode == 2 ? 1 : 4); ++k)
      pal += (k ? "," : "") + std::to_string(sprite_->GetColorByte(head.Palette[k]));
    int rows = 0;
    for (int r = 0; r < static_cast<int>(head.Rows.size()); ++r) {
      const SceneRowElement& row = head.Rows[static_cast<size_t>(r)];
      if (row.Flags & 0x40) continue;
      // The record's count has three bits; the runtime would read the rest
      // of a longer list as the next record.
      if (row.ExtraCount > 7)
        return refuse(msg("A(z) ") + quoted(head.Name) + msg(" pálya ") + std::to_string(r + 1) +
                      msg(". sorának ") + std::to_string(row.ExtraCount) +
                      msg(" extra byte-ja van, egy sor legfeljebb 7-et vihet."));
      if (const int number = spriteNumber(row.SpriteName, keepIndex); number > 255)
        return refuseSpriteNumber(msg("A(z) ") + quoted(head.Name) + msg(" pálya ") +
                                      std::to_string(r + 1) + msg(". sora"),
                                  row.SpriteName, number);
      if (sheet_.FindSpriteByName(row.SpriteName) < 0)
        Notes.push_back(msg("A(z) ") + quoted(head.Name) + msg(" pálya ") + std::to_string(r + 1) +
                        msg(". sora nem létező sprite-ot helyez el (") + quoted(row.SpriteName) +
                        msg("), a sprite száma FFh lett."));
      EncodeSceneRow(sc, r, head.VideoMode, keepIndex);
      ++rows;
    }
    // The row count is one byte of the scene's header.
    if (rows > 255)
      return refuse(msg("A(z) ") + quoted(head.Name) + msg(" pályán ") + std::to_string(rows) +
                    msg(" exportálandó sor van, egy pálya legfeljebb 255 sort vihet."));
    replaceAll(rowBlock, "$vidMode$", std::to_string(head.VideoMode));
    replaceAll(rowBlock, "$sceneRowCnt$", std::to_string(rows));
    replaceAll(rowBlock, "$sceneWidth$", std::to_string(static_cast<uint16_t>(head.Width)));
    replaceAll(rowBlock, "$sceneHeigth$", std::to_string(static_cast<uint16_t>(head.Height)));
    replaceAll(rowBlock, "$pal$", pal);
    if ((flags & gefCompressScenes) && !ExportSceneRows.empty())
      if (auto packed = zx7Pack(ExportSceneRows)) ExportSceneRows = std::move(*packed);
    replaceAll(rowBlock, "$sceneRowData$", formatBytes(ExportSceneRows));
    data += rowBlock + "\r\n";
    int header = 2;
    if (flags & gefSceneVidMode) header += 1;
    if (head.VideoMode != 2) header += 3;
    if (flags & gefSceneDim) header += 4;
    offset += header + static_cast<int>(ExportSceneRows.size());
    ExportedBytes += header;
  }
  replaceAll(block, "$sceneCnt$", std::to_string(scenesExported));
  replaceAll(block, "$sceneIndexData$", formatWords(ExportSceneIndex));
  replaceAll(block, "$sceneData$", data);
  ExportedBytes += 1;
  return true;
}

bool GraphicsExport::exportAnims(int flags, std::string& block) {
  block.clear();
  if (!(flags & gefAnims)) return true;
  block = exportTemplates().GetTemplateBlock("SablonAnimBlock");
  int offset = 0;
  std::string data;
  for (int a = 0; a < static_cast<int>(sheet_.Anims.size()); ++a) {
    const AnimHeadElement& anim = sheet_.Anim(a);
    ExportAnimIndex.push_back(static_cast<uint16_t>(offset));
    ExportAnimRows.clear();
    const bool withFlag = !(flags & gefAnimMinimal) && anim.Flags != 0 && (flags & gefAnimHeadFlag);
    std::string rowBlock = exportTemplates().GetTemplateBlock(
        withFlag ? "SablonAnimRowBlock" : "SablonAnimRowBlockNoFlag");
    const int n = static_cast<int>(anim.Rows.size());
    if (n > 255)
      return refuse(msg("A(z) ") + quoted(anim.Name) + msg(" animációnak ") + std::to_string(n) +
                    msg(" kockája van, egy animáció legfeljebb 255 kockát vihet."));
    replaceAll(rowBlock, "$animHeadFlag$", std::to_string(anim.Flags));
    replaceAll(rowBlock, "$animRowCnt$", std::to_string((flags & gefAnimFirst) ? n : n - 1));
    const int divisor = XDivisor(anim.VideoMode);
    const bool relativeX = !(anim.Flags & 0x40);
    const bool relativeY = !(anim.Flags & 0x20);
    for (int r = 0; r < n; ++r) {
      if (r == 0 && !(flags & gefAnimFirst)) continue;
      const AnimRowElement& row = anim.Rows[static_cast<size_t>(r)];
      if (const int index = sheet_.FindSpriteByName(row.SpriteName); index > 255)
        return refuseSpriteNumber(msg("A(z) ") + quoted(anim.Name) + msg(" animáció ") +
                                      std::to_string(r + 1) + msg(". kockája"),
                                  row.SpriteName, index);
      if (sheet_.FindSpriteByName(row.SpriteName) < 0)
        Notes.push_back(msg("A(z) ") + quoted(anim.Name) + msg(" animáció ") +
                        std::to_string(r + 1) + msg(". kockája nem létező sprite-ot mutat (") +
                        quoted(row.SpriteName) + msg("), a sprite száma FFh lett."));
      if (flags & gefAnimMinimal)
        EncodeAnimRowMin(a, r, divisor, relativeY, relativeX, r == 0);
      else
        EncodeAnimRow(a, r, divisor, relativeY, relativeX, r == 0);
    }
    replaceAll(rowBlock, "$animRowData$", formatBytes(ExportAnimRows));
    data += rowBlock + "\r\n";
    const int header = withFlag ? 2 : 1;
    offset += header + static_cast<int>(ExportAnimRows.size());
    ExportedBytes += header;
  }
  replaceAll(block, "$animCnt$", std::to_string(sheet_.Anims.size()));
  replaceAll(block, "$animIndexData$", formatWords(ExportAnimIndex));
  replaceAll(block, "$animData$", data);
  ExportedBytes += 1;
  return true;
}

std::optional<GraphicsExport::Result> GraphicsExport::Export(int flags) {
  Error.clear();
  Notes.clear();
  ExportedBytes = 0;
  ClearExportBuffers();
  Result result;
  result.CTarget = flags & gefCTarget;
  const std::string prefix = result.CTarget ? asmtext::CSymbolLabel({}) : std::string();
  const std::string symbols = spriteSymbols(result.CTarget, &result.Defines);
  std::string sprites, scenes, anims;
  int scenesExported = 0;
  if (!exportSprites(flags, prefix, sprites) || !exportScenes(flags, scenes, scenesExported) ||
      !exportAnims(flags, anims))
    return std::nullopt;
  std::string baseTable;
  if (flags & gefBaseTable) {
    baseTable = "\t" + asmtext::CSymbolLabel("GraphicsBaseAddr") +
                ":\r\n\tGfxBaseAddr\t\tdw\tSpriteCount-GfxBaseAddr,";
    baseTable += scenesExported > 0 ? "SceneCount-GfxBaseAddr," : "0,";
    baseTable += (flags & gefAnims) && !sheet_.Anims.empty() ? "AnimCount-GfxBaseAddr" : "0";
    baseTable += "\r\n\r\n";
  }
  result.Data = symbols + "\r\n" + baseTable + sprites + "\r\n" + scenes + "\r\n" + anims + "\r\n";
  result.ExportedBytes = ExportedBytes;
  result.Notes = Notes;
  return result;
}

GraphicsExport::WriteReport GraphicsExport::WriteIntoTarget(base::StringList& lines,
                                                            const Result& result, bool utf8Lines) {
  WriteReport report;
  // The export's own words go in the lines' encoding.
  const auto own = [utf8Lines](const char* utf8) {
    return utf8Lines ? std::string(utf8) : msg(utf8);
  };
  // Markers that are there must be one start line followed by one end line;
  // anything else is not guessed at.
  auto span = [&](const char* startWord, const char* endWord, int& start, int& end) {
    const int starts = CountMarkerLines(startWord, lines);
    const int ends = CountMarkerLines(endWord, lines);
    start = FindMarkerLines(startWord, endWord, lines, end);
    if (starts == 0 && ends == 0) return 0;
    if (starts == 1 && ends == 1 && start >= 0 && end > start) return 1;
    report.Problems.push_back(
        msg("A cél forrásban a \"#pragma rem ") + startWord + msg("\" és \"#pragma rem ") +
        endWord +
        msg("\" jelölő sorok nem egy-egy példányban, ebben a sorrendben állnak (hiányzik, kétszer "
            "szerepel vagy fordítva áll): ez a rész nem íródott be."));
    return -1;
  };
  int start = -1, end = -1;
  if (!result.Defines.empty()) {
    switch (span(kDefinesStart, kDefinesEnd, start, end)) {
      case 0: {
        const std::string wrapped =
            own("//{\tExportált sprite indexek\r\n") + result.Defines + "//}\r\n\r\n";
        const int after = FindEndOptionsLine(lines);
        InsertLinesAt(after >= 0 ? after + 1 : 0, " \r\n" + wrapped, lines);
        report.DefinesWritten = true;
        break;
      }
      case 1:
        ReplaceLines(start, end, lines, result.Defines);
        report.DefinesWritten = true;
        break;
      default:
        break;
    }
  }
  const bool c = result.CTarget;
  switch (span(kDataStart, kDataEnd, start, end)) {
    case 0: {
      const std::string opening = c ? own("//{\tA grafikus munkaasztalból importált adatok.\r\n") +
                                          "#pragma rem START_GFX_DATA\r\n\r\n" + own(kAsmComment)
                                    : std::string("#pragma rem START_GFX_DATA\r\n\r\n");
      const std::string closing =
          c ? std::string("#endasm\r\n\r\n#pragma rem END_GFX_DATA\r\n//}\r\n")
            : std::string("#pragma rem END_GFX_DATA\r\n");
      lines.setText(lines.text() + opening + result.Data + closing);
      report.DataWritten = true;
      break;
    }
    case 1: {
      const std::string opening =
          "#pragma rem START_GFX_DATA\r\n\r\n" + (c ? own(kAsmComment) : std::string());
      const std::string closing =
          c ? "\r\n#endasm\r\n#pragma rem END_GFX_DATA\r\n" : "\r\n#pragma rem END_GFX_DATA\r\n";
      ReplaceLines(start, end, lines, opening + result.Data + closing);
      report.DataWritten = true;
      break;
    }
    default:
      break;
  }
  return report;
}

// ---------------------------------------------------------------------------
// The font set.

namespace {
constexpr int kFontCharacters = 114;
}

std::string FontLabel(const std::string& name) {
  return asmtext::IsCSymbolLabel(name) ? name : asmtext::CSymbolLabel(name);
}

std::optional<std::string> FontSetText(
    Worksheet& sheet, const std::string& fontName,
    const std::function<std::string(const Bytes&, int&, int)>& formatBytes, std::string* error) {
  TVCSprite encoder;
  encoder.OnGetTemplate = [](const std::string& name) {
    return exportTemplates().GetTemplateBlock(name);
  };
  encoder.OnListPlaceholders = [](const std::string& name, base::StringList& list) {
    exportTemplates().ListTemplatePlaceholders(name, list);
  };
  if (formatBytes) encoder.OnFormatBytes = formatBytes;
  int width = -1, height = -1;
  std::vector<std::string> entries;
  std::string characters;
  for (int c = 1; c <= kFontCharacters; ++c) {
    const int s = sheet.FindSpriteByFontChar(static_cast<uint8_t>(c));
    if (s < 0) {
      entries.push_back("0");
      continue;
    }
    SpriteArrayElement& sprite = sheet.Sprite(s);
    entries.push_back("@fnt" + std::to_string(c));
    if (width < 0) {
      width = sprite.Width / (sprite.Type >= 4 ? 4 : 2);
      height = sprite.Height;
    }
    const std::string body = encoder.Convert(sprite.Name, sprite.Type, sprite.Width, sprite.Height,
                                             sprite.Flags, sprite.Pixels, nullptr) < 0
                                 ? std::string()
                                 : encoder.GenerateAsmBody();
    if (!encoder.Error.empty()) {
      if (error) *error = encoder.Error;
      return std::nullopt;
    }
    characters += "\t@fnt" + std::to_string(c) + body;
  }
  std::string text = msg("//{\t Font adatok: ") + fontName + "\r\n" +
                     msg("#asm\t/* NE VÁLTOZTASD MEG! */\r\n") + "\t" + fontName +
                     "\r\n\t\t\t\tdb\t" + std::to_string(width) +
                     msg("\t; betű szélesség\r\n\t\t\t\tdb\t") + std::to_string(height) +
                     msg("\t; betű magasság\r\n\t@FntAddrTable\r\n");
  for (size_t i = 0; i < entries.size(); i += 16) {
    text += "\t\t\t\tdw\t";
    for (size_t k = i; k < std::min(entries.size(), i + 16); ++k)
      text += (k > i ? "," : "") + entries[k];
    text += "\r\n";
  }
  return text + characters + "\t\t\t\tendp\r\n#endasm\r\n//}\r\n";
}

std::string FontSetCheckText(const Worksheet& sheet) {
  std::string text = msg("A következő sprite-oknál nincs beállítva a karakter hozzárendelés:\r\n");
  for (const SpriteArrayElement& s : sheet.Sprites)
    if (s.FontChar == 0) text += "\r\n" + s.Name;
  return text;
}

}  // namespace gfx
