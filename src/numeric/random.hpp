// The run's one uniform random stream: the minimal standard generator of
// Park and Miller, s = 16807 s mod (2^31 - 1), by Schrage's decomposition,
// with no shuffle table.
//
// Every draw of the run comes from this stream in a fixed order and count, so
// work that is split across threads gives each item its own copy of the
// stream jumped ahead to the item's offset (jump runs in O(log k)).
#pragma once

#include <cstdint>

namespace velk::numeric {

class Random {
 public:
  static constexpr std::int32_t kModulus = 2147483647;  // 2^31 - 1
  static constexpr std::int32_t kMultiplier = 16807;

  Random() = default;
  explicit Random(std::int32_t state) : state_(state) {}

  // Sets the state to seed (1 .. 2^31 - 2). A seed of 0 takes the state from
  // the time of day: 10000 hour + 100 minute + second + 1.
  void rnset(std::int32_t seed, int hour, int minute, int second);

  // Next deviate, strictly between 0 and 1: the new state times the largest
  // float below 2^-31, rounded once to single precision.
  float rnunf();

  // Advances the stream by k draws, as k calls of rnunf would.
  void jump(std::uint64_t k);

  std::int32_t state() const { return state_; }

 private:
  std::int32_t state_ = 1;
};

}  // namespace velk::numeric
