// Control of the emulated machine: start-up, resets, model switch, running
// frames, typing text into it and loading files by their type.
//
// Usage (the emulator program; tools/tvcrun does the same headless):
//   machine::set_machine_host(&host);
//   machine::machine_init(program_folder);   // every piece of machine state anew
//   machine::machine_cold_reset();
//   for (;;) machine::machine_run_frame();   // 62500 T-states a call (1/50 s)
//   machine::autotype_text(" run\r");        // one character a frame via 0BE5h/0BE9h
//   machine::autoload_file("game.cas", 1);   // boot first, then load by extension
//   const uint8_t* pixels = machine::frame_buffer;   // colour codes, crtc.h
//
// The debug plug-in: machine_fill_plugin_tables() fills EmulatorStateTable and
// EmulatorCallbackTable (zq_plugin_abi.h); machine_bind_plugin_hooks() sets
// the per-instruction hook (called before every instruction; 0 ends the
// slice at once) and the write hook (every memory write and port output).
// Everything runs on one thread. Paths are the host's file names (UTF-8);
// typed texts are 8-bit CP1250.
#pragma once

#include <cstdint>
#include <string>

#include "emu/machine/zq_plugin_abi.h"

namespace machine {

inline constexpr int32_t FRAME_TSTATES = 62500;

// The ten entry points of the plug-in's callback table.
void machine_init(const char* program_folder);
void machine_reset();
void machine_cold_reset();
void machine_run_frame();
void machine_run_frames(int32_t count, int32_t spare);
// One instruction (the monitor's step), the raster kept in step; its T-states.
uint32_t machine_step_instruction();
void autotype_text(const char* text);
// 1 when the file's loader took it, 0 when it refused it (the loader says why).
int32_t autoload_file(const char* path, int32_t boot_first);
void machine_set_model(int32_t model);
int32_t machine_get_model();
void machine_redraw();

// The boot of the program start and of loaded files: fast-boot patch on,
// pacing restarted, 80 frames (260 on model 5), fast boot finished by FastBoot.
void machine_boot();
int machine_boot_frames();

// The program folder given to machine_init (no trailing separator).
const std::string& machine_program_folder();

// Frame-loop state, visible for the tests and the snapshot.
struct FrameLoopState {
  int32_t carry;             // added to the next frame's budget; zero or negative
  int32_t previous_tstates;  // the last instruction's T-states; 0 after the hook ended a frame
  uint32_t raster_odd;       // the T-state left over when halving for the raster
  int32_t last_hook_result;  // initially 1
};
extern FrameLoopState frame_loop;
extern ZqExecInstrFn exec_instr_hook;

bool autotype_pending();

void machine_fill_plugin_tables(EmulatorStateTable* state, EmulatorCallbackTable* callbacks);
void machine_bind_plugin_hooks(ZqExecInstrFn exec_instr, ZqWriteCallbackFn write_callback);

}  // namespace machine
