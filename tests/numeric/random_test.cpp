// The run's random stream: its states, its deviates and its jumps.
#include "numeric/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velk::numeric {
namespace {

constexpr std::int32_t kM = Random::kModulus;
constexpr std::uint64_t kPeriod = static_cast<std::uint64_t>(kM) - 1;

// s c rounded to nearest-even single precision, by integer arithmetic alone:
// the 55-bit product s (2^24 - 1) is cut to 24 significant bits.
float referenceDeviate(std::int32_t s) {
  std::uint64_t p = static_cast<std::uint64_t>(s) * ((1u << 24) - 1);
  int shift = 0;
  while ((p >> shift) >= (std::uint64_t{1} << 24)) ++shift;
  std::uint64_t q = p >> shift;
  if (shift > 0) {
    const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1u) != 0)) ++q;
  }
  // q < 2^25 is exact in float; scaling by powers of two is exact here.
  float value = static_cast<float>(q);
  for (int i = 0; i < shift; ++i) value *= 2.0f;
  return value * 0x1p-55f;
}

// The state that one draw turns into `target`.
std::int32_t predecessor(std::int32_t target) {
  Random r(target);
  r.jump(kPeriod - 1);
  return r.state();
}

TEST(Random, TenThousandthStateFromSeedOne) {
  // The published check value of the minimal standard generator.
  Random r(1);
  for (int i = 0; i < 10000; ++i) r.rnunf();
  EXPECT_EQ(r.state(), 1043618065);
}

TEST(Random, FirstStatesFromSeedOne) {
  Random r(1);
  r.rnunf();
  EXPECT_EQ(r.state(), 16807);
  r.rnunf();
  EXPECT_EQ(r.state(), 282475249);
  r.rnunf();
  EXPECT_EQ(r.state(), 1622650073);
}

TEST(Random, DeviateIsTheStateTimesCRoundedOnce) {
  Random r(1);
  for (int i = 0; i < 200000; ++i) {
    const float u = r.rnunf();
    ASSERT_EQ(u, referenceDeviate(r.state())) << "state " << r.state();
  }
}

TEST(Random, DeviateIsNotRoundedTwice) {
  // The only states of the period at which s c rounded first to double and
  // then to float lands one float higher than the once-rounded product.
  struct Case {
    std::int32_t state;
    float deviate;
  };
  const Case cases[] = {
      {553648129, 0x1.07fffep-2f},
      {1090519041, 0x1.03fffep-1f},
      {1107296258, 0x1.07fffep-1f},
  };
  for (const Case& c : cases) {
    Random r(predecessor(c.state));
    EXPECT_EQ(r.rnunf(), c.deviate) << "state " << c.state;
    EXPECT_EQ(r.state(), c.state);
  }
}

TEST(Random, DeviatesStayInsideTheOpenIntervalAtTheExtremeStates) {
  Random low(predecessor(1));
  const float smallest = low.rnunf();
  EXPECT_EQ(low.state(), 1);
  EXPECT_EQ(smallest, 0x1.fffffep-32f);  // c itself
  EXPECT_GT(smallest, 0.0f);

  Random high(predecessor(kM - 1));
  const float largest = high.rnunf();
  EXPECT_EQ(high.state(), kM - 1);
  EXPECT_EQ(largest, 0x1.fffffep-1f);  // 1 - 2^-24
  EXPECT_LT(largest, 1.0f);
}

TEST(Random, JumpAgreesWithStepping) {
  const std::vector<std::uint64_t> counts = {0, 1, 2, 3, 5, 17, 64, 127, 1000, 4097, 65536, 250001};
  for (std::int32_t seed : {1, 2, 16807, 123456789, kM - 2, kM - 1}) {
    for (std::uint64_t k : counts) {
      Random stepped(seed);
      for (std::uint64_t i = 0; i < k; ++i) stepped.rnunf();
      Random jumped(seed);
      jumped.jump(k);
      ASSERT_EQ(jumped.state(), stepped.state()) << "seed " << seed << " k " << k;
    }
  }
}

TEST(Random, JumpBeyondThePeriodWraps) {
  for (std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{12345}}) {
    Random stepped(42);
    for (std::uint64_t i = 0; i < extra; ++i) stepped.rnunf();
    Random jumped(42);
    jumped.jump(3 * kPeriod + extra);
    EXPECT_EQ(jumped.state(), stepped.state()) << "extra " << extra;
  }
  Random huge(42);
  huge.jump(~std::uint64_t{0});
  Random parts(42);
  parts.jump(~std::uint64_t{0} % kPeriod);
  EXPECT_EQ(huge.state(), parts.state());
}

TEST(Random, JumpsCompose) {
  Random once(987654321);
  once.jump(1000000007ull + 999999937ull);
  Random twice(987654321);
  twice.jump(1000000007ull);
  twice.jump(999999937ull);
  EXPECT_EQ(once.state(), twice.state());
}

TEST(Random, RnsetTakesTheSeedOrTheClock) {
  struct Case {
    std::int32_t seed;
    int hour, minute, second;
    std::int32_t state;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 1},                                        // midnight: the smallest clock state
      {0, 23, 59, 59, 235960},                                // the largest clock state
      {0, 14, 5, 9, 140510},     {143700, 14, 5, 9, 143700},  // a seed ignores the clock
      {kM - 2, 0, 0, 0, kM - 2},
  };
  for (const Case& c : cases) {
    Random r(777);
    r.rnset(c.seed, c.hour, c.minute, c.second);
    EXPECT_EQ(r.state(), c.state) << "seed " << c.seed;
  }
}

TEST(Random, SeedZeroStartsTheStreamFromTheClockState) {
  Random fromClock;
  fromClock.rnset(0, 14, 5, 9);
  Random direct(140510);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fromClock.rnunf(), direct.rnunf());
}

}  // namespace
}  // namespace velk::numeric
