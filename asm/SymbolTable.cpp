#include "asm/SymbolTable.h"

namespace asmtext {

void SymbolTable::clear() {
  records_.clear();
  names_.clear();
  extra_.clear();
  slots_.clear();
}

VarBaseElement SymbolTable::operator[](size_t i) const {
  const Record& r = records_[i];
  VarBaseElement v;
  v.Name = std::string(Name(i));
  if (r.Extra >= 0) {
    v.Expression = extra_[static_cast<size_t>(r.Extra)].Expression;
    v.StructType = extra_[static_cast<size_t>(r.Extra)].StructType;
  }
  v.Line = r.Line;
  v.Pass = r.Pass;
  v.State = r.State;
  v.Value = r.Value;
  v.Location = r.Location;
  v.Kind = r.Kind;
  return v;
}

std::string_view SymbolTable::Expression(size_t i) const {
  const int e = records_[i].Extra;
  return e < 0 ? std::string_view() : std::string_view(extra_[static_cast<size_t>(e)].Expression);
}

std::string_view SymbolTable::StructType(size_t i) const {
  const int e = records_[i].Extra;
  return e < 0 ? std::string_view() : std::string_view(extra_[static_cast<size_t>(e)].StructType);
}

SymbolTable::Texts& SymbolTable::texts(size_t i) {
  Record& r = records_[i];
  if (r.Extra < 0) {
    r.Extra = static_cast<int>(extra_.size());
    extra_.emplace_back();
  }
  return extra_[static_cast<size_t>(r.Extra)];
}

void SymbolTable::SetExpression(size_t i, std::string_view text) {
  texts(i).Expression = std::string(text);
}

void SymbolTable::SetStructType(size_t i, std::string_view text) {
  texts(i).StructType = std::string(text);
}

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

void SymbolTable::rehash(size_t slots) {
  slots_.assign(slots, -1);
  for (size_t i = 0; i < records_.size(); ++i) insertSlot(static_cast<int>(i));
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

void SymbolTable::removePrefixed(std::string_view prefix) {
  const auto prefixed = [&](size_t i) { return Name(i).substr(0, prefix.size()) == prefix; };
  size_t first = 0;
  while (first < records_.size() && !prefixed(first)) ++first;
  if (first == records_.size()) return;
  std::deque<Record> kept;
  std::string names;
  std::vector<Texts> extra;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (prefixed(i)) continue;
    const std::string_view name = Name(i);
    Record r = records_[i];
    r.NameStart = static_cast<uint32_t>(names.size());
    names.append(name);
    if (r.Extra >= 0) {
      extra.push_back(std::move(extra_[static_cast<size_t>(r.Extra)]));
      r.Extra = static_cast<int>(extra.size()) - 1;
    }
    kept.push_back(r);
  }
  records_ = std::move(kept);
  names_ = std::move(names);
  extra_ = std::move(extra);
  rehash(slots_.size());
}

}  // namespace asmtext
