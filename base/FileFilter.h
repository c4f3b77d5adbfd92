// File-dialog filters written as "text|pattern|text|pattern..." (the form the
// tools' dialogs are described in), as one "text (pattern)" entry per pair,
// the form Qt's file dialogs take. A text that already shows its pattern in
// parentheses is kept as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

inline std::vector<std::string> fileDialogFilters(std::string_view filter) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    const size_t bar = filter.find('|', at);
    parts.emplace_back(filter.substr(at, bar == std::string_view::npos ? bar : bar - at));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    out.push_back(parts[i].find('(') != std::string::npos ? parts[i]
                                                          : parts[i] + " (" + parts[i + 1] + ")");
  return out;
}

}  // namespace base
