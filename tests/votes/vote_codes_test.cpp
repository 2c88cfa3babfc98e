// The vote-code alphabet: every digit of a vote record, its screened code and
// its line code.
#include <gtest/gtest.h>

#include "votes/vote_codes.hpp"

namespace velk::votes {
namespace {

TEST(VoteCodes, EveryDigit) {
  //                     0  1  2  3  4  5  6  7  8  9
  const int screened[] = {0, 1, 1, 1, 6, 6, 6, 0, 0, 0};
  const int line[] = {9, 1, 1, 1, 6, 6, 6, 9, 9, 9};
  for (int digit = 0; digit <= 9; ++digit) {
    EXPECT_EQ(screenedCode(digit), screened[digit]) << digit;
    EXPECT_EQ(lineCode(screenedCode(digit)), line[digit]) << digit;
    EXPECT_EQ(isYea(digit), screened[digit] == kYea) << digit;
    EXPECT_EQ(isNay(digit), screened[digit] == kNay) << digit;
  }
  // Outside the alphabet nothing is a cast vote.
  for (int code : {-1, 10, 127}) EXPECT_EQ(screenedCode(code), kNotCast) << code;
}

}  // namespace
}  // namespace velk::votes
