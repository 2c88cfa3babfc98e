// The seeds and roll-call draws of restarts and bootstrap replicates, from
// a master seed alone (see velk/uncertainty.hpp). Integer arithmetic only, so
// every machine draws the same.
#include <cstdint>
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

namespace velk {
namespace {

// SplitMix64: a bijective mix of 64 bits with good avalanche, as a hash of
// (master, stream, number) and as the draw stream itself.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The streams a master seed feeds: the seeds of restarts, the seeds of
// replicates, the draws of replicates.
enum Stream : std::uint64_t { kRestartSeeds = 1, kReplicateSeeds = 2, kReplicateDraws = 3 };

std::uint64_t key(std::int64_t masterSeed, Stream stream, int number) {
  return mix(mix(static_cast<std::uint64_t>(masterSeed)) ^ (stream << 56) ^ static_cast<std::uint64_t>(number));
}

void check(std::int64_t masterSeed, int number) {
  checkedSeed(masterSeed, "master seed");
  if (number < 1) throw InputError("run number: expected 1 or more, got " + std::to_string(number));
}

}  // namespace

std::int64_t derivedSeed(std::int64_t masterSeed, RunKind kind, int number) {
  check(masterSeed, number);
  if (kind == RunKind::kRestart && number == 1) return masterSeed;
  const std::uint64_t h = key(masterSeed, kind == RunKind::kRestart ? kRestartSeeds : kReplicateSeeds, number);
  return kMinSeed + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(kMaxSeed - kMinSeed + 1));
}

std::vector<int> resampledRollCalls(std::int64_t masterSeed, int number, const std::vector<int>& kept) {
  check(masterSeed, number);
  const std::uint64_t n = kept.size();
  std::vector<int> drawn(kept.size());
  if (n == 0) return drawn;
  // Uniform on 0 .. n-1 without the bias of a plain remainder: draws at or
  // above the largest multiple of n are drawn again.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  std::uint64_t state = key(masterSeed, kReplicateDraws, number);
  for (int& d : drawn) {
    std::uint64_t x;
    do {
      x = mix(state);
      state += 0x9E3779B97F4A7C15ull;
    } while (x >= limit);
    d = kept[x % n];
  }
  return drawn;
}

std::vector<int> keptRollCalls(const Result& result) {
  std::vector<int> kept;
  for (std::size_t j = 0; j < result.rollCalls.size(); ++j)
    if (result.rollCalls[j].kept) kept.push_back(static_cast<int>(j));
  return kept;
}

}  // namespace velk
