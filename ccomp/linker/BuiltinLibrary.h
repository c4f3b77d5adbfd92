// The built-in routine library: two texts in the routine library format that are
// compiled into the program (library/MemoInsideClib.alnk with the program frame
// and runtime routines, library/MemoBaseLibAsm.alnk with the C library and the
// machine functions).
//
// Usage: the workbench keeps builtinLibraryLines() for the life of its
// AutoLinker and hands it to the AutoLinker's constructor.
#pragma once

#include <string_view>

#include "base/StringList.h"

namespace ccomp {

// The raw bytes of each text, exactly as the files hold them.
std::string_view memoInsideClibText();
std::string_view memoBaseLibAsmText();

// The lines of the first text followed by those of the second, one library,
// in CP1250 as the auto-linker reads every library.
base::StringList builtinLibraryLines();

}  // namespace ccomp
