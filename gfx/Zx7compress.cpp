#include "gfx/Zx7compress.h"

#include <algorithm>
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

// The parse takes, at every position i, the cheapest of a literal and of
// every match length L from 2 up to the longest match in the window, each
// length at the nearest offset that reaches it; ties keep the literal, then
// the shortest length. The per-key lists give the offsets nearest first;
// min and max per offset remember the stretch already known to match there,
// so a match that goes on from the previous position is extended in one
// step instead of being compared again byte by byte.
//
// Lengths are not tried one by one. The best cost of an encoding up to a
// position never falls as the position grows (a match shortened by one byte
// is still a match, at no more cost), and within one offset class (up to 128
// or beyond) and one Elias-gamma size of L - 1 the cost of a match is that
// constant plus bits[i - L]. So of such a band of lengths the longest is the
// cheapest, and the shortest length with that same cost is found by a binary
// search over the equal costs before it. A long run is thus parsed with a
// few searches per position instead of a walk over all its lengths.
void ZX7Compress::TryLengths(uint32_t i, uint32_t offset, uint32_t from, uint32_t to) {
  Optimal& cur = optimal_[i];
  while (from <= to) {
    // The band of lengths whose L - 1 has the Elias-gamma size of from - 1.
    uint32_t bandEnd = 2;
    while (bandEnd <= from - 1) bandEnd <<= 1;
    const uint32_t last = std::min(to, bandEnd);  // L - 1 < bandEnd
    // The cheapest start is i - last; the shortest length with its cost
    // starts at the last position of the equal run that begins there.
    const Optimal* first = &optimal_[i - last];
    const Optimal* end = &optimal_[i - from] + 1;
    const uint32_t bits = first->bits;
    const Optimal* run =
        std::upper_bound(first, end, bits, [](uint32_t b, const Optimal& o) { return b < o.bits; });
    const uint32_t len = i - static_cast<uint32_t>((run - 1) - optimal_.data());
    const uint32_t cost = bits + CountBits(offset, len);
    if (cur.bits > cost) {
      cur.bits = cost;
      cur.offset = offset;
      cur.length = len;
    }
    from = last + 1;
  }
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
    // Where the run of equal bytes that holds each position starts.
    std::vector<uint32_t> runStart(length, 0);

    optimal_[0].bits = 8;
    for (uint32_t i = 1; i < length; ++i) {
      optimal_[i].bits = optimal_[i - 1].bits + 9;
      const uint32_t key = data[i - 1] * 256u + data[i];
      runStart[i] = data[i] == data[i - 1] ? runStart[i - 1] : i;
      uint32_t bestLen = 1;
      uint32_t run = 0;  // the length of the run of one byte ending at i, once found
      uint32_t* link = &heads[key];
      while (*link != kNone && bestLen < kMaxLength) {
        const uint32_t p = *link;
        const uint32_t offset = i - p;
        if (offset > kMaxOffset) {
          // Everything from here on is older still: drop it for good.
          *link = kNone;
          break;
        }
        // The match length at this offset, counted up to kMaxLength + 1:
        // compared backwards from i, jumping over the stretch min..max known
        // to match at this offset from an earlier position.
        const uint32_t lo = min_[offset], hi = max_[offset];
        uint32_t len = 2;
        while (len <= kMaxLength) {
          const uint32_t k = i - len;  // the byte that makes the match one longer
          if (hi != 0 && k >= lo && k <= hi) {
            len = i + 1 - lo;
            continue;
          }
          if (i < offset + len || data[k] != data[k - offset]) break;
          ++len;
        }
        len = std::min(len, kMaxLength + 1);
        // The stretch i + 1 - len .. i is known to match at this offset.
        const uint32_t reach = std::min(len, kMaxLength);
        if (reach > bestLen) {
          TryLengths(i, offset, bestLen + 1, reach);
          bestLen = reach;
        }
        min_[offset] = i + 1 - len;
        max_[offset] = i;
        // Inside a run of one byte (i - run .. i, found at offset 1) most
        // entries of the list match no longer than one before them, and the
        // walk passes them by; the offsets passed keep their old stretches,
        // which stay true. The entries of the run itself match run + 1 -
        // offset bytes. An earlier run a .. e of the same byte matches
        // min(run + 1, p - a + 1) bytes at position p, except at p = a + run
        // where both runs end together and the match may go on: only e (the
        // entry reached first) and a + run are looked at.
        if (offset == 1 && len <= kMaxLength) {
          run = len;
          link = &next[i + 1 - len];
        } else if (run != 0) {
          const uint32_t a = runStart[p];
          if (p > a + run + 1)
            link = &next[a + run + 1];
          else if (p <= a + run)
            link = &next[a + 1];
          else
            link = &next[p];
        } else {
          link = &next[p];
        }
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
