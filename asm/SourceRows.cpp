#include "asm/SourceRows.h"

#include <algorithm>
#include <charconv>

namespace asmtext {

void TextPool::clear() {
  blocks_.clear();
  slots_.clear();
  open_ = nullptr;
  openHandle_ = 0;
}

uint32_t TextPool::place(std::unique_ptr<std::string> block) {
  const uint32_t handle = static_cast<uint32_t>(slots_.size()) << kSlotBits;
  const size_t size = block->size();
  const char* data = block->data();
  for (size_t at = 0; at == 0 || at < size; at += kSlotSize) slots_.push_back(data + at);
  blocks_.push_back(std::move(block));
  return handle;
}

uint32_t TextPool::add(std::string_view text, bool newline) { return append({}, text, newline); }

uint32_t TextPool::addCounted(std::string_view text) {
  std::string count;
  appendCount(count, text.size());
  return append(count, text, false);
}

uint32_t TextPool::append(std::string_view head, std::string_view text, bool newline) {
  const size_t n = head.size() + text.size() + (newline ? 1 : 0);
  // A long text gets a block of its own; short ones share the open block.
  if (n > kSlotSize / 4) {
    auto block = std::make_unique<std::string>(head);
    block->append(text);
    if (newline) block->push_back('\n');
    return place(std::move(block));
  }
  if (!open_ || open_->size() + n > kSlotSize) {
    auto block = std::make_unique<std::string>();
    block->reserve(kSlotSize);
    open_ = block.get();
    openHandle_ = place(std::move(block));
  }
  const uint32_t handle = openHandle_ + static_cast<uint32_t>(open_->size());
  open_->append(head).append(text);
  if (newline) open_->push_back('\n');
  return handle;
}

uint32_t TextPool::adopt(std::string text) {
  return place(std::make_unique<std::string>(std::move(text)));
}

void SourceRows::clear() {
  pool_.clear();
  rows_.clear();
  side_.clear();
  markers_.clear();
  clockTexts_.assign(1, ClockText());
  moduleRuns_.clear();
  fileMarkers_.clear();
}

SourceRows::Row SourceRows::SourcePart(uint32_t raw, int line) {
  Row r;
  r.Raw = raw;
  r.Line = static_cast<uint32_t>(std::clamp(line, 0, kMaxLine));
  return r;
}

SourceRows::Row SourceRows::SidePart(std::string_view text, int line) {
  Row r;
  r.Raw = static_cast<uint32_t>(side_.size());
  r.Side = 1;
  r.Line = static_cast<uint32_t>(std::clamp(line, 0, kMaxLine));
  side_.emplace_back(text);
  return r;
}

SourceRows::Row SourceRows::MarkerPart(std::string_view text) {
  const auto [at, added] =
      markers_.try_emplace(std::string(text), static_cast<uint32_t>(side_.size()));
  if (added) side_.emplace_back(text);
  Row r;
  r.Raw = at->second;
  r.Side = 1;
  return r;
}

std::string_view SourceRows::rawOf(const Row& r) const {
  if (r.Side) return side_[r.Raw];
  const char* begin = pool_.at(r.Raw);
  const char* end = begin;
  while (*end != '\n' && *end != '\r') ++end;  // every pooled line ends at one
  return {begin, static_cast<size_t>(end - begin)};
}

int SourceRows::add(const Row& part, std::string_view processed) {
  Row r;
  r.Raw = part.Raw;
  r.Line = part.Line;
  r.Side = part.Side;
  rows_.push_back(r);
  noteFileMarker();
  const int i = count() - 1;
  setProcessed(i, processed);
  return i;
}

std::string_view SourceRows::processed(int i) const {
  const Row& r = row(i);
  if (r.Text & kPooledText) return pool_.counted(r.Text & ~kPooledText);
  if (r.Text == 0) return {};
  // A piece of the source line: no need to look for the line's end.
  return {pool_.at(r.Raw) + (r.Text & 0xFF), r.Text >> 8};
}

void SourceRows::setProcessed(int i, std::string_view text) {
  Row& r = rows_[static_cast<size_t>(i)];
  if (text.empty()) {
    r.Text = 0;
    return;
  }
  // Most processed lines are the source line without its indentation and
  // comment: then the row only notes where in the line they begin.
  if (!r.Side) {
    const std::string_view source = rawOf(r);
    const size_t at =
        text.data() >= source.data() && text.data() + text.size() <= source.data() + source.size()
            ? static_cast<size_t>(text.data() - source.data())
            : source.find(text);
    if (at < 256 && text.size() < (1u << 23)) {
      r.Text = static_cast<uint32_t>(at) | static_cast<uint32_t>(text.size()) << 8;
      return;
    }
  }
  r.Text = pool_.addCounted(text) | kPooledText;
}

std::string SourceRows::entry(int i) const {
  const Row& r = row(i);
  const std::string_view text = rawOf(r);
  if (r.Line == 0) return std::string(text);
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, r.Line).ptr;
  std::string out;
  out.reserve(static_cast<size_t>(end - digits) + 2 + text.size());
  out.append(digits, end).append(":\t").append(text);
  return out;
}

void SourceRows::setAddress(int i, int address) {
  Row& r = rows_[static_cast<size_t>(i)];
  r.HasAddress = address >= 0;
  r.Address = static_cast<uint16_t>(address < 0 ? 0 : address);
}

void SourceRows::setClocks(int i, std::string_view text) {
  const ClockText clocks(text);
  // The encoder knows a few dozen texts; the list stays short.
  uint32_t k = 0;
  while (k < clockTexts_.size() && !(clockTexts_[k] == clocks.view())) ++k;
  if (k == clockTexts_.size()) {
    if (k >= (1u << 9)) return;  // beyond any text the encoder makes
    clockTexts_.push_back(clocks);
  }
  rows_[static_cast<size_t>(i)].Clocks = k;
}

bool SourceRows::isFileMarker(int i) const {
  const Row& r = row(i);
  return r.Line == 0 && r.Side && !side_[r.Raw].empty() && side_[r.Raw][0] == '*';
}

int SourceRows::fileMarkerAtOrBefore(int i) const {
  const auto it = std::upper_bound(fileMarkers_.begin(), fileMarkers_.end(), i);
  return it == fileMarkers_.begin() ? -1 : *std::prev(it);
}

int SourceRows::module(int i) const {
  if (isFileMarker(i)) return -1;
  const auto it =
      std::upper_bound(moduleRuns_.begin(), moduleRuns_.end(), i,
                       [](int row, const std::pair<int, int>& run) { return row < run.first; });
  return it == moduleRuns_.begin() ? -1 : std::prev(it)->second;
}

}  // namespace asmtext
