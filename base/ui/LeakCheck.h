#pragma once
// The Qt programs end their main with this call, after their own windows
// and objects are gone and before the QApplication is destroyed.
//
// In a build with LeakSanitizer it runs the leak check there instead of at
// the process's exit. Qt stops and deletes its library threads (the X event
// reader, the D-Bus connection) while it tears down, partly in the exit
// handlers; each such thread's data is released by whichever of the thread
// and its QThread object lets go of it last, and a check that falls into
// that teardown can find the data referred to by neither and report it as
// lost. Here every thread Qt owns is still alive, while memory of ours that
// nothing refers to any more is as unreachable as it would be at exit, so
// the check still finds every leak of ours. In other builds it does nothing.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace base::ui {

inline void checkLeaksBeforeQtTearsDown() {
#if defined(__SANITIZE_ADDRESS__)
  // Also turns off the check at exit; does nothing when leak detection is off.
  __lsan_do_leak_check();
#endif
}

}  // namespace base::ui
