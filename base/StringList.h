// A list of 8-bit (CP1250) lines with the behaviour the sources expect of a
// string list: indexed access, case-insensitive search, text joined with
// CR LF, and loading from a file with byte-order-mark detection.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The text of a source file, decoded as StringList::loadFromFile decodes it;
// nothing when the file cannot be read.
std::optional<std::string> loadSourceText(const std::string& path);
// Why a source could not be read, as the command-line tools say it (UTF-8):
// "a forrásfájl túl nagy: PATH (legfeljebb 32 MB)" for a file above the
// whole-file limit, else "a forrásfájl nem olvasható: PATH".
std::string sourceReadFailureText(const std::string& path);

class StringList {
 public:
  StringList() = default;
  explicit StringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  int count() const { return static_cast<int>(lines_.size()); }
  bool empty() const { return lines_.empty(); }
  std::string& operator[](int i) { return lines_[static_cast<size_t>(i)]; }
  const std::string& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }

  int add(std::string line);  // returns the new line's index
  void insert(int index, std::string line);
  void put(int index, std::string line);
  void remove(int index);
  void clear() { lines_.clear(); }

  // Index of the first line equal to s without regard to case, or -1.
  int indexOf(std::string_view s) const;

  // Every line followed by CR LF.
  std::string text() const;
  // Replaces the lines with text split at CR LF, LF or a lone CR. A final line
  // break does not start another line.
  void setText(std::string_view text);

  // Reads a source file: a UTF-8 mark is dropped, UTF-16 with a mark is
  // converted, valid UTF-8 is converted to CP1250, anything else is taken as
  // CP1250. Returns false (list unchanged) when the file cannot be read.
  bool loadFromFile(const std::string& path);
  // Writes text() as UTF-8 without a mark, through the safe write.
  bool saveToFile(const std::string& path, std::string* error = nullptr) const;

  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }
  auto begin() { return lines_.begin(); }
  auto end() { return lines_.end(); }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace base
