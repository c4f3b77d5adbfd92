// An INI settings file: sections of key=value lines. Names are compared
// without regard to case; a section or key that appears twice reads as one
// (the last value wins). Every write that changes something goes straight to
// disk through the safe write (through a symbolic link to its target); a write
// that changes nothing leaves the file alone. A save of many keys brackets its
// writes in beginUpdate() and endUpdate(): they then reach the disk together,
// in one safe write. The file is read as UTF-8, or
// UTF-16 with a byte-order mark, or CP1250 when it is not valid UTF-8, and
// written as UTF-8. A missing file, or lines that are neither a section nor a
// key=value pair, read as nothing and never fail; such lines and comments are
// written back as they were. A file that is there but cannot be read (too
// large, no read permission) reads as nothing too, and is never written over:
// every write of this object fails, with unreadable() as its reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// An integer value as settings files write it: decimal with an optional sign,
// or hexadecimal after "$" or "0x". The value must fit an int; with hexBits,
// hexadecimal may run up to FFFFFFFF and is taken as the 32-bit pattern
// ("$FFFFFFFF" is -1). nullopt for anything else, the empty text included.
std::optional<int> parseIniInteger(std::string_view text, bool hexBits = false);

class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& fileName() const { return path_; }

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // parseIniInteger with hexBits; anything else is def.
  int readInteger(const std::string& section, const std::string& key, int def) const;
  // "true" and "false" in any case, else "0" is false and any other integer
  // true; anything else is def.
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
  std::vector<std::pair<std::string, std::string>> readSectionValues(
      const std::string& section) const;

  bool eraseSection(const std::string& section);
  bool deleteKey(const std::string& section, const std::string& key);

  // Until the matching endUpdate(), writes change the values in memory only
  // (and report success). endUpdate() then writes the file once when
  // anything changed and returns whether that worked. Pairs may nest; the
  // outermost endUpdate() writes.
  void beginUpdate();
  bool endUpdate();

  // The reason of the last failed write.
  const std::string& lastError() const { return lastError_; }
  // Why the file, which is there, could not be read ("path: reason" in
  // Hungarian); "" when it was read or is missing.
  const std::string& unreadable() const { return unreadable_; }

 private:
  // One line of the file as it was read (or as a write made it).
  struct Line {
    std::string text;
    std::string key;  // empty: not a key=value line (blank, comment, unknown)
    std::string value;
  };
  // A section header line and the lines up to the next header. The lines
  // before the first header, and those after a broken header, form sections
  // with no name that no look-up finds.
  struct Section {
    std::string name;
    bool named = false;
    std::string header;  // the header line as read; empty for the first unnamed block
    std::vector<Line> lines;
  };
  void load();
  bool save();
  bool isSection(const Section& s, const std::string& name) const;
  // The value of key in section (the last one when it appears twice), or nullptr.
  const std::string* findValue(const std::string& section, const std::string& key) const;

  std::string path_;
  std::vector<Section> sections_;
  std::string lastError_;
  std::string unreadable_;
  int updating_ = 0;      // open beginUpdate() calls
  bool unsaved_ = false;  // changed while updating
};

}  // namespace base
