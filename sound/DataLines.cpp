#include "sound/DataLines.h"

namespace sound {
namespace {

template <typename T>
std::string lines(const std::vector<T>& values, std::string_view prefix, const char* directive,
                  int perLine) {
  std::string out;
  int place = 0;
  for (const T v : values) {
    if (place == 0) {
      out += prefix;
      out += directive;
    } else {
      out += ',';
    }
    out += std::to_string(static_cast<unsigned>(v));
    if (++place == perLine) {
      out += "\r\n";
      place = 0;
    }
  }
  // A last line that is full has already got its line end; none follows the
  // very last value otherwise.
  if (place == 0 && !out.empty()) out.resize(out.size() - 2);
  return out;
}

}  // namespace

std::string DbLines(const std::vector<uint8_t>& values, std::string_view prefix, int perLine) {
  return lines(values, prefix, "db\t", perLine);
}

std::string DwLines(const std::vector<uint16_t>& values, std::string_view prefix, int perLine) {
  return lines(values, prefix, "dw\t", perLine);
}

}  // namespace sound
