// The seeds and roll-call draws of restarts and bootstrap replicates, from
// a master seed alone (see velk/uncertainty.hpp). Integer arithmetic only, so
// every machine draws the same.
#include <cstdint>
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

#include "api/draws.hpp"

namespace velk {
namespace {

using api::streamKey;

void check(std::int64_t masterSeed, int number) {
  checkedSeed(masterSeed, "master seed");
  if (number < 1) throw InputError("run number: expected 1 or more, got " + std::to_string(number));
}

}  // namespace

std::int64_t derivedSeed(std::int64_t masterSeed, RunKind kind, int number) {
  check(masterSeed, number);
  if (kind == RunKind::kRestart && number == 1) return masterSeed;
  const api::Stream stream = kind == RunKind::kRestart     ? api::kRestartSeeds
                             : kind == RunKind::kReplicate ? api::kReplicateSeeds
                                                           : api::kCalibrationSeeds;
  const std::uint64_t h = streamKey(masterSeed, stream, number);
  return kMinSeed + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(kMaxSeed - kMinSeed + 1));
}

namespace api {

std::vector<int> drawnWithReplacement(std::uint64_t key, const std::vector<int>& kept) {
  const std::uint64_t n = kept.size();
  std::vector<int> drawn(kept.size());
  if (n == 0) return drawn;
  // Uniform on 0 .. n-1 without the bias of a plain remainder: draws at or
  // above the largest multiple of n are drawn again.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  Draws draws(key);
  for (int& d : drawn) {
    std::uint64_t x;
    do x = draws.next();
    while (x >= limit);
    d = kept[x % n];
  }
  return drawn;
}

}  // namespace api

std::vector<int> resampledRollCalls(std::int64_t masterSeed, int number, const std::vector<int>& kept) {
  check(masterSeed, number);
  return api::drawnWithReplacement(streamKey(masterSeed, api::kReplicateDraws, number), kept);
}

std::vector<int> keptRollCalls(const Result& result) {
  std::vector<int> kept;
  for (std::size_t j = 0; j < result.rollCalls.size(); ++j)
    if (result.rollCalls[j].kept) kept.push_back(static_cast<int>(j));
  return kept;
}

}  // namespace velk
