// The bridge's window services carried out through window messages: host
// requests to the emulator window (which pass through the procedure chain to
// the emulator's own procedure), activation requests to the workbench's
// window, and the pump that keeps a stopped emulator reachable.
#pragma once

#include "base/WinMsg.h"
#include "bridge/Bridge.h"

namespace bridge {

class WindowHost : public BridgeHost {
 public:
  WindowHost(base::winmsg::WindowSystem& windows, base::winmsg::Handle emulator)
      : windows_(windows), emulator_(emulator) {}

  void debugSession(bool on) override;
  void place(int x, int y) override;
  int frameWidth() override;
  bool inDialog() override;
  bool senderGaveUp() override;
  void forceForeground(uint64_t window) override;
  void beep() override;
  void showPicture(const RgbImage& image) override;
  void releaseScreen() override;
  bool pumpMessages(int waitMs) override;

 private:
  int64_t toEmulator(uint32_t msg, uint64_t wParam, int64_t lParam);

  base::winmsg::WindowSystem& windows_;
  base::winmsg::Handle emulator_;
};

}  // namespace bridge
