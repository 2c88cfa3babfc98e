// The cast votes of a run kept twice, by roll call and by legislator, with
// nothing stored for a vote not cast.
//
// The members arithmetic reads a roll call's voters when it fits the
// roll call's plane and a legislator's roll calls when it places him; in a
// chamber's history most legislators are not members of most roll calls,
// so a legislators x roll calls array would be almost all "not a member".
// Each vote has one slot, its place in the roll-call order; the legislator
// order refers to the same slot, so that one flag per vote serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/matrix.hpp"

namespace velk::votes {

// One cast vote: a legislator, a roll call (0-based) and a code (1 or 6).
struct CastVote {
  std::int32_t legislator = 0;
  std::int32_t rollCall = 0;
  std::int8_t code = 0;
};

class MemberVotes {
 public:
  MemberVotes() = default;

  // From the screened matrix: every entry that is not 0.
  static MemberVotes fromMatrix(const VoteMatrix& votes);
  // From the cast votes in any order; each (legislator, roll call) at most
  // once, indices inside the counts, codes not 0 (the caller checks).
  static MemberVotes fromTriples(int nLegislators, int nRollCalls, const std::vector<CastVote>& votes);

  int nLegislators() const { return nLegislators_; }
  int nRollCalls() const { return nRollCalls_; }
  std::size_t count() const { return voter_.size(); }

  // Roll call j's votes: slots rollCallBegin(j) .. rollCallEnd(j) - 1, their
  // legislators ascending.
  std::size_t rollCallBegin(int j) const { return rollCallStart_[static_cast<std::size_t>(j)]; }
  std::size_t rollCallEnd(int j) const { return rollCallStart_[static_cast<std::size_t>(j) + 1]; }
  int members(int j) const { return static_cast<int>(rollCallEnd(j) - rollCallBegin(j)); }
  // The legislator and the code of a slot.
  const std::int32_t* voters() const { return voter_.data(); }
  const std::int8_t* codes() const { return code_.data(); }

  // Legislator i's votes: his roll calls ascending, his codes on them and
  // the slot of each.
  int votesOf(int i) const {
    return static_cast<int>(legislatorStart_[static_cast<std::size_t>(i) + 1] -
                            legislatorStart_[static_cast<std::size_t>(i)]);
  }
  const std::int32_t* rollCallsOf(int i) const {
    return rollCall_.data() + legislatorStart_[static_cast<std::size_t>(i)];
  }
  const std::int8_t* codesOf(int i) const {
    return legislatorCode_.data() + legislatorStart_[static_cast<std::size_t>(i)];
  }
  const std::size_t* slotsOf(int i) const { return slot_.data() + legislatorStart_[static_cast<std::size_t>(i)]; }

  // The most votes of one roll call, and of one legislator.
  int mostMembers() const { return mostMembers_; }
  int mostVotes() const { return mostVotes_; }

 private:
  // Fills the legislator order from the roll-call order.
  void index();

  int nLegislators_ = 0;
  int nRollCalls_ = 0;
  int mostMembers_ = 0;
  int mostVotes_ = 0;
  std::vector<std::size_t> rollCallStart_;    // nRollCalls + 1
  std::vector<std::int32_t> voter_;           // per slot
  std::vector<std::int8_t> code_;             // per slot
  std::vector<std::size_t> legislatorStart_;  // nLegislators + 1
  std::vector<std::int32_t> rollCall_;        // legislator order
  std::vector<std::int8_t> legislatorCode_;   // legislator order
  std::vector<std::size_t> slot_;             // legislator order: the vote's slot
};

}  // namespace velk::votes
