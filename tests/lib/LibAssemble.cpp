// The harness assembles with our own assembler, as a build does.
#include <algorithm>
#include <memory>

#include "asm/z80asm.h"
#include "tests/lib/LibHarness.h"

namespace libtest {

Program assemble(const std::string& source) {
  Program p;
  p.source = source;
  base::StringList lines;
  lines.setText(source);
  auto assembler = std::make_unique<z80asm>();
  assembler->Assemble(lines, "LibraryTest.zq80asm");
  p.errors = assembler->ErrorCount;
  for (const auto& e : assembler->ErrorList) p.errorText += e.Text + "\n";
  std::copy(assembler->Memory, assembler->Memory + 65536, p.memory.begin());
  for (const auto& s : assembler->Symbols)
    if (s.State == 0) p.symbols[s.Name] = s.Value;
  return p;
}

}  // namespace libtest
