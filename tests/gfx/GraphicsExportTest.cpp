// The export of a worksheet as program data: the text against golden files,
// the text assembled by our assembler with its records decoded back to the
// worksheet's values, the C form through Small C, the writing between the
// markers, what is refused, and the font set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <utility>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/OutputLog.h"
#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/SpriteEdit.h"
#include "gfx/Tvcsprite.h"
#include "tests/base/BuildPaths.h"
#include "tests/base/TempDir.h"
#include "tests/gfx/SpriteDecode.h"
#include "tests/gfx/Zx7Decode.h"
#include "tests/z80/ToolRun.h"
#include "toolchain/Toolchain.h"

namespace {

using gfx::Bytes;
using gfx::GraphicsExport;
using gfx::Worksheet;
using gfxtest::DrawnSprite;
using gfxtest::drawnSprite;
using gfxtest::Image;

std::string utf8(const std::string& cp1250) { return base::text::cp1250ToUtf8(cp1250); }

// Two scenes (one in each colour mode), a scene left out, an animation, and
// sprites of the 16-colour, palette and masked kinds, one of them not exported.
Worksheet fixtureSheet() {
  Worksheet w;
  w.AddSprite("ball", 4, 2, 0, 0);
  w.Sprite(0).Pixels = {0x12, 0x30, 0x45, 0x67};
  w.Sprite(0).Comment = "labda";
  w.AddSprite("bat", 8, 2, 1, 1);  // flag-byte RLE
  w.Sprite(1).Pixels = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x12};
  w.AddSprite("hidden", 2, 2, 0, 0x40);
  w.Sprite(2).Pixels = {0x11, 0x11};
  w.AddSprite("pal", 4, 2, 2, 0);
  w.Sprite(3).Pixels = {0x01, 0x23, 0x32, 0x10};
  w.Sprite(3).Palette = {0, 3, 5, 9};
  w.AddSprite("mask", 8, 2, 4, 0);
  w.Sprite(4).Pixels = {0x01, 0x23, 0x70, 0x00, 0x32, 0x10, 0x00, 0x07};

  gfx::SceneHeadElement level1;
  level1.Name = "level1";
  level1.VideoMode = 2;
  level1.BackColor = 1;
  level1.Width = 40;
  level1.Height = 30;
  level1.Rows.resize(5);
  level1.Rows[0].SpriteName = "ball";
  level1.Rows[0].X = 4;
  level1.Rows[0].Y = 6;
  level1.Rows[1].SpriteName = "bat";  // partly left of the scene, mirrored
  level1.Rows[1].X = -3;
  level1.Rows[1].Y = 10;
  level1.Rows[1].Flags = 0x80;
  auto& repeated = level1.Rows[2];
  repeated.SpriteName = "ball";
  repeated.X = 10;
  repeated.Y = 2;
  repeated.RepeatX = 3;
  repeated.DeltaXX = 8;
  repeated.DeltaXY = 2;
  repeated.RepeatY = 2;
  repeated.DeltaY = 4;
  repeated.Tag = 7;
  repeated.ExtraCount = 2;
  repeated.Extra = {0xAA, 0x55};
  level1.Rows[3].SpriteName = "ball";  // hidden: left out
  level1.Rows[3].Flags = 0x40;
  level1.Rows[4].SpriteName = "pal";  // after the sprite that is not exported
  level1.Rows[4].X = 20;
  level1.Rows[4].Y = 12;
  w.Scenes.push_back(level1);

  gfx::SceneHeadElement level2;
  level2.Name = "level2";
  level2.VideoMode = 1;
  level2.Width = 64;
  level2.Height = 20;
  level2.Palette = {0, 2, 5, 9};
  level2.Rows.resize(1);
  level2.Rows[0].SpriteName = "mask";
  level2.Rows[0].X = 8;
  level2.Rows[0].Y = 2;
  level2.Rows[0].Tag = 3;
  w.Scenes.push_back(level2);

  gfx::SceneHeadElement left;
  left.Name = "left";
  left.Flags = 0;
  w.Scenes.push_back(left);

  gfx::AnimHeadElement walk;
  walk.Name = "walk";
  walk.Flags = 0x80;
  walk.Rows.resize(3);
  walk.Rows[0] = {"ball", 10, 10, -1, -1, -1, -1, 0};
  walk.Rows[1] = {"pal", 14, 8, 20, 5, -1, -1, 0};
  walk.Rows[2] = {"ball", 7, 12, -1, -1, -1, -1, 0x80};
  w.Anims.push_back(walk);
  return w;
}

constexpr int kAllParts = gfx::gefScenes | gfx::gefAnims | gfx::gefAnimHeadFlag |
                          gfx::gefAnimFirst | gfx::gefDecompBuffer | gfx::gefSceneVidMode |
                          gfx::gefSceneDim | gfx::gefBaseTable;

// The target's text after an export into lines (CP1250).
std::string exportInto(Worksheet& w, int flags, base::StringList& lines,
                       GraphicsExport::WriteReport* report = nullptr) {
  GraphicsExport ex(w);
  const auto result = ex.Export(flags);
  EXPECT_TRUE(result) << utf8(ex.Error);
  if (!result) return {};
  const auto r = GraphicsExport::WriteIntoTarget(lines, *result);
  if (report) *report = r;
  return lines.text();
}

std::string goldenPath(const std::string& name) {
  return std::string(TVC_SOURCE_DIR) + "/tests/gfx/golden/" + name;
}

// Compares with the golden file; GOLDEN_UPDATE=1 writes it instead.
void expectGolden(const std::string& name, const std::string& cp1250Text) {
  const std::string text = utf8(cp1250Text);
  if (std::getenv("GOLDEN_UPDATE")) {
    ASSERT_TRUE(base::files::writeFile(goldenPath(name), text));
  }
  const auto golden = base::files::readText(goldenPath(name));
  ASSERT_TRUE(golden) << name;
  EXPECT_EQ(text, *golden) << name;
}

base::StringList linesOf(const std::string& utf8Text) {
  base::StringList lines;
  lines.setText(base::text::utf8ToCp1250(utf8Text));
  return lines;
}

TEST(GraphicsExport, GoldenTextForAssemblyAndC) {
  Worksheet w = fixtureSheet();
  base::StringList asmLines = linesOf("\t\t\t\tORG\t6639\r\n");
  GraphicsExport ex(w);
  const auto result = ex.Export(kAllParts);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->Notes.empty());
  EXPECT_TRUE(result->Defines.empty());
  GraphicsExport::WriteIntoTarget(asmLines, *result);
  expectGolden("export.zq80asm", asmLines.text());
  // Header bytes and data of the four sprites, the index tables, the counts,
  // and each scene's and animation's header and records.
  EXPECT_EQ(result->ExportedBytes,
            6 + 14 + 4 + 10 + 8 + 1 + (4 + 1 + 7 + 29 + 10 + 5) + (2 + 1 + 2 + 14));

  Worksheet c = fixtureSheet();
  base::StringList cLines = linesOf("#include \"stdio.h\"\r\n#endoption\r\nmain()\r\n{\r\n}\r\n");
  exportInto(c, kAllParts | gfx::gefCTarget, cLines);
  expectGolden("export.c", cLines.text());
}

// The exported labels stand alone on indented lines: they must read as
// labels, not as words the assembler warns about.
TEST(GraphicsExport, TheAssemblerTakesTheExportWithoutAWarning) {
  tvc::test::TempDir dir;
  Worksheet w = fixtureSheet();
  base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
  exportInto(w, kAllParts, lines);
  ASSERT_TRUE(base::files::writeFile(dir.file("export.zq80asm"), lines.text()));
  const auto r =
      z80test::runCommand(tvc::test::binPath("asmbuild") + " -o " + dir.file("export.cas") + " " +
                          dir.file("export.zq80asm") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Figyelem"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Sikeres"), std::string::npos) << r.out;
}

TEST(GraphicsExport, AssembledRecordsDecodeBackToTheWorksheet) {
  Worksheet w = fixtureSheet();
  base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
  exportInto(w, kAllParts, lines);
  z80asm a;
  a.Assemble(lines, "/tmp/gfx-export.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << utf8(lines.text());
  const Image m{a};

  // Enumerated indexes and the sprites behind the index table.
  const std::vector<int> exportedSprites{0, 1, 3, 4};
  EXPECT_EQ(m.symbol("SPR_IND_BALL"), 0);
  EXPECT_EQ(m.symbol("SPR_IND_MASK"), 3);
  ASSERT_EQ(m.byte(m.symbol("SpriteCount")), 4);
  const int spriteIndex = m.symbol("SpriteIndexArray");
  const int spriteBase = m.symbol("SpriteBaseAddr");
  for (int i = 0; i < 4; ++i) {
    const auto& s = w.Sprite(exportedSprites[static_cast<size_t>(i)]);
    SCOPED_TRACE(s.Name);
    const int at = spriteBase + m.word(spriteIndex + 2 * i);
    EXPECT_EQ(at, m.symbol(s.Name));
    EXPECT_EQ(m.byte(at), s.Width / (s.Type >= 4 ? 4 : 2));
    EXPECT_EQ(m.byte(at + 1), s.Height);
  }

  // The base address table points at the three counts.
  const int base = m.symbol("GfxBaseAddr");
  EXPECT_EQ(base + m.word(base), m.symbol("SpriteCount"));
  EXPECT_EQ(base + m.word(base + 2), m.symbol("SceneCount"));
  EXPECT_EQ(base + m.word(base + 4), m.symbol("AnimCount"));

  // Scenes: the exported ones, with video mode and size in their headers.
  ASSERT_EQ(m.byte(m.symbol("SceneCount")), 2);
  const int sceneIndex = m.symbol("SceneIndexArray");
  const int sceneBase = m.symbol("SceneBaseAddr");
  const std::vector<int> sprNumber{0, 1, -1, 2, 3};  // worksheet index -> exported number
  for (int sc = 0; sc < 2; ++sc) {
    const auto& head = w.Scene(sc);
    SCOPED_TRACE(head.Name);
    int at = sceneBase + m.word(sceneIndex + 2 * sc);
    EXPECT_EQ(m.byte(at), head.VideoMode);
    const int rows = m.byte(at + 1);
    EXPECT_EQ(m.word(at + 2), head.Width);
    EXPECT_EQ(m.word(at + 4), head.Height);
    at += 6;
    const int colours = head.VideoMode == 2 ? 1 : 4;
    for (int k = 0; k < colours; ++k) {
      const int tvc = m.byte(at + k);
      // The colour byte's bits 6, 4, 2, 0 carry the colour index's bits 3..0.
      EXPECT_EQ((tvc >> 3 & 8) | (tvc >> 2 & 4) | (tvc >> 1 & 2) | (tvc & 1),
                head.VideoMode == 2 ? head.BackColor : head.Palette[static_cast<size_t>(k)]);
    }
    at += colours;
    const int divisor = head.VideoMode == 2 ? 2 : 4;
    int decoded = 0;
    for (const auto& row : head.Rows) {
      if (row.Flags & 0x40) continue;
      SCOPED_TRACE(decoded);
      ++decoded;
      const int flag = m.byte(at);
      EXPECT_EQ(flag & 0x80, row.Flags & 0x80);
      EXPECT_EQ(m.byte(at + 1), sprNumber[static_cast<size_t>(w.FindSpriteByName(row.SpriteName))]);
      EXPECT_EQ(m.byte(at + 2), row.Tag);
      at += 3;
      int x, y;
      if (flag & 0x08) {
        x = m.signedByte(at);
        y = m.signedByte(at + 1);
        at += 2;
      } else {
        x = static_cast<int16_t>(m.word(at));
        y = static_cast<int16_t>(m.word(at + 2));
        at += 4;
      }
      EXPECT_EQ(x, row.X / divisor);
      EXPECT_EQ(y, row.Y);
      if (flag & 0x40) {
        EXPECT_EQ(m.byte(at), row.RepeatX);
        EXPECT_EQ(m.signedByte(at + 1), row.DeltaXX / divisor);
        at += 2;
        if (flag & 0x20) {
          EXPECT_EQ(m.signedByte(at++), row.DeltaXY);
        }
      } else {
        EXPECT_EQ(row.RepeatX, 1);
      }
      if (flag & 0x10) {
        EXPECT_EQ(m.byte(at), row.RepeatY);
        EXPECT_EQ(m.signedByte(at + 1), row.DeltaY);
        at += 2;
      }
      ASSERT_EQ(flag & 7, row.ExtraCount);
      for (int e = 0; e < row.ExtraCount; ++e)
        EXPECT_EQ(m.byte(at++), row.Extra[static_cast<size_t>(e)]);
    }
    EXPECT_EQ(decoded, rows);
    if (sc == 0) {
      EXPECT_EQ(at, sceneBase + m.word(sceneIndex + 2));
    }
  }

  // The animation: the first frame too, each later one relative to the one before.
  ASSERT_EQ(m.byte(m.symbol("AnimCount")), 1);
  const auto& anim = w.Anim(0);
  int at = m.symbol("AnimBaseAddr") + m.word(m.symbol("AnimIndexArray"));
  ASSERT_EQ(m.byte(at), 3);
  EXPECT_EQ(m.byte(at + 1), anim.Flags);
  at += 2;
  int x = anim.Rows[0].X, y = anim.Rows[0].Y;
  for (size_t r = 0; r < anim.Rows.size(); ++r) {
    SCOPED_TRACE(r);
    const auto& row = anim.Rows[r];
    const int flag = m.byte(at);
    EXPECT_EQ(flag & 0x80, row.Control & 0x80);
    EXPECT_EQ(m.byte(at + 1), w.FindSpriteByName(row.SpriteName));
    x += 2 * m.signedByte(at + 2);
    y += m.signedByte(at + 3);
    // Odd steps lose their half byte; the sum stays within one pixel.
    EXPECT_LE(std::abs(x - row.X), 1);
    EXPECT_EQ(y, row.Y);
    at += 4;
    if (flag & 0x40) {
      EXPECT_EQ(m.signedByte(at), (row.CtrlX1 - row.X) / 2);
      EXPECT_EQ(m.signedByte(at + 1), row.CtrlY1 - row.Y);
      at += 2;
    }
    EXPECT_FALSE(flag & 0x20);
  }
  EXPECT_EQ(at, m.symbol("AnimBaseAddr") + 2 + 14);
}

TEST(GraphicsExport, SpriteOffsetsPointAtTheirSpritesWhateverTheirTemplate) {
  // Every kind of sprite and compression, each followed by another sprite:
  // the index table must lead to each one's label in the assembled data.
  Worksheet w;
  int n = 0;
  for (uint8_t type = 0; type <= 5; ++type)
    for (uint8_t compression : {0, 1, 2, 3, 4})
      for (uint8_t palette : {0, 0x80}) {
        if (gfx::TVCSprite::CompressionProblem(type, compression)) continue;
        const int i = w.AddSprite("s" + std::to_string(n++), 8, 4, type,
                                  static_cast<uint8_t>(compression | palette));
        auto& px = w.Sprite(i).Pixels;
        for (size_t k = 0; k < px.size(); ++k)
          px[k] = static_cast<uint8_t>(type >= 2 ? (k % 3) * 0x11 : (k % 5) * 0x12);
      }
  w.AddSprite("last", 2, 2, 0, 0);
  base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
  exportInto(w, 0, lines);
  z80asm a;
  a.Assemble(lines, "/tmp/gfx-offsets.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0);
  const Image m{a};
  const int index = m.symbol("SpriteIndexArray");
  const int base = m.symbol("SpriteBaseAddr");
  for (int i = 0; i < static_cast<int>(w.Sprites.size()); ++i) {
    SCOPED_TRACE(w.Sprite(i).Name + " type " + std::to_string(w.Sprite(i).Type) + " flags " +
                 std::to_string(w.Sprite(i).Flags));
    EXPECT_EQ(base + m.word(index + 2 * i), m.symbol(w.Sprite(i).Name));
  }
}

// The row scheme as a program reads it from the assembled export: bytes per
// row (128 added when eight colour bytes follow), the height, the colour
// bytes, then per row literals of two 3-bit codes and runs of one code. The
// colours each pixel is drawn in, row by row.
std::vector<int> drawnRowScheme(const Image& m, int at) {
  return drawnSprite(m, at, 0, 0, 3, {}).pixels;
}

TEST(GraphicsExport, TheRowSchemeDrawsTheColoursThatWereDrawn) {
  // Low colours only, low and high ones, high ones only; with and without the
  // box that asks for the colour bytes; in both sixteen-colour types.
  const std::vector<std::vector<int>> drawings = {
      {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 1, 1, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2},
      {0, 9, 9, 10, 12, 14, 1, 1, 14, 14, 14, 14, 14, 14, 9, 0, 12, 12, 3, 3, 10, 10, 10, 10},
      {8, 8, 8, 8, 15, 15, 15, 15, 9, 8, 9, 8, 15, 15, 15, 15, 15, 15, 15, 15, 8, 9, 8, 9},
  };
  Worksheet w;
  for (size_t d = 0; d < drawings.size(); ++d)
    for (uint8_t type : {0, 1})
      for (uint8_t box : {0, 0x80}) {
        const int i = w.AddSprite("s" + std::to_string(w.Sprites.size()), 8, 3, type,
                                  static_cast<uint8_t>(3 | box));
        for (int p = 0; p < 24; p += 2)
          w.Sprite(i).Pixels[static_cast<size_t>(p / 2)] = static_cast<uint8_t>(
              drawings[d][static_cast<size_t>(p)] << 4 | drawings[d][static_cast<size_t>(p + 1)]);
      }
  const Worksheet drawn = w;
  base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
  exportInto(w, 0, lines);
  z80asm a;
  base::RecordingOutputLog log;
  a.OutputLog = &log;
  a.Assemble(lines, "/tmp/gfx-row-scheme.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << log.text();
  EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
  const Image m{a};
  for (size_t i = 0; i < drawn.Sprites.size(); ++i) {
    const gfx::SpriteArrayElement& s = drawn.Sprites[i];
    SCOPED_TRACE(s.Name + " type " + std::to_string(s.Type) + " flags " + std::to_string(s.Flags));
    EXPECT_EQ(drawnRowScheme(m, m.symbol(s.Name)), drawings[i / 4]);
    EXPECT_EQ(w.Sprites[i].Pixels, s.Pixels) << "the worksheet's pixels stay as they were";
  }
}

// What a sprite's pixels should be drawn as (see DrawnSprite::pixels).
std::vector<int> drawnAs(const gfx::SpriteArrayElement& s) {
  std::vector<int> out;
  const int perByte = s.Type <= 1 ? 2 : 4;
  const int width = s.Width / perByte * perByte;
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t b = s.Pixels[static_cast<size_t>(y * (s.Width / 2) + x / 2)];
      const int v = x % 2 ? b & 15 : b >> 4;
      out.push_back(s.Type == 4 && (v & 4) ? 4 : s.Type >= 2 ? v & 3 : v);
    }
  return out;
}

// The widest sprite the export can carry, in pixels, and the narrowest.
int widestSprite(uint8_t type, uint8_t compression) {
  if (type <= 1) return compression == 3 ? 254 : 510;
  return type <= 3 ? 252 : 1020;
}

TEST(GraphicsExport, EverySpriteDecodesAsItsHeaderSays) {
  // Every type, compression and palette box, at the narrowest and widest
  // width and the lowest and highest height, each with long runs (so that
  // the compressions pay) and with noise (so that the RLE does not).
  for (uint8_t type = 0; type <= 5; ++type) {
    SCOPED_TRACE("type " + std::to_string(type));
    Worksheet w;
    std::mt19937 rng(type + 1u);
    for (uint8_t compression = 0; compression <= 4; ++compression) {
      if (gfx::TVCSprite::CompressionProblem(type, compression)) continue;
      const int narrow = type <= 1 ? 2 : 4, wide = widestSprite(type, compression);
      for (uint8_t box : {0, 0x80})
        for (const auto& [width, height] : {std::pair{narrow, 1}, {wide, 1}, {narrow, 255}})
          for (bool noise : {false, true}) {
            const int i = w.AddSprite("s" + std::to_string(w.Sprites.size()),
                                      static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                      type, static_cast<uint8_t>(compression | box));
            gfx::SpriteArrayElement& s = w.Sprite(i);
            s.Palette = {1, 6, 11, 15};
            const std::vector<int> rowScheme = {0, 3, 9, 14, 5};
            const int colours = type <= 1 ? 16 : type == 4 ? 8 : 4;
            for (size_t k = 0; k < s.Pixels.size(); ++k) {
              int a, b;
              if (noise) {
                a = static_cast<int>(rng() % colours);
                b = static_cast<int>(rng() % colours);
              } else {
                a = b = static_cast<int>((k / 19 + k / static_cast<size_t>(width)) % colours);
              }
              if (compression == 3) {
                a = rowScheme[static_cast<size_t>(a) % rowScheme.size()];
                b = noise ? rowScheme[static_cast<size_t>(b) % rowScheme.size()] : a;
              }
              s.Pixels[k] = static_cast<uint8_t>(a << 4 | b);
            }
          }
    }
    w.AddSprite("zend", 2, 1, 0, 0);
    const Worksheet drawn = w;
    base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
    exportInto(w, 0, lines);
    z80asm a;
    base::RecordingOutputLog log;
    a.OutputLog = &log;
    a.Assemble(lines, "/tmp/gfx-decode.zq80asm");
    ASSERT_EQ(a.ErrorCount, 0) << log.text();
    EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
    const Image m{a};
    for (size_t i = 0; i + 1 < drawn.Sprites.size(); ++i) {
      const gfx::SpriteArrayElement& s = drawn.Sprites[i];
      SCOPED_TRACE(s.Name + " " + std::to_string(s.Width) + "x" + std::to_string(s.Height) +
                   " compression " + std::to_string(s.Flags & 7) + " box " +
                   std::to_string(s.Flags >> 7));
      const int at = m.symbol(s.Name), end = m.symbol(drawn.Sprites[i + 1].Name);
      const DrawnSprite d = drawnSprite(m, at, end, type, s.Flags & 7, s.Palette);
      EXPECT_EQ(d.width, s.Width);
      EXPECT_EQ(d.height, s.Height);
      EXPECT_EQ(d.pixels, drawnAs(s));
      EXPECT_EQ(d.end, end) << "the data ends where the next sprite starts";
    }
  }
}

// Four-colour sprites whose RLE pays, with their video bytes odd and even in
// number: the length in the header is what a program unpacks, every pixel.
TEST(GraphicsExport, PackedFourColourSpritesUnpackToTheLengthInTheirHeader) {
  const struct {
    uint8_t type, compression;
    int width, height;  // video bytes: width / 4 x height
  } cases[] = {{5, 1, 36, 5}, {5, 2, 40, 5}, {5, 1, 4, 255}, {4, 1, 36, 5}, {4, 2, 40, 5}};
  Worksheet w;
  for (const auto& c : cases) {
    const int i = w.AddSprite("s" + std::to_string(w.Sprites.size()), uint16_t(c.width),
                              uint16_t(c.height), c.type, c.compression);
    gfx::SpriteArrayElement& s = w.Sprite(i);
    s.Palette = {1, 6, 11, 15};
    // Runs of one colour eight rows long; type 4 starts with transparent ones.
    for (size_t k = 0; k < s.Pixels.size(); ++k)
      s.Pixels[k] = uint8_t(
          0x11 * ((k / size_t(4 * c.width) + (c.type == 4 ? 4 : 1)) % (c.type == 4 ? 6 : 4)));
  }
  w.AddSprite("zend", 2, 1, 0, 0);
  const Worksheet drawn = w;
  base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
  exportInto(w, 0, lines);
  z80asm a;
  a.Assemble(lines, "/tmp/gfx-four-colour-rle.zq80asm");
  ASSERT_EQ(a.ErrorCount, 0) << utf8(lines.text());
  const Image m{a};
  for (size_t i = 0; i + 1 < drawn.Sprites.size(); ++i) {
    const gfx::SpriteArrayElement& s = drawn.Sprites[i];
    SCOPED_TRACE(s.Name + " type " + std::to_string(s.Type) + " " + std::to_string(s.Width) + "x" +
                 std::to_string(s.Height));
    const int at = m.symbol(s.Name), end = m.symbol(drawn.Sprites[i + 1].Name);
    EXPECT_EQ(m.byte(at + 2) >> 4, s.Flags & 7) << "the RLE pays";
    const DrawnSprite d = drawnSprite(m, at, end, s.Type, s.Flags & 7, s.Palette);
    EXPECT_EQ(d.width, s.Width);
    EXPECT_EQ(d.pixels, drawnAs(s));
    EXPECT_EQ(d.end, end);
  }
}

// The buffer a program unpacks a packed sprite into holds the largest one
// whole: video bytes and, for type 4, the mask after them. So does the buffer
// for the sprites that scene rows with extra bytes place.
TEST(GraphicsExport, TheSpriteBuffersHoldTheLargestSpriteWhole) {
  const struct {
    uint8_t type, compression;
    int width, height;
  } sprites[] = {{4, 1, 48, 20}, {5, 4, 64, 10}, {0, 2, 20, 10}, {4, 4, 40, 12}, {1, 0, 100, 40}};
  const struct {
    std::vector<int> sprites, placedWithExtras;
    int decompress, data;  // bytes
  } cases[] = {
      {{0}, {0}, 480, 480},         // 240 video bytes and 240 mask bytes
      {{1, 3}, {3}, 240, 240},      // ZX7 too: 160 video bytes; 120 and 120 mask bytes
      {{2, 4}, {4, 2}, 100, 2000},  // a sprite that is not packed needs no unpacking
      {{4, 2, 0, 1}, {}, 480, 0},
  };
  for (const auto& c : cases) {
    Worksheet w;
    for (int k : c.sprites) {
      const auto& p = sprites[k];
      const int i = w.AddSprite("s" + std::to_string(k), uint16_t(p.width), uint16_t(p.height),
                                p.type, p.compression);
      gfx::SpriteArrayElement& s = w.Sprite(i);
      for (size_t b = 0; b < s.Pixels.size(); ++b)
        s.Pixels[b] = uint8_t(0x11 * ((b / 7) % (p.type == 4 ? 6 : 4)));
    }
    gfx::SceneHeadElement scene;
    scene.Name = "level";
    scene.VideoMode = 2;
    scene.Width = 80;
    scene.Height = 60;
    for (int k : c.placedWithExtras) {
      gfx::SceneRowElement row;
      row.SpriteName = "s" + std::to_string(k);
      row.ExtraCount = 1;
      row.Extra = {7};
      scene.Rows.push_back(row);
    }
    w.Scenes.push_back(scene);
    const Worksheet drawn = w;
    base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
    exportInto(w, gfx::gefDecompBuffer | gfx::gefScenes, lines);
    z80asm a;
    a.Assemble(lines, "/tmp/gfx-sprite-buffers.zq80asm");
    ASSERT_EQ(a.ErrorCount, 0) << utf8(lines.text());
    const Image m{a};
    const int buffer = m.symbol("SpriteBaseAddr") - m.symbol("DecompressBuffer");
    EXPECT_EQ(buffer, c.decompress);
    EXPECT_EQ(m.symbol("DecompressBuffer") - m.symbol("SpriteDataBuffer"), c.data);
    // Every packed sprite, unpacked from the assembled bytes, fits.
    for (size_t i = 0; i < drawn.Sprites.size(); ++i) {
      const gfx::SpriteArrayElement& s = drawn.Sprites[i];
      if ((s.Flags & 7) == 0) continue;
      const int at = m.symbol(s.Name);
      const int end = i + 1 < drawn.Sprites.size() ? m.symbol(drawn.Sprites[i + 1].Name)
                                                   : m.symbol("SceneCount");
      const DrawnSprite d = drawnSprite(m, at, end, s.Type, s.Flags & 7, s.Palette);
      const size_t unpacked = d.pixels.size() / (s.Type <= 1 ? 2 : 4) * (s.Type == 4 ? 2 : 1);
      EXPECT_LE(unpacked, size_t(buffer)) << s.Name;
    }
  }
}

TEST(GraphicsExport, SizesAndCompressionsTheHeaderCannotSayAreRefusedNamingTheSprite) {
  // One past the end of each field: a width byte whose bit 7 says "colour
  // bytes follow" where one can, a row over 255 bytes, a 256th row; and the
  // RLE of a palette sprite, whose header has no room for the flag byte.
  const struct {
    uint8_t type, flags;
    int width, height;
  } refused[] = {
      {0, 0, 512, 1},  {1, 1, 512, 1},    {0, 3, 256, 1},  {1, 0x83, 256, 1},
      {2, 0, 256, 1},  {3, 0x80, 256, 1}, {3, 4, 320, 2},  {4, 0, 1024, 1},
      {5, 2, 1024, 1}, {0, 0, 2, 256},    {2, 0, 4, 256},  {4, 1, 4, 256},
      {2, 1, 64, 8},   {3, 2, 64, 8},     {2, 0x81, 4, 1}, {4, 3, 8, 1},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " flags " + std::to_string(c.flags) + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    Worksheet w;
    w.AddSprite("ok", 4, 2, 0, 0);
    w.AddSprite("toobig", static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height), c.type,
                c.flags);
    GraphicsExport ex(w);
    EXPECT_FALSE(ex.Export(0));
    EXPECT_NE(utf8(ex.Error).find("\"toobig\""), std::string::npos) << utf8(ex.Error);
  }
}

// A sprite's name becomes the label of its data and, upper-cased, its index
// symbol: it is taken only when the assembler reads it as that one name. Each
// accepted name is used by operands after the export; each refused one is
// refused by the dialogs, still loads from a worksheet, and stops the export
// with a message that names it.
TEST(GraphicsExport, SpriteNamesAreTakenOnlyWhereTheAssemblerReadsThemAsOneName) {
  const char* accepted[] = {"ball", "Ball_2", "_x", "x1y2", "SPRITE", "hlx",
                            "nops", "ldir_1", "b_", "abc",  "Z80"};
  const char* refused[] = {"ball-2", "x+y",  "a.b",  "1ball", "b@x",   "ball$", "x,y", "(x)",
                           "hl",     "a",    "nop",  "ld",    "org",   "NZ",    "ix",  "db",
                           "x;y",    "x\"y", "ab:c", "0ffh",  "cafeh", "x*y",   "x/y", "x'"};
  tvc::test::TempDir dir;
  for (const char* name : accepted) {
    SCOPED_TRACE(name);
    Worksheet w;
    w.AddSprite("first", 2, 2, 0, 0);
    EXPECT_FALSE(gfx::RefuseSpriteName(w, name, -1));
    const int at = w.AddSprite(name, 2, 2, 0, 0);
    w.Sprite(at).Pixels = {0x12, 0x34};
    base::StringList lines = linesOf("\t\t\t\tORG\t6639\r\n");
    exportInto(w, 0, lines);
    const std::string upper = base::text::upper(name);
    lines.add("probe:\t\t\tld\ta," + std::string("SPR_IND_") + upper);
    lines.add("\t\t\t\tld\thl," + std::string(name));
    z80asm a;
    base::RecordingOutputLog log;
    a.OutputLog = &log;
    a.Assemble(lines, dir.file("names.zq80asm"));
    ASSERT_EQ(a.ErrorCount, 0) << log.text();
    EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
    const Image m{a};
    const int probe = m.symbol("probe");
    EXPECT_EQ(m.byte(probe), 0x3E);
    EXPECT_EQ(m.byte(probe + 1), 1) << "the index of the sprite";
    EXPECT_EQ(m.byte(probe + 2), 0x21);
    EXPECT_EQ(m.word(probe + 3), m.symbol(name)) << "the address of its data";
  }
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    Worksheet w;
    const auto why = gfx::RefuseSpriteName(w, name, -1);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("angol betűt, számjegyet"), std::string::npos) << *why;
    w.AddSprite(name, 2, 2, 0, 0);
    ASSERT_TRUE(w.SaveWorksheet(dir.file("held.gfx")));
    Worksheet loaded;
    ASSERT_TRUE(loaded.LoadWorksheet(dir.file("held.gfx")));
    ASSERT_EQ(loaded.Sprites.size(), 1u);
    EXPECT_EQ(loaded.Sprite(0).Name, name);
    GraphicsExport ex(loaded);
    EXPECT_FALSE(ex.Export(0));
    EXPECT_NE(ex.Error.find("\"" + std::string(name) + "\""), std::string::npos) << utf8(ex.Error);
  }
  // Two names that give one index symbol.
  Worksheet w;
  w.AddSprite("ball", 2, 2, 0, 0);
  w.AddSprite("BALL", 2, 2, 0, 0);
  GraphicsExport ex(w);
  EXPECT_FALSE(ex.Export(0));
  EXPECT_NE(ex.Error.find("SPR_IND_BALL"), std::string::npos) << utf8(ex.Error);
}

// The export's data text assembled on its own: the names it defines, with no
// error and no warning.
std::set<std::string> definedNames(Worksheet& w, bool cTarget) {
  GraphicsExport ex(w);
  const auto result = ex.Export(kAllParts | (cTarget ? gfx::gefCTarget : 0));
  EXPECT_TRUE(result) << utf8(ex.Error);
  if (!result) return {};
  base::StringList lines;
  lines.setText("\t\t\t\tORG\t6639\r\n" + result->Data);
  z80asm a;
  base::RecordingOutputLog log;
  a.OutputLog = &log;
  a.Assemble(lines, "/tmp/gfx-names.zq80asm");
  EXPECT_EQ(a.ErrorCount, 0) << log.text();
  EXPECT_EQ(log.text().find("Figyelem"), std::string::npos) << log.text();
  std::set<std::string> names;
  for (const VarBaseElement& symbol : a.Symbols) names.insert(symbol.Name);
  return names;
}

TEST(GraphicsExport, NoNameIsExportedTwice) {
  // Every name the assembler finds in an export: the export's own labels and,
  // for each exported sprite, its data label and (in assembly) its index symbol.
  for (const bool cTarget : {false, true}) {
    SCOPED_TRACE(cTarget ? "C" : "assembly");
    Worksheet w = fixtureSheet();
    std::set<std::string> expected(gfx::ExportOwnLabels().begin(), gfx::ExportOwnLabels().end());
    for (const gfx::SpriteArrayElement& s : w.Sprites) {
      if (s.Flags & 0x40) continue;
      expected.insert(cTarget ? "q" + s.Name : s.Name);
      if (!cTarget) expected.insert("SPR_IND_" + base::text::upper(s.Name));
    }
    EXPECT_EQ(definedNames(w, cTarget), expected);
  }

  // A name that would define one of them a second time: refused by the
  // name rules of the dialogs and by the export, both naming it.
  struct Clash {
    std::vector<std::string> others;
    std::string name;
    std::string defined;
  };
  std::vector<Clash> clashes;
  for (const std::string& own : gfx::ExportOwnLabels()) clashes.push_back({{"ball"}, own, own});
  const std::vector<Clash> pairs = {
      {{"ball"}, "GraphicsBaseAddr", "qGraphicsBaseAddr"},  // its data label in a C program
      {{"x"}, "SPR_IND_X", "SPR_IND_X"},
      {{"SPR_IND_X"}, "x", "SPR_IND_X"},
      {{"ball"}, "BALL", "SPR_IND_BALL"},
      {{"a_1", "bb"}, "SPR_IND_A_1", "SPR_IND_A_1"},
      {{"bb", "SPR_IND_A_1"}, "A_1", "SPR_IND_A_1"},
  };
  clashes.insert(clashes.end(), pairs.begin(), pairs.end());
  for (const Clash& c : clashes) {
    SCOPED_TRACE(c.name);
    Worksheet w;
    for (const std::string& other : c.others) w.AddSprite(other, 2, 2, 0, 0);
    const auto why = gfx::RefuseSpriteName(w, c.name, -1);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(c.defined), std::string::npos) << *why;
    w.AddSprite(c.name, 2, 2, 0, 0);
    for (const int target : {0, static_cast<int>(gfx::gefCTarget)}) {
      GraphicsExport ex(w);
      EXPECT_FALSE(ex.Export(kAllParts | target));
      EXPECT_NE(ex.Error.find(c.defined), std::string::npos) << utf8(ex.Error);
    }
  }

  // Names that only look alike are taken, and their exports assemble in
  // both kinds of program; a sprite left out of the export clashes with nothing.
  const std::vector<std::vector<std::string>> apart = {
      {"spritecount", "qSpriteCount", "GfxBaseAddr2"}, {"x", "qx", "SPR_IND"}, {"Ball", "Bat"}};
  for (const auto& names : apart) {
    SCOPED_TRACE(names.front());
    Worksheet w;
    for (const std::string& name : names) {
      EXPECT_FALSE(gfx::RefuseSpriteName(w, name, -1));
      w.Sprite(w.AddSprite(name, 2, 2, 0, 0)).Pixels = {0x12, 0x34};
    }
    w.AddSprite("SpriteCount", 2, 2, 0, 0x40);
    for (const bool cTarget : {false, true}) EXPECT_FALSE(definedNames(w, cTarget).empty());
  }
}

TEST(GraphicsExport, TheCFormCompilesWithSmallCAndLinks) {
  Worksheet w = fixtureSheet();
  base::StringList lines =
      linesOf("int shown;\r\nmain()\r\n{\r\n  shown = SPR_IND_MASK + SPR_IND_PAL;\r\n}\r\n");
  exportInto(w, kAllParts | gfx::gefCTarget, lines);
  toolchain::BuildSettings settings;
  settings.CompilerType = 0;
  const auto build = toolchain::Toolchain().BuildC(lines.text(), "/tmp/gfx-export.c", settings);
  ASSERT_TRUE(build.ok()) << build.log.text();
  int64_t value = -1;
  EXPECT_TRUE(build.assembler->GetSymbolValue("qball", value));
  EXPECT_TRUE(build.assembler->GetSymbolValue("SceneBaseAddr", value));
}

// A sprite's label in a C program is "q" and its name, as a C function's or a
// library routine's is. The labels the compiler and the library always use
// are refused where the name is given and at an export into C; a clash with
// one of the program's own functions, which only the build can know, fails
// the build with a line that names both places, on both compilers.
TEST(GraphicsExport, CLabelsOfTheProgramAreRefusedAndADoubleLabelNamesBothPlaces) {
  for (const char* name : {"main", "main_data_area"}) {
    SCOPED_TRACE(name);
    Worksheet w;
    w.AddSprite(name, 4, 2, 0, 0);
    const auto clash = gfx::ExportNameClash(w, name, 0);
    ASSERT_TRUE(clash);
    EXPECT_NE(clash->find(std::string("q") + name), std::string::npos) << *clash;
    GraphicsExport ex(w);
    EXPECT_FALSE(ex.Export(gfx::gefCTarget));
    EXPECT_NE(utf8(ex.Error).find(std::string("\"") + name + "\""), std::string::npos)
        << utf8(ex.Error);
    base::StringList asmLines = linesOf("; mine\r\n");
    exportInto(w, 0, asmLines);  // an assembly program has no such label
  }
  // The library's routines, once the workbench has told them.
  Worksheet w;
  EXPECT_FALSE(gfx::ExportNameClash(w, "strlen", -1));
  gfx::SetCLibraryLabels([](const std::string& label) { return label == "qstrlen"; });
  const auto clash = gfx::ExportNameClash(w, "strlen", -1);
  gfx::SetCLibraryLabels(nullptr);
  ASSERT_TRUE(clash);
  EXPECT_NE(clash->find("qstrlen"), std::string::npos) << *clash;
  EXPECT_NE(clash->find("rutinkönyvtár"), std::string::npos) << *clash;

  w.AddSprite("ball", 4, 2, 0, 0);
  for (int compiler : {0, 1}) {
    SCOPED_TRACE(compiler);
    base::StringList lines = linesOf("ball()\r\n{\r\n}\r\nmain()\r\n{\r\n  ball();\r\n}\r\n");
    exportInto(w, gfx::gefCTarget, lines);
    toolchain::BuildSettings settings;
    settings.CompilerType = compiler;
    const auto build = toolchain::Toolchain().BuildC(lines.text(), "/tmp/gfx-clash.c", settings);
    ASSERT_FALSE(build.ok());
    const std::string log = build.log.text();
    const size_t at = log.find("A(z) qball címke kétszer szerepel");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("ball() C függvény"), std::string::npos) << line;
    EXPECT_NE(line.find("\"ball\" sprite"), std::string::npos) << line;
    EXPECT_NE(line.find("gfx-clash.c"), std::string::npos) << line;
  }
}

TEST(GraphicsExport, AnEmptyWorksheetWithoutOptionsGetsTheBareBlocks) {
  Worksheet w;
  base::StringList lines = linesOf("; mine\r\n");
  GraphicsExport ex(w);
  const auto result = ex.Export(0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ExportedBytes, 1);
  GraphicsExport::WriteIntoTarget(lines, *result);
  const std::vector<std::string> expected{
      "; mine",
      "#pragma rem START_GFX_DATA",
      "",
      "",
      "\t;{   Sprite-ok adatai (Automatikusan beemelve!)",
      "\tSpriteCount\t\tdb 0",
      "\tSpriteIndexArray:",
      "",
      "",
      "\tSpriteDataBuffer\tds\t0,0",
      "\tDecompressBuffer\tds\t0,0",
      "",
      "\tSpriteBaseAddr:",
      "",
      "\t;}",
      "\t;{   A Scene-ek adatai (Automatikusan beemelve!)",
      "\tSceneCount\t\tdb \t0\t\t; Érvénytelen adatok, csak azért kellenek, hogy a zq_80lib "
      "beforduljon",
      "\tSceneIndexArray:",
      "\t\t\t\tdw\t0",
      "\tSceneBaseAddr:",
      "\t\t\t\tdb\t0",
      "\t;}",
      "",
      "#pragma rem END_GFX_DATA"};
  ASSERT_EQ(lines.count(), static_cast<int>(expected.size()));
  for (int i = 0; i < lines.count(); ++i)
    EXPECT_EQ(utf8(lines[i]), expected[static_cast<size_t>(i)]) << i;
}

TEST(GraphicsExport, ASecondExportReplacesOnlyWhatStandsBetweenTheMarkers) {
  for (const bool c : {false, true}) {
    SCOPED_TRACE(c);
    const int flags = kAllParts | (c ? gfx::gefCTarget : 0);
    Worksheet w = fixtureSheet();
    base::StringList lines = linesOf("// head\r\n#endoption\r\nmain()\r\n{\r\n}\r\n");
    exportInto(w, flags, lines);
    lines.add("// tail");
    lines.insert(0, "// before");
    const std::string second = exportInto(w, flags, lines);
    EXPECT_EQ(lines[0], "// before");
    EXPECT_EQ(lines[lines.count() - 1], "// tail");
    // Something else in the worksheet, exported again into the same text.
    w.Sprite(0).Name = "labda";
    GraphicsExport::WriteReport report;
    const std::string third = exportInto(w, flags, lines, &report);
    EXPECT_TRUE(report.Problems.empty());
    EXPECT_TRUE(report.DataWritten);
    EXPECT_EQ(report.DefinesWritten, c);
    EXPECT_EQ(gfx::CountMarkerLines("START_GFX_DATA", lines), 1);
    EXPECT_EQ(gfx::CountMarkerLines("START_GFX_DEFINES", lines), c ? 1 : 0);
    EXPECT_NE(third.find("SPR_IND_LABDA"), std::string::npos);
    EXPECT_EQ(third.find("SPR_IND_BALL"), std::string::npos);
    // Back to the first worksheet: the same text as before, edges and all.
    w.Sprite(0).Name = "ball";
    EXPECT_EQ(exportInto(w, flags, lines), second);
  }
}

TEST(GraphicsExport, MarkersOutOfPlaceWriteNothingAndSayWhy) {
  const std::vector<std::string> cases{
      "#pragma rem START_GFX_DATA\r\nx\r\n", "#pragma rem END_GFX_DATA\r\nx\r\n",
      "#pragma rem END_GFX_DATA\r\n#pragma rem START_GFX_DATA\r\n",
      "#pragma rem START_GFX_DATA\r\n#pragma rem END_GFX_DATA\r\n#pragma rem START_GFX_DATA\r\n"
      "#pragma rem END_GFX_DATA\r\n",
      "#pragma\trem START_GFX_DATA\r\n; one\r\n#pragma rem START_GFX_DATA\r\n"
      "#pragma rem END_GFX_DATA\r\n"};
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    Worksheet w = fixtureSheet();
    base::StringList lines = linesOf(text);
    GraphicsExport::WriteReport report;
    EXPECT_EQ(exportInto(w, kAllParts, lines, &report), linesOf(text).text());
    EXPECT_FALSE(report.DataWritten);
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_NE(utf8(report.Problems[0]).find("START_GFX_DATA"), std::string::npos);
  }
  // Marker lines are found with tabs read as blanks; "rem" must stand alone.
  EXPECT_TRUE(gfx::IsMarkerLine("  #pragma\trem\tSTART_GFX_DATA"));
  EXPECT_FALSE(gfx::IsMarkerLine("#pragma remark START_GFX_DATA"));
  EXPECT_FALSE(gfx::IsMarkerLine("; rem #pragma START_GFX_DATA"));
}

TEST(GraphicsExport, WhatTheRuntimeCouldNotReadIsRefusedNamingTheObject) {
  struct Case {
    const char* what;
    std::function<void(Worksheet&)> spoil;
    const char* named;
  };
  const std::vector<Case> cases{
      {"256 rows", [](Worksheet& w) { w.Scene(0).Rows.resize(257, w.Scene(0).Rows[0]); }, "level1"},
      {"eight extra bytes", [](Worksheet& w) { w.Scene(0).Rows[2].ExtraCount = 8; }, "level1"},
      {"256 frames", [](Worksheet& w) { w.Anim(0).Rows.resize(256, w.Anim(0).Rows[0]); }, "walk"},
      {"a sprite 256 high",
       [](Worksheet& w) {
         w.Sprite(1).Height = 256;
         w.Sprite(1).Pixels.assign(4 * 256, 0x11);
       },
       "bat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Worksheet w = fixtureSheet();
    c.spoil(w);
    GraphicsExport ex(w);
    EXPECT_FALSE(ex.Export(kAllParts));
    EXPECT_NE(ex.Error.find(c.named), std::string::npos) << utf8(ex.Error);
  }
  // As many as fit are exported; hidden rows do not count.
  Worksheet w = fixtureSheet();
  w.Scene(0).Rows.resize(256, w.Scene(0).Rows[0]);  // one of them hidden
  w.Scene(0).Rows.push_back(w.Scene(0).Rows[3]);
  EXPECT_TRUE(GraphicsExport(w).Export(kAllParts));
}

// SpriteCount and the rows' sprite numbers are bytes: an export that would
// wrap them is refused instead of placing other sprites.
TEST(GraphicsExport, SpriteNumbersBeyondAByteAreRefused) {
  auto withSprites = [](int hidden, int shown) {
    Worksheet w = fixtureSheet();  // four exported, one hidden
    for (int i = 0; i < hidden + shown; ++i) {
      const int s =
          w.AddSprite((i < hidden ? "h" : "s") + std::to_string(i), 2, 2, 0, i < hidden ? 0x40 : 0);
      w.Sprite(s).Pixels.assign(2, 0x11);
    }
    return w;
  };
  for (const int exported : {257, 256}) {
    Worksheet w = withSprites(0, exported - 4);
    GraphicsExport ex(w);
    EXPECT_FALSE(ex.Export(kAllParts)) << exported;
    EXPECT_NE(ex.Error.find(std::to_string(exported) + " export"), std::string::npos)
        << utf8(ex.Error);
  }
  {
    Worksheet w = withSprites(0, 251);
    GraphicsExport ex(w);
    const auto result = ex.Export(kAllParts);
    ASSERT_TRUE(result) << utf8(ex.Error);
    EXPECT_NE(result->Data.find("SpriteCount\t\tdb 255\r\n"), std::string::npos);
  }

  // 249 exported among 260: the last one is number 248 in a scene row, but
  // 259 where the hidden ones keep their place and in an animation.
  Worksheet w = withSprites(10, 245);
  const std::string last = w.Sprites.back().Name;
  w.Scene(1).Rows[0].SpriteName = last;
  const int scenesOnly = kAllParts & ~gfx::gefAnims;
  GraphicsExport ex(w);
  ASSERT_TRUE(ex.Export(scenesOnly)) << utf8(ex.Error);
  EXPECT_EQ(ex.ExportSceneRows[1], 248);
  struct Case {
    const char* what;
    int flags;
    std::function<void(Worksheet&)> place;
    const char* named;
  };
  const Case cases[] = {
      {"scene, hidden sprites keep their place", scenesOnly | gfx::gefKeepSpriteIndex,
       [](Worksheet&) {}, "\"level2\" p"},
      {"animation", kAllParts,
       [&](Worksheet& s) {
         s.Scene(1).Rows[0].SpriteName = "ball";
         s.Anim(0).Rows[1].SpriteName = last;
       },
       "\"walk\" anim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worksheet spoilt = w;
    c.place(spoilt);
    GraphicsExport refused(spoilt);
    EXPECT_FALSE(refused.Export(c.flags));
    EXPECT_NE(refused.Error.find(c.named), std::string::npos) << utf8(refused.Error);
    EXPECT_NE(refused.Error.find("\"" + last + "\""), std::string::npos) << utf8(refused.Error);
    EXPECT_NE(refused.Error.find("259"), std::string::npos) << utf8(refused.Error);
  }
}

TEST(GraphicsExport, RowsOfMissingSpritesAreToldAndGetFF) {
  Worksheet w = fixtureSheet();
  w.Scene(1).Rows[0].SpriteName = "gone";
  w.Anim(0).Rows[1].SpriteName = "away";
  GraphicsExport ex(w);
  const auto result = ex.Export(kAllParts);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Notes.size(), 2u);
  EXPECT_NE(result->Notes[0].find("gone"), std::string::npos);
  EXPECT_NE(result->Notes[1].find("away"), std::string::npos);
  EXPECT_EQ(ex.ExportSceneRows[1], 0xFF);
  EXPECT_EQ(ex.ExportAnimRows[4 + 1], 0xFF);
}

// Sprites of a worksheet from an older version, whose width leaves columns
// beyond the last whole byte of their type: the export says which columns it
// leaves out; the widths the editor makes leave nothing out.
TEST(GraphicsExport, ColumnsBeyondTheLastWholeByteAreTold) {
  const struct {
    uint8_t type;
    int width;
    const char* note;  // nullptr: every column written
  } cases[] = {
      {2, 30,
       "30 pont széles, az export ebben a tipusban csak 28 pontot ír ki belőle: a jobb "
       "szélső 2 oszlopa kimaradt. 32 pont szélesre"},
      {3, 31, "csak 28 pontot ír ki belőle: a jobb szélső 3 oszlopa kimaradt. 32 pont"},
      {5, 13, "csak 12 pontot ír ki belőle: a jobb szélső 1 oszlopa kimaradt. 16 pont"},
      {0, 7, "csak 6 pontot ír ki belőle: a jobb szélső 1 oszlopa kimaradt. 8 pont"},
      {2, 32, nullptr},
      {4, 16, nullptr},
      {1, 6, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " width " + std::to_string(c.width));
    Worksheet w;
    w.AddSprite("old", uint16_t(c.width), 2, c.type, 0);
    GraphicsExport ex(w);
    const auto result = ex.Export(0);
    ASSERT_TRUE(result) << utf8(ex.Error);
    if (!c.note) {
      EXPECT_TRUE(result->Notes.empty());
      continue;
    }
    ASSERT_EQ(result->Notes.size(), 1u);
    EXPECT_NE(utf8(result->Notes[0]).find("\"old\" sprite"), std::string::npos);
    EXPECT_NE(utf8(result->Notes[0]).find(c.note), std::string::npos) << utf8(result->Notes[0]);
  }
}

TEST(GraphicsExport, AnimationOptions) {
  Worksheet w = fixtureSheet();
  w.Anims.push_back({"empty", 2, 0, 0x85, {}});
  GraphicsExport ex(w);
  // Without the first frame: two records, the first relative to frame 0.
  auto r = ex.Export(gfx::gefAnims | gfx::gefAnimHeadFlag);
  ASSERT_TRUE(r);
  EXPECT_NE(r->Data.find("\t\t\t\tdb\t2,128\t\t; Anim"), std::string::npos);
  EXPECT_NE(r->Data.find("\t\t\t\tdb\t-1,133\t\t; Anim"), std::string::npos);
  EXPECT_EQ(ex.ExportAnimIndex, (std::vector<uint16_t>{0, 2 + 6 + 4}));
  // Minimal records and no flag byte: 3 bytes a frame, one header byte.
  r = ex.Export(gfx::gefAnims | gfx::gefAnimHeadFlag | gfx::gefAnimMinimal | gfx::gefAnimFirst);
  ASSERT_TRUE(r);
  EXPECT_NE(r->Data.find("\t\t\t\tdb\t3\t\t; Anim"), std::string::npos);
  EXPECT_EQ(ex.ExportAnimIndex, (std::vector<uint16_t>{0, 1 + 9}));
  EXPECT_EQ(ex.ExportAnimRows, Bytes{});  // the empty animation was last
  // Fixed coordinates: absolute x in bytes, y low byte and the sign in bit 0.
  w.Anim(0).Flags = 0x60;
  w.Anim(0).Rows[0].Y = -2;
  GraphicsExport fixed(w);
  ASSERT_TRUE(fixed.Export(gfx::gefAnims | gfx::gefAnimFirst));
  w.Anims.pop_back();
  GraphicsExport one(w);
  ASSERT_TRUE(one.Export(gfx::gefAnims | gfx::gefAnimFirst));
  EXPECT_EQ(Bytes(one.ExportAnimRows.begin(), one.ExportAnimRows.begin() + 4),
            (Bytes{0x01, 0, 5, 0xFE}));
}

TEST(GraphicsExport, CompressedScenesUnpackToTheirRecords) {
  Worksheet plain = fixtureSheet();
  GraphicsExport a(plain);
  ASSERT_TRUE(a.Export(gfx::gefScenes));
  const Bytes records = a.ExportSceneRows;  // the last scene's
  Worksheet packed = fixtureSheet();
  GraphicsExport b(packed);
  ASSERT_TRUE(b.Export(gfx::gefScenes | gfx::gefCompressScenes));
  EXPECT_EQ(gfxtest::zx7Decode(b.ExportSceneRows), records);
}

TEST(GraphicsExport, SceneRowsOfEverySizeMatchTheirRecordSize) {
  Worksheet w = fixtureSheet();
  GraphicsExport ex(w);
  gfx::UpdateWideCoords(w, 0);
  for (int r = 0; r < static_cast<int>(w.Scene(0).Rows.size()); ++r) {
    ex.ExportSceneRows.clear();
    ex.EncodeSceneRow(0, r, 2, false);
    EXPECT_EQ(static_cast<int>(ex.ExportSceneRows.size()),
              GraphicsExport::SceneRowRecordSize(w.Scene(0).Rows[static_cast<size_t>(r)]));
  }
  // Inside the scene: 8-bit coordinates; mirrored sets bit 7.
  EXPECT_EQ(w.Scene(0).Rows[0].WideCoords, 0);
  EXPECT_EQ(w.Scene(0).Rows[1].WideCoords, 1);
  // A copy reaching one line below the scene, or wholly right of it.
  auto& row = w.Scene(0).Rows[0];
  row.Y = static_cast<int16_t>(w.Scene(0).Height - 1);
  gfx::UpdateWideCoords(w, 0);
  EXPECT_EQ(row.WideCoords, 1);
  row.Y = 0;
  row.X = 100;
  gfx::UpdateWideCoords(w, 0);
  EXPECT_EQ(row.WideCoords, 1);
  row.X = static_cast<int16_t>(w.Scene(0).Width - 4);
  gfx::UpdateWideCoords(w, 0);
  EXPECT_EQ(row.WideCoords, 0);
}

TEST(FontSet, TableAndCharacters) {
  Worksheet w;
  w.AddSprite("A", 4, 2, 0, 0);
  w.Sprite(0).FontChar = 34;
  w.AddSprite("B", 4, 2, 0, 0);
  w.Sprite(1).FontChar = 35;
  w.AddSprite("nochar", 4, 2, 0, 0);
  w.AddSprite("B2", 4, 2, 0, 0);
  w.Sprite(3).FontChar = 35;  // the first claim counts
  const auto text = gfx::FontSetText(w, gfx::FontLabel("Abc"), nullptr);
  ASSERT_TRUE(text);
  base::StringList lines;
  lines.setText(*text);
  EXPECT_EQ(utf8(lines[0]), "//{\t Font adatok: qAbc");
  EXPECT_EQ(utf8(lines[1]), "#asm\t/* NE VÁLTOZTASD MEG! */");
  EXPECT_EQ(lines[2], "\tqAbc");
  EXPECT_EQ(utf8(lines[3]), "\t\t\t\tdb\t2\t; betű szélesség");
  EXPECT_EQ(utf8(lines[4]), "\t\t\t\tdb\t2\t; betű magasság");
  EXPECT_EQ(lines[5], "\t@FntAddrTable");
  std::string table;
  for (int i = 6; i < 14; ++i) {
    ASSERT_EQ(lines[i].rfind("\t\t\t\tdw\t", 0), 0u) << i;
    table += (i > 6 ? "," : "") + lines[i].substr(7);
  }
  base::StringList entries;
  std::string entryLines = table;
  std::replace(entryLines.begin(), entryLines.end(), ',', '\n');
  entries.setText(entryLines);
  ASSERT_EQ(entries.count(), 114);
  for (int i = 0; i < 114; ++i)
    EXPECT_EQ(entries[i], i == 33 ? "@fnt34" : i == 34 ? "@fnt35" : "0") << i;
  EXPECT_EQ(lines[14].rfind("\t@fnt34", 0), 0u);
  EXPECT_EQ(std::count(text->begin(), text->end(), '@'), 2 + 1 + 2);
  EXPECT_TRUE(text->ends_with("0\r\n\t\t\t\tendp\r\n#endasm\r\n//}\r\n"));
  // The font assembles: every label it names is there.
  base::StringList source;
  source.add("\t\t\t\tORG\t6639");
  for (int i = 2; i < lines.count() - 3; ++i) source.add(lines[i]);
  z80asm a;
  a.Assemble(source, "/tmp/font.zq80asm");
  EXPECT_EQ(a.ErrorCount, 0) << utf8(source.text());

  EXPECT_EQ(gfx::FontLabel("qAbc"), "qAbc");
  EXPECT_EQ(gfx::FontLabel("QAbc"), "qQAbc");
  Worksheet none;
  none.AddSprite("x", 4, 2, 0, 0);
  const auto empty = gfx::FontSetText(none, "qF", nullptr);
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("db\t-1\t"), std::string::npos);
  EXPECT_EQ(utf8(gfx::FontSetCheckText(w)),
            "A következő sprite-oknál nincs beállítva a karakter hozzárendelés:\r\n\r\nnochar");
}

}  // namespace
