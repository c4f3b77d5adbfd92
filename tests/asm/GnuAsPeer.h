// GNU as for Z80 (binutils-z80) as the peer the assembler's output is
// compared with: it assembles lines in its own syntax and answers, by line,
// the bytes it wrote and which lines it warned about or rejected.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/base/TempDir.h"

namespace tvc::test {

struct PeerResult {
  std::map<int, std::vector<uint8_t>> bytes;  // 1-based line -> bytes
  std::set<int> rejected;                     // lines with an error
  std::set<int> warned;                       // lines with a warning only
};

inline bool peerAvailable() {
  return std::system("z80-unknown-coff-as --version > /dev/null 2>&1") == 0;
}

// The peer writes no listing when some lines fail, so it runs again with the
// lines it rejected blanked, until it writes one.
inline PeerResult runPeer(const std::vector<std::string>& lines, const TempDir& dir) {
  PeerResult r;
  const auto run = [&] {
    std::ofstream src(dir.file("forms.s"));
    for (size_t i = 0; i < lines.size(); ++i)
      src << (r.rejected.count(static_cast<int>(i) + 1) ? "" : lines[i]) << "\n";
    src.close();
    const std::string cmd = "cd " + dir.path() +
                            " && z80-unknown-coff-as -march=z80+full -a=forms.lst -o forms.o "
                            "forms.s 2> errors.txt";
    return std::system(cmd.c_str()) == 0;
  };
  // Some faults surface only once the lines before them are gone, so the
  // runs go on until one is clean.
  bool clean = false;
  for (int attempt = 0; attempt < 8 && !clean; ++attempt) {
    clean = run();
    std::ifstream errors(dir.file("errors.txt"));
    for (std::string line; std::getline(errors, line);) {
      const size_t a = line.find("forms.s:");
      if (a == std::string::npos) continue;
      const int number = std::atoi(line.c_str() + a + 8);
      if (line.find(": Warning: ") != std::string::npos)
        r.warned.insert(number);
      else
        r.rejected.insert(number);
    }
  }
  for (const int n : r.rejected) r.warned.erase(n);
  if (!clean) return r;
  // "  12 ???? 3E 05   <tab>source": the line's first bytes; a line of more
  // than four bytes goes on in lines "  12      06 07" without the source.
  // The address field has five digits past FFFFh ("10002").
  std::ifstream listing(dir.file("forms.lst"));
  int last = -1;
  for (std::string line; std::getline(listing, line);) {
    std::istringstream in(line);
    int number;
    std::string first;
    if (!(in >> number >> first)) continue;
    const bool opening =
        (first.size() == 4 || first.size() == 5) && line.find('\t') != std::string::npos;
    if (!opening && !(number == last && first.size() == 2)) continue;
    const size_t at = opening ? line.find(first) + first.size() : line.find(first);
    const size_t end = opening ? line.find('\t') : line.size();
    if (end < at) continue;
    std::istringstream hex(line.substr(at, end - at));
    std::vector<uint8_t>& bytes = r.bytes[number];
    if (opening) bytes.clear();
    for (std::string b; hex >> b;) bytes.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
    last = number;
  }
  return r;
}

}  // namespace tvc::test
