// The library's vote matrix in the form the scaling reads: the records as a
// vote file gives them (votes::RawVotes).
#pragma once

#include <velk/velk.hpp>

#include "votes/vote_file.hpp"

namespace velk::api {

// rawVotes
//
//   votes  in/out  the caller's matrix; its codes are taken over, not
//                  copied (left empty), its names stay
//
// Returns the same records, the names blank-padded to the longest name (at
// least one character). Throws InputError for sizes that do not match, a
// name count that is neither 0 nor the legislator count, or a code outside
// 0-9 (naming the legislator and the roll call, 0-based).
votes::RawVotes rawVotes(Votes& votes);

}  // namespace velk::api
