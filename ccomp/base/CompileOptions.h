// The settings a C compile reads, at their defaults: the one place where the
// defaults of the workbench's "CCompiler" settings are written. The compilers,
// the build pipeline, the settings file and the tools all start from these.
#pragma once

namespace ccomp {

struct CompileOptions {
  int OptimizeLevel = 1;   // 0 none, else the peephole optimiser runs
  int AutoLinkerMode = 0;  // 0 routines linked in compile order, 1 after the C code
  int HeapStart = 3756;    // address of the GLOBAL HEAP block of uninitialised globals
  int HeapSize = 1536;     // its size in bytes
};

inline constexpr CompileOptions kDefaultCompileOptions{};

// Whether a heap of that start and size lies inside the 64 KB address space:
// a block running past FFFFh would wrap to 0000h, into the system's memory.
constexpr bool HeapFits(int start, int size) {
  return start >= 0 && size >= 0 && start <= 0xFFFF && size <= 0xFFFF && start + size <= 0x10000;
}

}  // namespace ccomp
