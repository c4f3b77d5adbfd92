// The workbench's settings: every value of its INI file with its built-in
// value, and the reading and writing of the file. One table in Settings.cpp
// names each single value's section, key, type and default; Load and Save
// both go through it. No Qt: colours are 0xRRGGBB numbers, texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "ccomp/base/CompileOptions.h"

namespace ide {

// Foregrounds of the assembly highlighter that the settings carry.
enum AsmColor {
  acMnemonic,
  acDirective,
  acRegister,
  acNumber,
  acString,
  acSymbol,
  acComment,
  acCpuClock,
  acPreProc,
  kAsmColorCount
};
// Foregrounds of the C highlighter that the settings carry.
enum CColor {
  ccIdentifier,
  ccSymbol,
  ccNumber,
  ccString,
  ccCharacter,
  ccComment,
  ccDirective,
  kCColorCount
};

struct Rect {
  int left = -1, top = -1, right = -1, bottom = -1;
};

struct WorkbenchSettings {
  uint32_t AsmEditorColor = 0xFFFFFF;  // the window colour
  uint32_t AsmFontColor = 0x000000;
  std::array<uint32_t, kAsmColorCount> AsmColors{0xFF0080, 0x408080, 0x259A25, 0x0080C0, 0x8080C0,
                                                 0x800040, 0xFF8040, 0x954A00, 0x0078D7};
  uint32_t CEditorColor = 0xFFFFFF;
  uint32_t CFontColor = 0x000000;
  // The C highlighter's own start colours stand where the file gives none.
  std::array<uint32_t, kCColorCount> CColors{0x008040, 0xFF8000, 0x007F7F, 0x804000,
                                             0x7F007F, 0x007F00, 0x7F7F00};

  std::string FontName = "Courier New";
  int FontSize = 8;
  bool AutoFormat = true;
  bool AutoRun = true;
  bool CloseFoldersAfterLoad = false;
  bool LoadSheets = false;
  std::string DefPathCas;
  std::string Emulator;
  std::string EmulatorParams;

  int CompilerType = 1;
  int OptimizeLevel = ccomp::kDefaultCompileOptions.OptimizeLevel;
  int AutoLinkerMode = ccomp::kDefaultCompileOptions.AutoLinkerMode;
  int HeapStart = ccomp::kDefaultCompileOptions.HeapStart;
  int HeapSize = ccomp::kDefaultCompileOptions.HeapSize;

  Rect AutoLinkerViewRect;
  std::string WorksheetDefPath;

  // Folders, one a line.
  std::vector<std::string> AsmSourceDirs;
  std::vector<std::string> CSourceDirs;
  std::vector<std::string> AutoLinkFiles;

  // Newest first, at most kMaxRecent.
  std::vector<std::string> RecentFiles;
  static constexpr size_t kMaxRecent = 10;
};

// One tab of the last session.
struct SessionEntry {
  std::string path;
  bool worksheet = false;
};

struct Session {
  std::vector<SessionEntry> tabs;  // in tab order
  int activePage = 0;
};

class SettingsFile {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // Why the file, which is there, cannot be read; "" when it can or is
  // missing. Such a file reads as nothing and every save of it fails.
  std::string Unreadable() const;

  // Reads everything but the session into s. A value that is there but does
  // not parse keeps what s held and adds one line to problems; reading goes on.
  void Load(WorkbenchSettings& s, std::vector<std::string>& problems) const;
  // Writes everything but the session. Stops at the first write that fails
  // and returns its reason.
  std::optional<std::string> Save(const WorkbenchSettings& s) const;

  Session LoadSession(std::vector<std::string>& problems) const;
  std::optional<std::string> SaveSession(const Session& session) const;

 private:
  std::string path_;
};

// Puts path at the head of the list: an entry naming the same file (spelt
// alike, or one existing file by the file system's word) moves up, the
// eleventh falls off.
void AddRecentFile(std::vector<std::string>& list, const std::string& path);

// "RRGGBB" (either case) as a colour; nullopt when it is not hex.
std::optional<uint32_t> ColorFromHex(const std::string& text);
std::string ColorToHex(uint32_t rgb);

// Where the settings live: $QUORVANT_INI; else beside the program, named after
// it, when that folder is writable; else Quorvant/Quorvant.ini in the user's
// configuration folder (base::files::configFolder).
std::string DefaultSettingsPath();

}  // namespace ide
