// The vote-code alphabet: what the digits of a vote record mean, the codes
// of the screened vote matrix, and the code a vote that is not cast takes on
// a line of the cutting-point kernels.
#pragma once

#include <cstdint>

namespace velk::votes {

// The digits of a vote record: 1, 2, 3 kinds of yea; 4, 5, 6 kinds of nay;
// 7, 8, 9 present or not voting; 0 not a member. Neither of the last two
// groups is a cast vote.
constexpr bool isYea(int code) { return code >= 1 && code <= 3; }
constexpr bool isNay(int code) { return code >= 4 && code <= 6; }

// The codes of the screened vote matrix (and of the imputed one, which has
// no kNotCast).
inline constexpr std::int8_t kYea = 1;
inline constexpr std::int8_t kNay = 6;
inline constexpr std::int8_t kNotCast = 0;

// A vote that is not cast on a line handed to kel1pt: it counts neither way
// and is never flagged.
inline constexpr std::int8_t kLineNotCast = 9;

// The screened code of a vote-record digit: kYea, kNay or kNotCast (also
// for any code outside the alphabet).
constexpr std::int8_t screenedCode(int code) { return isYea(code) ? kYea : (isNay(code) ? kNay : kNotCast); }

// The line code of a screened vote: kNotCast becomes kLineNotCast, a cast
// vote keeps its code.
constexpr std::int8_t lineCode(std::int8_t vote) { return vote == kNotCast ? kLineNotCast : vote; }

}  // namespace velk::votes
