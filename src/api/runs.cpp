// The pool of runs (see runs.hpp) and the calls built on it, restarts()
// and bootstrap(). Workers are plain threads, each running whole scalings
// one after another with its own OpenMP settings; results land in the slot
// of their job, so nothing depends on which worker finished first.
#include "api/runs.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "api/replicate.hpp"
#include "api/seed.hpp"
#include "api/thread_settings.hpp"
#include "api/votes.hpp"
#include "core/clock.hpp"
#include "votes/clean.hpp"

namespace velk::api {
namespace {

// Memory a run can count on: MemAvailable, else half the physical memory.
long long availableBytes() {
  // Reads name, number and unit in turn and stops at the first entry that does not fit. If the
  // file cannot be opened the loop never runs, and the page count below decides.
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit)
    if (key == "MemAvailable:") return kilobytes * 1024;
  return static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
}

std::string nameOf(const Job& j) {
  const char* kind = j.kind == RunKind::kRestart     ? "restart "
                     : j.kind == RunKind::kReplicate ? "replicate "
                                                     : "calibration run ";
  return kind + std::to_string(j.number) + " (seed " + std::to_string(j.seed) + ")";
}

// The same error, named after its run.
[[noreturn]] void rethrowNamed(std::exception_ptr error, const Job& job) {
  // Handlers are tried in order, so the narrower types stand before Error and reach the caller
  // with their own type. A bad_alloc has no room for a name and leaves as an Error.
  const std::string prefix = nameOf(job) + ": ";
  try {
    std::rethrow_exception(error);
  } catch (const InputError& e) {
    throw InputError(prefix + e.what());
  } catch (const CheckFailed& e) {
    throw CheckFailed(prefix + e.what());
  } catch (const Cancelled&) {
    throw;
  } catch (const Error& e) {
    throw Error(prefix + e.what());
  } catch (const std::bad_alloc&) {
    throw Error(prefix + "not enough memory for the run's arrays");
  }
}

std::string messageOf(std::exception_ptr error) {
  try {
    // bad_alloc derives from std::exception, so its handler must come first for its message to be
    // used.
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "not enough memory for the run's arrays";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Called once per restarts() or bootstrap(): the seeds of all its runs derive from this one value,
// which is also handed back as masterSeed, so that a series begun without a seed can be repeated.
std::int64_t masterSeedOf(const Options& options) {
  if (options.seed) {
    return checkedSeed(*options.seed, "options: seed");
  }
  core::SystemClock clock;
  numeric::Random rng;
  return seedStream(std::nullopt, clock, rng);
}

void requireCount(int count, const char* what) {
  if (count < 1) throw InputError(std::string(what) + ": expected 1 or more, got " + std::to_string(count));
}

}  // namespace

// Screens a copy, so the caller's votes stay as they are.
std::vector<int> screenedRollCalls(const Votes& votes, const Options& options) {
  Votes copy = votes;
  votes::RawVotes raw = rawVotes(copy);
  const votes::Screened screened = votes::clean(raw, options.lopsidedCutoff, options.minVotes);
  std::vector<int> kept(screened.tally.position.begin(), screened.tally.position.end());
  // Screening counts positions from 1, the columns of a job from 0: 1, 3, 4 become 0, 2, 3.
  for (int& k : kept) --k;
  return kept;
}

// Settles how many runs go at once and how many threads each gets. A parallel count set by the
// caller skips the memory estimate but is still cut to the number of jobs.
Sharing share(int jobs, long long cells, const RunsOptions& runs, int threadsPerRun) {
  // The budget and each run's count are bounded as scale() bounds its own.
  const int budget = threadBudgetOf(0);
  if (threadsPerRun != 0) threadBudgetOf(threadsPerRun);
  if (runs.parallel < 0 || runs.parallel > numeric::maxThreads())
    throw InputError("runs: parallel: expected 0 (as many as the budget allows) or a count from 1 to " +
                     std::to_string(numeric::maxThreads()) + ", got " + std::to_string(runs.parallel));
  Sharing s;
  if (runs.parallel > 0) {
    s.parallel = runs.parallel;
  } else {
    // For 100 legislators and 1000 roll calls this is 800,000 bytes plus 32 MiB, 34,354,432 in
    // all. With 8 GiB available, three quarters of it hold 187 such runs, so the budget or the
    // number of jobs usually sets the limit.
    const long long perRun = 8 * cells + (32ll << 20);  // a run's arrays hold about 8 bytes a vote
    const long long byMemory = std::max(1ll, availableBytes() * 3 / 4 / perRun);
    s.parallel = static_cast<int>(std::min<long long>({budget, byMemory, jobs}));
  }
  s.parallel = std::max(1, std::min(s.parallel, jobs));
  // A budget of 16 over 5 runs gives 3 threads each; 4 over 8 gives 0, raised to 1. A count set by
  // the caller is taken as it is, not divided.
  s.threads = threadsPerRun > 0 ? threadsPerRun : std::max(1, budget / s.parallel);
  return s;
}

// Runs the jobs and returns their records in job order. The callback done is called on the worker
// threads without a lock, so calls can overlap. Votes that a job points to must live until this
// returns.
std::vector<Replicate> runJobs(const Votes& votes, const Options& options, const std::vector<Job>& jobs,
                               const RunsOptions& runs, Result* best,
                               const std::function<void(const Replicate&)>& done) {
  const Sharing sharing =
      share(static_cast<int>(jobs.size()),
            static_cast<long long>(votes.legislators) * static_cast<long long>(votes.rollCalls), runs, options.threads);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next{0};
  // Set to the full count before any worker starts; counted up by the workers instead, it could
  // still read 0 when the watching loop first looks.
  std::atomic<int> running{sharing.parallel};
  // Sized once and never grown: each worker writes only the slot of the job it took, so these need
  // no lock.
  std::vector<Replicate> out(jobs.size());
  std::vector<std::exception_ptr> errors(jobs.size());
  std::mutex bestLock;
  std::optional<std::pair<long long, int>> bestKey;  // (errors, number) of *best

  Options each = options;
  // The runs watch stop rather than the caller's flag, so that one flag can end them both when the
  // caller cancels and when another run fails.
  each.cancel = &stop;
  const auto worker = [&] {
    for (;;) {
      // The atomic step hands each job to one worker only.
      const std::size_t k = next++;
      if (k >= jobs.size() || stop) break;
      const Job& job = jobs[k];
      try {
        Result result;
        const bool keep = best != nullptr && job.kind == RunKind::kRestart;
        out[k] = scaleRun(job.votes != nullptr ? *job.votes : votes, each, job.kind, job.number, job.seed, job.columns,
                          sharing.threads, keep ? &result : nullptr);
        if (done) done(out[k]);
        if (keep) {
          const std::pair<long long, int> key{out[k].fit.errors, job.number};
          const std::lock_guard<std::mutex> hold(bestLock);
          // Fewest errors first, then the lowest number: (120, 2) beats both (120, 5) and (131,
          // 1). The kept result thus does not depend on the order in which runs finish.
          if (!bestKey || key < *bestKey) {
            bestKey = key;
            *best = std::move(result);
          }
        }
      } catch (const Cancelled&) {
        errors[k] = std::current_exception();
      } catch (...) {
        errors[k] = std::current_exception();
        if (!runs.allowFailures) stop = true;
        if (done) done(failedRun(job.kind, job.number, job.seed, messageOf(errors[k])));
      }
    }
    --running;
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < sharing.parallel; ++w) workers.emplace_back(worker);
  // The calling thread watches the caller's flag and hands it on to the runs.
  bool cancelled = false;
  // stop alone cannot tell a cancelled call from a failed run, hence the separate cancelled.
  while (running > 0) {
    if (options.cancel != nullptr && options.cancel->load()) {
      cancelled = true;
      stop = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Joining makes the workers' writes visible here, so the slots are read only after it.
  for (std::thread& t : workers) t.join();
  if (cancelled) throw Cancelled("the run was cancelled");

  // Goes by job order, so with several failures the error thrown is that of the earliest job in
  // the list, not of the first to fail.
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (!errors[k]) continue;
    bool wasCancelled = false;
    try {
      std::rethrow_exception(errors[k]);
    } catch (const Cancelled&) {
      wasCancelled = true;
    } catch (...) {
    }
    if (wasCancelled) continue;  // stopped because another run failed
    if (!runs.allowFailures) rethrowNamed(errors[k], jobs[k]);
    out[k] = failedRun(jobs[k].kind, jobs[k].number, jobs[k].seed, messageOf(errors[k]));
  }
  return out;
}

}  // namespace velk::api

namespace velk {

Restarts restarts(const Votes& votes, const Options& options, int count, const RunsOptions& runs) {
  api::requireCount(count, "restarts");
  Restarts r;
  r.masterSeed = api::masterSeedOf(options);
  std::vector<api::Job> jobs;
  // A seed depends on the master seed, the kind and the number, not on count: restart 3 is the
  // same run among 5 as among 50.
  for (int k = 1; k <= count; ++k)
    jobs.push_back({RunKind::kRestart, k, derivedSeed(r.masterSeed, RunKind::kRestart, k), {}});
  std::vector<Replicate> done = api::runJobs(votes, options, jobs, runs, &r.result);
  std::vector<Replicate> complete;
  for (Replicate& d : done) {
    if (d.failed)
      r.failed.push_back(d.number);
    else
      complete.push_back(std::move(d));
  }
  r.summary = summarizeRestarts(complete);
  return r;
}

Bootstrap bootstrap(const Votes& votes, const Options& options, const BootstrapOptions& settings,
                    const RunsOptions& runs) {
  std::string why;
  if (!settings.valid(&why)) throw InputError(why);
  Bootstrap b;
  b.masterSeed = api::masterSeedOf(options);
  const std::vector<int> kept = api::screenedRollCalls(votes, options);
  std::vector<api::Job> jobs;
  for (int k = 1; k <= settings.restarts; ++k)
    jobs.push_back({RunKind::kRestart, k, derivedSeed(b.masterSeed, RunKind::kRestart, k), {}});
  // Replicates draw from the screened roll calls, not from the whole input. Only the restarts
  // compete for b.result, since runJobs keeps no result of another kind.
  for (int k = 1; k <= settings.replicates; ++k)
    jobs.push_back({RunKind::kReplicate, k, derivedSeed(b.masterSeed, RunKind::kReplicate, k),
                    resampledRollCalls(b.masterSeed, k, kept)});
  std::vector<Replicate> done = api::runJobs(votes, options, jobs, runs, &b.result);
  std::vector<Replicate> fullData, drawn;
  for (Replicate& d : done) {
    if (d.failed) continue;
    (d.kind == RunKind::kRestart ? fullData : drawn).push_back(std::move(d));
  }
  b.restarts = summarizeRestarts(fullData);
  // Looked up by number, because dropping failed runs shifts positions. It points into fullData,
  // which must stay unchanged while the calibration below still reads it.
  const auto reference =
      std::find_if(fullData.begin(), fullData.end(), [&](const Replicate& d) { return d.number == b.restarts.kept; });
  b.summary = summarize(*reference, drawn, settings.replicates);
  if (settings.method != Method::kCalibrated) return b;

  // The planted chambers need the kept run: a second round of runs.
  std::vector<Votes> chambers;
  // All chambers are built before the jobs take their addresses; a later push_back could move them
  // and leave the pointers dangling.
  for (int c = 1; c <= settings.chambers; ++c) chambers.push_back(plantedVotes(votes, *reference, b.masterSeed, c));
  jobs.clear();
  for (int k = 1; k <= settings.calibrationRuns(); ++k)
    jobs.push_back({RunKind::kCalibration, k, derivedSeed(b.masterSeed, RunKind::kCalibration, k),
                    calibrationRollCalls(b.masterSeed, settings, k, kept),
                    &chambers[static_cast<std::size_t>(calibrationRun(settings, k).chamber - 1)]});
  done = api::runJobs(votes, options, jobs, runs, nullptr);
  std::vector<Replicate> complete;
  for (Replicate& d : done)
    if (!d.failed) complete.push_back(std::move(d));
  b.summary = calibrated(b.summary, calibrate(*reference, complete, settings));
  return b;
}

Bootstrap bootstrap(const Votes& votes, const Options& options, int replicates, int restartCount,
                    const RunsOptions& runs) {
  BootstrapOptions settings;
  // This method ends after the first round, with no calibration runs.
  settings.method = Method::kRollCalls;
  settings.replicates = replicates;
  settings.restarts = restartCount;
  return bootstrap(votes, options, settings, runs);
}

}  // namespace velk
