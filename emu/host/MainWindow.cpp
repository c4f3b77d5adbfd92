#include "emu/host/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>
#include <bit>
#include <cstdio>

#include "base/Files.h"
#include "base/Text.h"
#include "emu/host/AudioOutput.h"
#include "emu/host/CharConv.h"
#include "emu/host/Dialogs.h"
#include "emu/host/GlScreen.h"
#include "emu/host/HostFileDialog.h"
#include "emu/host/Joysticks.h"
#include "emu/host/KeyTables.h"
#include "emu/host/MemorySave.h"
#include "emu/host/MenuIds.h"
#include "emu/host/QtKeys.h"
#include "emu/host/StatusBar.h"
#include "emu/host/WindowHints.h"
#include "emu/host/WindowMessages.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/models.h"
#include "emu/machine/palette.h"
#include "emu/machine/tape_cas.h"

namespace emu::host {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const char* const kModelNames[7] = {"32kB/v1.2", "32kB+/v1.2", "64kB/v1.2", "64kB/v1.2c",
                                    "64kB/v2.1", "64kB/v2.2",  "Saját"};

// The sound menu item of a Sound value: 0 and 1 their own, a larger value
// the item of its power of two (8, 16, 32, 64: log2 - 1).
int soundItem(uint32_t sound) {
  if (sound <= 1) return cmd::SoundFirst + static_cast<int>(sound);
  return cmd::SoundFirst + static_cast<int>(std::bit_width(sound)) - 2;
}

// The machine's display adjustment record from the settings' values.
machine::DisplayAdjust machineDisplayAdjust(const DisplayAdjust& d) {
  return {d.saturation, d.brightness, d.gamma, d.contrast, d.interlaceShade};
}

}  // namespace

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
  container_->setStyleSheet("background: black");
  setCentralWidget(container_);
  buildMenus();
  audioFollowMenus();
  machine::set_machine_host(this);
  // Emulation follows the activation of the program as a whole: its own
  // windows (the video settings dialog) taking the focus do not stop it.
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (started_) updateRunning(state == Qt::ApplicationActive);
          });
}

MainWindow::~MainWindow() {
  machine::cas_trap_close();  // a file the program was still writing is saved
  machine::set_machine_host(nullptr);
}

QAction* MainWindow::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

bool MainWindow::isChecked(int id) const {
  QAction* a = action(id);
  return a && a->isChecked();
}

void MainWindow::setChecked(int id, bool on) {
  if (QAction* a = action(id)) a->setChecked(on);
}

QAction* MainWindow::addItem(QMenu* menu, int id, const QString& text, bool checkable,
                             const QKeySequence& shortcut) {
  auto* a = menu->addAction(text);
  a->setCheckable(checkable);
  a->setData(id);
  if (!shortcut.isEmpty()) {
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::ApplicationShortcut);
  }
  connect(a, &QAction::triggered, this, [this, id] { command(id); });
  actions_[id] = a;
  return a;
}

void MainWindow::buildMenus() {
  using K = QKeySequence;
  QMenu* file = menuBar()->addMenu("&File");
  addItem(file, cmd::Autostart, "&Autostart file...");
  addItem(file, cmd::CasDirectLoad, "CA&S direkt betöltése...\tAlt+C", false, K("Alt+C"));
  addItem(file, cmd::CasSaveMemory, "M&emória mentése CAS-ként...");
  file->addSeparator();
  addItem(file, cmd::CartridgeLoad, "&Cartridge betöltése...");
  addItem(file, cmd::CartridgeRemove, "C&artridge eltávolítása");
  QMenu* cardAttach = file->addMenu("&I/O kártya illesztése...");
  for (int i = 0; i < 4; ++i) addItem(cardAttach, cmd::CardAttachFirst + i, QString());
  QMenu* cardRemove = file->addMenu("I/&O kártya eltávolítása");
  for (int i = 0; i < 4; ++i)
    addItem(cardRemove, cmd::CardRemoveFirst + i, QString("&%1. kártyahely").arg(i + 1));
  cardRemove->addSeparator();
  addItem(cardRemove, cmd::CardRemoveAll, "&Mind");
  for (int i = 0; i < 4; ++i) showCard(i, "");
  file->addSeparator();
  addItem(file, cmd::Copy, "Másolás &vágólapra\tAlt+X", false, K("Alt+X"));
  addItem(file, cmd::Paste, "&Beillesztés vágólapról\tAlt+V", false, K("Alt+V"));
  file->addSeparator();
  QMenu* snap = file->addMenu("Emulátor sna&pshot");
  addItem(snap, cmd::SnapshotSave, "Emulátor &snapshot mentése...");
  addItem(snap, cmd::SnapshotLoad, "&Emulátor snapshot töltése...");
  snap->addSeparator();
  addItem(snap, cmd::MemoryDump, "&Memória dump\tAlt+F3", false, K("Alt+F3"));
  addItem(snap, cmd::Disassembly, "Memória disassembly\tAlt+F5", false, K("Alt+F5"));
  QMenu* media = file->addMenu("&Média snapshot");
  addItem(media, cmd::BmpCapture, "Ablakkép mentése &BMP...\tCtrl+F2", false, K("Ctrl+F2"));
  media->addSeparator();
  addItem(media, cmd::GifCapture, "Framebuffer mentése &GIF-be\tF2");
  addItem(media, cmd::GifCaptureAs, "&Framebuffer mentése GIF-be mint...");
  addItem(media, cmd::PngCapture, "&D3D surface PNG-be mentése");
  media->addSeparator();
  addItem(media, cmd::AudioRecord, "&Hangfelvétel...\tAlt+U", true, K("Alt+U"));
  addItem(media, cmd::AviCapture, "&Videokészítés...\tAlt+I", false, K("Alt+I"));
  file->addSeparator();
  addItem(file, cmd::Exit, "&Kilépés");

  QMenu* machineMenu = menuBar()->addMenu("&Gép");
  addItem(machineMenu, cmd::Pause, "&Szünet\tPause", true);
  addItem(machineMenu, cmd::Reset, "&Reset\tF1");
  addItem(machineMenu, cmd::ColdReset, "&Hideg reset\tAlt+F1", false, K("Alt+F1"));
  machineMenu->addSeparator();
  addItem(machineMenu, cmd::CrtEmulation, "&CRT emuláció", true);
  addItem(machineMenu, cmd::BlackAndWhite, "&Fekete/fehér", true);
  addItem(machineMenu, cmd::VideoSettings, "&Képbeállítás...");
  machineMenu->addSeparator();
  addItem(machineMenu, cmd::Configuration, "&Konfiguráció...\tAlt+K", false, K("Alt+K"));
  addItem(machineMenu, cmd::Monitor, "&Monitor\tEsc", true, K("Esc"));

  QMenu* disk = menuBar()->addMenu("&Lemez");
  QMenu* insert = disk->addMenu("&Diszk behelyezés");
  const char* insertKeys[4] = {"Alt+A", "Alt+B", "", ""};
  for (int i = 0; i < 4; ++i)
    addItem(insert, cmd::DiskInsertFirst + i, QString("&%1: meghajtó - <üres>").arg(QChar('A' + i)),
            false, K(insertKeys[i]));
  QMenu* eject = disk->addMenu("Diszk &kidobása");
  for (int i = 0; i < 4; ++i)
    addItem(eject, cmd::DiskEjectFirst + i, QString("&%1: meghajtóból").arg(QChar('A' + i)));
  eject->addSeparator();
  addItem(eject, cmd::DiskEjectAll, "&Mind");

  QMenu* tape = menuBar()->addMenu("&Magnó");
  addItem(tape, cmd::TapeAttach, "&Kazetta csatolása...\tAlt+T", false, K("Alt+T"));
  addItem(tape, cmd::TapeNew, "K&azetta készítése...");
  addItem(tape, cmd::TapeClose, "Ka&zetta lezárása");
  tape->addSeparator();
  addItem(tape, cmd::TapePlay, "&Play/Record\tAlt+P", false, K("Alt+P"));
  addItem(tape, cmd::TapeRewind, "Vissza&csévélés\tAlt+R", false, K("Alt+R"));
  tape->addSeparator();
  addItem(tape, cmd::TapeSettings, "&Magnóbeállítások...");
  addItem(tape, cmd::TtpAutomount, "&TTP automount", true);

  QMenu* opt = menuBar()->addMenu("&Opciók");
  addItem(opt, cmd::SyncSpeed, "&Eredeti sebesség\tAlt+W", true, K("Alt+W"));
  addItem(opt, cmd::FastBoot, "&Gyors boot", true);
  addItem(opt, cmd::RunInBackground, "Háttérben &aktív", true);
  opt->addSeparator();
  addItem(opt, cmd::StatusBar, "Á&llapotsor", true);
  addItem(opt, cmd::DoubleScan, "&Dupla scan", true);
  addItem(opt, cmd::KeepAspectRatio, "&4:3 képarány tartása", true);
  addItem(opt, cmd::VBlankSync, "V&Blank szinkronizáció", true);
  QMenu* view = opt->addMenu("&Nézet");
  addItem(view, cmd::Zoom23, "2/3x\tAlt+0", false, K("Alt+0"));
  addItem(view, cmd::Zoom1, "1x\tAlt+1", false, K("Alt+1"));
  addItem(view, cmd::Zoom2, "2x\tAlt+2", false, K("Alt+2"));
  addItem(view, cmd::Zoom3, "3x\tAlt+3", false, K("Alt+3"));
  QMenu* drivers = opt->addMenu("&Video driver");
  addItem(drivers, cmd::DriverFirst + DriverGdi, "&WinGDI", true);
  addItem(drivers, cmd::DriverFirst + DriverDirectDraw, "&DirectDraw", true);
  addItem(drivers, cmd::DriverFirst + DriverDirect3D9, "Direct3D&9", true);
  addItem(drivers, cmd::DriverFirst + DriverOpenGL, "&OpenGL", true);
  QMenu* sound = opt->addMenu("&Hang");
  const char* qualities[4] = {"&Kikapcsolva", "&Alap minőség", "&Közepes minőség", "&Jó minőség"};
  for (int i = 0; i < 4; ++i) addItem(sound, cmd::SoundFirst + i, qualities[i], true);
  sound->addSeparator();
  addItem(sound, cmd::TapeSound, "&Magnóhangok", true);
  QMenu* keys = opt->addMenu("&Billentyűkezelés");
  addItem(keys, cmd::KeyMappingFirst + 0, "&DirectInput", true);
  addItem(keys, cmd::KeyMappingFirst + 1, "&Szimbolikus billentyűzet", true);
  addItem(keys, cmd::KeyMappingFirst + 2, "&Pozícionális kiosztás", true);
  opt->addSeparator();
  addItem(opt, cmd::FullScreen, "&Teljes képernyő\tAlt+ENTER", false, K("Alt+Return"));

  QMenu* help = menuBar()->addMenu("&?");
  addItem(help, cmd::About, "&A programról...");
}

// ---------------------------------------------------------------- start-up

void MainWindow::load_settings() {
  settings_ = loadSettings(registry_);
  machine::sound_set_quality(settings_.Sound);
  machine::machine_settings.black_and_white = settings_.BlackAndWhite;
  machine::machine_settings.double_scan = settings_.DoubleScan;
  machine::machine_settings.startup_pattern = 0;
  machine::machine_init(options_.programFolder.c_str());
  machine::machine_settings.fast_boot = settings_.FastBoot;
  machine::machine_settings.virtual_tape_traps = settings_.VirtualTapeTraps;
  printer_.printer_open(base::files::joinPath(options_.dataFolder, "printer.txt"));
  pacer_.pacing_reset(machine::z80.tstates);

  settings_.KeyMapping = static_cast<uint32_t>(
      Keyboard::input_select_mode(static_cast<int>(settings_.KeyMapping), rawKeysAvailable()));
  machine::machine_settings.key_mapping = settings_.KeyMapping;
  keyboard_.input_setup(static_cast<int>(settings_.KeyMapping), settings_.Model == 3);
  joysticks_ = std::make_unique<Joysticks>(keyboard_);

  machine::display_adjust = machineDisplayAdjust(settings_.display);
  if (!settings_.Cart.empty()) cartridge_attach(settings_.Cart);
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
}

void MainWindow::display_bitmap_build() {
  machine::machine_settings.black_and_white = settings_.BlackAndWhite;
  uint8_t table[16 * 4];
  machine::palette_build(table);
  for (int i = 0; i < 16; ++i)
    ctx_.palette[i] = 0xFF000000u | table[4 * i + 2] << 16 | table[4 * i + 1] << 8 | table[4 * i];
  ctx_.blackAndWhite = settings_.BlackAndWhite != 0;
  ctx_.tables = pal_tables_build(ctx_.palette, ctx_.blackAndWhite);
}

void MainWindow::applyVideoOptions() {
  ctx_.frame = machine::frame_buffer;
  ctx_.doubleScan = settings_.DoubleScan != 0;
  ctx_.crtEmulation = settings_.CrtEmulation != 0;
  ctx_.keepAspectRatio = settings_.KeepAspectRatio != 0;
  ctx_.vblankSync = settings_.VBlankSync != 0;
  ctx_.interlaceShade = static_cast<int>(settings_.display.interlaceShade);
  ctx_.fullScreen = full_screen_;
  machine::machine_settings.double_scan = settings_.DoubleScan;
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
  if (!windowMessages_) windowMessages_ = new WindowMessages(this, container_, hostWindowSystem());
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

// ---------------------------------------------------------------- the loop

void MainWindow::loopOnce() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (quit_) return;
  if (emulation_running_) {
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
  settings_.Model = static_cast<uint32_t>(machine::current_model);
  settings_.Cart = machine::cartridge_name;
  for (int slot = 0; slot < 4; ++slot) settings_.IOCard[slot] = machine::slot_names[slot];
  settings_.VirtualTapeTraps = machine::tape_traps_installed ? 1 : 0;
  if (videoDialog_ && !videoDialog_->isVisible()) videoDialog_->restoreConfirmed();
  // A file that a program was writing through the CAS traps is complete now.
  machine::cas_trap_close();
  emu::host::saveSettings(registry_, settings_, save_media_settings_);
  std::fprintf(stderr, "Thread quit at cycle: %llu\n",
               static_cast<unsigned long long>(machine::z80.tstates));
  machine::machine_reset();
}

// ---------------------------------------------------------------- host services

void MainWindow::status_message(const std::string& text) {
  // During start-up the status bar does not exist yet and the cold reset
  // clears the line: the last message is kept and shown once the window is up.
  if (!started_ && !text.empty()) startupMessage_ = text;
  if (statusBar_) statusBar_->status_message(q(text));
}

void MainWindow::status_text(int part, const std::string& text) {
  if (statusBar_) statusBar_->status_printf(part, q(text));
}

void MainWindow::status_draw_drives(int drive) {
  if (statusBar_) statusBar_->drives()->status_draw_drives(drive);
}

void MainWindow::message_box(const std::string& title, const std::string& text) {
  if (options_.messageBoxHook) {
    options_.messageBoxHook(title, text);
  } else {
    QMessageBox::warning(this, q(title), q(text));
  }
  pacing_reset();
}

bool MainWindow::file_dialog(int purpose, std::string& name) {
  return fileDialogWithPanel(purpose, name, nullptr);
}

bool MainWindow::fileDialogWithPanel(int purpose, std::string& name, QWidget* panel) {
  bool ok;
  if (options_.fileDialogHook) {
    delete panel;
    ok = options_.fileDialogHook(purpose, name);
  } else {
    ok = showFileDialog(this, purpose, name, panel);
  }
  pacing_reset();
  return ok || !name.empty();
}

void MainWindow::pacing_clock_init() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const int hz = s ? static_cast<int>(s->refreshRate() + 0.5) : 60;
  pacer_.pacing_clock_init(hz, machine::z80.tstates);
}

void MainWindow::pacing_reset() { pacer_.pacing_reset(machine::z80.tstates); }

void MainWindow::frame_pacing_step(uint32_t output_line) {
  if (joysticks_) joysticks_->poll();
  const PacingFrame f{machine::z80.tstates, static_cast<uint32_t>(machine::z80.clock_hz),
                      output_line, settings_.SyncSpeed != 0, settings_.RelativeSpeed};
  pacer_.frame_pacing_step(
      f, [this] { present_frame(); }, [this](const std::string& t) { setWindowTitle(q(t)); });
}

void MainWindow::present_frame() {
  if (!screen_) return;
  ctx_.interlace = machine::crtc.interlace != 0;
  ctx_.fieldParity = machine::raster.field_parity != 0;
  screen_->present();
}

uint8_t MainWindow::keyboard_read(int row) {
  keyboard_.selectRow(row);
  return keyboard_.input_read_row(isActiveWindow());
}

void MainWindow::input_setup(bool cyrillic) {
  keyboard_.input_setup(static_cast<int>(settings_.KeyMapping), cyrillic);
}

bool MainWindow::rawKeysAvailable() const { return QGuiApplication::platformName() == "xcb"; }

// ---------------------------------------------------------------- video

int MainWindow::statusBarHeight() const { return statusBar_ ? statusBar_->sizeHint().height() : 0; }

void MainWindow::setClientSize(QSize client, bool fixed) {
  const int extra = menuBar()->sizeHint().height() + statusBarHeight();
  const QSize window(client.width(), client.height() + extra);
  if (fixed) {
    setFixedSize(window);
  } else {
    setMinimumSize(380, 288 + extra);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(window);
  }
}

int MainWindow::video_driver_switch(int driver) {
  if (machine::recording_kind != 0) return 0;
  const int kind =
      (driver == DriverDirectDraw || driver == DriverDirect3D9 || driver == DriverOpenGL)
          ? driver
          : DriverGdi;
  if (screen_) {
    QWidget* old = screen_->widget();
    containerLayout_->removeWidget(old);
    screen_ = nullptr;
    delete old;
  }
  applyVideoOptions();
  ScreenSurface* next = nullptr;
  if (kind == DriverOpenGL) {
    const bool gl = options_.openGlAvailable ? options_.openGlAvailable() : GlScreen::available();
    if (gl) next = new GlScreen(ctx_, options_.programFolder, container_);
  } else {
    next = new ScreenView(kind, ctx_, container_);
  }
  const int previous = driver_;
  if (!next) {
    // A driver that cannot start leaves the GDI driver with its own layout,
    // so the window always shows the machine's picture.
    video_driver_switch(DriverGdi);
    return 0;
  }
  screen_ = next;
  containerLayout_->addWidget(screen_->widget());
  screen_->widget()->show();
  machine::frame_line_extra = kind == DriverGdi ? 640 : 0;
  machine::frame_buffer_clear();
  const bool wasGdi = previous == DriverGdi || previous < 0;
  if (kind == DriverGdi)
    setClientSize({640, 576}, true);
  else if (wasGdi)
    setClientSize({760, 576}, false);
  driver_ = kind;
  for (int d = 0; d < 4; ++d) setChecked(cmd::DriverFirst + d, d == kind);
  video_update_geometry();
  updateWindowHints();
  present_frame();
  return 1;
}

// ---------------------------------------------------------------- commands

void MainWindow::command(int id) {
  audioStop();
  std::string name;
  switch (id) {
    case cmd::Autostart:
      if (file_dialog(5, name)) machine::autoload_file(name.c_str(), 1);
      break;
    case cmd::CasDirectLoad:
      if (file_dialog(1, name)) machine::cas_direct_load(name, false);
      break;
    case cmd::CasSaveMemory:
      cas_save_memory_command(
          [this](std::string& file, MemoryRangeTexts& range) {
            return fileDialogWithPanel(18, file, new MemoryRangePanel(range));
          },
          [this](const std::string& text) { status_message(text); });
      break;
    case cmd::CartridgeLoad:
      if (file_dialog(0, name) && cartridge_attach(name)) {
        machine::set_memory_paging(0);
        machine::cpu_reset(machine::z80);
      }
      break;
    case cmd::CartridgeRemove:
      machine::cartridge_remove();
      break;
    case cmd::CardAttachFirst:
    case cmd::CardAttachFirst + 1:
    case cmd::CardAttachFirst + 2:
    case cmd::CardAttachFirst + 3:
      cardAttach(id - cmd::CardAttachFirst);
      break;
    case cmd::CardRemoveFirst:
    case cmd::CardRemoveFirst + 1:
    case cmd::CardRemoveFirst + 2:
    case cmd::CardRemoveFirst + 3:
      io_card_detach(id - cmd::CardRemoveFirst);
      break;
    case cmd::CardRemoveAll:
      for (int slot = 0; slot < 4; ++slot) io_card_detach(slot);
      break;
    case cmd::Copy:
      clipboardCopy();
      break;
    case cmd::Paste:
      clipboardPaste();
      break;
    case cmd::SnapshotLoad:
      if (file_dialog(3, name) && !machine::snapshot_load(name))
        message_box("Hiba!", "Ismeretlen snapshot formátum!");
      break;
    case cmd::MemoryDump:
      machine::memory_dump(options_.dataFolder);
      break;
    case cmd::Exit:
      close();
      return;
    case cmd::Pause:
      pauseToggle();
      break;
    case cmd::Reset:
      machine::machine_reset();
      break;
    case cmd::ColdReset:
      machine::machine_cold_reset();
      break;
    case cmd::CrtEmulation:
      settings_.CrtEmulation = !settings_.CrtEmulation;
      setChecked(id, settings_.CrtEmulation);
      applyVideoOptions();
      if (driver_ == DriverDirect3D9) video_driver_switch(DriverDirect3D9);
      break;
    case cmd::BlackAndWhite:
      settings_.BlackAndWhite = !settings_.BlackAndWhite;
      setChecked(id, settings_.BlackAndWhite);
      display_bitmap_build();
      break;
    case cmd::VideoSettings:
      videoSettingsDialog();
      break;
    case cmd::Configuration:
      configurationDialog();
      showModelName();
      break;
    case cmd::DiskInsertFirst:
    case cmd::DiskInsertFirst + 1:
    case cmd::DiskInsertFirst + 2:
    case cmd::DiskInsertFirst + 3:
      diskInsert(id - cmd::DiskInsertFirst);
      break;
    case cmd::TapeAttach:
      tapeAttach();
      break;
    case cmd::TapeSettings:
      tapeSettingsDialog();
      break;
    case cmd::TtpAutomount:
      if (machine::tape_traps_installed) {
        machine::tape_traps_remove();
        settings_.VirtualTapeTraps = 0;
      } else {
        machine::tape_traps_install();
        settings_.VirtualTapeTraps = 1;
      }
      setChecked(id, settings_.VirtualTapeTraps);
      break;
    case cmd::SyncSpeed:
      settings_.SyncSpeed = !settings_.SyncSpeed;
      setChecked(id, settings_.SyncSpeed);
      break;
    case cmd::FastBoot:
      settings_.FastBoot = !settings_.FastBoot;
      machine::machine_settings.fast_boot = settings_.FastBoot;
      setChecked(id, settings_.FastBoot);
      if (machine::current_model == 5)
        machine::fast_boot_model5(settings_.FastBoot != 0);
      else
        machine::fast_boot_finish(static_cast<int>(settings_.FastBoot));
      break;
    case cmd::RunInBackground:
      settings_.RunInBackground = !settings_.RunInBackground;
      setChecked(id, settings_.RunInBackground);
      emulation_running_ = !user_paused_;
      break;
    case cmd::StatusBar:
      statusBarToggle();
      break;
    case cmd::DoubleScan:
      settings_.DoubleScan = !settings_.DoubleScan;
      setChecked(id, settings_.DoubleScan);
      applyVideoOptions();
      if (!settings_.DoubleScan) machine::frame_buffer_clear();
      if (driver_ == DriverDirect3D9) video_driver_switch(DriverDirect3D9);
      break;
    case cmd::KeepAspectRatio:
      keepAspectToggle();
      break;
    case cmd::VBlankSync:
      settings_.VBlankSync = !settings_.VBlankSync;
      setChecked(id, settings_.VBlankSync);
      applyVideoOptions();
      break;
    case cmd::Zoom1:
    case cmd::Zoom2:
    case cmd::Zoom3:
    case cmd::Zoom23:
      windowZoom(id);
      break;
    case cmd::DriverFirst:
    case cmd::DriverFirst + 1:
    case cmd::DriverFirst + 2:
    case cmd::DriverFirst + 3:
      // The user's choice is kept even when that driver cannot start now.
      settings_.UseGDI = static_cast<uint32_t>(id - cmd::DriverFirst);
      video_driver_switch(id - cmd::DriverFirst);
      for (int d = 0; d < 4; ++d) setChecked(cmd::DriverFirst + d, d == driver_);
      break;
    case cmd::SoundFirst:
    case cmd::SoundFirst + 1:
    case cmd::SoundFirst + 2:
    case cmd::SoundFirst + 3:
    case cmd::SoundFirst + 4:
    case cmd::SoundFirst + 5:
      soundQuality(id);
      break;
    case cmd::AudioRecord:
      machine::audio_record_command();
      setChecked(id, machine::recording_kind == 1);
      break;
    case cmd::TapeSound:
      settings_.TapeSound = !settings_.TapeSound;
      setChecked(id, settings_.TapeSound);
      break;
    case cmd::KeyMappingFirst:
    case cmd::KeyMappingFirst + 1:
    case cmd::KeyMappingFirst + 2:
      keyMapping(id);
      break;
    case cmd::FullScreen:
      fullScreenToggle();
      break;
    case cmd::About: {
      AboutDialog about(this);
      about.exec();
      break;
    }
    default:
      if (id >= cmd::ModelFirst && id <= cmd::ModelFirst + 5) selectModel(id - cmd::ModelFirst);
      // Commands of devices that are not part of this program yet do nothing.
      break;
  }
  audioResume();
  pacing_reset();
}

void MainWindow::pauseToggle() {
  user_paused_ = !user_paused_;
  if (!user_paused_) {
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
  emulation_running_ = !user_paused_ && (settings_.RunInBackground || activating);
  pacing_reset();
}

void MainWindow::soundQuality(int id) {
  if (machine::recording_kind != 0) return;
  const int n = id - cmd::SoundFirst;
  const uint32_t value = n <= 1 ? static_cast<uint32_t>(n) : 1u << (n + 1);
  setChecked(id, true);
  if (value == settings_.Sound) return;
  setChecked(soundItem(settings_.Sound), false);
  const bool wasOn = settings_.Sound != 0;
  settings_.Sound = value;
  machine::sound_set_quality(value);
  if (value && !wasOn)
    audioStart();
  else if (!value && wasOn)
    audio_->audio_out_release();
}

void MainWindow::recording_stopped() { setChecked(cmd::AudioRecord, machine::recording_kind == 1); }

void MainWindow::statusBarShow(bool on) {
  statusBar_ = on ? new StatusBar(this) : nullptr;
  setStatusBar(statusBar_);  // deletes the one shown before
}

void MainWindow::statusBarToggle() {
  const int oldHeight = statusBarHeight();
  settings_.StatusBar = !settings_.StatusBar;
  statusBarShow(settings_.StatusBar);
  showModelName();
  setChecked(cmd::StatusBar, settings_.StatusBar);
  if (driver_ == DriverGdi) {
    setClientSize({640, 576}, true);
  } else {
    const int delta = settings_.StatusBar ? statusBarHeight() : -oldHeight;
    setMinimumSize(380, 288 + menuBar()->sizeHint().height() + statusBarHeight());
    resize(width(), height() + delta);
  }
  updateWindowHints();
}

void MainWindow::windowZoom(int id) {
  if (driver_ == DriverGdi || full_screen_) return;
  const double f = id == cmd::Zoom23 ? 0.66 : id - cmd::Zoom1 + 1;
  machine::frame_buffer_clear();
  setClientSize({static_cast<int>(f * 760), static_cast<int>(f * 576)}, false);
  present_frame();
}

void MainWindow::keepAspectToggle() {
  settings_.KeepAspectRatio = !settings_.KeepAspectRatio;
  setChecked(cmd::KeepAspectRatio, settings_.KeepAspectRatio);
  applyVideoOptions();
  if (settings_.KeepAspectRatio && driver_ != DriverGdi && !full_screen_) {
    const int cw = container_->width();
    setClientSize({cw, cw * 3 / 4}, false);
  }
  updateWindowHints();
}

void MainWindow::fullScreenToggle() {
  if (driver_ == DriverGdi) return;
  full_screen_ = !full_screen_;
  applyVideoOptions();
  if (full_screen_) {
    statusBarShow(false);
    menuBar()->hide();
    setCursor(Qt::BlankCursor);
    showFullScreen();
  } else {
    showNormal();
    menuBar()->show();
    unsetCursor();
    if (settings_.StatusBar) statusBarShow(true);
    showModelName();
  }
  video_update_geometry();
  updateWindowHints();
}

void MainWindow::video_update_geometry() {
  auto* view = dynamic_cast<ScreenView*>(screen_);
  if (!view) return;
  // DirectDraw letterboxes to 4:3 in full screen; the others do it themselves.
  if (full_screen_ && settings_.KeepAspectRatio && driver_ == DriverDirectDraw) {
    const QSize s = container_->size();
    const Rect r = fullScreenLetterbox(s.width(), s.height());
    view->setDestination(QRect(r.x, r.y, r.w, r.h));
  } else {
    view->setDestination({});
  }
}

void MainWindow::keyMapping(int id) {
  setChecked(cmd::KeyMappingFirst + static_cast<int>(settings_.KeyMapping), false);
  settings_.KeyMapping = static_cast<uint32_t>(
      Keyboard::input_select_mode(id - cmd::KeyMappingFirst, rawKeysAvailable()));
  machine::machine_settings.key_mapping = settings_.KeyMapping;
  setChecked(cmd::KeyMappingFirst + static_cast<int>(settings_.KeyMapping), true);
  heldKeys_.clear();
  input_setup(machine::current_model == 3);
}

void MainWindow::selectModel(int model) {
  setChecked(cmd::ModelFirst + machine::current_model, false);
  settings_.Model = static_cast<uint32_t>(model);
  machine::machine_set_model(model);
  setChecked(cmd::ModelFirst + model, true);
  showModelName();
}

void MainWindow::showModelName() {
  const int m = machine::current_model;
  status_text(0, m >= 0 && m < 7 ? kModelNames[m] : "");
}

void MainWindow::clipboardCopy() {
  const std::string ansi = tvcTextToAnsi(machine::ram + 0x100, 1536);
  QApplication::clipboard()->setText(q(base::text::cp1250ToUtf8(ansi)));
}

void MainWindow::clipboardPaste() {
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  std::string cp = base::text::utf8ToCp1250(text.toStdString());
  // Host line ends become the Enter the ROM reads.
  std::string typed;
  for (size_t i = 0; i < cp.size(); ++i) {
    if (cp[i] == '\r' && i + 1 < cp.size() && cp[i + 1] == '\n') continue;
    typed.push_back(cp[i] == '\n' ? '\r' : cp[i]);
  }
  machine::autotype_text(typed.c_str());
}

void MainWindow::cardAttach(int slot) {
  std::string name;
  if (!file_dialog(0, name)) return;
  if (io_card_attach(slot, name)) {
    machine::set_memory_paging(0);
    machine::cpu_reset(machine::z80);
  }
}

int MainWindow::io_card_attach(int slot, const std::string& path) {
  if (path.empty()) return 0;
  io_card_detach(slot);
  if (!machine::io_card_load(slot, path)) return 0;
  showCard(slot, path);
  return 1;
}

void MainWindow::io_card_detach(int slot) {
  if (!machine::slot_names[slot & 3].empty()) {
    machine::io_card_remove(slot);
    machine::set_memory_paging(0);
    machine::cpu_reset(machine::z80);
  }
  showCard(slot, "");
}

void MainWindow::showCard(int slot, const std::string& name) {
  const QString held = name.empty() ? QString("<üres>") : q(name);
  action(cmd::CardAttachFirst + slot)
      ->setText(QString("&%1. kártyahely : %2").arg(slot + 1).arg(held));
  action(cmd::CardRemoveFirst + slot)->setEnabled(!name.empty());
}

void MainWindow::diskInsert(int drive) {
  std::string name;
  if (file_dialog(4, name)) machine::disk_attach(drive, name);
}

void MainWindow::tapeAttach() {
  std::string name;
  if (!file_dialog(2, name)) return;
  const std::string ext = base::text::lower(base::files::extensionOf(name));
  if (ext == ".wav") {
    if (machine::wav_tape_attach(name)) machine::tape_traps_remove();
  } else if (ext == ".ttp") {
    if (machine::ttp_attach(name, 0)) machine::tape_traps_install();
  }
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
  if (speed >= 10) {
    settings_.RelativeSpeed = std::min<uint32_t>(speed, 100000);
    registry_.writeDword("RelativeSpeed", settings_.RelativeSpeed);
  }
  settings_.SysROMIndex = static_cast<uint32_t>(r.sysRom % 4);
  settings_.ExtROMIndex = static_cast<uint32_t>(r.extRom % 4);
  settings_.RamSizeIndex = static_cast<uint32_t>(r.ramSize % 4);
  registry_.writeDword("SysROMIndex", settings_.SysROMIndex);
  registry_.writeDword("ExtROMIndex", settings_.ExtROMIndex);
  registry_.writeDword("RamSizeIndex", settings_.RamSizeIndex);
  startup_pattern_ = startupPatternFromText(r.startupText);
  machine::machine_settings.startup_pattern =
      startup_pattern_ < 0 ? 256u : static_cast<uint32_t>(startup_pattern_);
  if (r.changed) {
    machine::memory_reset();
    machine::cpu_reset(machine::z80);
    setChecked(cmd::ModelFirst + machine::current_model, false);
    settings_.Model = static_cast<uint32_t>(r.model);
    machine::machine_set_model(r.model);
  }
}

void MainWindow::videoSettingsDialog() {
  if (!videoDialog_) {
    videoDialog_ = new VideoDialog(
        settings_.display,
        [this] {
          machine::display_adjust = machineDisplayAdjust(settings_.display);
          display_bitmap_build();
          applyVideoOptions();
        },
        this);
  }
  videoDialog_->openWith();
  const QRect main = frameGeometry();
  const QScreen* s = screen();
  const int screenWidth = s ? s->availableGeometry().right() : 1920;
  const int x =
      main.right() + 1 + videoDialog_->width() < screenWidth ? main.right() + 1 : main.left();
  const int y = videoDialog_->y() < 0 ? main.top() : videoDialog_->y();
  videoDialog_->move(x, y);
  videoDialog_->show();
}

void MainWindow::tapeSettingsDialog() {
  TapeDialog dialog(tape_comparator_level_, settings_.TTPAutoMountFolder, this);
  if (dialog.exec() != QDialog::Accepted) return;
  tape_comparator_level_ = dialog.level() & 127;
  settings_.TTPAutoMountFolder = dialog.folder();
}

// ---------------------------------------------------------------- events

void MainWindow::handleKey(QKeyEvent* e, bool down) {
  HostKeyState& keys = keyboard_.keys();
  const int identity =
      e->nativeScanCode() ? static_cast<int>(e->nativeScanCode()) : 0x10000 + e->key();
  const Qt::KeyboardModifiers mods = e->modifiers();
  keys.vkDown[vk::Shift] = mods & Qt::ShiftModifier;
  keys.vkDown[vk::Control] = mods & Qt::ControlModifier;
  keys.vkDown[vk::Menu] = (mods & Qt::AltModifier) != 0;
  if (!down) {
    auto it = heldKeys_.find(identity);
    if (it != heldKeys_.end()) {
      if (it->second.first) keys.vkDown[it->second.first] = false;
      if (it->second.second) keys.scanDown[it->second.second] = false;
      heldKeys_.erase(it);
    }
    keys.modifierOverride = -1;
    if (e->key() == Qt::Key_Shift) keys.vkDown[vk::Shift] = false;
    if (e->key() == Qt::Key_Control) keys.vkDown[vk::Control] = false;
    if (e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) keys.vkDown[vk::Menu] = false;
    return;
  }
  if (e->isAutoRepeat()) return;
  const bool keypad = mods & Qt::KeypadModifier;
  uint8_t scan = e->nativeScanCode() ? scanCodeFromX11(e->nativeScanCode()) : 0;
  const uint8_t qtVk = vkFromQtKey(e->key(), keypad);
  if (!scan) scan = scanCodeFromVk(qtVk);
  uint8_t key = 0;
  const int mode = keyboard_.mode();
  if (mode == KeyMappingSymbolic) {
    const QString text = e->text();
    const bool special =
        qtVk == vk::Return || qtVk == vk::Back || qtVk == vk::Tab || qtVk == vk::Escape || keypad;
    if (!special && text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
      const std::string cp = base::text::utf8ToCp1250(text.toStdString());
      const int16_t hu = cp.size() == 1 ? hungarianKeyScan(static_cast<uint8_t>(cp[0])) : -1;
      if (hu >= 0) {
        key = static_cast<uint8_t>(hu & 0xFF);
        keys.modifierOverride = hu & 0x700;
      }
    }
    if (!key) key = qtVk;
  } else {
    key = scan ? vkFromScanCode(scan) : qtVk;
  }
  if (key == vk::LShift || key == vk::RShift) keys.vkDown[vk::Shift] = true;
  if (key == vk::LControl || key == vk::RControl) keys.vkDown[vk::Control] = true;
  if (key == vk::LMenu || key == vk::RMenu) keys.vkDown[vk::Menu] = true;
  if (key) keys.vkDown[key] = true;
  if (scan) keys.scanDown[scan] = true;
  heldKeys_[identity] = {key, scan};
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_F1:
      if (!e->isAutoRepeat()) command(cmd::Reset);
      return;
    case Qt::Key_F2:
      if (!e->isAutoRepeat()) command(cmd::GifCapture);
      return;
    case Qt::Key_Pause:
      command(cmd::Pause);
      return;
    case Qt::Key_PageDown:
      if (user_paused_) {
        pacing_reset();
        machine::machine_run_frame();
        present_frame();
      } else {
        command(cmd::Pause);
      }
      return;
    default:
      break;
  }
  handleKey(e, true);
}

void MainWindow::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;
  handleKey(e, false);
}

void MainWindow::changeEvent(QEvent* e) {
  // Keys held when another window took the focus are released.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) keyboard_.input_clear_state();
  QMainWindow::changeEvent(e);
}

bool MainWindow::event(QEvent* e) {
  // Menus open: the machine's keys are released when they close.
  if (e->type() == QEvent::ShortcutOverride) keyboard_.keys().modifierOverride = -1;
  return QMainWindow::event(e);
}

void MainWindow::updateWindowHints() {
  WindowHints hints;
  hints.keepAspect = settings_.KeepAspectRatio && driver_ != DriverGdi && !full_screen_;
  hints.base = QSize(0, menuBar()->sizeHint().height() + statusBarHeight());
  const QScreen* s = screen();
  const QRect available = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  hints.maxSize = maximisedWindowSize(available, frameGeometry().size() - geometry().size(),
                                      hints.base);
  applyWindowHints(this, hints);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  updateWindowHints();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Qt rewrites the window manager's hints whenever it changes the geometry.
  updateWindowHints();
  video_update_geometry();
  if (user_paused_) present_frame();
  pacing_reset();
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  // The video settings dialog travels along with the window.
  if (videoDialog_ && videoDialog_->isVisible())
    videoDialog_->move(videoDialog_->pos() + (e->pos() - e->oldPos()));
  pacing_reset();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return;
  const std::string path = urls.front().toLocalFile().left(260).toStdString();
  const bool bootFirst = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  machine::autoload_file(path.c_str(), bootFirst ? 1 : 0);
  activateWindow();
  raise();
  pacing_reset();
}

}  // namespace emu::host
