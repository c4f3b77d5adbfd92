// The one QApplication of a graphics UI test program, made on first use.
#pragma once

#include <QApplication>

namespace gfxtest {

inline void ensureQtApp() {
  static int argc = 1;
  static char name[] = "gfx_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace gfxtest
