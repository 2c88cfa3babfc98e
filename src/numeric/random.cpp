// The run's uniform random stream (see random.hpp).
#include "numeric/random.hpp"

#include <cstdint>

namespace velk::numeric {

namespace {

// Schrage's decomposition of the modulus, m = a q + r with r < q, keeps
// 16807 s mod m inside 32 bits.
constexpr std::int32_t kQuotient = 127773;  // m div a
constexpr std::int32_t kRemainder = 2836;   // m mod a

// c, the largest float below 2^-31, is (2^24 - 1) 2^-55. The product s c is
// formed exactly as the integer s (2^24 - 1), at most 55 bits, so that the one
// conversion to float is the only rounding; the scaling by 2^-55 is exact.
constexpr std::int64_t kDeviateMantissa = (std::int64_t{1} << 24) - 1;
constexpr float kTwoToMinus55 = 0x1p-55f;

// x y mod m for 0 <= x, y < m: the product stays below 2^62.
std::uint64_t mulmod(std::uint64_t x, std::uint64_t y) {
  return (x * y) % static_cast<std::uint64_t>(Random::kModulus);
}

}  // namespace

// rnset
//
//   seed    in  1 .. 2^31 - 2 sets the state to seed; 0 takes the state from
//               the time of day given in the next three arguments
//   hour    in  hour of the day, 0 .. 23 (read only when seed is 0)
//   minute  in  minute, 0 .. 59
//   second  in  second, 0 .. 59
//
// The state from the clock, 10000 hour + 100 minute + second + 1, is at least
// 1 and well below the modulus, so it is a valid state for every clock time.
void Random::rnset(std::int32_t seed, int hour, int minute, int second) {
  if (seed == 0) {
    state_ = 10000 * hour + 100 * minute + second + 1;
  } else {
    state_ = seed;
  }
}

// rnunf
//
// Advances the state once, s = 16807 s mod (2^31 - 1), and returns s c
// rounded to single precision. The state lies in 1 .. 2^31 - 2, so the
// deviate is at least c and at most 1 - 2^-24: strictly inside (0, 1).
float Random::rnunf() {
  const std::int32_t k = state_ / kQuotient;
  std::int32_t s = kMultiplier * (state_ - kQuotient * k) - kRemainder * k;
  if (s < 0) s += kModulus;
  state_ = s;
  return static_cast<float>(static_cast<std::int64_t>(s) * kDeviateMantissa) * kTwoToMinus55;
}

// jump
//
//   k  in  number of draws to skip
//
// After k draws the state is 16807^k s mod (2^31 - 1); the power is formed by
// repeated squaring, so a thread can start its share of the draws at its own
// offset without stepping through the draws before it.
void Random::jump(std::uint64_t k) {
  std::uint64_t power = 1;
  std::uint64_t base = static_cast<std::uint64_t>(kMultiplier);
  while (k != 0) {
    if ((k & 1u) != 0) power = mulmod(power, base);
    base = mulmod(base, base);
    k >>= 1;
  }
  state_ = static_cast<std::int32_t>(mulmod(power, static_cast<std::uint64_t>(state_)));
}

}  // namespace velk::numeric
