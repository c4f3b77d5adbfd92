// SIGTERM, SIGINT and SIGHUP end a program as its exit command does: the
// handler only writes the signal's number into a pipe, and the GUI thread
// reads it through a socket notifier and asks the program to quit, so the
// settings are saved and open files are closed on the normal exit path.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace base::ui {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  // quit runs on the GUI thread once per signal received. A signal that was
  // ignored when the program started (SIGHUP under nohup) stays ignored.
  explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  void readPipe();

  std::function<void(int)> quit_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace base::ui
