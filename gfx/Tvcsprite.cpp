#include "gfx/Tvcsprite.h"

#include <algorithm>

#include "asm/DataLines.h"
#include "base/Text.h"
#include "gfx/SpritePixels.h"
#include "gfx/TemplateStore.h"
#include "gfx/Zx7compress.h"

namespace gfx {

namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  size_t p = 0;
  while ((p = text.find(what, p)) != std::string::npos) {
    text.replace(p, what.size(), with);
    p += with.size();
  }
}

// The built-in store serves when the owner hands in no template closures.
const TemplateStore& builtInStore() {
  static const TemplateStore store;
  return store;
}

}  // namespace

TVCSprite::TVCSprite() {
  for (int i = 0; i < 16; ++i)
    Map16[i] = static_cast<uint8_t>((i & 8) << 3 | (i & 4) << 2 | (i & 2) << 1 | (i & 1));
  Map4[0] = 0x00;
  Map4[1] = 0x10;
  Map4[2] = 0x01;
  Map4[3] = 0x11;
}

void TVCSprite::Clear() {
  MaskBytes.clear();
  CompressedData.clear();
  ColorPalette8.clear();
  EncodedImage.clear();
  ConvertedData.clear();
}

int TVCSprite::refuse(const std::string& what) {
  Clear();
  Error = base::text::msg("A(z) \"") + Name + base::text::msg("\" sprite nem kódolható: ") +
          base::text::msg(what);
  return -1;
}

bool TVCSprite::NameIsUsable(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '$') return false;
  return true;
}

uint16_t TVCSprite::RoundWidth(unsigned width, uint8_t type) {
  const unsigned perByte = static_cast<unsigned>(PixelsPerByte(type));
  const unsigned w = (width + perByte - 1) / perByte * perByte;
  return static_cast<uint16_t>(std::min(w, 0xFFFCu));
}

std::string TVCSprite::SizeProblem(uint8_t type, uint8_t compression, int width, int height) {
  if (height > 255) return "legfeljebb 255 sor magas lehet.";
  // The header holds the width in bytes in one byte. Where a palette can
  // follow (the row scheme, types 2 and 3), bit 7 of that byte says whether
  // it does, so only seven bits are left for the width.
  const int rounded = width < 0 ? width : RoundWidth(static_cast<unsigned>(width), type);
  int widest = PixelsPerByte(type) * 255;
  std::string how = "ebben a tipusban";
  if (type <= 1 && (compression & 7) == 3) {
    widest = 2 * 127;
    how = "soronkénti (8 alsó szín) tömörítéssel";
  } else if (type >= 2 && type <= 3) {
    widest = 4 * 63;
  }
  if (rounded <= widest) return "";
  std::string what = "a szélessége " + std::to_string(width) + " pont, ";
  if (rounded != width) what += "ami " + std::to_string(rounded) + " pontra kerekedik, ";
  return what + "de " + how + " legfeljebb " + std::to_string(widest) + " pont széles lehet.";
}

const char* TVCSprite::CompressionProblem(uint8_t type, uint8_t compression) {
  compression &= 7;
  if (compression == 3 && type > 1)
    return "a soronkénti 8 színes tömörítés csak 16 színű sprite-on működik.";
  // The header of a four-palette-entry sprite has no room for the RLE's flag
  // byte: its RLE data could not be unpacked.
  if ((type == 2 || type == 3) && compression != 0 && compression != 3 && compression != 4)
    return "a palettás 4 színű sprite RLE tömörítése nem írható le a fejlécében; "
           "válassz zx7 tömörítést vagy semmilyet.";
  return nullptr;
}

int TVCSprite::Convert(const std::string& name, uint8_t type, int width, int height, uint8_t flags,
                       Bytes& pixels, const uint8_t* palette) {
  Clear();
  Error.clear();
  Name = name;
  if (type > 5) return refuse("ismeretlen sprite típus.");
  if (width < 0 || height < 0) return refuse("negatív méret.");
  const int bpr = width / PixelsPerByte(type);
  // The width the rows are written with: whole bytes of the stored width.
  const std::string why = SizeProblem(type, flags, bpr * PixelsPerByte(type), height);
  if (!why.empty()) return refuse(why);
  // Pixel rows are width / 2 bytes apart; an odd last pixel of a row has no byte.
  const size_t stride = static_cast<size_t>(width / 2);
  const size_t pixelBytes = stride * static_cast<size_t>(height);
  if (pixels.size() < pixelBytes) return refuse("hiányoznak a képpontjai.");
  if (type >= 2) {
    const int limit = type <= 3 ? 3 : 7;
    for (size_t i = 0; i < pixelBytes; ++i)
      if ((pixels[i] >> 4) > limit || (pixels[i] & 15) > limit)
        return refuse(type <= 3 ? "a pontjai több színt használnak, mint a palettája (4)."
                                : "a pontjai 4 színnél többet használnak.");
  }
  const uint8_t compression = flags & 7;
  const int n = bpr * height;
  if (const char* why = CompressionProblem(type, compression)) return refuse(why);
  if (compression == 4 && n == 0) return refuse("üres, nincs mit tömöríteni.");

  int code8 = 0;
  if (compression == 3) {
    code8 = Code8(width, height, pixels, type);
    bool low = code8 >= 0;
    for (size_t i = 0; low && i < pixelBytes; ++i) low = pixels[i] < 0x80 && (pixels[i] & 8) == 0;
    if (!low) {
      if (code8 == 1) Decode8(width, height, pixels, type);
      return refuse(
          "a soronkénti tömörítéshez legfeljebb 8 szín kell, a 8-15. színek helyére "
          "szabad 1-7. kóddal.");
    }
  }

  // Codes that stand for colours 8-15 draw other colours without their map:
  // the map goes out with them, as with the palette box ticked. Codes that
  // were not remapped are the colours themselves, and so is their map.
  if (code8 == 1) flags |= 0x80;
  if (compression == 3 && code8 == 0)
    for (uint8_t code = 0; code < 8; ++code) Code8Map[code] = code;

  CompressionState = 0;
  Type = type;
  Flags = flags;
  Height = static_cast<uint8_t>(height);
  BytesPerRow = static_cast<uint8_t>(bpr);
  if (palette)
    for (int i = 0; i < 4; ++i) PaletteBytes[i] = Map16[palette[i] & 15];

  if (type <= 1) {
    ConvertedData.assign(pixels.begin(), pixels.begin() + static_cast<long>(pixelBytes));
    if (compression != 3)
      for (uint8_t& p : ConvertedData) p = static_cast<uint8_t>(Map16[p >> 4] * 2 | Map16[p & 15]);
  } else {
    ConvertedData.reserve(static_cast<size_t>(type == 4 ? 2 * n : n));
    if (type >= 4) MaskBytes.reserve(static_cast<size_t>(n));
    for (int r = 0; r < height; ++r) {
      const uint8_t* row = pixels.data() + static_cast<size_t>(r) * stride;
      for (int j = 0; j < bpr; ++j) {
        const uint8_t a = row[2 * j], b = row[2 * j + 1];
        if (type <= 3) {
          ConvertedData.push_back(
              static_cast<uint8_t>((a >> 4) << 6 | (a & 15) << 4 | (b >> 4) << 2 | (b & 15)));
          continue;
        }
        ConvertedData.push_back(static_cast<uint8_t>(Map4[(a >> 4) & 3] << 3 | Map4[a & 3] << 2 |
                                                     Map4[(b >> 4) & 3] << 1 | Map4[b & 3]));
        // A transparent pixel sets both of its bit positions. Type 5 is
        // given the mask of type 4's reading too, but does not write it.
        const auto clear = [](int v) { return PixelTransparent(4, v); };
        uint8_t mask = 0;
        if (clear(a >> 4)) mask |= 0x88;
        if (clear(a & 15)) mask |= 0x44;
        if (clear(b >> 4)) mask |= 0x22;
        if (clear(b & 15)) mask |= 0x11;
        MaskBytes.push_back(mask);
      }
    }
    if (type == 4) ConvertedData.insert(ConvertedData.end(), MaskBytes.begin(), MaskBytes.end());
  }

  if (compression == 3) {
    CompressRow8();
  } else if (compression == 4) {
    if (!CompressZx7()) return refuse("nincs elég memória a tömörítéshez.");
  } else if (compression != 0) {
    const int saved = static_cast<int>(ConvertedData.size()) - CompressRle();
    if (saved < 32) Flags &= static_cast<uint8_t>(~7);
  }
  BuildHeader();
  if (code8 == 1) Decode8(width, height, pixels, type);
  return n;
}

int TVCSprite::GetDataSize() const { return static_cast<int>(outputData().size()); }

const TVCSprite::Bytes& TVCSprite::outputData() const {
  return (Flags & 7) ? CompressedData : ConvertedData;
}

int TVCSprite::RunLength(const Bytes& data, size_t pos, uint8_t value) {
  int count = 0;
  while (pos < data.size() && data[pos] == value) {
    ++count;
    ++pos;
  }
  return count;
}

int TVCSprite::RleCost(const Bytes& data, uint8_t flag) {
  int cost = 0;
  for (size_t p = 0; p < data.size();) {
    const uint8_t v = data[p];
    const int r = std::min(RunLength(data, p, v), 255);
    if (v == flag || r > 3) {
      cost += 3;
      p += static_cast<size_t>(r);
    } else {
      cost += 1;
      ++p;
    }
  }
  return cost;
}

void TVCSprite::RleEncode(const Bytes& data, Bytes& out, uint8_t flag) {
  for (size_t p = 0; p < data.size();) {
    const uint8_t v = data[p];
    const int r = std::min(RunLength(data, p, v), 255);
    if (v == flag || r > 3) {
      out.insert(out.end(), {flag, v, static_cast<uint8_t>(r)});
      p += static_cast<size_t>(r);
    } else {
      out.push_back(v);
      ++p;
    }
  }
}

uint8_t TVCSprite::ChooseFlagByte(const Bytes& data) {
  int best = static_cast<int>(data.size());
  uint8_t flag = 0;
  for (int f = 0; f < 256; ++f) {
    const int cost = RleCost(data, static_cast<uint8_t>(f));
    if (cost < best) {
      best = cost;
      flag = static_cast<uint8_t>(f);
    }
  }
  return flag;
}

int TVCSprite::CompressRle() {
  CompressionState = 1;
  FlagByte = ChooseFlagByte(ConvertedData);
  CompressedData.clear();
  RleEncode(ConvertedData, CompressedData, FlagByte);
  return static_cast<int>(CompressedData.size());
}

int TVCSprite::CompressRow8() {
  CompressionState = 2;
  CompressedData.clear();
  for (size_t r = 0; r < Height; ++r) {
    const size_t end = (r + 1) * BytesPerRow;
    for (size_t p = r * BytesPerRow; p < end;) {
      const uint8_t a = ConvertedData[p];
      int n = 1;
      if ((a >> 4) == (a & 15)) {
        n = std::min(RunLength(ConvertedData, p, a), 15);
        n = std::min(n, static_cast<int>(end - p));
      }
      if (n > 1) {
        CompressedData.push_back(static_cast<uint8_t>(0x80 | n << 3 | (a & 7)));
        p += static_cast<size_t>(n);
      } else {
        CompressedData.push_back(a);
        ++p;
      }
    }
  }
  return static_cast<int>(CompressedData.size());
}

bool TVCSprite::CompressZx7() {
  auto packed = zx7Pack(ConvertedData);
  if (!packed) return false;
  CompressedData = std::move(*packed);
  return true;
}

void TVCSprite::BuildHeader() {
  Bytes header{BytesPerRow, Height};
  if (CompressionState == 2) {
    if (Flags & 0x80) {
      for (int i = 0; i < 8; ++i)
        ColorPalette8.push_back(static_cast<uint8_t>(Map16[Code8Map[i] & 15] * 3));
      header.insert(header.end(), ColorPalette8.begin(), ColorPalette8.end());
    }
  } else if (Type <= 1) {
    if (CompressionState == 1) {
      const size_t size = ConvertedData.size();
      header.insert(header.end(),
                    {static_cast<uint8_t>((Flags & 7) << 4 | Type), FlagByte,
                     static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8 & 0xFF)});
    }
  } else if (Type <= 3) {
    header[0] = static_cast<uint8_t>(BytesPerRow * 2);
    if (Flags & 0x80)
      for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(PaletteBytes[i] * 3));
  } else if (CompressionState == 1) {
    // The RLE form of the four-colour types, as its template writes it: the
    // type with the kind of compression in bits 4-6 (0 when the RLE did not
    // pay and the data follows as it is), the flag byte, and the length of
    // the video bytes: for type 4 the mask as long again follows them, for
    // type 5 they are the whole data.
    const size_t video = Type == 4 ? ConvertedData.size() / 2 : ConvertedData.size();
    header.insert(header.end(),
                  {static_cast<uint8_t>((Flags & 7) << 4 | Type), FlagByte,
                   static_cast<uint8_t>(video & 0xFF), static_cast<uint8_t>(video >> 8 & 0xFF)});
  }
  if (Type == 4 && (Flags & 7) == 0 && CompressionState == 0) {
    // Uncompressed masked data goes out as pairs: mask byte, video byte. The
    // RLE form keeps video bytes then mask bytes, also when the RLE did not
    // pay, so that its header's kind 0 means only "not packed".
    const size_t n = ConvertedData.size() / 2;
    Bytes pairs;
    pairs.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      pairs.push_back(ConvertedData[n + i]);
      pairs.push_back(ConvertedData[i]);
    }
    ConvertedData = std::move(pairs);
  }
  HeaderLength = static_cast<int>(header.size());
  EncodedImage = std::move(header);
  const Bytes& data = outputData();
  EncodedImage.insert(EncodedImage.end(), data.begin(), data.end());
}

void TVCSprite::CountColors(size_t byteCount, const Bytes& pixels, int counts[16]) const {
  for (int i = 0; i < 16; ++i) counts[i] = 0;
  byteCount = std::min(byteCount, pixels.size());
  for (size_t i = 0; i < byteCount; ++i) {
    ++counts[pixels[i] >> 4];
    ++counts[pixels[i] & 15];
  }
}

int TVCSprite::ColorCount(int width, int height, const Bytes& pixels) const {
  int counts[16];
  CountColors(
      static_cast<size_t>(std::max(width / 2, 0)) * static_cast<size_t>(std::max(height, 0)),
      pixels, counts);
  int distinct = 0;
  for (int c : counts) distinct += c != 0;
  return distinct;
}

int TVCSprite::Code8(int width, int height, Bytes& pixels, uint8_t type) {
  if (type > 1) return -1;
  for (uint8_t& m : Code8Map) m = 0;
  const size_t count = std::min(pixels.size(), static_cast<size_t>(std::max(width / 2, 0)) *
                                                   static_cast<size_t>(std::max(height, 0)));
  int counts[16];
  CountColors(count, pixels, counts);
  int distinct = 0, high = 0;
  for (int v = 0; v < 16; ++v) {
    distinct += counts[v] != 0;
    if (v >= 8) high += counts[v] != 0;
  }
  if (distinct > 8) return -1;
  if (high == 0) return 0;
  uint8_t code[16];
  bool taken[8] = {true, false, false, false, false, false, false, false};
  for (int v = 0; v < 8; ++v) {
    code[v] = static_cast<uint8_t>(v);
    if (counts[v]) {
      taken[v] = true;
      Code8Map[v] = static_cast<uint8_t>(v);
    }
  }
  for (int v = 8; v < 16; ++v) {
    code[v] = 0;
    if (!counts[v]) continue;
    int c = 1;
    while (c < 8 && taken[c]) ++c;
    if (c == 8) {
      for (uint8_t& m : Code8Map) m = 0;
      return 0;
    }
    taken[c] = true;
    Code8Map[c] = static_cast<uint8_t>(v);
    code[v] = static_cast<uint8_t>(c);
  }
  Code8Map[0] = 0;
  for (size_t i = 0; i < count; ++i)
    pixels[i] = static_cast<uint8_t>(code[pixels[i] >> 4] << 4 | code[pixels[i] & 15]);
  return 1;
}

void TVCSprite::Decode8(int width, int height, Bytes& pixels, uint8_t type) {
  if (type > 1) return;
  const size_t count = std::min(pixels.size(), static_cast<size_t>(std::max(width / 2, 0)) *
                                                   static_cast<size_t>(std::max(height, 0)));
  for (size_t i = 0; i < count; ++i)
    pixels[i] = static_cast<uint8_t>(Code8Map[(pixels[i] >> 4) & 7] << 4 | Code8Map[pixels[i] & 7]);
}

std::string TVCSprite::GenerateAsm(const std::string& prefix) {
  Error.clear();
  if (!NameIsUsable(Name) || !NameIsUsable(prefix)) {
    Error = base::text::msg("A(z) \"") + Name +
            base::text::msg(
                "\" sprite neve sortörést, vezérlő karaktert vagy \"$\" jelet "
                "tartalmaz, nem írható címkének.");
    return "";
  }
  const bool palFlag =
      (Flags & 0x80) && ((Type <= 1 && CompressionState == 2) || (Type >= 2 && Type <= 3));
  std::string name;
  if (CompressionState == 2) {
    name = (Flags & 0x80) ? "Sablon16Color_Spec2" : "Sablon16Color_Spec";
  } else if (Type <= 1) {
    name = CompressionState == 0 ? "Sablon16Color_Spec" : "Sablon16Color";
  } else if (Type <= 3) {
    name = "Sablon4_16Color";
  } else {
    name = Type == 4 ? "Sablon4Color_Mask" : "Sablon4Color";
  }
  if (Type >= 4 && CompressionState != 0) name += "_Compress";
  if (Type >= 2 && Type <= 3 && palFlag) name += "_Pal";

  std::string text = OnGetTemplate ? OnGetTemplate(name) : builtInStore().GetTemplateBlock(name);
  base::StringList list;
  if (OnListPlaceholders)
    OnListPlaceholders(name, list);
  else
    builtInStore().ListTemplatePlaceholders(name, list);
  const int nameAt = list.indexOf("$name$");
  if (nameAt >= 0) list.remove(nameAt);
  replaceAll(text, "$name$", prefix + Name);

  auto format = [this](const Bytes& bytes) {
    return OnFormatBytes ? OnFormatBytes(bytes, ByteCounter, 31)
                         : asmtext::FormatDbLines(bytes, ByteCounter, 31);
  };
  ByteCounter = 0;
  std::string widthText = std::to_string(Type >= 2 && Type <= 3 ? BytesPerRow * 2 : BytesPerRow);
  if (palFlag) widthText += "+128";
  for (const std::string& ph : list) {
    if (text.find(ph) == std::string::npos) continue;
    std::string with;
    if (ph.size() == 6 && ph.compare(0, 4, "$pal") == 0 && ph[5] == '$' && ph[4] >= '0' &&
        ph[4] <= '3') {
      with = std::to_string(PaletteBytes[ph[4] - '0'] * (Type >= 2 && Type <= 3 ? 3 : 1));
    } else if (ph == "$typeFlag$") {
      with = std::to_string(Type + (Flags & 7) * 16);
    } else if (ph == "$type$") {
      with = std::to_string(Type);
    } else if (ph == "$width$") {
      with = widthText;
    } else if (ph == "$height$") {
      with = std::to_string(Height);
    } else if (ph == "$flagByte$") {
      with = std::to_string(FlagByte);
    } else if (ph == "$blockSize$") {
      with = std::to_string(ConvertedData.size());
    } else if (ph == "$halfBlockSize$") {
      with = std::to_string(ConvertedData.size() / 2);
    } else if (ph == "$colPal8$") {
      with = format(ColorPalette8);
    } else {
      continue;
    }
    replaceAll(text, ph, with);
  }
  if (text.find("$dataBlock$") != std::string::npos)
    replaceAll(text, "$dataBlock$", format(outputData()));
  return text + "\r\n";
}

std::string TVCSprite::GenerateAsmBody() {
  const std::string text = GenerateAsm("");
  base::StringList lines;
  lines.setText(text);
  for (int i = 0; i < 3 && lines.count() > 0; ++i) lines.remove(0);
  return lines.text();
}

}  // namespace gfx
