// velk-uncertainty-bench: the wall time of restarts() and bootstrap() on the
// bundled example, with the runs side by side on one thread each or one
// after another on all threads.
//
//   velk-uncertainty-bench EXAMPLEDIR [--dims D] [--replicates R] [--restarts S]
//                          [--parallel P] [--threads T] [--runs N] [--calibrated C]
//
// P runs side by side with T threads each (P 0: the library's own choice).
// The bootstrap is the plain one over roll calls, or with --calibrated C the
// calibrated one with C planted chambers (of 30 replicates each).
// Prints each call's wall time and the restarts' errors.
#include <velk/uncertainty.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: velk-uncertainty-bench EXAMPLEDIR [--dims D] [--replicates R] [--restarts S] "
                 "[--parallel P] [--threads T] [--runs N] [--calibrated C]\n");
    return 2;
  }
  int dims = 2, replicates = 200, restartCount = 50, runs = 1, chambers = 0;
  velk::RunsOptions pool;
  velk::Options o;
  for (int a = 2; a + 1 < argc; a += 2) {
    const int v = std::atoi(argv[a + 1]);
    if (!std::strcmp(argv[a], "--dims"))
      dims = v;
    else if (!std::strcmp(argv[a], "--replicates"))
      replicates = v;
    else if (!std::strcmp(argv[a], "--restarts"))
      restartCount = v;
    else if (!std::strcmp(argv[a], "--parallel"))
      pool.parallel = v;
    else if (!std::strcmp(argv[a], "--threads"))
      o.threads = v;
    else if (!std::strcmp(argv[a], "--runs"))
      runs = v;
    else if (!std::strcmp(argv[a], "--calibrated"))
      chambers = v;
  }
  const velk::Votes votes = velk::readVotes(std::string(argv[1]) + "/s109.vot", "(36A1,645I1)", 36, 645);
  o.dimensions = dims;
  o.minVotes = 20;
  o.lopsidedCutoff = 0.025f;
  o.polarityLegislator1 = o.polarityLegislator2 = 41;
  o.seed = 20061;
  using Clock = std::chrono::steady_clock;
  for (int run = 0; run < runs; ++run) {
    if (restartCount > 0) {
      const auto t0 = Clock::now();
      const velk::Restarts r = velk::restarts(votes, o, restartCount, pool);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      long long lo = r.summary.runs[0].fit.errors, hi = lo;
      for (const auto& row : r.summary.runs) {
        lo = std::min(lo, row.fit.errors);
        hi = std::max(hi, row.fit.errors);
      }
      std::printf("restarts %d: %.2f s, errors %lld to %lld, kept restart %d\n", restartCount, s, lo, hi,
                  r.summary.kept);
    }
    if (replicates > 0) {
      const auto t0 = Clock::now();
      velk::BootstrapOptions settings;
      settings.method = chambers > 0 ? velk::Method::kCalibrated : velk::Method::kRollCalls;
      settings.replicates = replicates;
      settings.chambers = std::max(1, chambers);
      const velk::Bootstrap b = velk::bootstrap(votes, o, settings, pool);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("bootstrap %d (%s): %.2f s, replicate errors median %.0f (%.0f to %.0f)", replicates,
                  velk::methodName(settings.method), s, b.summary.errors.median, b.summary.errors.min,
                  b.summary.errors.max);
      for (double f : b.summary.calibration.factor) std::printf(", factor %.3f", f);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
