// TVCSprite: one worksheet sprite as a target program draws it. The pixels
// (two 4-bit values a byte, left pixel high) become video bytes of the
// 16-colour or 4-colour mode (with a transparency mask for types 4 and 5),
// optionally compressed (flag-byte RLE, the row scheme of eight colours, or
// ZX7), a short header in front (EncodedImage), and the assembler text of the
// whole from a template (GenerateAsm).
//
// Sprite types: 0/1 sixteen colours (0 transparent for type 0), 2/3 four
// palette entries of the 16 colours, 4 four colours with a mask, 5 four
// colours with the transparency only in the pixels. Compression (flags bits
// 0-2): 0 none, 1/2 flag-byte RLE, 3 row scheme, 4 ZX7.
//
// One object serves any number of sprites; every Convert starts afresh. What
// it cannot encode (colours outside the type's range, a height or row over 255
// bytes, a name that would break the text) it refuses: Convert returns -1 and
// Error says why, naming the sprite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/StringList.h"

namespace gfx {

class TVCSprite {
 public:
  using Bytes = std::vector<uint8_t>;

  TVCSprite();

  // The sprite's bytes per row times its height, or -1 when refused. The
  // pixels are rewritten during the call for the row scheme and restored
  // before it returns; palette is 4 colour indexes or null.
  int Convert(const std::string& name, uint8_t type, int width, int height, uint8_t flags,
              Bytes& pixels, const uint8_t* palette);
  // The assembler text of the last converted sprite; "" (with Error set) when
  // its name cannot stand in the text.
  std::string GenerateAsm(const std::string& prefix);
  // GenerateAsm("") without its first three lines (label, width, height).
  std::string GenerateAsmBody();
  int GetDataSize() const;
  uint8_t GetColorByte(int index) const { return Map16[index & 15]; }
  // Remaps the values 8-15 of a type 0/1 sprite onto free codes 1-7: 1 when
  // remapped, 0 when nothing needed (or could be) remapped, -1 when the type
  // is not 0/1 or more than eight values are used.
  int Code8(int width, int height, Bytes& pixels, uint8_t type);
  void Decode8(int width, int height, Bytes& pixels, uint8_t type);
  int ColorCount(int width, int height, const Bytes& pixels) const;

  // Pixels a byte of the type's data holds: 2 for types 0 and 1, 4 for the others.
  static int PixelsPerByte(uint8_t type) { return type <= 1 ? 2 : 4; }
  // The width a sprite of the type takes: rounded up so that its rows fill
  // whole bytes, even for types 0 and 1 (two pixels a byte), a multiple of 4
  // for types 2 to 5 (four a byte); at most FFFCh. Every sprite the editor
  // makes or resizes gets its width from here, so the export writes every
  // column the editor shows.
  static uint16_t RoundWidth(unsigned width, uint8_t type);
  // Why a sprite of the type, compression (flags bits 0-2) and size cannot be
  // encoded (UTF-8), or "". The width checked is the one RoundWidth makes of
  // the width given, and the message names it.
  static std::string SizeProblem(uint8_t type, uint8_t compression, int width, int height);
  // Why a sprite of the type cannot take the compression (UTF-8), or null.
  static const char* CompressionProblem(uint8_t type, uint8_t compression);
  // Whether a sprite name can be written into assembler text as a label.
  static bool NameIsUsable(const std::string& name);

  Bytes MaskBytes;
  Bytes CompressedData;
  Bytes ColorPalette8;
  uint8_t FlagByte = 0;
  uint8_t BytesPerRow = 0;
  uint8_t Height = 0;
  uint8_t Type = 0;
  uint8_t Flags = 0;
  std::string Name;
  uint8_t Map16[16];
  uint8_t Map4[4];
  uint8_t PaletteBytes[4] = {0, 0, 0, 0};
  int HeaderLength = 0;
  int CompressionState = 0;
  int ByteCounter = 0;
  uint8_t Code8Map[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::function<void(const std::string&, base::StringList&)> OnListPlaceholders;
  std::function<std::string(const std::string&)> OnGetTemplate;
  std::function<std::string(const Bytes&, int&, int)> OnFormatBytes;
  Bytes EncodedImage;
  Bytes ConvertedData;
  // Why the last Convert or GenerateAsm refused (CP1250), else "".
  std::string Error;

 private:
  void Clear();
  static int RunLength(const Bytes& data, size_t pos, uint8_t value);
  static int RleCost(const Bytes& data, uint8_t flag);
  static void RleEncode(const Bytes& data, Bytes& out, uint8_t flag);
  static uint8_t ChooseFlagByte(const Bytes& data);
  int CompressRle();
  int CompressRow8();
  bool CompressZx7();
  void BuildHeader();
  void CountColors(size_t byteCount, const Bytes& pixels, int counts[16]) const;
  const Bytes& outputData() const;
  int refuse(const std::string& what);
};

}  // namespace gfx
