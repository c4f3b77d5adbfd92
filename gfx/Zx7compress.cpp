#include "gfx/Zx7compress.h"

#include <new>

namespace gfx {

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
}

uint32_t ZX7Compress::EliasGammaBits(uint32_t value) {
  uint32_t bits = 1;
  while (value > 1) {
    bits += 2;
    value >>= 1;
  }
  return bits;
}

uint32_t ZX7Compress::CountBits(uint32_t offset, uint32_t length) {
  return 1 + (offset > 128 ? 12 : 8) + EliasGammaBits(length - 1);
}

ZX7Compress::Optimal* ZX7Compress::Optimize(const uint8_t* data, uint32_t length) {
  if (length == 0 || !data) return nullptr;
  try {
    min_.assign(kMaxOffset + 1, 0);
    max_.assign(kMaxOffset + 1, 0);
    optimal_.assign(length, Optimal{0, 0, 0});
    // Per pair of consecutive bytes a list of earlier positions, most recent
    // first: heads hold the newest slot, next links each slot to an older one.
    std::vector<uint32_t> heads(65536, kNone);
    std::vector<uint32_t> next(length, kNone);

    optimal_[0].bits = 8;
    for (uint32_t i = 1; i < length; ++i) {
      Optimal& cur = optimal_[i];
      cur.bits = optimal_[i - 1].bits + 9;
      const uint32_t key = data[i - 1] * 256u + data[i];
      uint32_t bestLen = 1;
      uint32_t* link = &heads[key];
      while (*link != kNone && bestLen < kMaxLength) {
        const uint32_t p = *link;
        const uint32_t offset = i - p;
        if (offset > kMaxOffset) {
          // Everything from here on is older still: drop it for good.
          *link = kNone;
          break;
        }
        uint32_t len;
        for (len = 2; len <= kMaxLength; ++len) {
          if (len > bestLen) {
            bestLen = len;
            const uint32_t cost = optimal_[i - len].bits + CountBits(offset, len);
            if (cur.bits > cost) {
              cur.bits = cost;
              cur.offset = offset;
              cur.length = len;
            }
          } else if (max_[offset] != 0 && i + 1 == max_[offset] + len) {
            // The bytes up to min[offset] are known to match at this offset.
            len = i - min_[offset];
            if (len > bestLen) len = bestLen;
          }
          if (i < offset + len || data[i - len] != data[i - len - offset]) break;
        }
        min_[offset] = i + 1 - len;
        max_[offset] = i;
        link = &next[p];
      }
      next[i] = heads[key];
      heads[key] = i;
    }
    return optimal_.data();
  } catch (const std::bad_alloc&) {
    optimal_.clear();
    return nullptr;
  } catch (const std::length_error&) {
    optimal_.clear();
    return nullptr;
  }
}

void ZX7Compress::WriteByte(uint8_t value) { output_[outputIndex_++] = value; }

void ZX7Compress::WriteBit(int value) {
  if (bitMask_ == 0) {
    bitMask_ = 128;
    bitIndex_ = outputIndex_;
    WriteByte(0);
  }
  if (value > 0) output_[bitIndex_] |= static_cast<uint8_t>(bitMask_);
  bitMask_ >>= 1;
}

void ZX7Compress::WriteEliasGamma(uint32_t value) {
  uint32_t i = 2;
  while (i <= value) {
    WriteBit(0);
    i <<= 1;
  }
  while ((i >>= 1) > 0) WriteBit((value & i) != 0);
}

uint8_t* ZX7Compress::Compress(Optimal* table, const uint8_t* data, uint32_t length,
                               uint32_t& outputSize) {
  outputSize = 0;
  if (!table || table != optimal_.data() || length == 0 || length != optimal_.size() || !data)
    return nullptr;
  const uint64_t size = (uint64_t{table[length - 1].bits} + 18 + 7) / 8;
  try {
    output_.assign(size, 0);
  } catch (const std::bad_alloc&) {
    output_.clear();
    return nullptr;
  }

  // Backward links become forward ones, kept in the bits fields.
  uint32_t pos = length - 1;
  table[pos].bits = 0;
  while (pos > 0) {
    const uint32_t prev = pos - (table[pos].length ? table[pos].length : 1);
    table[prev].bits = pos;
    pos = prev;
  }

  outputIndex_ = 0;
  bitMask_ = 0;
  WriteByte(data[0]);
  for (pos = table[0].bits; pos > 0; pos = table[pos].bits) {
    const Optimal& o = table[pos];
    if (o.length == 0) {
      WriteBit(0);
      WriteByte(data[pos]);
    } else {
      WriteBit(1);
      WriteEliasGamma(o.length - 1);
      const uint32_t off = o.offset - 1;
      if (off < 128) {
        WriteByte(static_cast<uint8_t>(off));
      } else {
        const uint32_t rest = off - 128;
        WriteByte(static_cast<uint8_t>((rest & 127) | 128));
        for (uint32_t mask = 1024; mask > 64; mask >>= 1) WriteBit((rest & mask) != 0);
      }
    }
  }
  // End marker: a length whose gamma code runs to sixteen zero bits.
  WriteBit(1);
  for (int k = 0; k < 16; ++k) WriteBit(0);
  WriteBit(1);
  outputSize = outputIndex_;
  return output_.data();
}

std::optional<std::vector<uint8_t>> zx7Pack(const uint8_t* data, size_t length) {
  if (length == 0 || length > 0xFFFFFFFFu) return std::nullopt;
  ZX7Compress zx7;
  const auto n = static_cast<uint32_t>(length);
  ZX7Compress::Optimal* table = zx7.Optimize(data, n);
  if (!table) return std::nullopt;
  uint32_t size = 0;
  const uint8_t* out = zx7.Compress(table, data, n, size);
  if (!out) return std::nullopt;
  try {
    return std::vector<uint8_t>(out, out + size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace gfx
