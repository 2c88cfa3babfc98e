// The seed of a library call (see seed.hpp).
#include "api/seed.hpp"

namespace velk::api {

std::int32_t seedStream(const std::optional<std::int64_t>& seed, core::Clock& clock, numeric::Random& rng) {
  if (seed) {
    rng.rnset(static_cast<std::int32_t>(*seed), 0, 0, 0);
  } else {
    const core::TimeOfDay t = clock.timeOfDay();
    rng.rnset(1100 * t.minute + 1000 * t.second + 200 * t.hundredths, t.hour, t.minute, t.second);
  }
  return rng.state();
}

}  // namespace velk::api
