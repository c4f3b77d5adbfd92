// MachineHost: everything the emulated machine needs of the program around it.
//
// The machine (emu/machine) knows no windows, clocks or sound devices; it asks
// its host through this one interface. The emulator program implements it with
// Qt (emu/host); HeadlessHost (headless_host.h) serves tests and tools.
//
// Usage:
//   class QtHost : public machine::MachineHost { ... override what the program offers ... };
//   QtHost host;
//   machine::set_machine_host(&host);     // before machine_init
//   machine_init(folder);
// Every call comes on the machine's one thread. Texts are UTF-8. Methods with a
// body have a harmless default, so a host overrides only what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {
class Registry;
}

namespace machine {

class MachineHost {
 public:
  virtual ~MachineHost() = default;

  // -- messages -------------------------------------------------------------
  // The status bar's message line (an empty text clears it).
  virtual void status_message(const std::string& text) = 0;
  // Status bar part n (0: tape position) gets a short text.
  virtual void status_text(int part, const std::string& text) { (void)part, (void)text; }
  // The drive indicator: drive 0-3 highlighted, -1 none.
  virtual void status_draw_drives(int drive) { (void)drive; }
  // A message box the user must acknowledge ("Error", "Fatal error!"...),
  // with the warning (exclamation) or the error icon.
  enum class BoxIcon { Warning, Error };
  virtual void message_box(const std::string& title, const std::string& text, BoxIcon icon) = 0;
  // The open/save dialog for a purpose number. `name` is prefilled by the
  // caller; true when it holds a name afterwards. A cancelled dialog leaves
  // `name` as it was.
  virtual bool file_dialog(int purpose, std::string& name) = 0;

  // -- media ------------------------------------------------------------------
  // Drive 0-3 now holds the image `file`, or nothing ("").
  virtual void drive_changed(int drive, const std::string& file) { (void)drive, (void)file; }
  // The cartridge `file` was bound, or the cartridge removed ("").
  virtual void cartridge_changed(const std::string& file) { (void)file; }

  // -- settings -------------------------------------------------------------
  // The settings key; null when there is none (every read then misses and the
  // built-in defaults apply, writes go nowhere).
  virtual base::Registry* registry() = 0;

  // -- time and presentation -------------------------------------------------
  // One-time set-up of the real-time pacing clock (inside machine_init).
  virtual void pacing_clock_init() {}
  // Restart pacing from now, so time spent outside emulation is not caught up.
  virtual void pacing_reset() {}
  // Called at the end of every emulated video frame (the CRTC's vertical sync):
  // captures, presentation at most once per display refresh, the speed read-out
  // and the sleep for real time. `output_line` is the raster's line counter as
  // it stood when the frame ended.
  virtual void frame_pacing_step(uint32_t output_line) { (void)output_line; }
  // A frame is about to run (the host has handled its input events since the
  // last one).
  virtual void frame_start() {}
  // Show frame_buffer now (machine_redraw).
  virtual void present_frame() {}

  // -- sound ------------------------------------------------------------------
  // The audio output should restore its buffer (after a reset).
  virtual void audio_restore_buffer() {}
  // One full block of mixed sound: 960 signed 16-bit mono samples at 48000 Hz.
  virtual void audio_out_write_frame(const int16_t* frame) { (void)frame; }
  // Called once per block before it is made: 1 go on, 0 the output is too far
  // ahead (the next interval is dropped), 2 it runs short (one extra block).
  virtual int audio_out_latency_check() { return 1; }
  // A recording ended by itself (size limit, write error): menus follow.
  virtual void recording_stopped() {}

  // -- input and printer ------------------------------------------------------
  // The keyboard matrix row `row` (0-15) as port 58h reads it: a pressed key is
  // a 0 bit. The host answers FFh while its window is not the active one.
  virtual uint8_t keyboard_read(int row) = 0;
  // The row as the machine's program reads it from the port: bySystemRom when
  // the reading instruction is the system ROM's own code (its interrupt's
  // scan), else a program's that reads the keyboard itself.
  virtual uint8_t keyboard_port_read(int row, bool bySystemRom) {
    (void)bySystemRom;
    return keyboard_read(row);
  }
  // A program's own code read the keyboard matrix that the system's interrupt
  // keeps in RAM (KEY_MATRIX_COPY, machine_bus.h).
  virtual void key_matrix_copy_read() {}
  // A program's own code wrote a cell of our system ROM's queue of typed keys
  // (KEY_QUEUE_PENDING to KEY_QUEUE_TAIL); `before`: what the cell held.
  virtual void key_queue_written(uint16_t address, uint8_t before) { (void)address, (void)before; }
  // The key tables follow the machine model (the Cyrillic layout on model 3).
  virtual void input_setup(bool cyrillic) { (void)cyrillic; }
  // One byte written to the printer port.
  virtual void printer_put_char(uint8_t byte) { (void)byte; }
};

// The machine's host. Until a host is set, a HeadlessHost with no settings key
// answers.
MachineHost& machine_host();
void set_machine_host(MachineHost* host);

// The DWORD setting `name` of the host's settings key; a missing one is written with `value`,
// which is returned (also when there is no key).
uint32_t registry_dword(const char* name, uint32_t value);

// The status line of a save that failed: "<what> not saved (<why>)." Every
// file the emulator writes on the user's behalf reports a failure this way.
std::string not_saved_message(const std::string& what, const std::string& why);

}  // namespace machine
