#include "base/Registry.h"

#include <filesystem>

#include "base/Files.h"

namespace base {

Registry::Registry(std::string keyPath, std::optional<std::string> file)
    : section_(std::move(keyPath)) {
  if (file) {
    file_ = *file;
  } else {
    // "Software\Emulators\Vextrel" -> <config>/Emulators/Vextrel.ini
    const std::string path = files::normalizeSeparators(section_);
    const std::string name = files::fileNameOf(path);
    const std::string parent = files::fileNameOf(files::folderOf(path));
    file_ = files::configFolder() + "/" + (parent.empty() ? "" : parent + "/") + name + ".ini";
  }
  std::error_code ec;
  std::filesystem::create_directories(files::folderOf(file_), ec);
  if (std::filesystem::is_directory(files::folderOf(file_), ec))
    ini_ = std::make_unique<IniFile>(file_);
}

std::optional<uint32_t> Registry::readDword(const std::string& name) const {
  if (!ini_ || !ini_->valueExists(section_, name)) return std::nullopt;
  const std::string v = ini_->readString(section_, name, "");
  try {
    size_t used = 0;
    const unsigned long long n = std::stoull(v, &used, 0);
    if (used != v.size() || n > 0xFFFFFFFFull || v[0] == '-') return std::nullopt;
    return static_cast<uint32_t>(n);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> Registry::readString(const std::string& name) const {
  if (!ini_ || !ini_->valueExists(section_, name)) return std::nullopt;
  return ini_->readString(section_, name, "");
}

bool Registry::writeDword(const std::string& name, uint32_t value) {
  return ini_ && ini_->writeString(section_, name, std::to_string(value));
}

uint32_t Registry::readDwordOrWrite(const std::string& name, uint32_t value) {
  if (auto v = readDword(name)) return *v;
  writeDword(name, value);
  return value;
}

bool Registry::writeString(const std::string& name, const std::string& value) {
  return ini_ && ini_->writeString(section_, name, value);
}

void Registry::beginUpdate() {
  if (ini_) ini_->beginUpdate();
}

bool Registry::endUpdate() { return ini_ && ini_->endUpdate(); }

}  // namespace base
