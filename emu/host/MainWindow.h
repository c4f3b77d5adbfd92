// The emulator's main window ("TVCWindow"): it hosts the emulated machine
// (the machine's host interface), turns menu commands, keys, activation and
// sizing into calls on the machine and the host services, presents frames
// through the chosen video driver and keeps the settings.
#pragma once

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Registry.h"
#include "emu/host/CommandLine.h"
#include "emu/host/FramePacing.h"
#include "emu/host/Keyboard.h"
#include "emu/host/Printer.h"
#include "emu/host/ScreenView.h"
#include "emu/host/Settings.h"
#include "emu/host/TypeAhead.h"
#include "emu/host/VideoContext.h"
#include "emu/machine/machine_host.h"

class QVBoxLayout;

namespace emu::host {

class AudioOutput;
class StatusBar;
class VideoDialog;
class Joysticks;
class WindowMessages;
class MonitorView;
class AviWriter;

struct MainWindowOptions {
  std::string programFolder;                // where CRT.glsl, hbf.rom and roms/ are looked for
  std::string dataFolder;                   // where printer.txt and memdump.bin are written
  std::optional<std::string> registryFile;  // the settings file (tests)
  PacingClock* clock = nullptr;             // the real clock when null
  // Tests answer dialogs and message boxes here instead of showing them.
  std::function<bool(int purpose, std::string& name)> fileDialogHook;
  std::function<void(const std::string& title, const std::string& text,
                     machine::MachineHost::BoxIcon icon)>
      messageBoxHook;
  // Whether an OpenGL context can be made (tests make it fail).
  std::function<bool()> openGlAvailable;
};

class MainWindow : public QMainWindow, public machine::MachineHost {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowOptions options);
  ~MainWindow() override;

  // The start-up after the window exists: settings, machine, video driver,
  // status bar, check marks (load_settings, machine_cold_reset,
  // host_startup_setup).
  void startUp();
  // After the window is shown: the default card, the command line and the
  // autostart.
  void runCommandLine(const std::vector<std::string>& args);
  // The loop: waiting events first, otherwise one emulated frame while
  // running; returns when the window has been closed.
  void runLoop();
  // Handles waiting events, then runs one frame when emulation runs.
  void loopOnce();
  // Ends the loop as the close box does (a quit signal).
  void quitProgram();
  // A debug session of the plug-in begins (true) or ends.
  void debugSession(bool on);
  // While a plug-in holds the frame (a stopped target): the waiting window
  // events but the user's input are handled. False when the program closes.
  bool serveWindow();
  // True when the loop runs frames now.
  bool framesRun() const;
  // Writes the settings back (at exit).
  void save_settings();
  // Registers the window as "TVCWindow" with the program's window messages
  // (the program does it at start; tests choose).
  bool enableWindowMessages(std::string* error = nullptr);
  WindowMessages* windowMessages() const { return windowMessages_; }

  // Every menu command and accelerator goes through here: the command table
  // names its handler; an id without one does nothing.
  void command(int id);
  QAction* action(int id) const;
  bool isChecked(int id) const;

  int video_driver_switch(int driver);
  void present_frame() override;
  int currentDriver() const { return driver_; }
  ScreenSurface* surface() const { return screen_; }
  QWidget* screenContainer() const { return container_; }
  StatusBar* statusBarWidget() const { return statusBar_; }

  bool emulationRunning() const { return emulation_running_; }
  bool userPaused() const { return user_paused_; }
  bool fullScreen() const { return full_screen_; }
  bool quitRequested() const { return quit_; }
  const EmulatorSettings& settings() const { return settings_; }
  Keyboard& keyboard() { return keyboard_; }
  VideoDialog* videoDialog() const { return videoDialog_; }
  bool monitorMode() const { return monitor_mode_; }
  // The display colours as a GIF's 256 x R, G, B table.
  std::array<uint8_t, 768> gifColourTable() const;
  // The colour a capture gives a frame-buffer code (0xRRGGBB).
  uint32_t gifPaletteOf(uint8_t code) const {
    const auto t = gifColourTable();
    return uint32_t(t[3 * code]) << 16 | uint32_t(t[3 * code + 1]) << 8 | t[3 * code + 2];
  }
  // Tests: the size at which an AVI capture closes itself.
  void setAviSizeLimit(uint64_t bytes) { aviSizeLimit_ = bytes; }
  MonitorView* monitorView() const { return monitorView_; }

  // machine::MachineHost
  void status_message(const std::string& text) override;
  void status_text(int part, const std::string& text) override;
  void status_draw_drives(int drive) override;
  void message_box(const std::string& title, const std::string& text, BoxIcon icon) override;
  bool file_dialog(int purpose, std::string& name) override;
  base::Registry* registry() override { return &registry_; }
  void pacing_clock_init() override;
  void pacing_reset() override;
  void frame_pacing_step(uint32_t output_line) override;
  uint8_t keyboard_read(int row) override;
  uint8_t keyboard_port_read(int row, bool bySystemRom) override;
  void key_matrix_copy_read() override;
  void key_queue_written(uint16_t address, uint8_t before) override;
  void frame_start() override;
  void input_setup(bool cyrillic) override;
  void printer_put_char(uint8_t byte) override { printer_.printer_put_char(byte); }
  void recording_stopped() override;
  void drive_changed(int drive, const std::string& file) override;
  void cartridge_changed(const std::string& file) override;
  void audio_restore_buffer() override;
  void audio_out_write_frame(const int16_t* frame) override;
  int audio_out_latency_check() override;
  AudioOutput* audioOutput() const { return audio_.get(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // Each group below lives in its own file, named after it. Concerns still to
  // come (the monitor, captures) get a file and a group of their own, their
  // commands a row each in the command table.

  // -- menus and the command table (MainWindowMenus.cpp, MainWindowCommands.cpp)
  using CommandHandler = std::function<void(int id)>;
  void buildMenus();
  QAction* addItem(QMenu* menu, int id, const QString& text, bool checkable = false,
                   const QKeySequence& shortcut = {});
  void setChecked(int id, bool on);
  // Fills commands_: every command id that does something, with its handler.
  void buildCommandTable();
  // A row of the table: one handler for `count` ids from `first`; it gets the
  // id it was called for.
  void on(int first, const CommandHandler& handler, int count = 1);
  // A setting that a menu item switches on and off, the item's check following.
  void flagToggle(uint32_t& flag, int id);
  // The sound menu item of a Sound value.
  static int soundItem(uint32_t sound);
  void pauseToggle();
  void updateRunning(bool activating);
  void soundQuality(int id);
  void fastBootToggle();
  void runInBackgroundToggle();
  void selectModel(int model);
  void showModelName();
  void configurationDialog();

  // -- audio output (MainWindowAudio.cpp): a failed start leaves a status message
  void audioStart();
  void audioStop();
  void audioResume();  // when emulation runs
  void audioFollowMenus();

  // -- start-up, command line, loop, exit (MainWindow.cpp)
  void load_settings();
  void host_startup_setup();
  void bootForFile();

  // -- the host seam (MainWindowHost.cpp)
  // file_dialog with a panel below the file list (taken over and destroyed
  // with the dialog; test hooks see no panel). `filter`, when given, receives
  // the chosen filter's number (from 1); behind a test hook the chosen name's
  // extension tells it (".ttp" 1, ".wav" 2, else the last).
  bool fileDialogWithPanel(int purpose, std::string& name, QWidget* panel, int* filter = nullptr);

  // -- video drivers, window size, status bar (MainWindowVideo.cpp)
  void display_bitmap_build();
  void applyDisplayAdjust();
  void applyVideoOptions();
  void video_update_geometry();
  // The window manager's aspect and size limits (X11) for the current state.
  void updateWindowHints();
  void driverChoose(int driver);
  void crtEmulationToggle();
  void blackAndWhiteToggle();
  void doubleScanToggle();
  void vblankSyncToggle();
  // A new status bar, or none.
  void statusBarShow(bool on);
  void statusBarToggle();
  void windowZoom(int id);
  void fullScreenToggle();
  void keepAspectToggle();
  void videoSettingsDialog();
  void setClientSize(QSize client, bool fixed);
  int statusBarHeight() const;
  // The frame buffer cleared of what an earlier layout left in it and drawn
  // again whole from video RAM: neither the window nor a capture ever gets a
  // frame the machine has not drawn yet.
  void frameBufferRedraw();

  // -- keys and text in and out (MainWindowKeys.cpp)
  // The key events one view of the keyboard has yet to take, and the keys it
  // holds.
  struct KeyFeed {
    KeyView view;
    // A key held in this view: its virtual key and raw code (0 for none), and
    // the modifiers its symbol's layout key stands in with (-1 for none).
    struct HeldKey {
      uint8_t vk, scan;
      int standsWith;
    };
    std::unordered_map<int, HeldKey> heldKeys{};  // by key id
    int overrideOwner = -1;         // the key whose symbol's modifiers stand in (key id)
    bool overrideReleased = false;  // that key is up, its release not read yet
    std::deque<std::pair<std::unique_ptr<QKeyEvent>, bool>> queued{};  // (event, down)
    std::unordered_set<int> skipped{};  // keys whose press this view did not keep (ids)
    int waitFrames = 0;                 // frame ends since the last key event, while it is unseen
  };
  void handleKey(KeyFeed& feed, QKeyEvent* e, bool down);
  // A key event from the window: the release of a key held long enough to be
  // repeated by the host waits until it is known not to be the host's
  // auto-repeat (heldRelease_).
  void machineKey(QKeyEvent* e, bool down);
  // The held release is a real one.
  void passHeldRelease();
  // The press of a key held since before the window got the keyboard, heard
  // of through the host's repeat of it: down from now on, as a key held long.
  void pressKeyHeldBefore(QKeyEvent* e);
  // A real key event into each view: applied now, or queued behind events
  // the view cannot take yet.
  void takeKey(QKeyEvent* e, bool down);
  // The event as the machine takes it: nullptr for the host's auto-repeat of
  // a held key; a key released and pressed again at once that the platform
  // flagged as auto-repeat comes as a copy without the flag in `plain`.
  QKeyEvent* realKeyEvent(QKeyEvent* e, bool down, std::unique_ptr<QKeyEvent>& plain);
  void applyKey(KeyFeed& feed, QKeyEvent* e, bool down);
  // Before a symbolic press: a key still held (another host key) on the
  // machine key that the press goes down on comes up, so that the machine
  // sees that key released and pressed again. Whether the press must wait
  // for the machine to read that release.
  bool releaseKeyOfItsPlace(KeyFeed& feed, const QKeyEvent* e);
  // A released symbol's modifiers no longer stand once the machine has read
  // its release.
  void endReleasedSymbol(KeyFeed& feed, const SystemKeyQueue& q);
  // The machine has read the rows of the view that the last change touched
  // (those it reads at all).
  bool feedSeen(const KeyFeed& feed, const SystemKeyQueue& q) const;
  // Whether a key event can reach the view now or waits in its queue: after
  // the view's last change was read, a press into the typed view also as the
  // system's queue of typed keys lets it.
  bool keyTakenNow(const KeyFeed& feed, const QKeyEvent* e, bool down, const SystemKeyQueue& q);
  // The press changes the modifiers the keys of the feed's view are read
  // with (a modifier key's, or a symbol's whose layout key stands in with
  // other modifiers), or the machine's Shift (a symbol the machine types with
  // its Shift, or a key without it while the held keys give it).
  bool pressShifts(const KeyFeed& feed, const QKeyEvent* e);
  // Every key up, as when no key is held; the queued ones dropped.
  void releaseHeldKeys();
  // At a frame end: the queued key events the views are ready for.
  void drainKeys();
  void dropQueuedKeys();
  // A program emptied the system's queue: the typed view drops what it held
  // for it and takes the keys as they are held now (the live view's, with the
  // events it has yet to take).
  void typedViewFollowsLive();
  // The key with its modifiers is the shortcut of one of the window's commands.
  bool isShortcutKey(const QKeyEvent* e) const;
  bool rawKeysAvailable() const;
  void keyMapping(int id);
  void clipboardCopy();
  void clipboardPaste();

  // -- media: files, cartridge, cards, disks, tape (MainWindowMedia.cpp)
  // Fills commands_ with the cartridge, card, disk and tape commands.
  void buildMediaCommands();
  void autostartFile();
  void casDirectLoad();
  void casSaveMemory();
  void cartridgeLoad();
  void snapshotLoad();
  void cardAttach(int slot);
  // A card ROM into a slot, its menu items following; 1 when it is bound.
  int io_card_attach(int slot, const std::string& path);
  // Empties the slot (paging 0 and a CPU reset when it held a card).
  void io_card_detach(int slot);
  // The card menus' items of a slot: the name it holds ("" for none).
  void showCard(int slot, const std::string& name);
  void cartridgeRemove();
  void diskInsert(int drive);
  // The drive's menu item: the image it holds ("" for none).
  void showDisk(int drive, const std::string& file);
  void tapeAttach();
  // A new tape: a TTP file, or a WAV recording of 8 or 1 bits a sample.
  void tapeNew();
  void tapePlayToggle();
  void tapeSettingsDialog();
  void ttpAutomountToggle();

  // -- snapshots, captures and the disassembly listing (MainWindowCaptures.cpp)
  // Their rows of the command table.
  void buildCaptureCommands();
  void snapshotSave();
  // The status line of a save of `path` that failed for `why`.
  void saveFailed(const std::string& path, const std::string& why);
  // False, with the reason in `why`, when the listing could not be written.
  bool disassembly_save(std::string* why = nullptr);
  // The first "vextrel%.4d.<ext>" in the data folder that does not exist yet.
  std::string capture_file_name(const char* ext) const;
  void gif_capture();
  void gifCaptureAs();
  void bmp_capture();
  void png_capture();
  void aviCommand();
  // One frame (and its sound block) into the running AVI capture (every frame end).
  void avi_write_frame();
  void noteAviFrameTime();
  void aviAudioBlock(const int16_t* block);
  // False when the capture's file could not be finished (the status line says why).
  bool avi_close();

  // -- the monitor (MainWindowMonitor.cpp)
  void monitor_toggle();
  // True when the shown monitor took the key.
  bool monitorKey(QKeyEvent* e);
  void monitorScroll(int direction, int unit, bool shift);
  // Enter: one instruction; F7: on to the disassembly's first address.
  void monitorStep(bool toViewStart);

  std::unique_ptr<AviWriter> avi_;
  uint64_t aviSizeLimit_ = UINT64_MAX;  // AviWriter's own limit unless a test sets one
  std::vector<uint8_t> aviFrame_;
  // The T-state of the first frame end the capture took, and the frames since:
  // the frame rate the file declares.
  uint64_t aviFirstFrameAt_ = 0;
  uint64_t aviFramesSinceFirst_ = 0;
  // Rows 0-575 of the frame buffer as the last frame end left them, and the
  // line layout they were drawn in: captures take the whole finished frame,
  // never the one the raster is drawing.
  std::vector<uint8_t> finishedFrame_;
  bool videoDialogPlaced_ = false;  // the video settings dialog has had its first place
  uint32_t finishedLineExtra_ = 0;
  const uint8_t* finishedFrame() const;
  std::string aviPath_;  // the running capture's file
  MonitorView* monitorView_ = nullptr;
  bool monitor_mode_ = false;

  MainWindowOptions options_;
  base::Registry registry_;
  EmulatorSettings settings_;
  bool save_media_settings_ = true;
  int startup_pattern_ = 0;
  int tape_comparator_level_ = 0;

  std::unique_ptr<PacingClock> ownClock_;
  PacingClock* clock_;
  Pacer pacer_;
  Keyboard keyboard_;
  Printer printer_;
  std::unique_ptr<Joysticks> joysticks_;
  std::unique_ptr<AudioOutput> audio_;
  std::array<KeyFeed, 2> feeds_{KeyFeed{KeyView::Live}, KeyFeed{KeyView::Typed}};
  std::unordered_map<int, uint64_t> keyPressedAt_;  // key id -> time stamp of its press (ms)
  // Keys with an event since the window last got the keyboard (ids): the
  // host's repeat of any other key is the first the window hears of a key
  // held since before.
  std::unordered_set<int> keysHeard_;
  std::unique_ptr<QKeyEvent> heldRelease_;  // a long-held key's release, maybe an auto-repeat
  bool heldReleaseWaited_ = false;          // a frame has run since it came
  TypeAheadHold typeAhead_;

  VideoContext ctx_;
  QWidget* container_ = nullptr;
  QVBoxLayout* containerLayout_ = nullptr;
  ScreenSurface* screen_ = nullptr;
  int driver_ = -1;
  StatusBar* statusBar_ = nullptr;
  VideoDialog* videoDialog_ = nullptr;
  std::map<int, QAction*> actions_;
  std::unordered_map<int, CommandHandler> commands_;
  WindowMessages* windowMessages_ = nullptr;

  bool emulation_running_ = true;
  // A debug session runs: the machine runs whatever the pause and focus.
  bool debug_session_ = false;
  // A debug session has ended: the machine goes on in the background until
  // the user activates the window or pauses it.
  bool run_on_ = false;
  // Inside serveWindow(): events are handled while a plug-in holds a frame.
  bool serving_ = false;
  bool user_paused_ = false;
  bool full_screen_ = false;
  bool quit_ = false;
  bool started_ = false;
  std::string startupMessage_;  // the last message sent before the window was up
  std::string autostart_name_;
  bool autostart_requested_ = false;
  bool booted_by_argument_ = false;
};

}  // namespace emu::host
