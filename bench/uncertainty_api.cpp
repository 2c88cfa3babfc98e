// velk-uncertainty-bench: the wall time of restarts() and bootstrap() on the
// bundled example, with the runs side by side on one thread each or one
// after another on all threads.
//
//   velk-uncertainty-bench EXAMPLEDIR [--dims D] [--replicates R] [--restarts S]
//                          [--parallel P] [--threads T] [--runs N]
//
// P runs side by side with T threads each (P 0: the library's own choice).
// Prints each call's wall time and the restarts' errors.
#include <velk/uncertainty.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: velk-uncertainty-bench EXAMPLEDIR [--dims D] [--replicates R] [--restarts S] "
                 "[--parallel P] [--threads T] [--runs N]\n");
    return 2;
  }
  int dims = 2, replicates = 200, restartCount = 50, runs = 1;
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
      const velk::Bootstrap b = velk::bootstrap(votes, o, replicates, 1, pool);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("bootstrap %d: %.2f s, replicate errors median %.0f (%.0f to %.0f)\n", replicates, s,
                  b.summary.errors.median, b.summary.errors.min, b.summary.errors.max);
    }
    std::fflush(stdout);
  }
  return 0;
}
