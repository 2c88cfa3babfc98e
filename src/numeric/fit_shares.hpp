// The shares the fit records print: the error and correct shares of a fit,
// the proportional reduction of error (PRE of one roll call, APRE of a
// whole fit), and the majority-based fit of the one-dimensional refinement.
//
// Two roundings of a quotient of counts occur: the fit records divide the
// two counts in single precision (share); the screening report and the eigen
// start divide in double and round the quotient once (roundedShare). They
// agree while both counts are below 2^24 (a quotient of two floats rounded
// through double is the correctly rounded float quotient), and part beyond,
// where share rounds the counts themselves first.
#pragma once

namespace velk::numeric {

// numerator / denominator, both rounded to single precision and divided
// there; 0 when the denominator is 0.
constexpr float share(long long numerator, long long denominator) {
  return denominator != 0 ? static_cast<float>(numerator) / static_cast<float>(denominator) : 0.0f;
}

// numerator / denominator divided in double and rounded once to single
// precision; 0 when the denominator is 0.
constexpr float roundedShare(long long numerator, long long denominator) {
  return denominator != 0 ? static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator))
                          : 0.0f;
}

// Proportional reduction of error: (minority - errors) / minority, where
// minority counts the votes on the minority side (of one roll call for its
// PRE, of all roll calls for the APRE). 0 without a minority vote.
constexpr float pre(long long errors, long long minority) { return share(minority - errors, minority); }

// The correct fraction of one legislator's votes, (votes - errors) / votes;
// 0 without a vote.
constexpr float correctFraction(long long errors, long long votes) { return share(votes - errors, votes); }

// What a fit without a classified vote prints as its correct share. Every
// phase record and the final pass print 0 (a share of nothing); the closing
// record of a one-dimensional run prints the complement of its error share,
// 1. Such a fit needs a screened matrix without a cast vote: the legislators
// kept for their votes on roll calls that screening dropped.
enum class EmptyFit { kZeroCorrect, kComplementCorrect };

struct FitShares {
  float error = 0.0f;    // errors / votes
  float correct = 0.0f;  // 1 - error
  float apre = 0.0f;     // pre(errors, minorityTotal)
};

// fitShares
//
//   errors         in  misclassified votes of the fit
//   votes          in  classified votes of the fit
//   minorityTotal  in  votes on the minority side of their roll call, over
//                      all roll calls
//   empty          in  the correct share when votes is 0 (see EmptyFit)
//
// The APRE is guarded by its own denominator alone. Within a roll-call
// phase that is the same as guarding it by the votes too (a minority total
// other than 0 means a roll call with a yea and a nay, so votes are
// classified), but the final pass of a run without an iteration has no
// phase votes and prints the APRE of no errors, 1.
constexpr FitShares fitShares(long long errors, long long votes, long long minorityTotal,
                              EmptyFit empty = EmptyFit::kZeroCorrect) {
  FitShares f;
  f.error = share(errors, votes);
  if (votes != 0 || empty == EmptyFit::kComplementCorrect) f.correct = 1.0f - f.error;
  f.apre = pre(errors, minorityTotal);
  return f;
}

// The fit of a step of the one-dimensional refinement, from its majority:
// PC = 1 - errors / votes, MJ = majority / votes and the APRE from those two
// shares, (PC - MJ) / (1 - MJ). Worked out from the shares, that APRE can
// differ in its last bits from pre(), which works from the counts.
struct MajorityFit {
  float correct = 1.0f;   // PC
  float majority = 1.0f;  // MJ
  float apre = 0.0f;
};

//   votes     in  classified votes of the step
//   errors    in  misclassified votes
//   majority  in  votes on the majority side of their roll call
// A step without a classified vote (every roll call one-sided) has nothing
// to misclassify: it reports a perfect fit with no reduction of error, and
// so does a step whose majority share is 1.
constexpr MajorityFit majorityFit(long long votes, long long errors, long long majority) {
  MajorityFit f;
  if (votes <= 0) return f;
  const float t = static_cast<float>(votes);
  f.correct = 1.0f - static_cast<float>(errors) / t;
  f.majority = static_cast<float>(majority) / t;
  const float denominator = 1.0f - f.majority;
  f.apre = denominator != 0.0f ? (f.correct - f.majority) / denominator : 0.0f;
  return f;
}

}  // namespace velk::numeric
