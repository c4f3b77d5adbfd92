// The main window's audio: the SDL output behind the machine's sound blocks,
// started and released by the "Sound" setting, stopped while menus, commands
// and pauses hold the machine.
#include <QMenu>
#include <QMenuBar>

#include "emu/host/AudioOutput.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/audio_record.h"

namespace emu::host {

void MainWindow::audioStart() {
  std::string why;
  if (audio_->audio_out_start(&why)) return;
  // No device: the emulator runs on silently.
  status_message("Nincs hangkimenet (" + why + "); az emulátor hang nélkül fut.");
}

void MainWindow::recording_stopped() { setChecked(cmd::AudioRecord, machine::recording_kind == 1); }

void MainWindow::audioStop() { audio_->audio_out_stop(); }

void MainWindow::audioResume() {
  if (emulation_running_) {
    audio_->audio_out_restore();
    audio_->audio_out_resume();
  }
}

void MainWindow::audioFollowMenus() {
  for (QAction* a : menuBar()->actions()) {
    if (QMenu* m = a->menu()) {
      connect(m, &QMenu::aboutToShow, this, [this] { audioStop(); });
      connect(m, &QMenu::aboutToHide, this, [this] {
        audioResume();
        pacing_reset();
      });
    }
  }
}

void MainWindow::audio_restore_buffer() { audio_->audio_out_restore(); }

void MainWindow::audio_out_write_frame(const int16_t* frame) {
  aviAudioBlock(frame);
  audio_->audio_out_write_frame(frame);
}

int MainWindow::audio_out_latency_check() {
  return audio_->audio_out_latency_check(machine::recording_kind != 0 ||
                                         machine::audio_record_open());
}

}  // namespace emu::host
