#include "base/IniFile.h"

#include <charconv>

#include "base/Files.h"
#include "base/StringList.h"
#include "base/Text.h"

namespace base {
namespace {

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

bool sameName(const std::string& a, const std::string& b) { return text::equalsIgnoreCase(a, b); }

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) { load(); }

void IniFile::load() {
  sections_.clear();
  auto content = files::readText(path_);
  if (!content) return;
  std::string_view body(*content);
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  StringList lines;
  lines.setText(body);
  Section* current = nullptr;
  for (const auto& raw : lines) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) {
        current = nullptr;  // a broken header: its keys belong to no section
        continue;
      }
      const std::string name = trim(std::string_view(line).substr(1, close - 1));
      current = find(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (!current || eq == std::string::npos || eq == 0) continue;
    const std::string key = trim(std::string_view(line).substr(0, eq));
    if (key.empty()) continue;
    const std::string value = trim(std::string_view(line).substr(eq + 1));
    bool replaced = false;
    for (auto& kv : current->values)
      if (sameName(kv.first, key)) kv.second = value, replaced = true;
    if (!replaced) current->values.emplace_back(key, value);
  }
}

bool IniFile::save() {
  std::string out;
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\n";
    for (const auto& kv : s.values) out += kv.first + "=" + kv.second + "\n";
    out += "\n";
  }
  lastError_.clear();
  return files::writeFile(path_, out, &lastError_);
}

const IniFile::Section* IniFile::find(const std::string& section) const {
  for (const auto& s : sections_)
    if (sameName(s.name, section)) return &s;
  return nullptr;
}

IniFile::Section* IniFile::find(const std::string& section) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->find(section));
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  if (const Section* s = find(section))
    for (const auto& kv : s->values)
      if (sameName(kv.first, key)) return kv.second;
  return def;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const {
  const std::string v = readString(section, key, "");
  if (v.empty()) return def;
  std::string_view digits(v);
  int base = 10;
  bool negative = false;
  if (digits[0] == '-' || digits[0] == '+') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits[0] == '$') {
    base = 16;
    digits.remove_prefix(1);
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  long long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return def;
  if (negative) value = -value;
  if (value < INT32_MIN || value > (base == 16 ? 0xFFFFFFFFLL : INT32_MAX)) return def;
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
  const std::string v = readString(section, key, "");
  if (v.empty()) return def;
  if (text::equalsIgnoreCase(v, "true")) return true;
  if (text::equalsIgnoreCase(v, "false")) return false;
  const int sentinel = readInteger(section, key, INT32_MIN);
  if (sentinel == INT32_MIN) return def;
  return sentinel != 0;
}

bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Section* s = find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  bool found = false;
  for (auto& kv : s->values)
    if (sameName(kv.first, key)) kv.second = value, found = true;
  if (!found) s->values.emplace_back(key, value);
  return save();
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  return writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(const std::string& section) const { return find(section) != nullptr; }

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
  if (const Section* s = find(section))
    for (const auto& kv : s->values)
      if (sameName(kv.first, key)) return true;
  return false;
}

std::vector<std::string> IniFile::readSections() const {
  std::vector<std::string> out;
  for (const auto& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::string> IniFile::readSection(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section))
    for (const auto& kv : s->values) out.push_back(kv.first);
  return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(
    const std::string& section) const {
  if (const Section* s = find(section)) return s->values;
  return {};
}

bool IniFile::eraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (sameName(it->name, section)) {
      sections_.erase(it);
      return save();
    }
  }
  return true;
}

bool IniFile::deleteKey(const std::string& section, const std::string& key) {
  Section* s = find(section);
  if (!s) return true;
  for (auto it = s->values.begin(); it != s->values.end(); ++it) {
    if (sameName(it->first, key)) {
      s->values.erase(it);
      return save();
    }
  }
  return true;
}

}  // namespace base
