// The emulator's settings key: one key of named DWORD and string values, kept
// as an INI file (section = the key's path) under the user's configuration
// folder: $XDG_CONFIG_HOME/Emulators/Vextrel.ini, else ~/.config/...
// When the file's folder cannot be made the key stays closed: reads fail (the
// caller keeps its defaults) and writes fail without a message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/IniFile.h"

namespace base {

class Registry {
 public:
  // keyPath like "Software\\Emulators\\Vextrel"; the file is named after the
  // key's last two components. file overrides where it is kept (tests).
  explicit Registry(std::string keyPath, std::optional<std::string> file = std::nullopt);

  bool isOpen() const { return ini_ != nullptr; }
  // Why the settings file, which is there, could not be read; "" when it was
  // read or is missing. Such a file is never written over (IniFile).
  std::string unreadable() const { return ini_ ? ini_->unreadable() : std::string(); }
  const std::string& fileName() const { return file_; }

  std::optional<uint32_t> readDword(const std::string& name) const;
  std::optional<std::string> readString(const std::string& name) const;
  bool writeDword(const std::string& name, uint32_t value);
  // The stored DWORD; when it is missing (or unreadable), value is stored as
  // the default and returned.
  uint32_t readDwordOrWrite(const std::string& name, uint32_t value);
  bool writeString(const std::string& name, const std::string& value);

  // Writes between these two reach the file together, in one safe write
  // (IniFile::beginUpdate); endUpdate() is false when that write failed.
  void beginUpdate();
  bool endUpdate();
  // Why the last write of the file failed ("path: reason"), or why the key
  // is closed.
  std::string lastError() const {
    return ini_ ? ini_->lastError() : file_ + ": a beállítások mappája nem hozható létre";
  }

 private:
  std::string section_;
  std::string file_;
  std::unique_ptr<IniFile> ini_;
};

}  // namespace base
