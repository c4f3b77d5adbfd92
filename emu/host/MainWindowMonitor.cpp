// The built-in monitor: opened and closed by the Monitor command (Esc), its
// keys while it is shown, and its view over the emulated screen.
#include <QKeyEvent>

#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/Monitor.h"
#include "emu/host/MonitorView.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"

namespace emu::host {

namespace {
constexpr int kRunToLimit = 10001;  // F7 gives up after this many instructions
}

void MainWindow::monitor_toggle() {
  // The view is built at the first opening and then kept, hidden while the monitor is closed, so
  // its position survives. The other monitor methods use it unchecked and need this to have run.
  if (!monitorView_) {
    monitorView_ =
        new MonitorView([](uint16_t a) { return machine::mem_peek(a); }, centralWidget());
    monitorView_->onWheel = [this](int lines, bool up) {
      // The wheel scrolls line by line but redraws once, after the last step.
      for (int i = 0; i < lines; ++i) monitorScroll(up ? -1 : 1, Monitor::LINE, false);
      monitorView_->monitor_draw(false);
    };
    monitorView_->hide();
  }
  monitor_mode_ = !monitor_mode_;
  // The machine runs only when neither the monitor nor the user's pause holds it, so closing the
  // monitor does not end a pause.
  emulation_running_ = !monitor_mode_ && !user_paused_;
  setChecked(cmd::Monitor, monitor_mode_);
  if (monitor_mode_) {
    setWindowTitle("Vextrel - (Monitor)");
    monitorView_->setGeometry(centralWidget()->rect());
    monitorView_->show();
    monitorView_->raise();
    monitorView_->monitor_draw(true);
  } else {
    monitorView_->hide();
    setWindowTitle("Vextrel - (Újraindítva)");
    present_frame();
  }
}

void MainWindow::monitorScroll(int direction, int unit, bool shift) {
  monitorView_->monitor().scroll(direction, unit, shift, monitorView_->rows(),
                                 monitorView_->bytesPerRow());
}

// Steps one instruction, or runs until PC reaches the first address of the disassembly view. The
// step comes before the test, so starting on the target still moves on and stops when PC comes
// round again. At most 10001 instructions are run, then the view is redrawn wherever PC stands.
void MainWindow::monitorStep(bool toViewStart) {
  const uint16_t target = monitorView_->monitor().start[Monitor::DISASSEMBLY];
  int n = 0;
  do {
    machine::machine_step_instruction();
  } while (toViewStart && machine::z80.PC != target && ++n < kRunToLimit);
  monitorView_->monitor_draw(true);
}

// True means that the key is used up here; false leaves it to the caller, as for every key while
// the monitor is closed.
bool MainWindow::monitorKey(QKeyEvent* e) {
  if (!monitor_mode_) return false;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      monitorStep(false);
      return true;
    case Qt::Key_F7:
      monitorStep(true);
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      monitorScroll(e->key() == Qt::Key_PageUp ? -1 : 1, Monitor::PAGE, shift);
      monitorView_->monitor_draw(false);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      monitorScroll(e->key() == Qt::Key_Up ? -1 : 1, Monitor::LINE, shift);
      monitorView_->monitor_draw(false);
      return true;
    case Qt::Key_F1:
      monitorView_->monitor().view = Monitor::DISASSEMBLY;
      monitorView_->monitor_draw(true);
      return true;
    case Qt::Key_F2:
      monitorView_->monitor().view = Monitor::MEMORY;
      monitorView_->monitor_draw(false);
      return true;
    case Qt::Key_Pause:
      return false;  // the pause command as always
    default:
      return true;  // the machine's keyboard rests while the monitor is shown
  }
}

}  // namespace emu::host
