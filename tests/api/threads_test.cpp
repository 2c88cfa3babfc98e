// Two calls at once in one process give what the same two calls give one
// after the other: nothing of a run is shared between calls (the eigen
// solves included, which must keep the BLAS on their own thread).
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

}  // namespace
}  // namespace velk::testing
