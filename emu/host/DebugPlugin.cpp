#include "emu/host/DebugPlugin.h"

#include <dlfcn.h>

#include "base/Files.h"
#include "emu/machine/machine.h"

namespace emu::host {

namespace {

// Both tables live for the whole run: the plug-in keeps their pointers.
EmulatorStateTable state_table;
EmulatorCallbackTable callback_table;

}  // namespace

int DebugPluginSlot::load(int mode, const std::string& folder) {
  if (library_ || mode != 2) return 0;
  // An absolute path only: dlopen of a bare name would search the library path.
  if (folder.empty() || folder.front() != '/') return 0;
  const std::string path = base::files::joinPath(folder, DEBUG_PLUGIN_FILE);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  void* init = dlsym(library, "zqInit");
  if (!init) {
    dlclose(library);
    machine::machine_bind_plugin_hooks(nullptr, nullptr);
    return 0;
  }
  machine::machine_bind_plugin_hooks(
      reinterpret_cast<ZqExecInstrFn>(dlsym(library, "zqExecInstr")),
      reinterpret_cast<ZqWriteCallbackFn>(dlsym(library, "zqWriteCallback")));
  machine::machine_fill_plugin_tables(&state_table, &callback_table);
  library_ = library;
  init_ = init;
  return 2;
}

bool DebugPluginSlot::init(void* window) {
  if (!init_) return false;
  reinterpret_cast<ZqInitFn>(init_)(window, &state_table, &callback_table);
  return true;
}

DebugPluginSlot& debug_plugin_slot() {
  static DebugPluginSlot slot;
  return slot;
}

int debug_plugin_load(int mode) {
  return debug_plugin_slot().load(mode, base::files::programFolder());
}

bool debug_plugin_init(void* window) { return debug_plugin_slot().init(window); }

}  // namespace emu::host
