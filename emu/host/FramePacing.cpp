#include "emu/host/FramePacing.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace emu::host {

int64_t SteadyPacingClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyPacingClock::sleep1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void Pacer::pacing_clock_init(int refreshHz, uint64_t tstates) {
  p_.display_refresh_hz = refreshHz > 0 ? refreshHz : 60;
  p_.timer_frequency = clock_.frequency();
  std::fprintf(stderr, "High resolution timer frequency: %lli\n",
               static_cast<long long>(p_.timer_frequency));
  // A frequency of 2^27 or more is reported halved once (only reported).
  const int64_t shifted =
      p_.timer_frequency >= (int64_t{1} << 27) ? p_.timer_frequency / 2 : p_.timer_frequency;
  std::fprintf(stderr, "        shifted timer frequency: %lli\n", static_cast<long long>(shifted));
  p_.title_interval = 2 * p_.timer_frequency;
  p_.present_interval = p_.timer_frequency / p_.display_refresh_hz;
  pacing_reset(tstates);
}

void Pacer::pacing_reset(uint64_t tstates) {
  p_.now = clock_.now();
  p_.pacing_base = p_.present_due = p_.title_time = p_.last_step = p_.now;
  p_.title_due = p_.now + p_.title_interval;
  p_.presented_frames = 0;
  p_.pacing_tstates = p_.title_tstates = tstates;
}

void Pacer::frame_pacing_step(const PacingFrame& f, const std::function<void()>& present,
                              const std::function<void(const std::string&)>& title) {
  p_.now = clock_.now();
  if (p_.now - p_.last_step > p_.timer_frequency * kStallLimitMs / 1000) {
    // The machine stood still inside this frame: start afresh instead of
    // running the lost time at full speed.
    pacing_reset(f.tstates);
  }
  p_.last_step = p_.now;
  if (p_.now >= p_.present_due) {
    if (present) present();
    ++p_.presented_frames;
    p_.present_due += p_.present_interval;
    // A display that fell far behind does not present a burst afterwards.
    if (p_.present_due < p_.now) p_.present_due = p_.now;
  }
  const uint64_t elapsed = f.tstates - p_.pacing_tstates;
  const uint32_t clockHz = f.clockHz ? f.clockHz : 3125000;
  const uint32_t speed = f.relativeSpeed ? f.relativeSpeed : 100;
  const int64_t ticks =
      static_cast<int64_t>(static_cast<float>(p_.timer_frequency) / static_cast<float>(clockHz) *
                           static_cast<float>(elapsed) * 100.0f / static_cast<float>(speed));
  p_.pacing_tstates = f.tstates;
  if (p_.now >= p_.title_due) {
    const double counts = static_cast<double>(p_.now - p_.title_time);
    const double tst = static_cast<double>(f.tstates - p_.title_tstates);
    const int percent =
        counts > 0
            ? static_cast<int>(tst * p_.title_interval / counts / (2.0 * clockHz) * 100.0 + 0.49999)
            : 0;
    const double fps = p_.presented_frames * 156.25 / (static_cast<double>(f.outputLine) + 1.0);
    char text[96];
    std::snprintf(text, sizeof text, "Vextrel - %3d%% (%2.1f fps)", percent, fps);
    if (title) title(text);
    p_.title_time = p_.now;
    p_.title_due += p_.title_interval;
    if (p_.title_due < p_.now) p_.title_due = p_.now + p_.title_interval;
    p_.title_tstates = f.tstates;
    p_.presented_frames = 0;
  }
  if (f.syncSpeed) {
    int64_t t = clock_.now();
    while (t < p_.pacing_base + ticks) {
      clock_.sleep1ms();
      t = clock_.now();
    }
  }
  p_.pacing_base += ticks;
}

}  // namespace emu::host
