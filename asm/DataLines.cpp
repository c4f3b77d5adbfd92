#include "asm/DataLines.h"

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

}  // namespace asmtext
