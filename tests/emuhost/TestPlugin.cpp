// A stand-in debug plug-in for the loader's tests: it counts what reaches
// its exports. WITH_INIT and WITH_WRITE choose which exports it has.
#include <cstdint>

#include "emu/machine/zq_plugin_abi.h"

extern "C" {

int test_init_calls = 0;
int test_exec_calls = 0;
int test_write_calls = 0;
void* test_window = nullptr;
EmulatorStateTable* test_state = nullptr;
EmulatorCallbackTable* test_callbacks = nullptr;

#ifdef WITH_INIT
int32_t zqInit(void* window, EmulatorStateTable* state, EmulatorCallbackTable* callbacks) {
  ++test_init_calls;
  test_window = window;
  test_state = state;
  test_callbacks = callbacks;
  return 1;
}
#endif

int32_t zqExecInstr(int32_t) {
  ++test_exec_calls;
  return 1;
}

#ifdef WITH_WRITE
void zqWriteCallback(uint16_t, uint8_t, int32_t) { ++test_write_calls; }
#endif
}
