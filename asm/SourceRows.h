// The assembler's per-line records, kept small: a large source has hundreds
// of thousands of lines, and each of them has a row here for the whole run.
//
// The source texts are held whole in a text pool (a file's text is taken
// over as it was read, without a string per line). A row refers to its
// source line there and holds its line number; the processed text of a row
// is, most of the time, a piece of that source line (the line without its
// indentation and comment) and then costs nothing more; a processed text that
// differs is kept in the pool beside. The line-map entry "N:<tab>text" is
// put together when it is read. Marker rows ("**** file ****", "####define")
// keep their text in a side table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/ChunkedVector.h"

// A clock-cycle text such as "7" or "21/16".
class ClockText {
 public:
  ClockText() = default;
  explicit ClockText(std::string_view text)
      : length_(static_cast<uint8_t>(text.size() < kCapacity ? text.size() : kCapacity)) {
    text.copy(text_, length_);
  }
  std::string_view view() const { return {text_, length_}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length_ == 0; }
  friend bool operator==(const ClockText& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr size_t kCapacity = 7;  // the longest text is five characters
  char text_[kCapacity] = {};
  uint8_t length_ = 0;
};

namespace asmtext {

// A length written before the text it counts: seven bits a byte, the low
// ones first, every byte but the last with its top bit set.
inline void appendCount(std::string& out, size_t n) {
  for (; n >= 0x80; n >>= 7) out += static_cast<char>(0x80 | (n & 0x7F));
  out += static_cast<char>(n);
}
// Reads a length appendCount wrote at p and moves p past it.
inline size_t takeCount(const char*& p) {
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) return n;
  }
}

// Texts in blocks that never move, addressed by 32-bit handles: the upper
// bits name a 1 MB slot, the lower ones the place in it.
class TextPool {
 public:
  void clear();
  // Copies text (and, with newline, a "\n" after it) into the pool; the
  // handle of its first character.
  uint32_t add(std::string_view text, bool newline = false);
  // Copies text with its length in front; the handle, below 80000000h, that
  // counted reads it back by.
  uint32_t addCounted(std::string_view text);
  std::string_view counted(uint32_t handle) const {
    const char* p = at(handle);
    const size_t n = takeCount(p);
    return {p, n};
  }
  // Takes over a whole text; the handle of its first character.
  uint32_t adopt(std::string text);
  const char* at(uint32_t handle) const {
    return slots_[handle >> kSlotBits] + (handle & kSlotMask);
  }
  // Whether bytes more would no longer fit the handles.
  bool wouldOverflow(size_t bytes) const {
    return slots_.size() + bytes / kSlotSize + 2 > kMaxSlots;
  }

 private:
  static constexpr unsigned kSlotBits = 20;
  static constexpr uint32_t kSlotSize = 1u << kSlotBits;
  static constexpr uint32_t kSlotMask = kSlotSize - 1;
  // 2 GB of text: a handle leaves its top bit free.
  static constexpr size_t kMaxSlots = size_t{1} << (31 - kSlotBits);
  uint32_t place(std::unique_ptr<std::string> block);
  // Copies head and text (and a "\n" after them with newline) into the pool
  // as one text; the handle of its first character.
  uint32_t append(std::string_view head, std::string_view text, bool newline);

  std::vector<std::unique_ptr<std::string>> blocks_;
  std::vector<const char*> slots_;
  std::string* open_ = nullptr;  // the block small texts go to; never grows past kSlotSize
  uint32_t openHandle_ = 0;
};

class SourceRows {
 public:
  struct Row {
    uint32_t Raw = 0;  // handle of the source line in the pool, or its index in the side table
    // The processed text: 0 for none; a piece of the source line (its start
    // in the low 8 bits, its length above them); or, with kPooledText, the
    // pool handle of a counted text of its own.
    uint32_t Text = 0;
    uint32_t Line : 21 = 0;   // 1-based line number in its file, 0 on a marker row
    uint32_t Clocks : 9 = 0;  // index in the clock texts, 0 for none
    uint32_t Side : 1 = 0;    // Raw indexes the side table
    uint32_t HasAddress : 1 = 0;
    uint16_t Address = 0;
    uint16_t Size = 0;
  };
  static constexpr int kMaxLine = (1 << 21) - 1;

  void clear();
  void reserve(size_t rows) { rows_.reserve(rows); }
  int count() const { return static_cast<int>(rows_.size()); }

  TextPool& pool() { return pool_; }
  // The source part of a row: line number of a source line in the pool.
  static Row SourcePart(uint32_t raw, int line);
  // A source line that is not in the pool (it holds a line break of its own).
  Row SidePart(std::string_view text, int line);
  // A marker row's part: its line-map text. Rows of the same text share it:
  // every expansion of a macro has the same two markers.
  Row MarkerPart(std::string_view text);

  // Appends a row with the source part of part and the processed text.
  int add(const Row& part, std::string_view processed = {});
  const Row& row(int i) const { return rows_[static_cast<size_t>(i)]; }
  // Takes the rows out (the texts stay), for a rebuild through add and moveIn.
  std::vector<Row> takeRows() {
    fileMarkers_.clear();
    std::vector<Row> out = rows_.toVector();
    rows_.clear();
    return out;
  }
  // Appends a row taken out, with its processed text.
  int moveIn(const Row& r) {
    rows_.push_back(r);
    noteFileMarker();
    return count() - 1;
  }

  // The source line of a row (the marker text of a marker row).
  std::string_view raw(int i) const { return rawOf(row(i)); }
  std::string_view rawOf(const Row& r) const;
  std::string_view processed(int i) const;
  void setProcessed(int i, std::string_view text);
  // The line-map entry: "N:<tab>text", or a marker row's text.
  std::string entry(int i) const;
  bool isMarker(int i) const { return row(i).Line == 0; }
  // A "**** file ****" row.
  bool isFileMarker(int i) const;
  // The last file marker row at or above row i, -1 when none: a binary
  // search, so that a message costs the same wherever its row stands.
  int fileMarkerAtOrBefore(int i) const;

  int address(int i) const { return row(i).HasAddress ? row(i).Address : -1; }
  void setAddress(int i, int address);
  void setSize(int i, int size) {
    rows_[static_cast<size_t>(i)].Size = static_cast<uint16_t>(size);
  }
  const ClockText& clocks(int i) const { return clockTexts_[row(i).Clocks]; }
  void setClocks(int i, std::string_view text);

  // The module (file) of each row: a list of (first row, module) runs.
  void setModuleRuns(std::vector<std::pair<int, int>> runs) { moduleRuns_ = std::move(runs); }
  // The module of row i, -1 for a file marker row.
  int module(int i) const;

 private:
  static constexpr uint32_t kPooledText = 0x80000000u;
  // Records the last row appended when it is a file marker.
  void noteFileMarker() {
    if (isFileMarker(count() - 1)) fileMarkers_.push_back(count() - 1);
  }

  TextPool pool_;
  ChunkedVector<Row> rows_;
  std::vector<std::string> side_;
  std::unordered_map<std::string, uint32_t> markers_;  // a marker text's index in side_
  std::vector<ClockText> clockTexts_{ClockText()};
  std::vector<std::pair<int, int>> moduleRuns_;
  std::vector<int> fileMarkers_;  // the file marker rows, in row order
};

}  // namespace asmtext
