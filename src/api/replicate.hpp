// One restart or replicate as the pool runs it: the scaling that throws its
// error, and the record of a run that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

namespace velk::api {

// scaleRun: runReplicate (velk/uncertainty.hpp) that lets the scaling's
// error through (InputError, CheckFailed, Cancelled, Error, bad_alloc)
// instead of returning a failed run.
Replicate scaleRun(const Votes& votes, const Options& options, RunKind kind, int number, std::int64_t seed,
                   const std::vector<int>& columns, int threads, Result* result);

// A failed run: kind, number, seed and the message, nothing else.
Replicate failedRun(RunKind kind, int number, std::int64_t seed, std::string message);

}  // namespace velk::api
