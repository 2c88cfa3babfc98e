// Two calls at once in one process give what the same two calls give one
// after the other: nothing of a run is shared between calls (the eigen
// solves included, which must keep the BLAS on their own thread). Thread
// counts are bounded alike for every call, and a call leaves the caller's
// OpenMP setting as it was.
#include <omp.h>

#include <velk/uncertainty.hpp>

#include <functional>
#include <string>
#include <thread>

#include "support.hpp"

namespace velk::testing {
namespace {

TEST(Threads, TwoCallsAtOnceGiveTheResultsOfTwoCallsInTurn) {
  const Votes votes = s109Votes();
  Options a = s109Options(2, 11);
  a.threads = 2;
  Options b = s109Options(2, 22);
  b.threads = 3;
  b.iterations = 4;

  Capture aAlone, bAlone, aTogether, bTogether;
  const Result first = scale(votes, a, &aAlone);
  const Result second = scale(votes, b, &bAlone);

  Result firstTogether, secondTogether;
  std::thread other([&] { secondTogether = scale(votes, b, &bTogether); });
  firstTogether = scale(votes, a, &aTogether);
  other.join();

  expectSameResult(firstTogether, first);
  expectSameResult(secondTogether, second);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(aTogether.text[k], aAlone.text[k]) << "stream " << k;
    EXPECT_EQ(bTogether.text[k], bAlone.text[k]) << "stream " << k;
  }
  // The two calls differ, so a mix-up between them would show.
  EXPECT_NE(aAlone.text[3], bAlone.text[3]);

  // Nor does the thread count of a call change its result.
  a.threads = 1;
  expectSameResult(scale(votes, a), first);
}

// Every count outside 1 .. maxThreads() is an InputError that names the
// setting and the bound, before any work; so is an OpenMP default above it.
TEST(Threads, CountsOutsideTheBoundAreInputErrorsInEveryCall) {
  const Votes votes = s109Votes();
  const int bound = maxThreads();
  const std::string range = "from 1 to " + std::to_string(bound);
  auto expectRefused = [&](const std::function<void()>& call, const std::string& words) {
    try {
      call();
      ADD_FAILURE() << words << ": accepted";
    } catch (const InputError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(words), std::string::npos) << m;
      EXPECT_NE(m.find(range), std::string::npos) << m;
    }
  };
  for (int threads : {-1, bound + 1, 1000000}) {
    Options o = s109Options(1, 5);
    o.threads = threads;
    const std::string shown = "got " + std::to_string(threads);
    expectRefused([&] { scale(votes, o); }, shown);
    expectRefused([&] { restarts(votes, o, 2); }, shown);
    expectRefused([&] { bootstrap(votes, o, 2, 1); }, shown);
    RunsOptions runs;
    runs.parallel = threads;
    o.threads = 1;
    expectRefused([&] { restarts(votes, o, 2, runs); }, "parallel");
  }
  const int saved = omp_get_max_threads();
  omp_set_num_threads(bound + 1);
  Options o = s109Options(1, 5);
  expectRefused([&] { scale(votes, o); }, "OMP_NUM_THREADS");
  expectRefused([&] { restarts(votes, o, 2); }, "OMP_NUM_THREADS");
  omp_set_num_threads(saved);
}

// A call runs on threads of its own and gives the caller's OpenMP count
// back; the bound itself is a count a call may have.
TEST(Threads, ACallLeavesTheCallersOpenMpSettingAsItWas) {
  const Votes votes = s109Votes();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(3);
  Options o = s109Options(1, 5);
  const Result first = scale(votes, o);
  EXPECT_EQ(omp_get_max_threads(), 3);
  o.threads = maxThreads();
  expectSameResult(scale(votes, o), first);
  EXPECT_EQ(omp_get_max_threads(), 3);
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace velk::testing
