// The command table: each command id with its handler; and the commands of
// the machine and options menus that belong to no other part of the window.
#include <bit>

#include "emu/host/AudioOutput.h"
#include "emu/host/Dialogs.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/sound.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"

namespace emu::host {

// Maps command ids to handlers in commands_ and carries out the machine and options commands. A
// handler registered for a run of ids, such as the six models, subtracts the first id to learn
// which item was chosen; registering an id again replaces its handler. A setting can live in three
// places that have to agree: settings_, the menu's check mark and, where the machine reads it,
// machine_settings. Here emulation_running_ becomes true only while neither user_paused_ nor
// monitor_mode_ is set.
void MainWindow::on(int first, const CommandHandler& handler, int count) {
  for (int i = 0; i < count; ++i) commands_[first + i] = handler;
}

void MainWindow::buildCommandTable() {
  // File menu.
  on(cmd::Autostart, [this](int) { autostartFile(); });
  on(cmd::CasDirectLoad, [this](int) { casDirectLoad(); });
  on(cmd::CasSaveMemory, [this](int) { casSaveMemory(); });
  on(cmd::Copy, [this](int) { clipboardCopy(); });
  on(cmd::Paste, [this](int) { clipboardPaste(); });
  on(cmd::SnapshotLoad, [this](int) { snapshotLoad(); });
  buildCaptureCommands();
  on(cmd::MemoryDump, [this](int) { machine::memory_dump(options_.dataFolder); });
  on(cmd::Exit, [this](int) { close(); });
  // Machine menu.
  on(cmd::Pause, [this](int) { pauseToggle(); });
  on(cmd::Reset, [](int) { machine::machine_reset(); });
  on(cmd::ColdReset, [](int) { machine::machine_cold_reset(); });
  on(cmd::CrtEmulation, [this](int) { crtEmulationToggle(); });
  on(cmd::BlackAndWhite, [this](int) { blackAndWhiteToggle(); });
  on(cmd::VideoSettings, [this](int) { videoSettingsDialog(); });
  // The name is shown again after a cancel too, since configurationDialog does not tell whether
  // the model changed.
  on(cmd::Configuration, [this](int) {
    configurationDialog();
    showModelName();
  });
  on(
      cmd::ModelFirst, [this](int id) { selectModel(id - cmd::ModelFirst); }, 6);
  // The cartridge, card, disk and tape commands.
  buildMediaCommands();
  // Options menu.
  on(cmd::SyncSpeed, [this](int id) { flagToggle(settings_.SyncSpeed, id); });
  on(cmd::FastBoot, [this](int) { fastBootToggle(); });
  on(cmd::RunInBackground, [this](int) { runInBackgroundToggle(); });
  on(cmd::StatusBar, [this](int) { statusBarToggle(); });
  on(cmd::DoubleScan, [this](int) { doubleScanToggle(); });
  on(cmd::KeepAspectRatio, [this](int) { keepAspectToggle(); });
  on(cmd::VBlankSync, [this](int) { vblankSyncToggle(); });
  for (int zoom : {cmd::Zoom1, cmd::Zoom2, cmd::Zoom3, cmd::Zoom23})
    on(zoom, [this](int id) { windowZoom(id); });
  on(
      cmd::DriverFirst, [this](int id) { driverChoose(id - cmd::DriverFirst); }, 4);
  on(
      cmd::SoundFirst, [this](int id) { soundQuality(id); }, 6);
  // The mark is taken from recording_kind afterwards, not flipped, so it stays off when the
  // command started no recording.
  on(cmd::AudioRecord, [this](int id) {
    machine::audio_record_command();
    setChecked(id, machine::recording_kind == 1);
  });
  on(cmd::TapeSound, [this](int id) {
    flagToggle(settings_.TapeSound, id);
    machine::machine_settings.tape_sound = settings_.TapeSound;
  });
  on(
      cmd::KeyMappingFirst, [this](int id) { keyMapping(id); }, 3);
  on(cmd::FullScreen, [this](int) { fullScreenToggle(); });
  on(cmd::About, [this](int) {
    AboutDialog about(this);
    about.exec();
  });
}

// Any non-zero flag becomes 0, and 0 becomes 1. Only the setting and its mark change; a caller
// whose flag the machine reads copies it to machine_settings itself.
void MainWindow::flagToggle(uint32_t& flag, int id) {
  flag = !flag;
  setChecked(id, flag);
}

// 0 and 1 have their own items, a larger value the item of its power of two
// (8, 16, 32, 64: log2 - 1).
int MainWindow::soundItem(uint32_t sound) {
  if (sound <= 1) return cmd::SoundFirst + static_cast<int>(sound);
  // Sound 8 has bit width 4 and gives offset 2, the third item; 64 has width 7 and gives offset 5,
  // the sixth.
  return cmd::SoundFirst + static_cast<int>(std::bit_width(sound)) - 2;
}

void MainWindow::fastBootToggle() {
  flagToggle(settings_.FastBoot, cmd::FastBoot);
  machine::machine_settings.fast_boot = settings_.FastBoot;
  machine::fast_boot_apply();
}

void MainWindow::runInBackgroundToggle() {
  flagToggle(settings_.RunInBackground, cmd::RunInBackground);
  // The new setting has no say here; updateRunning is where it counts.
  emulation_running_ = !user_paused_ && !monitor_mode_;
}

// Lifting the pause in monitor mode does not restart the machine: the else branch keeps it
// stopped, silent and marked as paused.
void MainWindow::pauseToggle() {
  user_paused_ = !user_paused_;
  run_on_ = false;
  if (!user_paused_ && !monitor_mode_) {
    // Must be set before audioResume, which does nothing while this flag is false.
    emulation_running_ = true;
    setWindowTitle("Vextrel - (Újraindítva)");
    setChecked(cmd::Pause, false);
    audioResume();
  } else {
    emulation_running_ = false;
    setWindowTitle("Vextrel - (Felfüggesztve)");
    setChecked(cmd::Pause, true);
    audioStop();
  }
  pacing_reset();
}

void MainWindow::updateRunning(bool activating) {
  emulation_running_ = !user_paused_ && !monitor_mode_ && (settings_.RunInBackground || activating);
  pacing_reset();
}

void MainWindow::soundQuality(int id) {
  // The quality stays fixed while a sound or video recording runs.
  if (machine::recording_kind != 0) return;
  const int n = id - cmd::SoundFirst;
  // The reverse of soundItem: items 0 and 1 are the values themselves, item 2 gives 1 << 3 = 8 and
  // item 5 gives 1 << 6 = 64.
  const uint32_t value = n <= 1 ? static_cast<uint32_t>(n) : 1u << (n + 1);
  setChecked(id, true);
  if (value == settings_.Sound) return;
  // The old item is worked out from settings_.Sound, so this has to come before the new value is
  // stored.
  setChecked(soundItem(settings_.Sound), false);
  const bool wasOn = settings_.Sound != 0;
  settings_.Sound = value;
  machine::sound_set_quality(value);
  // The output is started or released only when sound goes from off to on or back; a change from 8
  // to 32 does neither.
  if (value && !wasOn)
    audioStart();
  else if (!value && wasOn)
    audio_->audio_out_release();
}

void MainWindow::selectModel(int model) {
  // Cleared first, while current_model still names the model being left.
  setChecked(cmd::ModelFirst + machine::current_model, false);
  settings_.Model = static_cast<uint32_t>(model);
  machine::machine_set_model(model);
  setChecked(cmd::ModelFirst + model, true);
  showModelName();
}

void MainWindow::showModelName() {
  const int m = machine::current_model;
  status_text(0, m >= 0 && m < machine::MODEL_COUNT ? machine::model_names[m] : "");
}

void MainWindow::configurationDialog() {
  MachineConfig cfg;
  cfg.model = cfg.standardModel = machine::current_model;
  cfg.sysRom = static_cast<int>(registry_.readDword("SysROMIndex").value_or(0));
  cfg.extRom = static_cast<int>(registry_.readDword("ExtROMIndex").value_or(0));
  cfg.ramSize = static_cast<int>(registry_.readDword("RamSizeIndex").value_or(0));
  cfg.sysRomPath = registry_.readString("SysROMPath").value_or("");
  cfg.extRomPath = registry_.readString("ExtROMPath").value_or("");
  cfg.speedText = std::to_string(registry_.readDwordOrWrite("RelativeSpeed", 100));
  // A pattern outside 0 to 255 stands for random start-up contents.
  cfg.startupText = startup_pattern_ >= 0 && startup_pattern_ <= 255
                        ? std::to_string(startup_pattern_)
                        : "Random";
  ConfigDialog dialog(
      cfg, [this](std::string& n) { return file_dialog(0, n); }, this);
  if (dialog.exec() != QDialog::Accepted) return;
  MachineConfig r = dialog.result();
  if (r.model != machine::current_model) r.changed = true;
  registry_.writeString("ExtROMPath", r.extRomPath);
  registry_.writeString("SysROMPath", r.sysRomPath);
  const uint32_t speed = speedFromText(r.speedText);
  // A speed below 10 is ignored and the old one kept; 200000 is stored as 100000.
  if (speed >= 10) {
    settings_.RelativeSpeed = std::min<uint32_t>(speed, 100000);
    saveSetting(registry_, settings_, "RelativeSpeed");
  }
  settings_.SysROMIndex = static_cast<uint32_t>(r.sysRom % 4);
  settings_.ExtROMIndex = static_cast<uint32_t>(r.extRom % 4);
  settings_.RamSizeIndex = static_cast<uint32_t>(r.ramSize % 4);
  for (const char* name : {"SysROMIndex", "ExtROMIndex", "RamSizeIndex"})
    saveSetting(registry_, settings_, name);
  startup_pattern_ = startupPatternFromText(r.startupText);
  // Random goes to the machine as 256, one above the largest byte value, because the field is
  // unsigned.
  machine::machine_settings.startup_pattern =
      startup_pattern_ < 0 ? 256u : static_cast<uint32_t>(startup_pattern_);
  // Without a change the machine is not reset, though the settings above are already stored.
  if (r.changed) {
    machine::memory_reset();
    machine::cpu_reset(machine::z80);
    setChecked(cmd::ModelFirst + machine::current_model, false);
    settings_.Model = static_cast<uint32_t>(r.model);
    machine::machine_set_model(r.model);
  }
}

}  // namespace emu::host
