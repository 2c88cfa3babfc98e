// The integer streams every seed and draw of restarts, replicates and
// simulated chambers comes from (see velk/uncertainty.hpp): SplitMix64, as a
// hash of (master seed, stream, number) and as the draw stream itself.
// Integer arithmetic only, so every machine draws the same.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::api {

// SplitMix64: a bijective mix of 64 bits with good avalanche.
constexpr std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The streams a master seed feeds.
enum Stream : std::uint64_t {
  kRestartSeeds = 1,      // the seeds of restarts
  kReplicateSeeds = 2,    // the seeds of roll-call replicates
  kReplicateDraws = 3,    // the roll calls of roll-call replicates
  kCalibrationSeeds = 4,  // the seeds of the runs of a calibration
  kCalibrationVotes = 5,  // the deviates of a planted chamber
  kCalibrationDraws = 6,  // the roll calls of a planted chamber's replicates
};

constexpr std::uint64_t streamKey(std::int64_t masterSeed, Stream stream, int number) {
  return mix(mix(static_cast<std::uint64_t>(masterSeed)) ^ (stream << 56) ^ static_cast<std::uint64_t>(number));
}

// The draws of one stream: 64-bit words, or doubles uniform on [0, 1) with
// 53 bits.
class Draws {
 public:
  explicit constexpr Draws(std::uint64_t key) : state_(key) {}
  constexpr std::uint64_t next() {
    const std::uint64_t x = mix(state_);
    state_ += 0x9E3779B97F4A7C15ull;
    return x;
  }
  constexpr double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

// kept.size() entries of kept drawn uniformly with replacement from the
// stream of `key`, in the order drawn.
std::vector<int> drawnWithReplacement(std::uint64_t key, const std::vector<int>& kept);

}  // namespace velk::api
