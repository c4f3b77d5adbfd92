#include "ide/Settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>
#include <variant>

#include "base/Files.h"
#include "base/Text.h"

namespace ide {
namespace {

constexpr const char* kColors = "Colors";
constexpr const char* kColorsC = "ColorsC";
constexpr const char* kAsmEdit = "AsmEdit";
constexpr const char* kCCompiler = "CCompiler";
constexpr const char* kSheetFiles = "SheetFiles";
constexpr int kMaxSheets = 16;

constexpr std::array<const char*, kAsmColorCount> kAsmColorKeys{
    "Mnemonic", "Directive", "Register", "Number",       "String",
    "Symbol",   "Comment",   "CpuClock", "PreProcesszor"};
constexpr std::array<const char*, kCColorCount> kCColorKeys{
    "Identifier", "Symbol", "Number", "String", "Character", "Comment", "Directive"};

template <auto M>
auto& at(WorkbenchSettings& s) {
  return s.*M;
}
template <auto M, size_t I>
uint32_t& item(WorkbenchSettings& s) {
  return (s.*M)[I];
}

// The field a key fills; its type says how the value is spelt in the file: a
// colour as RRGGBB, a number, a flag as 0 or 1, a text, a rectangle as
// "left,top,right,bottom".
using Field = std::variant<uint32_t& (*)(WorkbenchSettings&), int& (*)(WorkbenchSettings&),
                           bool& (*)(WorkbenchSettings&), std::string& (*)(WorkbenchSettings&),
                           Rect& (*)(WorkbenchSettings&)>;

// One value of the INI file. A missing number or flag takes `def`, a missing
// text `textDef` when it has one; anything else missing keeps what the
// settings held.
struct IniKey {
  const char* section;
  const char* key;
  Field field;
  int def = 0;
  const char* textDef = nullptr;
};

using W = WorkbenchSettings;
constexpr ccomp::CompileOptions kCompileDefaults = ccomp::kDefaultCompileOptions;

template <size_t... I>
constexpr std::array<IniKey, sizeof...(I)> asmColorKeys(std::index_sequence<I...>) {
  return {IniKey{kColors, kAsmColorKeys[I], item<&W::AsmColors, I>}...};
}
template <size_t... I>
constexpr std::array<IniKey, sizeof...(I)> cColorKeys(std::index_sequence<I...>) {
  return {IniKey{kColorsC, kCColorKeys[I], item<&W::CColors, I>}...};
}

// Every single value of the file (the folder lists, the recent files and the
// session have their own sections), in the order they are read and written.
std::vector<IniKey> iniKeys() {
  std::vector<IniKey> keys = {
      {kColors, "EditorBackground", at<&W::AsmEditorColor>},
      {kColors, "EditorFont", at<&W::AsmFontColor>},
  };
  for (const IniKey& k : asmColorKeys(std::make_index_sequence<kAsmColorCount>()))
    keys.push_back(k);
  keys.push_back({"AutoLinkerView", "Dim", at<&W::AutoLinkerViewRect>});
  keys.push_back({kColorsC, "EditorBackground", at<&W::CEditorColor>});
  keys.push_back({kColorsC, "EditorFont", at<&W::CFontColor>});
  for (const IniKey& k : cColorKeys(std::make_index_sequence<kCColorCount>())) keys.push_back(k);
  const IniKey rest[] = {
      {kAsmEdit, "FontName", at<&W::FontName>, 0, "Courier New"},
      {kAsmEdit, "FontSize", at<&W::FontSize>, 8},
      {kAsmEdit, "AutoFormat", at<&W::AutoFormat>, true},
      {kAsmEdit, "AutoRun", at<&W::AutoRun>, true},
      {kAsmEdit, "DefPathCas", at<&W::DefPathCas>},
      {kAsmEdit, "Emulator", at<&W::Emulator>},
      {kAsmEdit, "EmulatorParams", at<&W::EmulatorParams>},
      {kAsmEdit, "CloseFoldersAfterLoad", at<&W::CloseFoldersAfterLoad>, false},
      {kAsmEdit, "LoadSheets", at<&W::LoadSheets>, false},
      {kCCompiler, "CompilerType", at<&W::CompilerType>, 0},
      {kCCompiler, "OptimizeLevel", at<&W::OptimizeLevel>, kCompileDefaults.OptimizeLevel},
      {kCCompiler, "AutoLinkerMode", at<&W::AutoLinkerMode>, kCompileDefaults.AutoLinkerMode},
      {kCCompiler, "HeapStart", at<&W::HeapStart>, kCompileDefaults.HeapStart},
      {kCCompiler, "HeapSize", at<&W::HeapSize>, kCompileDefaults.HeapSize},
      {"GfxWorksheet", "DefPath", at<&W::WorksheetDefPath>},
  };
  keys.insert(keys.end(), std::begin(rest), std::end(rest));
  return keys;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelt out for compilers that do not deduce an aggregate's arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string notInteger(const std::string& section, const std::string& key,
                       const std::string& value) {
  return "[" + section + "] " + key + ": '" + value + "' is not a valid integer value";
}

class Reader {
 public:
  Reader(const base::IniFile& ini, std::vector<std::string>& problems)
      : ini_(ini), problems_(problems) {}

  std::optional<std::string> raw(const std::string& section, const std::string& key) const {
    if (!ini_.valueExists(section, key)) return std::nullopt;
    return ini_.readString(section, key, "");
  }
  // A colour that is there and not empty replaces the value.
  void color(const std::string& section, const std::string& key, uint32_t& value) {
    const std::string text = ini_.readString(section, key, "");
    if (text.empty()) return;
    if (auto c = ColorFromHex(text))
      value = *c;
    else
      problems_.push_back(notInteger(section, key, text));
  }
  // Missing gives def; empty keeps the value; bad keeps it and is reported.
  void integer(const std::string& section, const std::string& key, int def, int& value) {
    const auto text = raw(section, key);
    if (!text) {
      value = def;
      return;
    }
    if (text->empty()) return;
    if (auto v = base::parseIniInteger(*text))
      value = *v;
    else
      problems_.push_back(notInteger(section, key, *text));
  }
  void flag(const std::string& section, const std::string& key, bool def, bool& value) {
    value = def;
    const auto text = raw(section, key);
    if (!text || text->empty()) return;
    if (auto v = base::parseIniInteger(*text))
      value = *v != 0;
    else
      problems_.push_back(notInteger(section, key, *text));
  }
  // A text that is there and not empty replaces the value.
  void text(const std::string& section, const std::string& key, std::string& value) {
    const std::string t = ini_.readString(section, key, "");
    if (!t.empty()) value = t;
  }
  // Every non-empty value of the section, whatever its key, in file order.
  std::vector<std::string> list(const std::string& section) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : ini_.readSectionValues(section))
      if (!value.empty()) out.push_back(value);
    return out;
  }
  void rect(const std::string& section, const std::string& key, Rect& r) {
    const std::string t = ini_.readString(section, key, "");
    if (t.empty()) return;
    std::vector<std::string> items;
    size_t from = 0;
    for (;;) {
      const size_t comma = t.find(',', from);
      items.push_back(
          t.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (items.size() < 4) {
      problems_.push_back("[" + section + "] " + key + ": List index out of bounds (" +
                          std::to_string(items.size()) + ")");
      return;
    }
    std::array<int, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
      auto n = base::parseIniInteger(items[i]);
      if (!n) {
        problems_.push_back(notInteger(section, key, items[i]));
        return;
      }
      v[i] = *n;
    }
    r = Rect{v[0], v[1], v[2], v[3]};
  }

 private:
  const base::IniFile& ini_;
  std::vector<std::string>& problems_;
};

// Each write reaches the file at once; the first failure ends the save.
// Collects a save's writes and puts them on disk in one safe write.
class Writer {
 public:
  explicit Writer(const std::string& path) : ini_(path) { ini_.beginUpdate(); }
  bool ok() const { return !failure_; }
  // Writes the file; the reason when that (or a write before) failed.
  const std::optional<std::string>& finish() {
    if (!ini_.endUpdate() && ok()) fail();
    return failure_;
  }

  void put(const std::string& section, const std::string& key, const std::string& value) {
    if (ok() && !ini_.writeString(section, key, value)) fail();
  }
  void put(const std::string& section, const std::string& key, int value) {
    put(section, key, std::to_string(value));
  }
  void put(const std::string& section, const std::string& key, bool value) {
    put(section, key, std::string(value ? "1" : "0"));
  }
  void erase(const std::string& section) {
    if (ok() && ini_.sectionExists(section) && !ini_.eraseSection(section)) fail();
  }
  void remove(const std::string& section, const std::string& key) {
    if (ok() && ini_.valueExists(section, key) && !ini_.deleteKey(section, key)) fail();
  }
  void list(const std::string& section, const std::vector<std::string>& items) {
    erase(section);
    for (size_t i = 0; i < items.size(); ++i) put(section, "Item" + std::to_string(i), items[i]);
  }

 private:
  void fail() { failure_ = base::files::writeFailureText(ini_.fileName(), ini_.lastError()); }
  base::IniFile ini_;
  std::optional<std::string> failure_;
};

}  // namespace

std::optional<uint32_t> ColorFromHex(const std::string& text) {
  auto v = base::parseIniInteger("0x" + text);
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v) & 0xFFFFFFu;
}

std::string ColorToHex(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFFu);
  return buf;
}

std::string SettingsFile::Unreadable() const { return base::IniFile(path_).unreadable(); }

void SettingsFile::Load(WorkbenchSettings& s, std::vector<std::string>& problems) const {
  const base::IniFile ini(path_);
  Reader r(ini, problems);

  for (const IniKey& k : iniKeys()) {
    std::visit(Overloaded{
                   [&](uint32_t& (*f)(W&)) { r.color(k.section, k.key, f(s)); },
                   [&](int& (*f)(W&)) { r.integer(k.section, k.key, k.def, f(s)); },
                   [&](bool& (*f)(W&)) { r.flag(k.section, k.key, k.def != 0, f(s)); },
                   [&](std::string& (*f)(W&)) {
                     if (k.textDef && !r.raw(k.section, k.key))
                       f(s) = k.textDef;
                     else
                       r.text(k.section, k.key, f(s));
                   },
                   [&](Rect& (*f)(W&)) { r.rect(k.section, k.key, f(s)); },
               },
               k.field);
  }

  // The single folder of older files stands in for the folder list, once.
  const std::string legacy = ini.readString(kAsmEdit, "DefPathAsm", "");
  if (!legacy.empty()) s.AsmSourceDirs = {legacy};

  s.RecentFiles.clear();
  for (size_t i = 0; i < WorkbenchSettings::kMaxRecent; ++i) {
    const std::string path = ini.readString("RecentFiles", "File" + std::to_string(i), "");
    if (!path.empty()) s.RecentFiles.push_back(path);
  }

  if (s.AsmSourceDirs.empty()) s.AsmSourceDirs = r.list("AsmPath");
  s.CSourceDirs = r.list("CPath");
  s.AutoLinkFiles = r.list("AutoLink");
}

std::optional<std::string> SettingsFile::Save(const WorkbenchSettings& settings) const {
  Writer w(path_);
  WorkbenchSettings s = settings;
  for (const IniKey& k : iniKeys()) {
    std::visit(Overloaded{
                   [&](uint32_t& (*f)(W&)) { w.put(k.section, k.key, ColorToHex(f(s))); },
                   [&](int& (*f)(W&)) { w.put(k.section, k.key, f(s)); },
                   [&](bool& (*f)(W&)) { w.put(k.section, k.key, f(s)); },
                   [&](std::string& (*f)(W&)) { w.put(k.section, k.key, f(s)); },
                   [&](Rect& (*f)(W&)) {
                     const Rect& d = f(s);
                     if (d.right >= 0)
                       w.put(k.section, k.key,
                             std::to_string(d.left) + "," + std::to_string(d.top) + "," +
                                 std::to_string(d.right) + "," + std::to_string(d.bottom));
                   },
               },
               k.field);
  }
  w.list("AsmPath", s.AsmSourceDirs);
  w.list("CPath", s.CSourceDirs);
  w.remove(kAsmEdit, "DefPathAsm");
  w.list("AutoLink", s.AutoLinkFiles);
  // Erased first, so that no entry of a longer old list lingers.
  w.erase("RecentFiles");
  for (size_t i = 0; i < s.RecentFiles.size(); ++i)
    w.put("RecentFiles", "File" + std::to_string(i), s.RecentFiles[i]);
  return w.finish();
}

Session SettingsFile::LoadSession(std::vector<std::string>& problems) const {
  const base::IniFile ini(path_);
  Session session;
  for (int n = 1; n <= kMaxSheets; ++n) {
    const std::string value = ini.readString(kSheetFiles, "SheetFile" + std::to_string(n), "");
    if (value.size() < 2) continue;
    session.tabs.push_back(SessionEntry{value.substr(0, value.size() - 2), value.back() == '1'});
  }
  const std::string page = ini.readString(kSheetFiles, "SheetActPage", "0");
  if (!page.empty()) {
    if (auto v = base::parseIniInteger(page))
      session.activePage = *v;
    else
      problems.push_back(notInteger(kSheetFiles, "SheetActPage", page));
  }
  return session;
}

std::optional<std::string> SettingsFile::SaveSession(const Session& session) const {
  Writer w(path_);
  for (int n = 1; n <= kMaxSheets; ++n) w.remove(kSheetFiles, "SheetFile" + std::to_string(n));
  w.remove(kSheetFiles, "SheetActPage");
  int n = 0;
  for (const SessionEntry& tab : session.tabs) {
    if (++n > kMaxSheets) break;
    w.put(kSheetFiles, "SheetFile" + std::to_string(n), tab.path + (tab.worksheet ? ",1" : ",0"));
  }
  w.put(kSheetFiles, "SheetActPage", session.activePage);
  return w.finish();
}

namespace {

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Two spellings name one file when the file system says so (a folder
  // mounted without case, a link); on Linux, a case apart is another file.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

void AddRecentFile(std::vector<std::string>& list, const std::string& path) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (sameFile(*it, path)) {
      list.erase(it);
      break;
    }
  list.insert(list.begin(), path);
  if (list.size() > WorkbenchSettings::kMaxRecent) list.resize(WorkbenchSettings::kMaxRecent);
}

std::string DefaultSettingsPath() {
  if (const char* env = std::getenv("QUORVANT_INI"); env && *env) return env;
  const std::string exe = base::files::programPath();
  const std::string folder = base::files::programFolder();
  const std::string name = exe.empty() ? "quorvant" : base::files::fileNameOf(exe);
  if (::access(folder.c_str(), W_OK) == 0)
    return base::files::joinPath(folder, base::files::changeExtension(name, ".ini"));
  const std::string dir = base::files::configFolder() + "/Quorvant";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir + "/Quorvant.ini";
}

}  // namespace ide
