#include <gtest/gtest.h>

#include "emu/host/FramePacing.h"

using namespace emu::host;

namespace {
// Microseconds as counts; sleeping advances the clock by 1 ms.
struct FakeClock : PacingClock {
  int64_t t = 0;
  int sleeps = 0;
  int64_t now() override { return t; }
  int64_t frequency() override { return 1000000; }
  void sleep1ms() override {
    t += 1000;
    ++sleeps;
  }
  void advanceMs(double ms) { t += static_cast<int64_t>(ms * 1000); }
};

constexpr uint64_t kFrame = 62500;  // 20 ms at 3125000 Hz

PacingFrame frame(uint64_t tstates, bool sync = true) { return {tstates, 3125000, 312, sync, 100}; }
}  // namespace

TEST(FramePacing, SleepsUntilRealTimeCatchesUp) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.pacing_clock_init(60, 0);
  uint64_t ts = 0;
  for (int i = 0; i < 10; ++i) {
    clock.advanceMs(2);  // the frame itself took 2 ms
    pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  }
  EXPECT_NEAR(clock.t, 200000, 1000);  // 10 frames of 20 ms
}

TEST(FramePacing, NoBurstAfterPauseOrStallInsideFrame) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.pacing_clock_init(60, 0);
  uint64_t ts = 0;
  pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  // A pause between frames: the program restarts pacing.
  clock.advanceMs(5000);
  pacer.pacing_reset(ts);
  clock.sleeps = 0;
  pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  EXPECT_GE(clock.sleeps, 15);
  // The machine stopped inside a frame (a dialog) without a restart: the
  // next frames still wait for real time instead of running flat out.
  clock.advanceMs(7000);
  pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  clock.sleeps = 0;
  pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  EXPECT_GE(clock.sleeps, 15);
}

TEST(FramePacing, SlowFramesBuildABacklogThatIsWorkedOff) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.pacing_clock_init(60, 0);
  uint64_t ts = 0;
  clock.advanceMs(100);  // one slow frame, below the stall limit
  pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  clock.sleeps = 0;
  for (int i = 0; i < 3; ++i) pacer.frame_pacing_step(frame(ts += kFrame), nullptr, nullptr);
  EXPECT_EQ(clock.sleeps, 0);
}

TEST(FramePacing, PresentsAtMostAtDisplayRate) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.pacing_clock_init(60, 0);
  int presented = 0;
  std::string title;
  uint64_t ts = 0;
  // Unpaced: 150 frames a second for two seconds.
  for (int i = 0; i < 300; ++i) {
    clock.advanceMs(6.667);
    pacer.frame_pacing_step(
        frame(ts += kFrame, false), [&] { ++presented; }, [&](const std::string& t) { title = t; });
  }
  EXPECT_LE(presented, 2 * 60 + 1);
  EXPECT_GE(presented, 2 * 60 - 2);
  EXPECT_EQ(title.rfind("Vextrel - ", 0), 0u);
  EXPECT_NE(title.find("300%"), std::string::npos) << title;

  // 50 frames a second on a 60 Hz display: every frame is shown.
  presented = 0;
  for (int i = 0; i < 50; ++i) {
    clock.advanceMs(20);
    pacer.frame_pacing_step(
        frame(ts += kFrame, false), [&] { ++presented; }, nullptr);
  }
  EXPECT_EQ(presented, 50);
}

TEST(FramePacing, RelativeSpeedScalesTheWait) {
  FakeClock clock;
  Pacer pacer(clock);
  pacer.pacing_clock_init(60, 0);
  uint64_t ts = 0;
  for (int i = 0; i < 10; ++i)
    pacer.frame_pacing_step({ts += kFrame, 3125000, 312, true, 200}, nullptr, nullptr);
  EXPECT_NEAR(clock.t, 100000, 1000);
}

TEST(FramePacing, ClockSetUpReportsTheFrequencyAndItsShiftedForm) {
  struct FastClock : FakeClock {
    int64_t frequency() override { return 1000000000; }
  };
  FakeClock slow;
  FastClock fast;
  const std::pair<PacingClock*, const char*> cases[] = {
      {&slow,
       "High resolution timer frequency: 1000000\n"
       "        shifted timer frequency: 1000000\n"},
      {&fast,
       "High resolution timer frequency: 1000000000\n"
       "        shifted timer frequency: 500000000\n"},
  };
  for (const auto& [clock, want] : cases) {
    Pacer pacer(*clock);
    testing::internal::CaptureStderr();
    pacer.pacing_clock_init(60, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  }
}
