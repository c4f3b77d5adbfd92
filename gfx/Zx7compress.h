// ZX7Compress: one block of bytes into the ZX7 stream format (LZ77 with
// Elias-gamma lengths, one- or two-byte offsets, flag bits interleaved with the
// data bytes), chosen by an optimal parse over a bit-cost model. The emitted
// stream is fixed: the same input always gives the same bytes.
//
// Use: one object per block. Optimize(data, length) builds the parse table;
// Compress(table, data, length, size) writes the stream into a buffer the
// object owns. Both return null (never throw, never exit) on an empty input or
// when memory runs out. zx7Pack() does the whole round for a vector.
//
// Limits: offsets 1..2176, match lengths 2..65536; longer runs become several
// matches. The input length is a 32-bit count.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gfx {

class ZX7Compress {
 public:
  struct Optimal {
    uint32_t bits;    // cost in bits up to and including this position
    uint32_t offset;  // 0 for a literal
    uint32_t length;  // 0 for a literal
  };

  static constexpr uint32_t kMaxOffset = 2176;
  static constexpr uint32_t kMaxLength = 65536;

  ZX7Compress() = default;
  ZX7Compress(const ZX7Compress&) = delete;
  ZX7Compress& operator=(const ZX7Compress&) = delete;

  // The optimal table for length bytes (owned by the object); null when the
  // length is 0 or a table cannot be allocated.
  Optimal* Optimize(const uint8_t* data, uint32_t length);
  // The stream for the table Optimize just returned; outputSize gets its byte
  // count. The table's bits fields are consumed. Null on a bad call or when
  // the output buffer cannot be allocated (outputSize is then 0).
  uint8_t* Compress(Optimal* table, const uint8_t* data, uint32_t length, uint32_t& outputSize);

 private:
  void WriteByte(uint8_t value);
  void WriteBit(int value);
  void WriteEliasGamma(uint32_t value);
  static uint32_t EliasGammaBits(uint32_t value);
  static uint32_t CountBits(uint32_t offset, uint32_t length);
  // Offers position i the match lengths from..to at one offset.
  void TryLengths(uint32_t i, uint32_t offset, uint32_t from, uint32_t to);

  std::vector<uint8_t> output_;
  uint32_t outputIndex_ = 0;
  uint32_t bitIndex_ = 0;
  uint32_t bitMask_ = 0;
  std::vector<uint32_t> min_, max_;
  std::vector<Optimal> optimal_;
};

// The whole block compressed; nullopt for an empty block or when memory runs
// out.
std::optional<std::vector<uint8_t>> zx7Pack(const uint8_t* data, size_t length);
inline std::optional<std::vector<uint8_t>> zx7Pack(const std::vector<uint8_t>& data) {
  return zx7Pack(data.data(), data.size());
}

}  // namespace gfx
