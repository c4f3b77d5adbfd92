// The one QApplication of a test program, made on first use and kept to the
// end of the process: Qt's own statics go first at exit. Every test file of a
// program asks here, so the tests of several files can run in one process
// without a second application object.
#pragma once

#include <QApplication>

namespace tvc::test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "tvc_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* made = new QApplication(argc, argv);
  return *made;
}

}  // namespace tvc::test
