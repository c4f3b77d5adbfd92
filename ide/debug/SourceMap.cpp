#include "ide/debug/SourceMap.h"

#include <charconv>

namespace ide::debug {
namespace {

constexpr int Unresolved = -2;

std::string modulePath(const std::string& text) {
  std::string path;
  for (char c : text)
    if (c != '*') path += c;
  const size_t first = path.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = path.find_last_not_of(" \t");
  return path.substr(first, last - first + 1);
}

}  // namespace

SourceMap::SourceMap(const std::vector<std::string>& lineMap, const std::vector<int>& addresses,
                     const std::vector<bool>& isCode, std::string mainPath, int mainSlot)
    : mainPath_(std::move(mainPath)), mainSlot_(mainSlot) {
  modules_.push_back(mainPath_);
  lastRowOfAddress_.assign(0x10000, -1);
  firstPcRowOfAddress_.assign(0x10000, -1);
  rows_.reserve(lineMap.size());
  int module = 0;
  for (size_t i = 0; i < lineMap.size(); ++i) {
    Row row;
    row.address = i < addresses.size() ? addresses[i] : -1;
    const std::string& entry = lineMap[i];
    if (entry.starts_with("****")) {
      const std::string path = modulePath(entry);
      if (path == mainPath_) {
        module = 0;
      } else {
        module = -1;
        for (size_t m = 1; m < modules_.size(); ++m)
          if (modules_[m] == path) module = static_cast<int>(m);
        if (module < 0) {
          module = static_cast<int>(modules_.size());
          modules_.push_back(path);
        }
      }
    } else if (!entry.starts_with("*") && !entry.starts_with("#")) {
      row.text = entry;
      row.line = SplitLineMapEntry(row.text);
      if (row.line < 0) row.text.clear();
      row.code = row.line >= 0 && i < isCode.size() && isCode[i];
    }
    row.module = module;
    const int index = static_cast<int>(rows_.size());
    if (row.address >= 0 && row.address <= 0xFFFF) {
      lastRowOfAddress_[row.address] = index;
      if (row.code && firstPcRowOfAddress_[row.address] < 0)
        firstPcRowOfAddress_[row.address] = index;
    }
    rows_.push_back(std::move(row));
  }
}

void SourceMap::clear() { *this = SourceMap(); }

int SourceMap::SplitLineMapEntry(std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return -1;
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + colon, number);
  if (error != std::errc() || end != text.data() + colon) return -1;
  if (number >= 0) text.erase(0, colon + 1);
  return number;
}

SourceMap::Walk::Walk(const SourceMap& map, const TabResolver& resolve, bool open)
    : map_(map), resolve_(resolve), open_(open), slots_(map.modules_.size(), Unresolved) {
  if (!slots_.empty()) slots_[0] = map.mainSlot_;
}

int SourceMap::Walk::slotOf(int module) {
  int& slot = slots_[static_cast<size_t>(module)];
  if (slot == Unresolved) slot = resolve_ ? resolve_(map_.modules_[module], open_) : -1;
  return slot;
}

int SourceMap::FindListingRow(int slot, int line, const TabResolver& resolve, bool open) const {
  if (slot < 0) return -1;
  Walk walk(*this, resolve, open);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (row.line != line) {
      // Modules are opened as the walk meets them, as the rows name them.
      if (open && row.line < 0 && row.module != 0) walk.slotOf(row.module);
      continue;
    }
    if (walk.slotOf(row.module) == slot) return static_cast<int>(i);
  }
  return -1;
}

uint16_t SourceMap::LineToAddress(int slot, int line, const TabResolver& resolve) const {
  const int row = FindListingRow(slot, line, resolve);
  if (row < 0 || !rows_[row].code || rows_[row].address < 0) return 0;
  return static_cast<uint16_t>(rows_[row].address & 0xFFFF);
}

uint16_t SourceMap::NextCodeAddress(int slot, int line, const TabResolver& resolve) const {
  const int row = FindListingRow(slot, line, resolve);
  if (row < 0) return 0;
  for (size_t i = static_cast<size_t>(row); i < rows_.size(); ++i)
    if (rows_[i].address != -1) return static_cast<uint16_t>(rows_[i].address & 0xFFFF);
  return 0;
}

int SourceMap::NextCodeRow(int row) const {
  if (row < 0) return -1;
  for (int i = row + 1; i < rowCount(); ++i)
    if (rows_[i].code && rows_[i].address >= 0) return i;
  return -1;
}

int SourceMap::RowOfAddress(uint16_t address) const {
  return lastRowOfAddress_.empty() ? -1 : lastRowOfAddress_[address];
}

int SourceMap::PcRow(uint16_t address) const {
  return firstPcRowOfAddress_.empty() ? -1 : firstPcRowOfAddress_[address];
}

std::string SourceMap::ModuleOfRow(int row) const {
  if (row < 0 || row >= rowCount()) return mainPath_;
  return modules_[static_cast<size_t>(rows_[row].module)];
}

int SourceMap::TabOfRow(int row, const TabResolver& resolve, bool open) const {
  if (row < 0 || row >= rowCount()) return -1;
  Walk walk(*this, resolve, open);
  return walk.slotOf(rows_[row].module);
}

std::vector<GlobalBreakpointElement> SourceMap::BuildGlobalBreakpoints(
    const BreakpointsOf& breakpointsOf, const TabResolver& resolve) const {
  std::vector<GlobalBreakpointElement> result;
  if (rows_.empty()) return result;
  Walk walk(*this, resolve, false);
  for (const Row& row : rows_) {
    if (row.line < 0 || row.address < 0 || !row.code) continue;
    const int slot = walk.slotOf(row.module);
    if (slot < 0) continue;
    const BreakpointList* list = breakpointsOf(slot);
    if (list && list->contains(row.line))
      result.push_back({static_cast<uint16_t>(row.address & 0xFFFF), slot, row.line});
  }
  return result;
}

}  // namespace ide::debug
