// The votes each legislator cast (see cast_votes.hpp).
#include "legislators/cast_votes.hpp"

#include <algorithm>

#include "numeric/threads.hpp"
#include "votes/vote_codes.hpp"

namespace velk::legislators {

namespace {

// Legislators per block of the parallel gathering: one cache line of every
// roll call's column.
constexpr int kBlock = 64;

}  // namespace

// CastVoteLists
//
// Two passes over the matrix, each in blocks of adjacent legislators so that
// every column is read a cache line at a time: the counts, then the lists.
CastVoteLists::CastVoteLists(const VoteMatrix& votes) {
  const int n = votes.nLegislators;
  const int nRc = votes.nRollCalls;
  const int nBlocks = (n + kBlock - 1) / kBlock;
  std::vector<std::size_t> count(static_cast<std::size_t>(n) + 1, 0);
  numeric::parallelFor(nBlocks, 2.0 * kBlock * nRc, [&](int b) {
    const int lo = b * kBlock, hi = std::min(n, lo + kBlock);
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* column = votes.rollCall(j);
      for (int i = lo; i < hi; ++i) count[static_cast<std::size_t>(i) + 1] += column[i] != votes::kNotCast;
    }
  });
  offset_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) offset_[i + 1] = offset_[i] + count[i + 1];
  rollCall_.resize(offset_[n]);
  vote_.resize(offset_[n]);
  numeric::parallelFor(nBlocks, 4.0 * kBlock * nRc, [&](int b) {
    const int lo = b * kBlock, hi = std::min(n, lo + kBlock);
    std::size_t next[kBlock];
    for (int i = lo; i < hi; ++i) next[i - lo] = offset_[i];
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* column = votes.rollCall(j);
      for (int i = lo; i < hi; ++i) {
        if (column[i] == votes::kNotCast) continue;
        const std::size_t at = next[i - lo]++;
        rollCall_[at] = j;
        vote_[at] = column[i];
      }
    }
  });
}

CastVotes castVotesOf(const VoteMatrix& votes, int legislator, std::vector<std::int32_t>& rollCalls,
                      std::vector<std::int8_t>& castVotes) {
  rollCalls.clear();
  castVotes.clear();
  for (int j = 0; j < votes.nRollCalls; ++j) {
    const std::int8_t v = votes.at(legislator, j);
    if (v == votes::kNotCast) continue;
    rollCalls.push_back(j);
    castVotes.push_back(v);
  }
  return {static_cast<int>(rollCalls.size()), rollCalls.data(), castVotes.data()};
}

}  // namespace velk::legislators
