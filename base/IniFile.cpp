/*
 * Keeps an INI file in memory as an ordered list of sections, each holding its raw lines beside
 * the parsed key and value, so that a save can rebuild the text around a change. The constructor
 * loads the file once; reads then look only at memory, most of them through findValue(). Writers
 * and erasers change the list first and call save() after, which writes the whole file, or merely
 * notes the change while an update bracket is open. A load that fails on an existing file sets
 * unreadable_, and save() checks that before it writes.
 */
#include "base/IniFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "base/Files.h"
#include "base/StringList.h"
#include "base/Text.h"

namespace base {
namespace {

// Strips spaces and tabs only. A text of nothing else gives "", since the second loop stops where
// the first one ended.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

bool sameName(const std::string& a, const std::string& b) { return text::equalsIgnoreCase(a, b); }

}  // namespace

// Reads sign, then radix mark, then digits, so the sign stands before the mark: "-$10" is -16,
// while "$-10" is refused.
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
    // The size test asks for a digit after the mark. A bare "0x" stays decimal and fails below,
    // where the reader stops at the "x".
    radix = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  if (!std::isxdigit(static_cast<unsigned char>(text[0])))
    return std::nullopt;  // a second sign: the reader below would take it
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, radix);
  // The whole text must be digits of the radix: "12px" stops early and is refused, as is a number
  // too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const unsigned long long max = hexBits && radix == 16 ? 0xFFFFFFFFull : INT32_MAX;
  if (negative) {
    // A negative value may reach 2^31, one more than a positive one, so "-2147483648" is read. The
    // negation runs in 64 bits because that magnitude does not fit an int. hexBits does not widen
    // this side: "-$FFFFFFFF" is refused.
    if (v > 0x80000000ull) return std::nullopt;
    return static_cast<int>(-static_cast<long long>(v));
  }
  if (v > max) return std::nullopt;
  // Going through 32 bits turns the top bit into the sign: with hexBits "$80000000" becomes
  // -2147483648.
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
}

IniFile::IniFile(std::string path) : path_(std::move(path)) { load(); }

void IniFile::load() {
  sections_.clear();
  // The nameless first block takes the lines before any header. It is never erased, so
  // sections_.back() is valid here and in writeString().
  sections_.push_back({});
  auto content = files::readText(path_);
  // readText() gives the same empty answer for a missing, an oversized and a forbidden file, so
  // they are told apart here. A missing file leaves unreadable_ empty, and a later save may create
  // it.
  if (!content) {
    if (files::isLargerThan(path_, files::kMaxWholeFileSize))
      unreadable_ = path_ + ": a file túl nagy (" +
                    std::to_string(files::fileSize(path_).value_or(0)) + " byte; legfeljebb " +
                    std::to_string(files::kMaxWholeFileSize >> 20) + " MB olvasható be)";
    else if (files::exists(path_))
      unreadable_ = path_ + ": a file nem olvasható";
    return;
  }
  StringList lines;
  lines.setText(text::decodeTextFileToUtf8(*content));
  for (const auto& raw : lines) {
    const std::string line = trim(raw);
    if (!line.empty() && line[0] == '[') {
      Section s;
      s.header = raw;
      const size_t close = line.find(']');
      s.named = close != std::string::npos;  // a broken header: its keys belong to no section
      // "[ Main ] x" gives the name "Main"; what follows the bracket survives in header alone.
      if (s.named) s.name = trim(std::string_view(line).substr(1, close - 1));
      sections_.push_back(std::move(s));
      continue;
    }
    Line l{raw, {}, {}};
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". A line that starts
    // with "=" gets no key. As the line is trimmed, a key set here is never empty, which the
    // look-ups rely on.
    const size_t eq = line.find('=');
    if (!line.empty() && line[0] != ';' && eq != std::string::npos && eq != 0) {
      l.key = trim(std::string_view(line).substr(0, eq));
      l.value = trim(std::string_view(line).substr(eq + 1));
    }
    sections_.back().lines.push_back(std::move(l));
  }
}

// Success inside an update bracket means only that the change was noted; the outermost endUpdate()
// reports the real result.
bool IniFile::save() {
  if (updating_ > 0) {
    unsaved_ = true;
    return true;
  }
  // What is in such a file was never read: writing would replace it.
  if (!unreadable_.empty()) {
    lastError_ = unreadable_ + ", ezért nem írom felül";
    return false;
  }
  std::string out;
  for (const auto& s : sections_) {
    // The first block has neither name nor header and gets no header line. A section made by
    // writeString() has no header text yet, so one is built from its name.
    if (s.named || !s.header.empty())
      out += (s.header.empty() ? "[" + s.name + "]" : s.header) + "\n";
    for (const auto& l : s.lines) out += l.text + "\n";
  }
  lastError_.clear();
  return files::writeFile(path_, out, &lastError_);
}

void IniFile::beginUpdate() { ++updating_; }

bool IniFile::endUpdate() {
  // The test for 0 comes before the decrement, so an endUpdate() without its beginUpdate() does
  // nothing and cannot drive the count below zero.
  if (updating_ == 0 || --updating_ > 0 || !unsaved_) return true;
  unsaved_ = false;
  return save();
}

bool IniFile::isSection(const Section& s, const std::string& name) const {
  return s.named && sameName(s.name, name);
}

// Walks on after a match so that the last one wins. The pointer leads into sections_ and holds
// only until that list is changed.
const std::string* IniFile::findValue(const std::string& section, const std::string& key) const {
  const std::string* found = nullptr;
  for (const auto& s : sections_)
    if (isSection(s, section))
      for (const auto& l : s.lines)
        if (!l.key.empty() && sameName(l.key, key)) found = &l.value;
  return found;
}

// A key that is present with an empty value gives "", not def.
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

// Changes every occurrence of the key, in each section of that name, or adds one line when there
// is none.
bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  if (const std::string* old = findValue(section, key); old && *old == value) return true;
  Section* first = nullptr;
  bool changed = false;
  for (auto& s : sections_) {
    if (!isSection(s, section)) continue;
    if (!first) first = &s;
    for (auto& l : s.lines) {
      if (l.key.empty() || !sameName(l.key, key)) continue;
      l.value = value;
      // The line is rebuilt with the file's own spelling of the key, but without its spacing: "Key
      // = 1" becomes "Key=2".
      l.text = l.key + "=" + value;
      changed = true;
    }
  }
  if (!changed) {
    if (!first) {
      // A new section at the end, after a blank line unless the file is empty.
      Section& last = sections_.back();
      const bool empty = sections_.size() == 1 && last.lines.empty();
      if (!empty && (last.lines.empty() || !trim(last.lines.back().text).empty()))
        last.lines.push_back({});
      sections_.push_back({section, true, {}, {}});
      // Taken after the push_back, which may move the sections and leave older pointers and
      // references into the list dangling.
      first = &sections_.back();
    }
    // After the section's last line that says something; blank lines and
    // comments before the next section stay there.
    auto& lines = first->lines;
    // With the lines "a=1", "" and "; next" the walk stops behind "a=1", and the new key goes
    // between it and the blank line. A section of blanks and comments alone gets the key right
    // under its header.
    auto at = lines.end();
    while (at != lines.begin()) {
      const std::string t = trim(std::prev(at)->text);
      if (!t.empty() && t[0] != ';' && t[0] != '#') break;
      --at;
    }
    lines.insert(at, Line{key + "=" + value, key, value});
  }
  return save();
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  return writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(const std::string& section) const {
  return std::any_of(sections_.begin(), sections_.end(),
                     [&](const Section& s) { return isSection(s, section); });
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
  return findValue(section, key) != nullptr;
}

// File order; of names that differ only in case, the first spelling is listed.
std::vector<std::string> IniFile::readSections() const {
  std::vector<std::string> out;
  for (const auto& s : sections_)
    if (s.named && std::none_of(out.begin(), out.end(),
                                [&](const std::string& n) { return sameName(n, s.name); }))
      out.push_back(s.name);
  return out;
}

std::vector<std::string> IniFile::readSection(const std::string& section) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : readSectionValues(section)) out.push_back(key);
  return out;
}

// A repeated key keeps its first place and spelling but takes the last value, in line with
// findValue(): a=1, b=2, A=3 gives (a, 3), (b, 2).
std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : sections_) {
    if (!isSection(s, section)) continue;
    for (const auto& l : s.lines) {
      if (l.key.empty()) continue;
      auto same = std::find_if(out.begin(), out.end(),
                               [&](const auto& kv) { return sameName(kv.first, l.key); });
      if (same == out.end())
        out.emplace_back(l.key, l.value);
      else
        same->second = l.value;
    }
  }
  return out;
}

// Takes every section of that name with its comments. Finding none counts as success and writes
// nothing.
bool IniFile::eraseSection(const std::string& section) {
  const size_t before = sections_.size();
  std::erase_if(sections_, [&](const Section& s) { return isSection(s, section); });
  return sections_.size() == before || save();
}

// Removes all occurrences, since an earlier duplicate left behind would become the key's value.
// The test for an empty key keeps blank lines and comments even when key is "".
bool IniFile::deleteKey(const std::string& section, const std::string& key) {
  size_t removed = 0;
  for (auto& s : sections_)
    if (isSection(s, section))
      removed += std::erase_if(
          s.lines, [&](const Line& l) { return !l.key.empty() && sameName(l.key, key); });
  return removed == 0 || save();
}

}  // namespace base
