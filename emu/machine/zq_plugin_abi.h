/* The debug plug-in's binary interface: the two tables the emulator hands to
 * `zqInit`, and the three exports the emulator looks up in the plug-in.
 *
 * Plain C, shared by the emulator (emu/machine, emu/host) and the plug-in
 * (bridge/). The slot order is fixed: never reorder, only append a new
 * version of a table.
 *
 * Usage (plug-in side):
 *   extern "C" int32_t zqInit(void* window, EmulatorStateTable* s, EmulatorCallbackTable* c) {
 *     cpu = (CpuState*)s->cpu; ram = s->ram; ...
 *     c->autotype_text(" run\r");
 *   }
 * Usage (emulator side): machine_fill_plugin_tables() (machine.h) fills both
 * tables; machine_bind_plugin_hooks() binds `zqExecInstr`/`zqWriteCallback`.
 */
#ifndef ZQ_PLUGIN_ABI_H
#define ZQ_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seven pointers into the emulator's state, valid for the whole run. */
typedef struct EmulatorStateTable {
  void* cpu;                /* 0: the one CpuState (67 bytes, packed) */
  uint8_t* ram;             /* 1: 64 KB RAM, pages U0..U3 in order */
  uint8_t* video_ram;       /* 2: 64 KB video RAM (only 16 KB used on RAM types 0-2) */
  uint8_t* port_latches;    /* 3: 256 bytes, last value written to each output port */
  uint8_t* crtc_registers;  /* 4: CRTC registers R0..R15 (inside CrtcState) */
  const uint8_t* basic_rom; /* 5: the 16 KB SYS ROM 1.2 image itself (not the running copy) */
  uint8_t* ext_rom;         /* 6: the live 16 KB EXT area */
} EmulatorStateTable;

/* Ten entry points of the machine, in slot order. Texts are 8-bit (CP1250). */
typedef struct EmulatorCallbackTable {
  void (*machine_init)(const char* program_folder);            /* 0 */
  void (*machine_reset)(void);                                 /* 1 */
  void (*machine_cold_reset)(void);                            /* 2 */
  void (*machine_run_frame)(void);                             /* 3 */
  void (*machine_run_frames)(int32_t count, int32_t spare);    /* 4 */
  void (*autotype_text)(const char* text);                     /* 5 */
  void (*autoload_file)(const char* path, int32_t boot_first); /* 6 */
  void (*machine_set_model)(int32_t model);                    /* 7 */
  int32_t (*machine_get_model)(void);                          /* 8 */
  void (*machine_redraw)(void);                                /* 9 */
} EmulatorCallbackTable;

/* The plug-in's exports. `window` is the emulator window's message handle. */
typedef int32_t (*ZqInitFn)(void* window, EmulatorStateTable* state,
                            EmulatorCallbackTable* callbacks);
/* Called before every instruction with the previous one's T-states; 0 ends the slice. */
typedef int32_t (*ZqExecInstrFn)(int32_t previous_tstates);
/* Called first in every memory write (kind 0) and port output (kind 1). */
typedef void (*ZqWriteCallbackFn)(uint16_t address, uint8_t value, int32_t kind);

#ifdef __cplusplus
}
#endif

#endif /* ZQ_PLUGIN_ABI_H */
