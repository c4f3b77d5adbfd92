// A fixed set of words (mnemonics, directives, instruction groups) looked up
// by exact text without building a string: every source line asks it once
// or twice, so the lookup must cost no more than a short hash and compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asmtext {

class WordTable {
 public:
  WordTable() = default;
  template <typename Words>
  explicit WordTable(const Words& words) {
    for (const auto& w : words) add(w);
  }

  // Appends a word; its index is the number of words added before it. A word
  // already present keeps its first index.
  void add(std::string_view word) {
    const bool known = find(word) >= 0;
    words_.emplace_back(word);  // a repeated word still takes an index
    if (known) return;
    if ((words_.size() + 1) * 2 > slots_.size())
      rehash(slots_.empty() ? 64 : slots_.size() * 2);
    else
      insert(static_cast<int>(words_.size()) - 1);
  }

  // The index of word, -1 when it is not in the table.
  int find(std::string_view word) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash(word) & mask;; s = (s + 1) & mask) {
      const int i = slots_[s];
      if (i < 0) return -1;
      if (words_[static_cast<size_t>(i)] == word) return i;
    }
  }

  bool empty() const { return words_.empty(); }

 private:
  static size_t hash(std::string_view w) {
    uint32_t h = 2166136261u;
    for (const char c : w) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }
  void insert(int index) {
    const size_t mask = slots_.size() - 1;
    size_t s = hash(words_[static_cast<size_t>(index)]) & mask;
    while (slots_[s] >= 0) s = (s + 1) & mask;
    slots_[s] = index;
  }
  void rehash(size_t size) {
    slots_.assign(size, -1);
    for (size_t i = 0; i < words_.size(); ++i)
      if (find(words_[i]) < 0) insert(static_cast<int>(i));
  }

  std::vector<std::string> words_;
  std::vector<int> slots_;  // word index, -1 for an empty slot; size a power of 2
};

}  // namespace asmtext
