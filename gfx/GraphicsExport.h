// The export of a whole worksheet as program data for the game runtime: the
// sprite index symbols, the sprites through the encoder, the scenes and
// animations as byte records with their index tables of 16-bit offsets and
// the optional base address table, as assembler text (inside "#asm" for a C
// program), and its writing between the "#pragma rem START_GFX_DATA" and
// END_GFX_DATA marker lines of a source. Also the font set of the sprites
// that carry font characters. No widgets: the graphics frame asks for the
// target and the options and writes the result into the code tab.
//
// Texts are CP1250 like every template text; numbers are decimal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "gfx/Scene.h"
#include "gfx/TemplateStore.h"
#include "gfx/Worksheet.h"

class z80asm;

namespace gfx {

class TVCSprite;

// GraphicsExportFlags: the option word of an export; -1 means cancelled.
enum GraphicsExportFlag : int {
  gefScenes = 1,
  gefAnims = 2,
  gefAnimHeadFlag = 4,
  gefAnimMinimal = 8,
  gefAnimFirst = 16,
  gefDecompBuffer = 32,
  gefSceneVidMode = 64,
  gefSceneDim = 128,
  gefBaseTable = 256,
  gefKeepSpriteIndex = 512,
  gefCompressScenes = 1024,
  gefCTarget = 65536,
};

// The template store of the export: the sprite templates and the export's
// own blocks.
const TemplateStore& exportTemplates();

// Whether a line is a marker line: with tabs read as blanks it holds
// "#pragma" and, after it, " rem ".
bool IsMarkerLine(const std::string& line);
// The start line (the last marker line holding startWord before the end) and
// in endLine the first marker line holding endWord; -1 when not found.
int FindMarkerLines(const std::string& startWord, const std::string& endWord,
                    const base::StringList& lines, int& endLine);
// How many marker lines hold the word.
int CountMarkerLines(const std::string& word, const base::StringList& lines);
// Makes lines start..end hold the text's lines (grown with one-blank lines or
// shrunk at start); nothing when the text has no line.
void ReplaceLines(int start, int end, base::StringList& lines, const std::string& text);
// The text's lines inserted at index (at the end when past the last line).
void InsertLinesAt(int index, const std::string& text, base::StringList& lines);
// The first line holding "#endoption", -1 when none.
int FindEndOptionsLine(const base::StringList& lines);

// The labels a C program defines of its own whatever it holds: the
// compiler's (its main function, "qmain") and the routine library's, which
// the workbench tells once it has the library (isLibraryLabel gets a label,
// "q" and the C name).
void SetCLibraryLabels(std::function<bool(const std::string&)> isLibraryLabel);
// Why a sprite name cannot stand in a C program: its label there ("q" and the
// name) is one of those labels (UTF-8); nullopt when it is none.
std::optional<std::string> CProgramLabelClash(const std::string& name);

// The labels the export defines of its own, whatever the worksheet holds.
const std::vector<std::string>& ExportOwnLabels();
// Why a sprite name would break an export: one of the names it exports (its
// data label, with "q" in front in a C program, and its index symbol) is one
// of the export's own labels or a name that another sprite (not `self`;
// with exportedOnly only a sprite that is exported) exports in the same
// program. nullopt when it clashes with nothing; the message names both
// (UTF-8).
std::optional<std::string> ExportNameClash(const Worksheet& sheet, const std::string& name,
                                           int self, bool exportedOnly = false);

class GraphicsExport {
 public:
  explicit GraphicsExport(Worksheet& sheet);
  ~GraphicsExport();

  // Data-line formatters; the suite's own "db" / "dw" lines when unset.
  std::function<std::string(const Bytes&, int&, int)> OnFormatBytes;
  std::function<std::string(const std::vector<uint16_t>&, int&, int)> OnFormatWords;

  // What an export produced for its target.
  struct Result {
    std::string Data;     // the text between the markers, without them
    std::string Defines;  // C target: the "#define" block with its markers
    bool CTarget = false;
    int ExportedBytes = 0;
    // Things the user should know that did not stop the export (CP1250).
    std::vector<std::string> Notes;
  };
  // The exported text for the options. What cannot be written as the
  // runtime reads it (more than 255 exported sprites, a sprite the encoder
  // refuses, a scene or animation of more than 255 rows, a row with more than
  // seven extra bytes or whose sprite number passes 255) stops the export:
  // nullopt, and Error names the object (CP1250).
  std::optional<Result> Export(int flags);
  std::string Error;
  std::vector<std::string> Notes;

  // What happened when a result was written into a source.
  struct WriteReport {
    bool DataWritten = false;
    bool DefinesWritten = false;
    std::vector<std::string> Problems;  // CP1250
  };
  // Writes the result into the lines of the target source (CP1250 lines, or
  // UTF-8 ones with utf8Lines; the text of the result must already be in the
  // lines' encoding, and the export's own words are written in it): between
  // the markers, replacing what stood there, or appended with new markers
  // when the source has none. Markers that are there but not as one start
  // line followed by one end line leave that part unwritten and are reported.
  static WriteReport WriteIntoTarget(base::StringList& lines, const Result& result,
                                     bool utf8Lines = false);

  // The records of one row, appended to the staging arrays.
  void EncodeSceneRow(int scene, int row, int videoMode, bool keepIndex);
  void EncodeAnimRow(int anim, int row, int divisor, bool relativeY, bool relativeX, bool first);
  void EncodeAnimRowMin(int anim, int row, int divisor, bool relativeY, bool relativeX, bool first);
  static int SceneRowRecordSize(const SceneRowElement& row);
  static int AnimRowRecordSize(const AnimRowElement& row);
  // What x values are divided by in a scene's or animation's mode: 2 in
  // sixteen-colour mode (2), 4 in four-colour mode (1), 1 in mode 0.
  static int XDivisor(int videoMode);

  // Staging of the last export.
  std::vector<uint16_t> ExportSpriteIndex;
  std::vector<uint16_t> ExportSceneIndex;
  std::vector<uint16_t> ExportAnimIndex;
  Bytes ExportSceneRows;
  Bytes ExportAnimRows;
  int ExportedBytes = 0;

 private:
  void ClearExportBuffers();
  std::string formatBytes(const Bytes& values);
  std::string formatWords(const std::vector<uint16_t>& values);
  std::string spriteSymbols(bool cTarget, std::string* defines) const;
  // False, with the reason in Error, when an exported sprite's name is no label.
  bool spriteNamesAreLabels(bool cTarget);
  bool exportSprites(int flags, const std::string& prefix, std::string& block);
  bool exportScenes(int flags, std::string& block, int& scenesExported);
  bool exportAnims(int flags, std::string& block);
  // The scene row's number of a sprite (0xFF for a name that matches none),
  // not yet cut to its byte.
  int spriteNumber(const std::string& name, bool keepIndex) const;
  uint8_t animX(int anim, int row, int divisor, bool relativeX, bool first) const;
  uint8_t animY(int anim, int row, bool relativeY, bool first) const;
  bool refuse(const std::string& why);
  // A row (where: "A(z) "level1" pálya 3. sora") whose sprite number does
  // not fit its byte.
  bool refuseSpriteNumber(const std::string& where, const std::string& sprite, int number);
  // The bytes a sprite's text assembles to: the offset to the next sprite.
  int spriteTextBytes(const std::string& text);

  Worksheet& sheet_;
  std::unique_ptr<TVCSprite> sprite_;
  std::unique_ptr<z80asm> measure_;
};

// The font set of the sprites that carry font characters (lines 1 to 114 of
// the character list), as assembler text for a C program; nullopt with error
// set (CP1250, naming the sprite) when the encoder refuses a character.
std::optional<std::string> FontSetText(
    Worksheet& sheet, const std::string& fontName,
    const std::function<std::string(const Bytes&, int&, int)>& formatBytes,
    std::string* error = nullptr);
// The message listing the sprites without a font character.
std::string FontSetCheckText(const Worksheet& sheet);
// The font name as the text uses it: "q" put in front unless it starts so.
std::string FontLabel(const std::string& name);

}  // namespace gfx
