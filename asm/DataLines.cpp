#include "asm/DataLines.h"

#include <algorithm>
#include <charconv>

namespace asmtext {

namespace {

template <typename T>
std::string formatLines(const std::vector<T>& values, int lastIndex, const char* head) {
  std::string out;
  int p = 0;
  for (T v : values) {
    if (p == 0) {
      out += head;
    } else {
      out += ',';
    }
    out += std::to_string(static_cast<unsigned>(v));
    if (p == lastIndex) {
      out += "\r\n";
      p = 0;
    } else {
      ++p;
    }
  }
  return out;
}

}  // namespace

std::string FormatDbLines(const std::vector<uint8_t>& values, int& byteCount, int lastIndex) {
  std::string out = formatLines(values, lastIndex, "\t\t\t\tdb\t");
  byteCount += static_cast<int>(values.size());
  return out;
}

std::string FormatDwLines(const std::vector<uint16_t>& values, int& byteCount, int lastIndex) {
  std::string out = formatLines(values, lastIndex, "\t\t\t\tdw\t");
  byteCount += static_cast<int>(values.size() * 2);
  return out;
}

std::optional<std::vector<GridColumn>> SetupGridColumns(std::string_view spec, int columnCount,
                                                        std::string* error) {
  std::vector<GridColumn> columns;
  int column = 0;
  for (size_t start = 0;; ++column) {
    const size_t end = std::min(spec.find(';', start), spec.size());
    const std::string_view item = spec.substr(start, end - start);
    if (const size_t comma = item.find(','); comma != std::string_view::npos) {
      std::string_view digits = item.substr(0, comma);
      while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
      int width = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
          width < 0) {
        if (error)
          *error = "'" + std::string(item.substr(0, comma)) + "' is not a valid integer value";
        return std::nullopt;
      }
      if (column >= columnCount) {
        if (error)
          *error = "A rácsnak " + std::to_string(columnCount) + " oszlopa van, az oszlopleírás " +
                   std::to_string(column + 1) + ". eleme nem fér el benne: " + std::string(spec);
        return std::nullopt;
      }
      std::string_view title = item.substr(comma + 1);
      while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
      columns.push_back({column, width, title != "-", std::string(title)});
    }
    if (end == spec.size()) break;
    start = end + 1;
  }
  return columns;
}

}  // namespace asmtext
