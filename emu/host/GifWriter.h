// GIF87a pictures of the emulated screen: one 8-bit image with a 256-colour
// global table, its pixels coded with the variable-length LZW of the GIF
// format (codes of 9 to 12 bits, clear code 256, end code 257, the table
// started again after code 4094), cut into data sub-blocks of 251 bytes.
//
// Usage:
//   std::vector<uint8_t> gif = gif_encode(640, 576, pixels, rgb);   // rgb: 256 x R, G, B
//   gif_write("/x/shot.gif", 640, 576, pixels, rgb);                 // true when written
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emu::host {

std::vector<uint8_t> gif_encode(int width, int height, const uint8_t* pixels, const uint8_t* rgb);
// Replaces the file only once the whole picture is written; on failure false,
// and error (when given) says why.
bool gif_write(const std::string& path, int width, int height, const uint8_t* pixels,
               const uint8_t* rgb, std::string* error = nullptr);

}  // namespace emu::host
