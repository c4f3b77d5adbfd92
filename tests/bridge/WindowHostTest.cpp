// The bridge's window services as real window messages: requests to the
// emulator window reach its procedure (with the picture in place), the
// workbench's window gets a posted activation, and the pump runs what waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/WinMsg.h"
#include "bridge/WindowHost.h"
#include "tests/base/TempDir.h"

namespace bridge {
namespace {

namespace wm = base::winmsg;

struct Received {
  uint32_t msg;
  wm::WParam wParam;
  wm::LParam lParam;
};

TEST(WindowHost, RequestsReachTheEmulatorWindowAndTheWorkbench) {
  tvc::test::TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  wm::WindowSystem windows;
  std::vector<Received> emulatorGot, workbenchGot;
  std::vector<uint8_t> pictureSeen;
  int pictureWidth = 0, pictureHeight = 0;
  const wm::Handle emulator = windows.registerWindow(
      "TVCWindow", [&](wm::Handle, uint32_t msg, wm::WParam w, wm::LParam l) -> wm::LResult {
        emulatorGot.push_back({msg, w, l});
        if (msg == wm::WM_HOST_SHOW_PICTURE) {
          const auto* p = reinterpret_cast<const wm::HostPicture*>(l);
          pictureWidth = p->width, pictureHeight = p->height;
          pictureSeen.assign(p->rgb, p->rgb + size_t(p->stride) * p->height);
        }
        return msg == wm::WM_HOST_FRAME_WIDTH ? 812 : 1;
      });
  const wm::Handle workbench = windows.registerWindow(
      "Workbench", [&](wm::Handle, uint32_t msg, wm::WParam w, wm::LParam l) -> wm::LResult {
        workbenchGot.push_back({msg, w, l});
        return 0;
      });
  ASSERT_NE(emulator, 0u);
  ASSERT_NE(workbench, 0u);

  WindowHost host(windows, emulator);
  EXPECT_EQ(host.frameWidth(), 812);
  host.place(-20, 64);
  host.debugSession(false);
  host.beep();
  host.forceForeground(0);
  RgbImage image;
  image.width = 2, image.height = 1, image.pixels = {1, 2, 3, 4, 5, 6};
  host.showPicture(image);
  host.releaseScreen();
  ASSERT_EQ(emulatorGot.size(), 7u);
  EXPECT_EQ(emulatorGot[1].msg, wm::WM_HOST_PLACE);
  EXPECT_EQ(int32_t(emulatorGot[1].wParam), -20);
  EXPECT_EQ(emulatorGot[1].lParam, 64);
  EXPECT_EQ(emulatorGot[2].msg, wm::WM_HOST_DEBUG_SESSION);
  EXPECT_EQ(emulatorGot[2].wParam, 0u);
  EXPECT_EQ(emulatorGot[3].msg, wm::WM_HOST_BEEP);
  EXPECT_EQ(emulatorGot[4].msg, wm::WM_HOST_ACTIVATE);
  EXPECT_EQ(emulatorGot[5].msg, wm::WM_HOST_SHOW_PICTURE);
  EXPECT_EQ(pictureWidth, 2);
  EXPECT_EQ(pictureHeight, 1);
  EXPECT_EQ(pictureSeen, image.pixels);
  EXPECT_EQ(emulatorGot[6].msg, wm::WM_HOST_RELEASE_SCREEN);

  // The workbench's window: posted, run by the pump.
  host.forceForeground(workbench);
  EXPECT_TRUE(workbenchGot.empty());
  host.pumpMessages(1000);
  ASSERT_EQ(workbenchGot.size(), 1u);
  EXPECT_EQ(workbenchGot[0].msg, wm::WM_HOST_ACTIVATE);
}

}  // namespace
}  // namespace bridge
