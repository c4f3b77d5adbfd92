#include "emu/host/GifWriter.h"

#include <cstring>

#include "base/Files.h"

namespace emu::host {

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kLastCode = 4094;  // after assigning it the table starts again
constexpr size_t kSubBlock = 251;

// Codes packed least significant bit first, the bytes cut into sub-blocks.
class CodeStream {
 public:
  explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}
  void put(int code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      byte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  void finish() {
    if (count_ > 0) byte(static_cast<uint8_t>(acc_));
    acc_ = 0, count_ = 0;
    flush();
    out_.push_back(0);  // the zero-length block ends the data
  }

 private:
  void byte(uint8_t b) {
    block_[fill_++] = b;
    if (fill_ == kSubBlock) flush();
  }
  void flush() {
    if (!fill_) return;
    out_.push_back(static_cast<uint8_t>(fill_));
    out_.insert(out_.end(), block_, block_ + fill_);
    fill_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int count_ = 0;
  uint8_t block_[kSubBlock];
  size_t fill_ = 0;
};

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> gif_encode(int width, int height, const uint8_t* pixels, const uint8_t* rgb) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
  put16(out, width);
  put16(out, height);
  out.insert(out.end(), {0xF7, 0, 0});  // a 256-entry global table, 8 bits of colour
  out.insert(out.end(), rgb, rgb + 768);
  out.push_back(',');
  put16(out, 0), put16(out, 0), put16(out, width), put16(out, height);
  out.push_back(0);  // no local table, not interlaced
  out.push_back(8);  // the LZW minimum code size

  // The string table as a tree: child[code * 256 + pixel] is the code of that
  // string followed by the pixel, 0 for none (no string's code is 0 once a
  // child exists: children start at 258).
  std::vector<uint16_t> child(4096 * 256, 0);
  CodeStream codes(out);
  int bits = 9, next = kFirstFree;
  codes.put(kClear, bits);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (n) {
    int current = pixels[0];
    for (size_t i = 1; i < n; ++i) {
      const uint8_t p = pixels[i];
      uint16_t& c = child[static_cast<size_t>(current) * 256 + p];
      if (c) {
        current = c;
        continue;
      }
      codes.put(current, bits);
      if (next == (1 << bits)) ++bits;
      c = static_cast<uint16_t>(next++);
      if (next > kLastCode) {
        codes.put(kClear, bits);
        std::fill(child.begin(), child.end(), 0);
        bits = 9, next = kFirstFree;
      }
      current = p;
    }
    codes.put(current, bits);
    // A decoder adds its entry for that code too and may widen its codes with
    // it: the end code is read in that width.
    if (next == (1 << bits)) ++bits;
  }
  codes.put(kEnd, bits);
  codes.finish();
  out.push_back(';');
  return out;
}

bool gif_write(const std::string& path, int width, int height, const uint8_t* pixels,
               const uint8_t* rgb, std::string* error) {
  return base::files::writeFile(path, gif_encode(width, height, pixels, rgb), error);
}

}  // namespace emu::host
