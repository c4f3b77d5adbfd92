// The window's life: construction, start-up from the settings, the command
// line, the loop, and the settings written back at exit.
#include "emu/host/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <cstdio>

#include "base/Files.h"
#include "emu/host/AudioOutput.h"
#include "emu/host/AviWriter.h"
#include "emu/host/Dialogs.h"
#include "emu/host/Joysticks.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/host/WindowMessages.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/models.h"
#include "emu/machine/tape_cas.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"

namespace emu::host {

MainWindow::MainWindow(MainWindowOptions options)
    : options_(std::move(options)),
      registry_(kSettingsKey, options_.registryFile),
      ownClock_(options_.clock ? nullptr : std::make_unique<SteadyPacingClock>()),
      clock_(options_.clock ? options_.clock : ownClock_.get()),
      pacer_(*clock_),
      audio_(std::make_unique<AudioOutput>()) {
  setWindowTitle("Vextrel - TVC emulátor");
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  container_ = new QWidget(this);
  containerLayout_ = new QVBoxLayout(container_);
  containerLayout_->setContentsMargins(0, 0, 0, 0);
  // Black behind the picture; by name, so that the monitor drawn over it
  // keeps its own colours.
  container_->setObjectName("screenArea");
  container_->setStyleSheet("#screenArea { background: black; }");
  setCentralWidget(container_);
  buildMenus();
  buildCommandTable();
  audioFollowMenus();
  machine::set_machine_host(this);
  // Emulation follows the activation of the program as a whole: its own
  // windows (the video settings dialog) taking the focus do not stop it.
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            // The user's own activation ends the run-on after a debug session.
            if (state == Qt::ApplicationActive) run_on_ = false;
            if (started_) updateRunning(state == Qt::ApplicationActive);
          });
}

MainWindow::~MainWindow() {
  machine::cas_trap_close();  // a file the program was still writing is saved
  machine::wav_tape_close();  // a recording gets its lengths and its name
  machine::set_machine_host(nullptr);
}

void MainWindow::load_settings() {
  settings_ = loadSettings(registry_);
  // Such a file keeps what the user stored; the registry writes nothing over it.
  if (const std::string why = registry_.unreadable(); !why.empty())
    message_box("Beállítások",
                "A beállítások file-ja nem olvasható (" + why +
                    "). Az emulátor az alapértékekkel fut, és most nem írja "
                    "felül a file-t.",
                BoxIcon::Warning);
  machine::sound_set_quality(settings_.Sound);
  machine::machine_settings.black_and_white = settings_.BlackAndWhite;
  machine::machine_settings.double_scan = settings_.DoubleScan;
  machine::machine_settings.startup_pattern = 0;
  machine::machine_init(options_.programFolder.c_str());
  machine::machine_settings.fast_boot = settings_.FastBoot;
  machine::machine_settings.virtual_tape_traps = settings_.VirtualTapeTraps;
  machine::machine_settings.tape_sound = settings_.TapeSound;
  machine::machine_settings.tape_comparator_level = static_cast<uint32_t>(tape_comparator_level_);
  machine::machine_settings.ttp_automount_folder = settings_.TTPAutoMountFolder;
  const std::string printerFile = base::files::joinPath(options_.dataFolder, "printer.txt");
  const std::string printerRefusal = printer_.printer_open(printerFile);
  pacer_.pacing_reset(machine::z80.tstates);

  settings_.KeyMapping = static_cast<uint32_t>(
      Keyboard::input_select_mode(static_cast<int>(settings_.KeyMapping), rawKeysAvailable()));
  machine::machine_settings.key_mapping = settings_.KeyMapping;
  keyboard_.input_setup(static_cast<int>(settings_.KeyMapping), settings_.Model == 3);
  joysticks_ = std::make_unique<Joysticks>(keyboard_);

  applyDisplayAdjust();
  machine::cartridge_attach(settings_.Cart);
  for (int slot = 0; slot < 4; ++slot) io_card_attach(slot, settings_.IOCard[slot]);
  for (int drive = 0; drive < 4; ++drive)
    if (!settings_.Disk[drive].empty()) machine::disk_attach(drive, settings_.Disk[drive]);
  machine::model_setup(static_cast<int>(settings_.Model));
  machine::current_model = static_cast<int>(settings_.Model);
  if (settings_.VirtualTapeTraps)
    machine::tape_traps_install();
  else
    machine::tape_traps_remove();
  machine::machine_reset();
  // Said last, so that the start-up line keeps it; the emulator runs on
  // without the printer's file.
  if (!printerRefusal.empty())
    status_message(machine::not_saved_message("printer.txt", printerFile + ": " + printerRefusal));
}

void MainWindow::host_startup_setup() {
  if (settings_.StatusBar) statusBarShow(true);
  display_bitmap_build();
  applyVideoOptions();
  driver_ = -1;
  const int wanted = static_cast<int>(settings_.UseGDI);
  video_driver_switch(wanted);
  if (settings_.Sound) {
    audioStart();
    machine::tvc_sound_reset();
    audio_->audio_out_restore();
  }
  if (settings_.FastBoot) machine::fast_boot_start();
  showModelName();
  status_message("");
  setChecked(cmd::StatusBar, settings_.StatusBar);
  setChecked(cmd::DoubleScan, settings_.DoubleScan);
  setChecked(cmd::KeyMappingFirst + static_cast<int>(settings_.KeyMapping), true);
  setChecked(cmd::FastBoot, settings_.FastBoot);
  setChecked(cmd::BlackAndWhite, settings_.BlackAndWhite);
  setChecked(cmd::SyncSpeed, settings_.SyncSpeed);
  setChecked(soundItem(settings_.Sound), true);
  setChecked(cmd::RunInBackground, settings_.RunInBackground);
  setChecked(cmd::TtpAutomount, settings_.VirtualTapeTraps);
  setChecked(cmd::TapeSound, settings_.TapeSound);
  setChecked(cmd::CrtEmulation, settings_.CrtEmulation);
  setChecked(cmd::KeepAspectRatio, settings_.KeepAspectRatio);
  setChecked(cmd::VBlankSync, settings_.VBlankSync);
}

void MainWindow::startUp() {
  load_settings();
  machine::machine_cold_reset();
  host_startup_setup();
  started_ = true;
  if (!startupMessage_.empty()) status_message(startupMessage_);
}

void MainWindow::bootForFile() { machine::machine_boot(); }

bool MainWindow::enableWindowMessages(std::string* error) {
  if (!windowMessages_) {
    windowMessages_ = new WindowMessages(this, container_, hostWindowSystem());
    windowMessages_->setDebugHandlers([this](bool on) { debugSession(on); },
                                      [this] { return serveWindow(); });
  }
  return windowMessages_->registerWindow(error);
}

void MainWindow::runCommandLine(const std::vector<std::string>& args) {
  if (settings_.IOCard[0].empty())
    io_card_attach(0, base::files::joinPath(options_.programFolder, "hbf.rom"));
  const CommandLine cl = parse_command_line(args);
  if (!cl.saveMediaSettings) save_media_settings_ = false;
  using Kind = CommandLineStep::Kind;
  for (const CommandLineStep& step : cl.steps) {
    switch (step.kind) {
      case Kind::Cartridge:
        machine::cartridge_load(step.path);
        break;
      case Kind::Disk:
        machine::disk_attach(0, step.path);
        std::fprintf(stderr, "Image to load: %s\n", step.path.c_str());
        break;
      case Kind::BlackAndWhite:
        settings_.BlackAndWhite = 1;
        setChecked(cmd::BlackAndWhite, true);
        display_bitmap_build();
        break;
      case Kind::NoSound:
        setChecked(soundItem(settings_.Sound), false);
        settings_.Sound = 0;
        machine::sound_set_quality(0);
        audio_->audio_out_release();
        setChecked(soundItem(0), true);
        break;
      case Kind::IoCard:
        io_card_attach(step.number, step.path);
        break;
      case Kind::Model:
        selectModel(step.number);
        break;
      case Kind::NoSync:
        settings_.SyncSpeed = 0;
        setChecked(cmd::SyncSpeed, false);
        break;
      case Kind::Gdi:
        settings_.UseGDI = DriverGdi;
        command(cmd::DriverFirst + DriverGdi);
        break;
      case Kind::File:
        bootForFile();
        machine::autoload_file(step.path.c_str(), 0);
        pacing_reset();
        for (int i = 0; i < 20; ++i) machine::machine_run_frame();
        booted_by_argument_ = true;
        break;
      case Kind::Autostart:
        // From here on a loaded file leaves the typing to the autostart.
        autostart_requested_ = true;
        if (step.number) autostart_name_ = step.path;
        machine::autostart_requested = 1;
        break;
    }
  }
  if (!autostart_name_.empty()) {
    const std::string text = "LOAD\"" + autostart_name_ + "\"\r";
    if (!booted_by_argument_) bootForFile();
    if (!machine::autotype_pending()) machine::autotype_text(text.c_str());
  }
  machine::autostart_requested = 0;
  pacing_reset();
}

bool MainWindow::framesRun() const {
  return emulation_running_ || debug_session_ || (run_on_ && !user_paused_ && !monitor_mode_);
}

void MainWindow::debugSession(bool on) {
  if (debug_session_ == on) return;
  debug_session_ = on;
  // The program the user debugged goes on after the session.
  if (!on) run_on_ = true;
  pacing_reset();
}

namespace {

// Eats the user's keys, mouse buttons, wheel and drops while the machine is
// held inside an instruction: no command may run then. The close box (which
// Qt counts as user input too) still reaches the window.
class InputBlocker : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

bool MainWindow::serveWindow() {
  if (!serving_ && !quit_) {
    serving_ = true;
    // Paint, expose, the close box and the quit signals.
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&blocker);
    serving_ = false;
  }
  return !quit_;
}

void MainWindow::loopOnce() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (quit_) return;
  if (framesRun()) {
    machine::machine_run_frame();
  } else {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pacing_reset();
  }
}

void MainWindow::runLoop() {
  while (!quit_) loopOnce();
}

void MainWindow::quitProgram() {
  quit_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  quit_ = true;
  e->accept();
}

void MainWindow::save_settings() {
  if (machine::recording_kind == 1) {
    machine::recording_kind = 0;
    machine::audio_record_stop();
  }
  if (machine::recording_kind == 2) avi_close();
  settings_.Model = static_cast<uint32_t>(machine::current_model);
  settings_.Cart = machine::cartridge_name;
  for (int drive = 0; drive < 4; ++drive)
    settings_.Disk[drive] = machine::disk_drives[drive].file_name;
  for (int slot = 0; slot < 4; ++slot) settings_.IOCard[slot] = machine::slot_names[slot];
  // The user's choice, not whether the traps are in now: an open WAV tape or a
  // loaded program takes them out for a while.
  settings_.VirtualTapeTraps = machine::machine_settings.virtual_tape_traps ? 1 : 0;
  if (videoDialog_ && !videoDialog_->isVisible()) videoDialog_->restoreConfirmed();
  // A file that a program was writing through the CAS traps is complete now.
  machine::cas_trap_close();
  machine::wav_tape_close();
  // A file the emulator could not read is kept as it was (said so at start);
  // any other failed write is said now, or the user's settings would be lost
  // without a word.
  if (!emu::host::saveSettings(registry_, settings_, save_media_settings_) &&
      registry_.unreadable().empty()) {
    const std::string text = machine::not_saved_message("A beállítások", registry_.lastError());
    std::fprintf(stderr, "%s\n", text.c_str());
    message_box("Beállítások", text, BoxIcon::Warning);
  }
  machine::disk_eject_all();  // changed images go back to their files
  std::fprintf(stderr, "Thread quit at cycle: %llu\n",
               static_cast<unsigned long long>(machine::z80.tstates));
  machine::machine_reset();
}

}  // namespace emu::host
