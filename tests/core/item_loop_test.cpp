// forEachItem: every item's own stream and record buffer, the replay in item
// order, the early end at the lowest stopping item and the cancel point.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/item_loop.hpp"
#include "core/run_data.hpp"
#include "numeric/random.hpp"
#include "numeric/threads.hpp"
#include "records/streams.hpp"

namespace velk::core {
namespace {

constexpr std::int32_t kSeed = 4242;
constexpr int kItems = 60;
constexpr std::uint64_t kDraws = 3;

// Item i's record: its number and the first deviate of its stream.
std::string recordOf(int i, float first) { return std::to_string(i) + " " + std::to_string(first); }

std::string expectedRecords(int upTo) {
  std::string text;
  for (int i = 0; i <= upTo; ++i) {
    numeric::Random r(kSeed);
    r.jump(static_cast<std::uint64_t>(i) * kDraws);
    text += recordOf(i, r.rnunf()) + "\n";
  }
  return text;
}

struct Loop {
  RunState s;
  records::RecordBuffer out;
  std::vector<int> after;
  std::atomic<int> ran{0};

  Loop() { s.rng = numeric::Random(kSeed); }

  // Items listed in stops end the loop; item cancelAt sets the flag.
  int run(std::vector<int> stops = {}, int cancelAt = -1, std::atomic<bool>* flag = nullptr) {
    return forEachItem(
        s, kItems, kDraws, [] { return 0; },
        [&](int i, numeric::Random& rng, int&, records::Streams& log) {
          ++ran;
          log.write(records::kLog23, recordOf(i, rng.rnunf()));
          for (std::uint64_t d = 1; d < kDraws; ++d) (void)rng.rnunf();
          if (i == cancelAt) flag->store(true);
          for (int stop : stops)
            if (i == stop) return true;
          return false;
        },
        out, [&](int i) { after.push_back(i); });
  }
};

class ItemLoop : public ::testing::TestWithParam<int> {
 protected:
  // Every item on every thread, however small the items.
  void SetUp() override { scope_.emplace(GetParam(), 1.0); }
  void TearDown() override { scope_.reset(); }

 private:
  std::optional<numeric::ThreadScope> scope_;
};

TEST_P(ItemLoop, ItemsDrawTheirOwnNumbersAndReplayInOrder) {
  Loop loop;
  EXPECT_EQ(loop.run(), -1);
  EXPECT_EQ(loop.out.text(records::kLog23), expectedRecords(kItems - 1));
  std::vector<int> inOrder(kItems);
  for (int i = 0; i < kItems; ++i) inOrder[i] = i;
  EXPECT_EQ(loop.after, inOrder);
  numeric::Random end(kSeed);
  end.jump(kItems * kDraws);
  EXPECT_EQ(loop.s.rng.state(), end.state());
}

TEST_P(ItemLoop, TheLowestStoppingItemEndsTheLoop) {
  Loop loop;
  EXPECT_EQ(loop.run({41, 17, 23}), 17);
  EXPECT_EQ(loop.out.text(records::kLog23), expectedRecords(17));
  EXPECT_TRUE(loop.after.empty());
  EXPECT_EQ(loop.s.rng.state(), numeric::Random(kSeed).state());
}

TEST_P(ItemLoop, ACancelStartsNoFurtherItemAndThrowsAfterTheLoop) {
  for (int cancelAt : {-1, 9}) {
    Loop loop;
    std::atomic<bool> flag{cancelAt < 0};
    loop.s.cancel = &flag;
    EXPECT_THROW(loop.run({}, cancelAt, &flag), RunCancelled);
    EXPECT_TRUE(loop.out.empty());
    EXPECT_TRUE(loop.after.empty());
    EXPECT_EQ(loop.s.rng.state(), numeric::Random(kSeed).state());
    // On one thread the items run in order: none after the one that set it.
    if (GetParam() == 1) {
      EXPECT_EQ(loop.ran.load(), cancelAt + 1);
    }
    EXPECT_LT(loop.ran.load(), kItems);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ItemLoop, ::testing::Values(1, 4));

}  // namespace
}  // namespace velk::core
