#include "emu/machine/machine.h"

#include <cstring>

#include "base/Files.h"
#include "base/TargetCharset.h"
#include "base/Text.h"
#include "emu/machine/cpu_core.h"
#include "emu/machine/crtc.h"
#include "emu/machine/io_cards.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_devices.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/models.h"
#include "emu/machine/palette.h"
#include "emu/machine/sn76489.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/sound.h"
#include "emu/machine/tape_ttp.h"
#include "emu/machine/tape_wav.h"

namespace machine {

CpuState z80;
TrapHandlerTable trap_handlers;
MachineSettings machine_settings;
int autostart_requested = 0;
FrameLoopState frame_loop{0, 0, 0, 1};
ZqExecInstrFn exec_instr_hook = nullptr;

namespace {

std::string program_folder;

// The text being typed into the ROM's keyboard mailbox (0BE5h flag, 0BE9h code).
struct Autotype {
  std::string text;
  size_t position = 0;
  bool pending = false;
} autotype;

constexpr uint16_t AUTOTYPE_FLAG = 0x0BE5;
constexpr uint16_t AUTOTYPE_CHAR = 0x0BE9;
constexpr uint16_t DEVICE_BYTE = 0x0B05;
constexpr uint32_t CLOCK_LIMIT = 100000000;

void autotype_drop() { autotype = Autotype{}; }

void autotype_step() {
  if (!autotype.pending || mem_read(AUTOTYPE_FLAG) != 0) return;
  mem_write(AUTOTYPE_CHAR,
            base::text::cp1250ToTarget(static_cast<uint8_t>(autotype.text[autotype.position++])));
  mem_write(AUTOTYPE_FLAG, 0xFF);
  if (autotype.position >= autotype.text.size()) autotype_drop();
}

void crtc_line_counts_reset() {
  crtc.total_lines = 314;
  crtc.displayed_lines = 0;
  crtc.vsync_line = 0;
}

void status(const char* format, const std::string& path) {
  std::string text = format;
  text.replace(text.find("%s"), 2, path);
  machine_host().status_message(text);
}

// The raster runs on character clocks, half the CPU's: an odd T-state waits
// for the next. Between slices that T-state is frame_loop.raster_odd; within
// one it is the lowest bit of raster_pending.
void raster_odd_load() { raster_pending = (raster_pending & ~1u) | frame_loop.raster_odd; }
void raster_odd_keep() { frame_loop.raster_odd = raster_pending & 1; }

void raster_follow(uint32_t t) {
  raster_odd_load();
  video_raster_advance(t);
  raster_odd_keep();
}

void raster_defer(uint32_t t) {
  raster_odd_load();
  raster_pending += t;
  raster_odd_keep();
}

void type_unless_autostart(const char* text) {
  if (!autostart_requested) autotype_text(text);
}

}  // namespace

const std::string& machine_program_folder() { return program_folder; }

void machine_init(const char* folder) {
  program_folder = folder ? folder : "";
  while (program_folder.size() > 1 &&
         (program_folder.back() == '/' || program_folder.back() == '\\'))
    program_folder.pop_back();

  // Every piece of state back to where a fresh program starts.
  z80 = CpuState{};
  event_queue_setup();
  sound_init();
  sn76489_init();
  video_reset_all();
  frame_loop = FrameLoopState{0, 0, 0, 1};
  autotype_drop();
  autostart_requested = 0;
  sound_divider = 0;
  keyboard_row = 0;
  crtc_address = 0;
  trap_handlers.clear();
  wav_tape_init();
  ttp_init();
  floppy_init();
  rom_images_reload();
  current_model = 2;

  frame_buffer_clear();
  crtc_line_counts_reset();
  machine_settings.key_mapping = 0;
  machine_settings.fast_boot = 0;
  machine_settings.virtual_tape_traps = 1;
  irq_reset();
  std::memset(port_latches, 0, sizeof port_latches);
  page_map.card_window = false;
  io_cards_init();
  std::memset(cartridge_buffer, 0xFF, sizeof cartridge_buffer);
  cartridge_name.clear();
  std::memset(video_ram, 0, sizeof video_ram);
  rom_reports_enable(false);  // the default model only stands in until one is chosen
  memory_reset();
  rom_reports_enable(true);

  z80.clock_hz = CPU_CLOCK_HZ;
  const uint32_t clock = registry_dword("CustomCpuClockFreq", CPU_CLOCK_HZ);
  machine_settings.custom_cpu_clock = (clock == 0 || clock > CLOCK_LIMIT) ? CPU_CLOCK_HZ : clock;

  cpu_reset(z80);
  machine_host().pacing_clock_init();
  cas_traps_register();
}

void machine_reset() {
  autotype_drop();
  set_memory_paging(0);
  io_cards_reset();
  cpu_reset(z80);
  tvc_sound_reset();
  machine_host().audio_restore_buffer();
  fdc_reset();
}

void machine_cold_reset() {
  frame_buffer_clear();
  memory_reset();
  machine_reset();
  crtc_line_counts_reset();
  ttp_close_auto_opened();
  machine_host().status_message("");
}

namespace {

// One slice without a debugger: nothing outside the loop reads its counters
// between instructions, so they stay in registers until the slice ends.
void run_slice(int32_t budget) {
  MachineBus bus;
  raster_odd_load();
  uint32_t t = 0;
  do {
    t = cpu_execute<MachineBus>(z80, bus);
    video_raster_advance(t);
    budget -= static_cast<int32_t>(t);
  } while (budget > 0);
  raster_odd_keep();
  frame_loop.previous_tstates = static_cast<int32_t>(t);
  frame_loop.carry = budget;
}

// One slice with the debugger's hook before every instruction.
void run_slice_debugged(int32_t budget) {
  MachineBus bus;
  for (;;) {
    int32_t go = frame_loop.last_hook_result;
    if (exec_instr_hook) {
      // The debugger sees and may change the machine between instructions.
      video_raster_run_pending();
      go = frame_loop.last_hook_result = exec_instr_hook(frame_loop.previous_tstates);
      video_raster_recheck();
    }
    if (go == 0) {
      // The debugger holds the machine: the rest of this slice is dropped.
      frame_loop.previous_tstates = 0;
      frame_loop.carry = 0;
      return;
    }
    const uint32_t t = cpu_execute<MachineBus>(z80, bus);
    frame_loop.previous_tstates = static_cast<int32_t>(t);
    // With a hook the raster catches up before the hook's next call (or after
    // the slice): nothing between reads it.
    if (exec_instr_hook)
      raster_defer(t);
    else
      raster_follow(t);
    budget -= static_cast<int32_t>(t);
    if (budget <= 0) {
      frame_loop.carry = budget;
      return;
    }
  }
}

}  // namespace

void machine_run_frame() {
  machine_host().frame_start();
  autotype_step();
  const int32_t budget = frame_loop.carry + FRAME_TSTATES;
  if (exec_instr_hook || frame_loop.last_hook_result == 0)
    run_slice_debugged(budget);
  else
    run_slice(budget);
  video_raster_catch_up();
  sound_update(z80.tstates);
  machine_host().status_draw_drives(fdc_active_drive());
  const std::string tape = wav_tape_position_text();
  if (!tape.empty()) machine_host().status_text(0, tape);
}

uint32_t cpu_execute(CpuState& s, MachineBus& bus) { return cpu_execute<MachineBus>(s, bus); }

uint32_t machine_step_instruction() {
  MachineBus bus;
  const uint32_t t = cpu_execute<MachineBus>(z80, bus);
  raster_follow(t);
  video_raster_catch_up();
  return t;
}

void machine_run_frames(int32_t count, int32_t) {
  machine_host().pacing_reset();
  for (int32_t i = 0; i < count; ++i) machine_run_frame();
}

void autotype_text(const char* text) {
  if (autotype.pending || !text || !*text) return;
  autotype.text = text;
  autotype.position = 0;
  autotype.pending = true;
}

bool autotype_pending() { return autotype.pending; }

// Frames a boot runs. Model 5 (SYS ROM 2.2) boots for longer than the other
// models' 80 frames, and its count depends on the sequence: the start-up boot
// (at start, and for each file named on the command line) gives it 260 frames;
// the reboot before a dropped file, which starts from machine_reset, gives it
// 180. The two sequences keep counts of their own on purpose: changing one
// must not move the other.
constexpr int kBootFrames = 80;
constexpr int kStartupBootFramesModel5 = 260;
constexpr int kRebootFramesModel5 = 180;

int machine_boot_frames() { return current_model == 5 ? kStartupBootFramesModel5 : kBootFrames; }

void machine_boot() {
  fast_boot_start();
  machine_run_frames(machine_boot_frames(), 0);
  fast_boot_apply();
}

int32_t autoload_file(const char* path_c, int32_t boot_first) {
  const std::string path = path_c ? path_c : "";
  if (boot_first) {
    fast_boot_start();
    machine_reset();
    machine_run_frames(current_model == 5 ? kRebootFramesModel5 : kBootFrames, 0);
    fast_boot_apply();
  }
  tape_traps_remove();
  // The extension in lower case; a backslash in the path counts as a separator.
  const std::string ext =
      base::text::lower(base::files::extensionOf(base::files::normalizeSeparators(path)));
  int loaded = 0;
  if (ext.empty() || ext == ".cas") {
    loaded = cas_direct_load(path, !autostart_requested);
    if (loaded) status("Autoload: %s", path);
  } else if (ext == ".rom" || ext == ".crt" || ext == ".bin") {
    loaded = cartridge_attach(path);
    if (loaded) {
      machine_reset();
      status("Cartridge: %s", path);
    }
  } else if (ext == ".wav") {
    loaded = wav_tape_attach(path);
    mem_write(DEVICE_BYTE, 5);
    type_unless_autostart("LOAD\r");
    if (loaded) status("Felvétel: %s", path);
  } else if (ext == ".ttp") {
    loaded = ttp_attach(path, 0);
    if (loaded) {
      tape_traps_install();
      mem_write(DEVICE_BYTE, 5);
      type_unless_autostart("LOAD\rRUN\r");
      status("Szalag: %s", path);
    }
  } else if (ext == ".tvs") {
    loaded = snapshot_load(path);
    if (!loaded) machine_host().status_message("Hiba a snapshot betöltésekor.");
  } else {
    loaded = disk_attach(0, path);
    mem_write(DEVICE_BYTE, 0x80);
    type_unless_autostart("LOAD\"*\"\rRUN\r");
  }
  autostart_requested = 0;
  return loaded ? 1 : 0;
}

void machine_set_model(int32_t model) {
  if (model < 0 || model > MODEL_CUSTOM) model = MODEL_CUSTOM;
  current_model = model;  // the memory is set up for the new model, not the old one
  memory_reset();
  model_setup(model);
  machine_reset();
  machine_host().input_setup(model == 3);
  current_model = model;
}

int32_t machine_get_model() { return current_model; }

void machine_redraw() {
  machine_host().present_frame();
  machine_host().pacing_reset();
}

void machine_fill_plugin_tables(EmulatorStateTable* state, EmulatorCallbackTable* callbacks) {
  if (state) {
    state->cpu = &z80;
    state->ram = ram;
    state->video_ram = video_ram;
    state->port_latches = port_latches;
    state->crtc_registers = crtc.registers;
    state->basic_rom = sys12_image;
    state->ext_rom = ext_area;
  }
  if (callbacks) {
    callbacks->machine_init = [](const char* f) { machine_init(f); };
    callbacks->machine_reset = [] { machine_reset(); };
    callbacks->machine_cold_reset = [] { machine_cold_reset(); };
    callbacks->machine_run_frame = [] { machine_run_frame(); };
    callbacks->machine_run_frames = [](int32_t n, int32_t s) { machine_run_frames(n, s); };
    callbacks->autotype_text = [](const char* t) { autotype_text(t); };
    callbacks->autoload_file = [](const char* p, int32_t b) { autoload_file(p, b); };
    callbacks->machine_set_model = [](int32_t m) { machine_set_model(m); };
    callbacks->machine_get_model = []() -> int32_t { return machine_get_model(); };
    callbacks->machine_redraw = [] { machine_redraw(); };
  }
}

void machine_bind_plugin_hooks(ZqExecInstrFn exec_instr, ZqWriteCallbackFn write_callback) {
  exec_instr_hook = exec_instr;
  write_callback_hook = write_callback;
}

}  // namespace machine
