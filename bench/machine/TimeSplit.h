// The machine benchmark's time split: the whole machine's time, the time with
// the raster standing still and the processor's time alone, taken from one
// round, as shares of the whole.
#pragma once

#include <algorithm>

namespace bench {

struct TimeSplit {
  double raster = 0, cpu = 0, rest = 0;  // per cent of the whole
};

// Noise can make a part's timing longer than the time that contains it; such a
// part takes all that is left, so the three shares always add up to 100%.
inline TimeSplit timeSplit(double full, double still, double cpu) {
  if (full <= 0) return {};
  still = std::clamp(still, 0.0, full);
  cpu = std::clamp(cpu, 0.0, still);
  auto share = [&](double part) { return 100.0 * part / full; };
  return {share(full - still), share(cpu), share(still - cpu)};
}

}  // namespace bench
