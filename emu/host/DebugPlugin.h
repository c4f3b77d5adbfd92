// The debug plug-in slot: the emulator loads the debug bridge `libzqdebug.so`
// from its own folder once at start-up, binds the bridge's per-instruction and
// write hooks into the machine and hands it the state and callback tables.
//
// Usage (program start, after the settings, the cold reset and the menus):
//   if (debug_plugin_load(2) == 2) debug_plugin_init(window_handle);
//
// The slot holds at most one library for the whole run; it is never
// unloaded. The older debugger plug-in of mode 1 is not part of this system:
// on this platform its load always reports it unavailable (0).
#pragma once

#include <cstdint>
#include <string>

namespace emu::host {

inline constexpr const char* DEBUG_PLUGIN_FILE = "libzqdebug.so";

class DebugPluginSlot {
 public:
  // Mode 2 loads the bridge from `folder` (an absolute path, never a search
  // path) and returns 2; 0 when the slot is taken, the library is missing or
  // lacks `zqInit`, and for every other mode.
  int load(int mode, const std::string& folder);
  // `zqInit` with the window handle and the tables; false when no bridge is loaded.
  bool init(void* window);
  bool loaded() const { return library_ != nullptr; }

 private:
  void* library_ = nullptr;
  void* init_ = nullptr;
};

// The run's one slot; debug_plugin_load loads from the program's folder.
DebugPluginSlot& debug_plugin_slot();
int debug_plugin_load(int mode);
bool debug_plugin_init(void* window);

}  // namespace emu::host
