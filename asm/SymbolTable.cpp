#include "asm/SymbolTable.h"

#include <cstring>

namespace asmtext {

void SymbolTable::clear() {
  removed_ = 0;
  records_.clear();
  names_.clear();
  texts_.clear();
  slots_.clear();
}

VarBaseElement SymbolTable::operator[](size_t i) const {
  const Record& r = records_[i];
  VarBaseElement v;
  v.Name = std::string(Name(i));
  v.Expression = std::string(Expression(i));
  v.StructType = std::string(StructType(i));
  v.Line = r.Line;
  v.Pass = r.Pass;
  v.State = r.State;
  v.Value = static_cast<uint16_t>(r.value());
  v.Location = r.Location;
  v.Kind = r.Kind;
  return v;
}

std::string_view SymbolTable::text(size_t i, int which) const {
  const int e = records_[i].Extra;
  if (e < 0) return {};
  size_t at = static_cast<size_t>(e);
  uint32_t length = 0;
  for (int k = 0;; ++k) {
    std::memcpy(&length, texts_.data() + at, sizeof length);
    at += sizeof length;
    if (k == which) return std::string_view(texts_).substr(at, length);
    at += length;
  }
}

// A text set again writes both anew at the end; the old ones stay unread.
void SymbolTable::setText(size_t i, int which, std::string_view text) {
  std::string_view texts[2] = {Expression(i), StructType(i)};
  texts[which] = text;
  const size_t at = texts_.size();
  // The texts read above may lie in texts_ itself: copied before it grows.
  const std::string both = std::string(texts[0]) + std::string(texts[1]);
  const uint32_t lengths[2] = {static_cast<uint32_t>(texts[0].size()),
                               static_cast<uint32_t>(texts[1].size())};
  texts_.append(reinterpret_cast<const char*>(&lengths[0]), sizeof lengths[0]);
  texts_.append(both, 0, lengths[0]);
  texts_.append(reinterpret_cast<const char*>(&lengths[1]), sizeof lengths[1]);
  texts_.append(both, lengths[0]);
  records_[i].Extra = static_cast<int>(at);
}

std::string_view SymbolTable::Expression(size_t i) const { return text(i, 0); }

std::string_view SymbolTable::StructType(size_t i) const { return text(i, 1); }

void SymbolTable::SetExpression(size_t i, std::string_view text) { setText(i, 0, text); }

void SymbolTable::SetStructType(size_t i, std::string_view text) { setText(i, 1, text); }

size_t SymbolTable::hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

int SymbolTable::find(std::string_view name) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash(name) & mask;; s = (s + 1) & mask) {
    const int i = slots_[s];
    if (i < 0) return -1;
    if (Name(static_cast<size_t>(i)) == name) return i;
  }
}

void SymbolTable::insertSlot(int index) {
  const size_t mask = slots_.size() - 1;
  size_t s = hash(Name(static_cast<size_t>(index))) & mask;
  while (slots_[s] >= 0) s = (s + 1) & mask;
  slots_[s] = index;
}

void SymbolTable::eraseSlot(int index) {
  // Linear probing: the entries after the hole that cannot be found past it
  // any more move back into it.
  const size_t mask = slots_.size() - 1;
  size_t hole = hash(Name(static_cast<size_t>(index))) & mask;
  while (slots_[hole] != index) hole = (hole + 1) & mask;
  for (size_t j = (hole + 1) & mask; slots_[j] >= 0; j = (j + 1) & mask) {
    const size_t home = hash(Name(static_cast<size_t>(slots_[j]))) & mask;
    const bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (reachable) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = -1;
}

void SymbolTable::rehash(size_t slots) {
  slots_.assign(slots, -1);
  for (size_t i = 0; i < records_.size(); ++i)
    if (!records_[i].Removed) insertSlot(static_cast<int>(i));
}

int SymbolTable::add(std::string_view name, const Record& values) {
  Record r = values;
  r.NameStart = static_cast<uint32_t>(names_.size());
  r.NameLength = static_cast<uint32_t>(name.size());
  r.Extra = -1;
  names_.append(name);
  records_.push_back(r);
  const int index = static_cast<int>(records_.size()) - 1;
  // At most half the slots in use keeps the probes short.
  if (records_.size() * 2 > slots_.size())
    rehash(slots_.empty() ? 256 : slots_.size() * 2);
  else
    insertSlot(index);
  return index;
}

void SymbolTable::remove(size_t i) {
  if (records_[i].Removed) return;
  eraseSlot(static_cast<int>(i));
  records_[i].Removed = 1;
  ++removed_;
}

template <class Drop>
void SymbolTable::rebuildFrom(size_t first, Drop drop, Positions positions) {
  const size_t end = records_.size();
  // The records from first on leave the hash and come back, those kept,
  // moved down in place: the names of records at first and after lie at the
  // end of the name text in their order, so a kept name only moves down
  // over names already read.
  for (size_t i = first; i < end; ++i)
    if (!records_[i].Removed) eraseSlot(static_cast<int>(i));
  size_t kept = first;
  uint32_t nameAt = records_[first].NameStart;
  for (size_t i = first; i < end; ++i) {
    for (size_t* p : positions)
      if (*p == i) *p = kept;
    Record r = records_[i];
    if (r.Removed) {
      --removed_;
      continue;
    }
    if (drop(r, std::string_view(names_).substr(r.NameStart, r.NameLength))) continue;
    if (r.NameStart != nameAt) std::memmove(&names_[nameAt], &names_[r.NameStart], r.NameLength);
    r.NameStart = nameAt;
    nameAt += r.NameLength;
    records_[kept] = r;
    insertSlot(static_cast<int>(kept));
    ++kept;
  }
  records_.resize(kept);
  names_.resize(nameAt);
  for (size_t* p : positions)
    if (*p >= end) *p -= end - kept;
}

void SymbolTable::removePrefixed(std::string_view prefix, size_t from, Positions positions,
                                 Keep keep) {
  const auto dropped = [&](const Record& r, std::string_view name) {
    return name.substr(0, prefix.size()) == prefix && !(keep && keep(r, name));
  };
  size_t first = from;
  while (first < records_.size() && !records_[first].Removed &&
         !dropped(records_[first], Name(first)))
    ++first;
  if (first >= records_.size()) return;
  rebuildFrom(first, dropped, positions);
}

void SymbolTable::compact(Positions positions) {
  if (removed_ == 0) return;
  size_t first = 0;
  while (!records_[first].Removed) ++first;
  rebuildFrom(
      first, [](const Record&, std::string_view) { return false; }, positions);
}

}  // namespace asmtext
