// A tracker text export of many one-row patterns with a long order list, as
// the tracker writes it: patterns 00 up to patterns - 1 (two hexadecimal
// digits), each with one empty row on four channels, and one ORDER line for
// each entry of order, naming that pattern on all four channels.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace soundtest {

inline std::string hex2(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", n);
  return text;
}

inline std::vector<std::string> LongSongLines(int patterns, const std::vector<int>& order) {
  std::vector<std::string> lines = {
      "# SnevenTracker text export 0.2.1", "# Macros", "# Instruments", "# Tracks",
      "TRACK   1   6 150 \"Long\"",
  };
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string p = hex2(order[i]);
    lines.push_back("ORDER " + hex2(static_cast<int>(i)) + " : " + p + " " + p + " " + p + " " + p);
  }
  for (int p = 0; p < patterns; ++p) {
    lines.push_back("PATTERN " + hex2(p));
    lines.push_back("ROW 00 : ... .. . ... : ... .. . ... : ... .. . ... : ... .. . ...");
  }
  return lines;
}

// The line number (from 1) of order entry i.
inline int OrderLine(size_t i) { return 6 + static_cast<int>(i); }

}  // namespace soundtest
