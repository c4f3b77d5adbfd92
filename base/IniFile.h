// An INI settings file: sections of key=value lines. Names are compared
// without regard to case; every write goes straight to disk through the safe
// write. A missing file, or lines that are neither a section nor a key=value
// pair, read as nothing and never fail.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace base {

class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& fileName() const { return path_; }

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Decimal, or hexadecimal written "$1F" or "0x1F"; anything else is def.
  int readInteger(const std::string& section, const std::string& key, int def) const;
  // "0" is false, any other integer is true; anything else is def.
  bool readBool(const std::string& section, const std::string& key, bool def) const;

  // Each returns false when the file could not be written (the old file stays).
  bool writeString(const std::string& section, const std::string& key, const std::string& value);
  bool writeInteger(const std::string& section, const std::string& key, int value);
  bool writeBool(const std::string& section, const std::string& key, bool value);

  bool sectionExists(const std::string& section) const;
  bool valueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> readSections() const;
  std::vector<std::string> readSection(const std::string& section) const;  // keys in file order
  // key/value pairs of a section in file order
  std::vector<std::pair<std::string, std::string>> readSectionValues(const std::string& section) const;

  bool eraseSection(const std::string& section);
  bool deleteKey(const std::string& section, const std::string& key);

  // The reason of the last failed write.
  const std::string& lastError() const { return lastError_; }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  void load();
  bool save();
  const Section* find(const std::string& section) const;
  Section* find(const std::string& section);

  std::string path_;
  std::vector<Section> sections_;
  std::string lastError_;
};

}  // namespace base
