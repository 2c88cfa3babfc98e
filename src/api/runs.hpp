// Many runs of one scaling side by side on the cores of one machine: the
// pool behind restarts() and bootstrap().
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <velk/uncertainty.hpp>

namespace velk::api {

struct Job {
  RunKind kind = RunKind::kRestart;
  int number = 0;
  std::int64_t seed = 0;
  std::vector<int> columns;      // empty: every roll call of its votes
  const Votes* votes = nullptr;  // the votes of a planted chamber; null: the call's votes
};

// runJobs
//
//   votes    in   the full votes
//   options  in   the settings; options.threads per run (0: a share of the
//                 budget), options.cancel watched by the calling thread
//   jobs     in   the runs, in the order they are started
//   runs     in   how many side by side; whether a failure ends the call
//   best     out  the whole result of the restart with the fewest errors
//                 (ties: the lowest number), when not null
//   done     in   called with each run as it ends (failed ones included),
//                 on the worker thread that ran it, from several at once;
//                 empty: not called
//
// Returns one Replicate per job, in the order of jobs (failed ones marked
// when runs.allowFailures). Throws Cancelled when options.cancel was set,
// or the first failure by job order, as its own type, naming the run.
std::vector<Replicate> runJobs(const Votes& votes, const Options& options, const std::vector<Job>& jobs,
                               const RunsOptions& runs, Result* best,
                               const std::function<void(const Replicate&)>& done = {});

// The roll calls a full-data run keeps: screening alone, which depends on
// the votes and the cutoffs and not on the seed. 0-based, in input order.
std::vector<int> screenedRollCalls(const Votes& votes, const Options& options);

// The runs to put side by side and the threads of each, for a budget of
// threads and the memory a run of this size takes.
struct Sharing {
  int parallel = 1;
  int threads = 1;
};
Sharing share(int jobs, long long cells, const RunsOptions& runs, int threadsPerRun);

}  // namespace velk::api
