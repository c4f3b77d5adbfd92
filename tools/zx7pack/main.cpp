// zx7pack IN OUT
// Compresses the file IN into the ZX7 stream format and writes it to OUT (the
// graphics editor's compressor, for data a program packs on its own).
// Exit status: 0 done, 1 when IN cannot be read, is empty or OUT cannot be
// written (OUT is IN, or no regular file), 2 for bad usage. Interrupted, it
// leaves no temporary file behind.
#include <cstdio>
#include <string>

#include "base/Files.h"
#include "base/OutputFiles.h"
#include "gfx/Zx7compress.h"

namespace {

const char* const kUsage =
    "Használat: zx7pack BE KI\n"
    "  a BE fájlt (legfeljebb 32 MB) ZX7 formára tömöríti, és a KI fájlba írja\n"
    "  --help  kiírja ezt a súgót, és kilép\n";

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
  // The output never replaces its input (by any name or link), nor anything
  // but a regular file.
  if (base::files::sameFile(out, in)) {
    std::fprintf(stderr, "zx7pack: %s: a kimeneti fájl a bemenet, nem írható felül\n", out.c_str());
    return 1;
  }
  if (const std::string why = base::files::outputRefusal(out); !why.empty()) {
    std::fprintf(stderr, "zx7pack: %s: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  const auto data = base::files::readFile(in);
  if (!data) {
    std::fprintf(
        stderr,
        "zx7pack: %s: nem olvasható (nem létezik, nincs rá olvasási jog, vagy 32 MB-nál nagyobb)\n",
        in.c_str());
    return 1;
  }
  if (data->empty()) {
    std::fprintf(stderr, "zx7pack: %s: a fájl üres, nincs mit tömöríteni\n", in.c_str());
    return 1;
  }
  const auto packed = gfx::zx7Pack(*data);
  if (!packed) {
    std::fprintf(stderr, "zx7pack: %s: nincs elég memória a tömörítéshez\n", in.c_str());
    return 1;
  }
  std::string error;
  if (!base::files::writeFile(out, *packed, &error)) {
    std::fprintf(stderr, "zx7pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu -> %zu byte\n", out.c_str(), data->size(), packed->size());
  return 0;
}
