// The machine's host interface: status bar, message boxes, file dialogs,
// pacing and presentation, keyboard rows.
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <utility>

#include "base/Files.h"
#include "base/Text.h"
#include "emu/host/FileDialogs.h"
#include "emu/host/HostFileDialog.h"
#include "emu/host/Joysticks.h"
#include "emu/host/MainWindow.h"
#include "emu/host/StatusBar.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine_bus.h"

namespace emu::host {

// Carries the machine's requests to the window: messages and dialogs, the end of each frame, and
// keyboard reads. At a frame's end frame_pacing_step keeps a copy of the picture, feeds a running
// AVI recording, takes in joystick and key input, and then hands over to pacer_, which gets
// present_frame as a callback. Keyboard reads choose between the live and the typed view of the
// keys, and typeAhead_ is told who is reading.
void MainWindow::status_message(const std::string& text) {
  // During start-up the status bar does not exist yet and the cold reset
  // clears the line: the last message is kept and shown once the window is up.
  if (!started_ && !text.empty()) startupMessage_ = text;
  if (statusBar_) statusBar_->status_message(QString::fromStdString(text));
}

void MainWindow::status_text(int part, const std::string& text) {
  if (statusBar_) statusBar_->status_printf(part, QString::fromStdString(text));
}

void MainWindow::status_draw_drives(int drive) {
  if (statusBar_) statusBar_->drives()->status_draw_drives(drive);
}

// Pacing restarts on every path, as the box may have held the machine for as long as the user took
// to answer.
void MainWindow::message_box(const std::string& title, const std::string& text, BoxIcon icon) {
  if (options_.messageBoxHook) {
    options_.messageBoxHook(title, text, icon);
  } else if (icon == BoxIcon::Error) {
    QMessageBox::critical(this, QString::fromStdString(title), QString::fromStdString(text));
  } else {
    QMessageBox::warning(this, QString::fromStdString(title), QString::fromStdString(text));
  }
  pacing_reset();
}

bool MainWindow::file_dialog(int purpose, std::string& name) {
  return fileDialogWithPanel(purpose, name, nullptr);
}

bool MainWindow::fileDialogWithPanel(int purpose, std::string& name, QWidget* panel, int* filter) {
  bool ok;
  if (options_.fileDialogHook) {
    // No dialog takes the panel over on this path, so it is deleted here; a null panel does no
    // harm.
    delete panel;
    ok = options_.fileDialogHook(purpose, name);
    if (filter) {
      // Filter numbers count from 1: "A.WAV" gives 2, and an extension other than these two gives
      // the last filter.
      const std::string ext = base::text::lower(base::files::extensionOf(name));
      const int last = static_cast<int>(fileDialogPurpose(purpose).filters.size());
      *filter = ext == ".ttp" ? 1 : ext == ".wav" ? 2 : last;
    }
  } else {
    ok = showFileDialog(this, purpose, name, panel, filter);
  }
  pacing_reset();
  // A name that is non-empty after a cancel still counts as chosen, so a caller that must notice a
  // cancel starts with an empty string.
  return ok || !name.empty();
}

void MainWindow::pacing_clock_init() {
  const QScreen* s = QGuiApplication::primaryScreen();
  // Rounds to the nearest whole rate, 59.94 to 60; without a screen 60 is assumed.
  const int hz = s ? static_cast<int>(s->refreshRate() + 0.5) : 60;
  pacer_.pacing_clock_init(hz, machine::z80.tstates);
}

void MainWindow::pacing_reset() { pacer_.pacing_reset(machine::z80.tstates); }

void MainWindow::frame_pacing_step(uint32_t output_line) {
  // The captures read this copy, because the machine draws its next frame into frame_buffer. The
  // line layout is kept with it so that finishedFrame can tell when the copy no longer fits.
  finishedFrame_.assign(machine::frame_buffer, machine::frame_buffer + 576 * machine::FRAME_WIDTH);
  finishedLineExtra_ = machine::frame_line_extra;
  ctx_.interlace = machine::crtc.interlace != 0;
  ctx_.fieldParity = machine::raster.field_parity != 0;
  // This may end the recording at its size limit and set recording_kind back to 0.
  if (machine::recording_kind == 2) avi_write_frame();
  if (joysticks_) joysticks_->poll();
  drainKeys();
  const PacingFrame f{machine::z80.tstates, static_cast<uint32_t>(machine::z80.clock_hz),
                      output_line, settings_.SyncSpeed != 0, settings_.RelativeSpeed};
  pacer_.frame_pacing_step(
      f, [this] { present_frame(); },
      [this](const std::string& t) { setWindowTitle(QString::fromStdString(t)); });
}

void MainWindow::present_frame() {
  if (!screen_) return;
  // Read afresh, since keyPressEvent also calls this directly when stepping a paused machine.
  ctx_.interlace = machine::crtc.interlace != 0;
  ctx_.fieldParity = machine::raster.field_parity != 0;
  screen_->present();
}

// The first call after a release is held only sets heldReleaseWaited_; the second passes the
// release on.
void MainWindow::frame_start() {
  // The host's input came in since the last frame, and the key of the held
  // release was not pressed again by its auto-repeat: the release is real.
  if (heldRelease_ && std::exchange(heldReleaseWaited_, true)) passHeldRelease();
}

uint8_t MainWindow::keyboard_read(int row) {
  keyboard_.selectRow(row);
  return keyboard_.input_read_row(KeyView::Live, isActiveWindow());
}

// A program reads the live view; for the system ROM the state of its key queue decides the view.
uint8_t MainWindow::keyboard_port_read(int row, bool bySystemRom) {
  KeyView view = KeyView::Live;
  if (!bySystemRom) {
    typeAhead_.programReadKeys();
  } else {
    typeAhead_.systemRomReadKeys();
    view = TypeAheadHold::systemRomView(systemKeyQueue());
  }
  keyboard_.selectRow(row);
  return keyboard_.input_read_row(view, isActiveWindow());
}

void MainWindow::key_matrix_copy_read() { typeAhead_.programReadKeys(); }

// Once a write empties the queue, the typed view drops its waiting keys and takes over what the
// live view holds.
void MainWindow::key_queue_written(uint16_t address, uint8_t before) {
  if (queueEmptiedBy(address, before)) typedViewFollowsLive();
}

void MainWindow::input_setup(bool cyrillic) {
  keyboard_.input_setup(static_cast<int>(settings_.KeyMapping), cyrillic);
}

}  // namespace emu::host
