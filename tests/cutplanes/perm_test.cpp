// perm: the arrangements the sharpening windows walk through.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "cutplanes/sharpen.hpp"

namespace velk::cutplanes {
namespace {

TEST(Perm, ThreeEntriesRunThroughTheSixArrangements) {
  std::int32_t order[3] = {1, 2, 3};
  // perm keeps its place between calls in order and state, so both carry over from call to call,
  // and state starts at all zeros.
  std::int32_t state[3] = {0, 0, 0};
  // The starting arrangement 1, 2, 3 comes last: the first call already moves on to 2, 1, 3, and
  // the sixth returns to the start.
  const std::vector<std::array<std::int32_t, 3>> expected = {{2, 1, 3}, {1, 3, 2}, {3, 1, 2},
                                                             {2, 3, 1}, {3, 2, 1}, {1, 2, 3}};
  for (std::size_t c = 0; c < expected.size(); ++c) {
    perm(3, order, state);
    EXPECT_EQ((std::array<std::int32_t, 3>{order[0], order[1], order[2]}), expected[c]) << "call " << c + 1;
    // state[0] is back at zero only after the sixth call, which is how a caller can tell that the
    // cycle is complete.
    EXPECT_EQ(state[0] == 0, c + 1 == expected.size()) << "call " << c + 1;
  }
}

TEST(Perm, EveryArrangementOnceThenBackToTheStart) {
  for (int n = 2; n <= 5; ++n) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(n)), state(static_cast<std::size_t>(n), 0);
    for (int m = 0; m < n; ++m) order[static_cast<std::size_t>(m)] = m;
    const std::vector<std::int32_t> start = order;
    int factorial = 1;
    for (int m = 2; m <= n; ++m) factorial *= m;
    // The set drops repeats, so n! calls leave n! entries only if no arrangement came twice; for n
    // = 4 that is 24.
    std::set<std::vector<std::int32_t>> seen;
    for (int c = 1; c <= factorial; ++c) {
      perm(n, order.data(), state.data());
      seen.insert(order);
      ASSERT_EQ(state[0] == 0, c == factorial) << "n " << n << " call " << c;
    }
    EXPECT_EQ(order, start) << "n " << n;
    EXPECT_EQ(static_cast<int>(seen.size()), factorial) << "n " << n;
  }
}

}  // namespace
}  // namespace velk::cutplanes
