// The one QApplication of a graphics UI test program, made on first use.
#pragma once

#include "tests/base/TestApp.h"

namespace gfxtest {

inline void ensureQtApp() { tvc::test::app(); }

}  // namespace gfxtest
