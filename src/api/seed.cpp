// The seed of a library call (see seed.hpp).
#include "api/seed.hpp"

namespace velk::api {

std::int32_t seedStream(const std::optional<std::int64_t>& seed, core::Clock& clock, numeric::Random& rng) {
  if (seed) {
    rng.rnset(static_cast<std::int32_t>(*seed), 0, 0, 0);
  } else {
    rng.rnset(core::clockSeed(clock.timeOfDay()).state, 0, 0, 0);
  }
  return rng.state();
}

}  // namespace velk::api
