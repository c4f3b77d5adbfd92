// Real-time pacing of the emulated frames: each frame end presents the
// picture at most once per display refresh, updates the speed read-out every
// two seconds, and (with real-time pacing on) sleeps in 1 ms steps until real
// time has caught up with emulated time. The clock is injected so that tests
// can drive time themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace emu::host {

class PacingClock {
 public:
  virtual ~PacingClock() = default;
  virtual int64_t now() = 0;  // counts of frequency() per second
  virtual int64_t frequency() = 0;
  virtual void sleep1ms() = 0;
};

// std::chrono::steady_clock in nanoseconds and a real 1 ms sleep.
class SteadyPacingClock : public PacingClock {
 public:
  int64_t now() override;
  int64_t frequency() override { return 1000000000; }
  void sleep1ms() override;
};

struct FramePacing {
  int64_t timer_frequency = 0;
  int display_refresh_hz = 60;
  int64_t present_interval = 0;
  int64_t title_interval = 0;
  int64_t now = 0;
  int64_t pacing_base = 0;
  uint64_t pacing_tstates = 0;
  int64_t present_due = 0;
  int presented_frames = 0;
  int64_t title_due = 0;
  int64_t title_time = 0;
  uint64_t title_tstates = 0;
  // Counter value of the last frame end: a frame that took longer than
  // stallLimit in real time had the machine stopped inside it (a dialog, the
  // debugger), and its time is not caught up afterwards.
  int64_t last_step = 0;
};

struct PacingFrame {
  uint64_t tstates;        // the CPU's T-state count now
  uint32_t clockHz;        // the CPU's clock
  uint32_t outputLine;     // raster line counter as the frame end began
  bool syncSpeed;          // real-time pacing on
  uint32_t relativeSpeed;  // percent; 100 is real time
};

class Pacer {
 public:
  explicit Pacer(PacingClock& clock) : clock_(clock) {}

  // One-time set-up with the display's refresh rate (60 when it reports 0).
  void pacing_clock_init(int refreshHz, uint64_t tstates);
  // Restarts pacing from now: time spent outside emulation is not caught up.
  void pacing_reset(uint64_t tstates);
  // After every emulated frame. present shows the frame; title receives the
  // speed read-out text.
  void frame_pacing_step(const PacingFrame& frame, const std::function<void()>& present,
                         const std::function<void(const std::string&)>& title);

  const FramePacing& state() const { return p_; }
  // Real time a single frame may take before it counts as a stop.
  static constexpr int64_t kStallLimitMs = 500;

 private:
  PacingClock& clock_;
  FramePacing p_;
};

}  // namespace emu::host
