#include "base/IniFile.h"

#include <charconv>
#include <cstdint>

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

std::optional<int> parseIniInteger(std::string_view text, bool hexBits) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int radix = 10;
  if (!text.empty() && text[0] == '$') {
    radix = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, radix);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) v = -v;
  const long long max = hexBits && radix == 16 ? 0xFFFFFFFFLL : INT32_MAX;
  if (v < INT32_MIN || v > max) return std::nullopt;
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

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
    put(*current, key, trim(std::string_view(line).substr(eq + 1)));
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

const std::string* IniFile::findValue(const std::string& section, const std::string& key) const {
  if (const Section* s = find(section))
    for (const auto& kv : s->values)
      if (sameName(kv.first, key)) return &kv.second;
  return nullptr;
}

void IniFile::put(Section& s, const std::string& key, const std::string& value) {
  for (auto& kv : s.values) {
    if (sameName(kv.first, key)) {
      kv.second = value;
      return;
    }
  }
  s.values.emplace_back(key, value);
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const std::string* value = findValue(section, key);
  return value ? *value : def;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const {
  return parseIniInteger(readString(section, key, ""), true).value_or(def);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
  const std::string v = readString(section, key, "");
  if (text::equalsIgnoreCase(v, "true")) return true;
  if (text::equalsIgnoreCase(v, "false")) return false;
  if (auto n = parseIniInteger(v, true)) return *n != 0;
  return def;
}

bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Section* s = find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  put(*s, key, value);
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
  return findValue(section, key) != nullptr;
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
