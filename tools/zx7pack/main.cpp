// zx7pack IN OUT
// Compresses the file IN into the ZX7 stream format and writes it to OUT (the
// graphics editor's compressor, for data a program packs on its own).
// Exit status: 0 done, 1 when IN cannot be read, is empty or OUT cannot be
// written, 2 for bad usage.
#include <cstdio>
#include <string>

#include "base/Files.h"
#include "gfx/Zx7compress.h"

namespace {

const char* const kUsage =
    "usage: zx7pack IN OUT\n"
    "  compresses IN (at most 32 MB) into the ZX7 format and writes OUT\n"
    "  --help  print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  const auto data = base::files::readFile(in);
  if (!data) {
    std::fprintf(stderr, "zx7pack: %s: cannot be read (missing, unreadable or over 32 MB)\n",
                 in.c_str());
    return 1;
  }
  if (data->empty()) {
    std::fprintf(stderr, "zx7pack: %s: the file is empty, nothing to compress\n", in.c_str());
    return 1;
  }
  const auto packed = gfx::zx7Pack(*data);
  if (!packed) {
    std::fprintf(stderr, "zx7pack: %s: out of memory\n", in.c_str());
    return 1;
  }
  std::string error;
  if (!base::files::writeFile(out, *packed, &error)) {
    std::fprintf(stderr, "zx7pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu -> %zu bytes\n", out.c_str(), data->size(), packed->size());
  return 0;
}
