// What the video drivers draw from: the machine's frame buffer, the display
// palette and the options that change the picture.
#pragma once

#include <cstdint>

#include "emu/host/VideoConvert.h"

namespace emu::host {

struct VideoContext {
  const uint8_t* frame = nullptr;  // kFrameBufferBytes colour codes, rows of 640
  DisplayPalette palette{};        // 0xFFRRGGBB by colour code
  PalTables tables;                // derived from palette (pal_tables_build)
  bool blackAndWhite = false;
  bool interlace = false;    // the CRTC's interlace bit
  bool fieldParity = false;  // toggled by the machine at every frame end
  bool doubleScan = true;
  bool crtEmulation = false;
  bool keepAspectRatio = true;
  bool vblankSync = false;
  int interlaceShade = 80;
  bool fullScreen = false;
};

}  // namespace emu::host
