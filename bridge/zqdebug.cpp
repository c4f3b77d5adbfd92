// The plug-in's exports and its window procedure: thin glue around one
// Bridge. The emulator executable exports its window system, so the
// bridge's procedure stands in front of the emulator window's own one.
#include <dlfcn.h>

#include <memory>

#include "base/WinMsg.h"
#include "bridge/Bridge.h"
#include "bridge/WindowHost.h"

#define ZQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace wm = base::winmsg;

// Lives until the process ends (the library is never unloaded); at exit the
// host's window system may already be gone, so nothing touches it then.
struct Plugin {
  wm::WindowSystem* windows = nullptr;
  wm::Handle window = 0;
  wm::WindowProc previous;
  std::unique_ptr<bridge::WindowHost> host;
  std::unique_ptr<bridge::Bridge> bridge;
};

Plugin& plugin() {
  static Plugin p;
  return p;
}

wm::LResult BridgeWindowProc(wm::Handle window, uint32_t msg, wm::WParam wParam,
                             wm::LParam lParam) {
  Plugin& p = plugin();
  try {
    int64_t reply = 0;
    if (p.bridge && p.bridge->windowMessage(msg, wParam, lParam, reply)) return reply;
  } catch (...) {
    // Nothing may escape into the emulator's message handling.
  }
  return wm::WindowSystem::callWindowProc(p.previous, window, msg, wParam, lParam);
}

void SubclassEmulatorWindow(Plugin& p) {
  if (p.windows && p.window && !p.previous)
    p.previous = p.windows->setWindowProc(p.window, BridgeWindowProc);
}

}  // namespace

ZQ_EXPORT int32_t zqInit(void* window, EmulatorStateTable* state,
                         EmulatorCallbackTable* callbacks) {
  try {
    Plugin& p = plugin();
    if (p.bridge || !state || !callbacks) return 1;
    auto find =
        reinterpret_cast<wm::HostWindowSystemFunc>(dlsym(RTLD_DEFAULT, wm::HostWindowSystemSymbol));
    p.windows = find ? find() : nullptr;
    p.window = reinterpret_cast<wm::Handle>(window);
    if (!p.windows) return 1;
    p.host = std::make_unique<bridge::WindowHost>(*p.windows, p.window);
    bridge::BridgeOptions options;
    options.port = base::debuglink::debugLinkPort();
    p.bridge = std::make_unique<bridge::Bridge>(*p.host, options);
    p.bridge->init(*state, *callbacks);
    SubclassEmulatorWindow(p);
  } catch (...) {
  }
  return 1;
}

ZQ_EXPORT int32_t zqExecInstr(int32_t) {
  bridge::Bridge* b = plugin().bridge.get();
  if (!b) return 1;
  try {
    return b->execInstr();
  } catch (...) {
    return 1;
  }
}

ZQ_EXPORT void zqWriteCallback(uint16_t address, uint8_t value, int32_t kind) {
  bridge::Bridge* b = plugin().bridge.get();
  if (!b) return;
  try {
    b->writeCallback(address, value, kind);
  } catch (...) {
  }
}
