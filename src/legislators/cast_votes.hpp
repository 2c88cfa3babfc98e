// The votes each legislator cast, gathered once from the vote matrix.
//
// The vote matrix keeps one roll call after another, so a legislator's row is
// strided across the whole matrix; in a chamber's history most of it is "not
// a member". The legislator kernels read a legislator's votes again and
// again (every perturbation round, every polytope walk, every recount), so
// each row's cast votes are gathered once into a compact list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/matrix.hpp"

namespace velk::legislators {

// One legislator's cast votes: the roll calls in ascending order and his
// vote (1 or 6, or any other non-zero code) on each.
struct CastVotes {
  int count = 0;
  const std::int32_t* rollCalls = nullptr;
  const std::int8_t* votes = nullptr;
};

// Every legislator's cast votes.
class CastVoteLists {
 public:
  CastVoteLists() = default;
  //   votes  in  the screened vote matrix; read once, on as many threads as
  //              the caller's parallel setting allows (the lists do not
  //              depend on it)
  explicit CastVoteLists(const VoteMatrix& votes);

  CastVotes of(int legislator) const {
    const std::size_t from = offset_[static_cast<std::size_t>(legislator)];
    const std::size_t to = offset_[static_cast<std::size_t>(legislator) + 1];
    return {static_cast<int>(to - from), rollCall_.data() + from, vote_.data() + from};
  }

 private:
  std::vector<std::size_t> offset_;
  std::vector<std::int32_t> rollCall_;
  std::vector<std::int8_t> vote_;
};

// The cast votes of one legislator read from the matrix into caller-owned
// storage, for a caller that has no lists.
//
//   votes       in   the screened vote matrix
//   legislator  in   0-based row
//   rollCalls   out  resized and filled with the roll calls he voted on
//   castVotes   out  resized and filled with his votes on them
// Returns the view on the two vectors.
CastVotes castVotesOf(const VoteMatrix& votes, int legislator, std::vector<std::int32_t>& rollCalls,
                      std::vector<std::int8_t>& castVotes);

}  // namespace velk::legislators
