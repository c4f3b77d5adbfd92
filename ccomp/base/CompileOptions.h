// The settings a C compile reads, at their defaults: the one place where the
// defaults of the workbench's "CCompiler" settings are written. The compilers,
// the build pipeline, the settings file and the tools all start from these.
#pragma once

#include <string>

namespace ccomp {

struct CompileOptions {
  int OptimizeLevel = 1;   // 0 none, else the peephole optimiser runs
  int AutoLinkerMode = 0;  // 0 routines linked in compile order, 1 after the C code
  int HeapStart = 3756;    // address of the GLOBAL HEAP block of uninitialised globals
  int HeapSize = 1536;     // its size in bytes
};

inline constexpr CompileOptions kDefaultCompileOptions{};

// The system's own memory at the bottom of the address space: the restart and interrupt
// vectors, the copy of the paging value at 0003h and the system variables up to 0BFFh.
inline constexpr int kSystemAreaEnd = 0x0C00;

// What keeps a GLOBAL HEAP block of that start and size from being used: one that starts in the
// system's memory would overwrite it, one that runs past FFFFh would wrap to 0000h into it.
enum class HeapFault { None, InSystemArea, PastMemoryEnd };

constexpr HeapFault CheckHeap(int start, int size) {
  if (start < 0 || size < 0 || start > 0xFFFF || size > 0xFFFF || start + size > 0x10000)
    return HeapFault::PastMemoryEnd;
  if (start < kSystemAreaEnd) return HeapFault::InSystemArea;
  return HeapFault::None;
}

// The words for a fault of a heap that starts at `start` (UTF-8); "" for none.
inline std::string HeapFaultText(HeapFault fault, int start) {
  switch (fault) {
    case HeapFault::InSystemArea:
      return "a HEAP nem kezdődhet a " + std::to_string(start) +
             " címen (a rendszer területe: $0000-$0BFF)";
    case HeapFault::PastMemoryEnd:
      return "a HEAP túlnyúlik a memória végén ($FFFF)";
    case HeapFault::None:
      break;
  }
  return {};
}

}  // namespace ccomp
