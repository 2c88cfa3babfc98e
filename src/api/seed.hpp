// The seed of a library call: the caller's, or one from the time of day
// taken as the batch program takes it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clock.hpp"
#include "numeric/random.hpp"

namespace velk::api {

// seedStream
//
//   seed   in   the caller's seed (1 .. 2^31 - 2, checked by the caller), or
//               none
//   clock  in   read once when there is no seed
//   rng    out  seeded
//
// Returns the generator's state after seeding, which as a seed gives the
// same stream again: the seed itself, or for a call without one the seed
// from the clock (1100 minute + 1000 second + 200 hundredths), or, when that
// is 0, the state the generator then takes from the time of day
// (core::clockSeed, as the batch program takes it).
std::int32_t seedStream(const std::optional<std::int64_t>& seed, core::Clock& clock, numeric::Random& rng);

}  // namespace velk::api
