#include "ccomp/linker/BuiltinLibrary.h"

#include <cstddef>

#include "base/Text.h"

namespace ccomp::embedded {
extern const unsigned char kMemoInsideClib[];
extern const std::size_t kMemoInsideClibSize;
extern const unsigned char kMemoBaseLibAsm[];
extern const std::size_t kMemoBaseLibAsmSize;
}  // namespace ccomp::embedded

namespace ccomp {

namespace {
std::string_view view(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}
}  // namespace

std::string_view memoInsideClibText() {
  return view(embedded::kMemoInsideClib, embedded::kMemoInsideClibSize);
}

std::string_view memoBaseLibAsmText() {
  return view(embedded::kMemoBaseLibAsm, embedded::kMemoBaseLibAsmSize);
}

base::StringList builtinLibraryLines() {
  // The texts are UTF-8 files, read as any library file is: the lines are
  // CP1250. Split each text on its own, so that a missing final line break in
  // the first cannot join its last line to the first line of the second.
  base::StringList first, second;
  first.setText(base::text::decodeSourceFile(memoInsideClibText()));
  second.setText(base::text::decodeSourceFile(memoBaseLibAsmText()));
  for (auto& line : second) first.add(std::move(line));
  return first;
}

}  // namespace ccomp
