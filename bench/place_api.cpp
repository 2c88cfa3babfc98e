// velk-place-bench: new roll calls placed against a fit of the others, set
// beside a full refit that scales them all.
//
//   velk-place-bench VOTEFILE FORMAT NAMELENGTH ROLLCALLS DIMS ITERATIONS
//                    MINVOTES CUTOFF POLARITYROW [--holdout SHARE] [--runs N]
//                    [--warm] [--arithmetic NAME] [--threads N]
//
// The last SHARE of the roll calls (default 0.2) are held out. The full
// refit scales every roll call; the fit on the rest scales the others, and
// placeRollCalls places the held-out ones against its points. Printed: the
// share of the held-out roll calls' votes each classifies correctly (the
// refit's from its own records), and the wall times, N runs each (default
// 5) alternating, with their medians.
//
// With --warm, instead: a cold run of ITERATIONS iterations set beside a
// run of half as many continued from its own result by a warm start for the
// other half; the fits and the wall times (the warm figure is the second
// run alone, and both halves together).
//
// --arithmetic literal|members and --threads N set the runs' options of the
// same names (defaults: the literal arithmetic, the OpenMP default threads).
#include <velk/place.hpp>
#include <velk/velk.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The columns [from, to) of the votes.
velk::Votes columns(const velk::Votes& votes, int from, int to) {
  velk::Votes out(votes.legislators, to - from);
  out.names = votes.names;
  for (int i = 0; i < votes.legislators; ++i)
    for (int j = from; j < to; ++j) out(i, j - from) = votes(i, j);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr,
                 "usage: velk-place-bench VOTEFILE FORMAT NAMELENGTH ROLLCALLS DIMS ITERATIONS MINVOTES CUTOFF "
                 "POLARITYROW [--holdout SHARE] [--runs N] [--warm] [--arithmetic NAME] [--threads N]\n");
    return 2;
  }
  double holdout = 0.2;
  int runs = 5;
  bool warm = false;
  const char* arithmetic = "literal";
  int threads = 0;
  for (int a = 10; a < argc; ++a) {
    if (std::strcmp(argv[a], "--holdout") == 0 && a + 1 < argc) {
      holdout = std::strtod(argv[++a], nullptr);
    } else if (std::strcmp(argv[a], "--warm") == 0) {
      warm = true;
    } else if (std::strcmp(argv[a], "--arithmetic") == 0 && a + 1 < argc) {
      arithmetic = argv[++a];
    } else if (std::strcmp(argv[a], "--threads") == 0 && a + 1 < argc) {
      threads = std::max(0, std::atoi(argv[++a]));
    } else if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++a]));
    } else {
      std::fprintf(stderr, "velk-place-bench: unexpected argument '%s'\n", argv[a]);
      return 2;
    }
  }
  try {
    const velk::Votes votes = velk::readVotes(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    velk::Options o;
    o.dimensions = std::atoi(argv[5]);
    o.iterations = std::atoi(argv[6]);
    o.minVotes = std::atoi(argv[7]);
    o.lopsidedCutoff = std::strtof(argv[8], nullptr);
    o.polarityLegislator1 = o.polarityLegislator2 = std::atoi(argv[9]);
    o.seed = 60700;
    velk::setOption(o, "arithmetic", arithmetic);
    o.threads = threads;
    if (warm) {
      velk::Options half = o;
      half.iterations = o.iterations / 2;
      std::vector<double> coldTimes, firstTimes, warmTimes;
      velk::Fit cold, first, continued;
      for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        cold = velk::scale(votes, o).fit;
        coldTimes.push_back(seconds(start));
        start = std::chrono::steady_clock::now();
        const velk::Result earlier = velk::scale(votes, half);
        firstTimes.push_back(seconds(start));
        first = earlier.fit;
        half.iterations = o.iterations - half.iterations;
        start = std::chrono::steady_clock::now();
        continued = velk::scale(votes, half, earlier).fit;
        warmTimes.push_back(seconds(start));
        // Each run as it ends: a long case leaves its figures behind.
        std::fprintf(stderr, "run %d: cold %.3f s (%lld errors), first half %.3f s, warm %.3f s (%lld errors)\n", r + 1,
                     coldTimes.back(), cold.errors, firstTimes.back(), warmTimes.back(), continued.errors);
        half.iterations = o.iterations / 2;
      }
      std::printf("cold, %d iterations: %lld errors (correct %.4f, APRE %.4f), median %.3f s\n", o.iterations,
                  cold.errors, cold.correct, cold.apre, median(coldTimes));
      std::printf("cold, %d iterations: %lld errors (correct %.4f), median %.3f s\n", o.iterations / 2, first.errors,
                  first.correct, median(firstTimes));
      std::printf("warm, %d more: %lld errors (correct %.4f, APRE %.4f), median %.3f s (%.1f%% of the cold run)\n",
                  o.iterations - o.iterations / 2, continued.errors, continued.correct, continued.apre,
                  median(warmTimes), 100.0 * median(warmTimes) / median(coldTimes));
      return 0;
    }
    const int split = votes.rollCalls - static_cast<int>(holdout * votes.rollCalls + 0.5);
    if (split < 1 || split >= votes.rollCalls) {
      std::fprintf(stderr, "velk-place-bench: --holdout leaves no roll call on one side\n");
      return 2;
    }
    const velk::Votes rest = columns(votes, 0, split), held = columns(votes, split, votes.rollCalls);

    std::vector<double> refitTimes, restTimes, placeTimes;
    long long refitErrors = 0, refitVotes = 0, placedErrors = 0, placedVotes = 0;
    int compared = 0;
    for (int r = 0; r < runs; ++r) {
      auto start = std::chrono::steady_clock::now();
      const velk::Result full = velk::scale(votes, o);
      refitTimes.push_back(seconds(start));
      start = std::chrono::steady_clock::now();
      const velk::Result fitted = velk::scale(rest, o);
      restTimes.push_back(seconds(start));
      start = std::chrono::steady_clock::now();
      const velk::RollCallPlacement placed = velk::placeRollCalls(fitted, held);
      placeTimes.push_back(seconds(start));
      if (r > 0) continue;
      // The held-out roll calls both classify: kept by the refit and placed.
      for (int j = 0; j < held.rollCalls; ++j) {
        const velk::RollCall& c = full.rollCalls[static_cast<std::size_t>(split + j)];
        const velk::PlacedRollCall& p = placed.rollCalls[static_cast<std::size_t>(j)];
        if (!c.kept || !p.placed) continue;
        ++compared;
        refitErrors += c.errors;
        refitVotes += c.yeas + c.nays;
        placedErrors += p.errors;
        placedVotes += p.yeas + p.nays;
      }
    }
    const double refitShare = 1.0 - static_cast<double>(refitErrors) / static_cast<double>(refitVotes);
    const double placedShare = 1.0 - static_cast<double>(placedErrors) / static_cast<double>(placedVotes);
    std::printf("held out: the last %d of %d roll calls; %d of them compared\n", votes.rollCalls - split,
                votes.rollCalls, compared);
    std::printf("correct share of their votes: full refit %.4f (%lld errors), placed %.4f (%lld errors)\n", refitShare,
                refitErrors, placedShare, placedErrors);
    std::printf(
        "median wall time over %d runs: full refit %.3f s, fit of the rest %.3f s, placement %.3f s "
        "(%.1f%% of the refit)\n",
        runs, median(refitTimes), median(restTimes), median(placeTimes),
        100.0 * median(placeTimes) / median(refitTimes));
    return 0;
  } catch (const velk::Error& e) {
    std::fprintf(stderr, "velk-place-bench: %s\n", e.what());
    return 1;
  }
}
