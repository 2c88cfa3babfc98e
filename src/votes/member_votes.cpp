// The cast votes by roll call and by legislator (see member_votes.hpp).
#include "votes/member_votes.hpp"

#include <algorithm>
#include <cassert>

namespace velk::votes {

// Builds the two orders of the cast votes, by roll call and by legislator. Both factories fill the
// roll-call order first, with voters ascending inside each roll call, and then call index(), which
// derives the legislator order from it. A vote's place in the roll-call arrays is its slot, and
// the start arrays hold one entry more than there are rows, so that row j runs from start[j] up to
// start[j + 1].
MemberVotes MemberVotes::fromMatrix(const VoteMatrix& votes) {
  MemberVotes m;
  m.nLegislators_ = votes.nLegislators;
  m.nRollCalls_ = votes.nRollCalls;
  m.rollCallStart_.assign(static_cast<std::size_t>(votes.nRollCalls) + 1, 0);
  // A first pass counts the votes so that both arrays are allocated once.
  std::size_t total = 0;
  for (int j = 0; j < votes.nRollCalls; ++j) {
    const std::int8_t* v = votes.rollCall(j);
    for (int i = 0; i < votes.nLegislators; ++i) total += v[i] != 0;
  }
  m.voter_.reserve(total);
  m.code_.reserve(total);
  for (int j = 0; j < votes.nRollCalls; ++j) {
    const std::int8_t* v = votes.rollCall(j);
    for (int i = 0; i < votes.nLegislators; ++i)
      if (v[i] != 0) {
        m.voter_.push_back(i);
        m.code_.push_back(v[i]);
      }
    // The end of roll call j is also the start of j + 1; a roll call without votes repeats the
    // previous offset.
    m.rollCallStart_[static_cast<std::size_t>(j) + 1] = m.voter_.size();
  }
  m.index();
  return m;
}

MemberVotes MemberVotes::fromTriples(int nLegislators, int nRollCalls, const std::vector<CastVote>& votes) {
  MemberVotes m;
  m.nLegislators_ = nLegislators;
  m.nRollCalls_ = nRollCalls;
  // A counting sort by roll call, then each roll call's voters in order.
  m.rollCallStart_.assign(static_cast<std::size_t>(nRollCalls) + 1, 0);
  // Counting one place to the right makes the running sum give starts: roll calls 2, 0, 2 count to
  // 0, 1, 0, 2 and sum to 0, 1, 1, 3.
  for (const CastVote& v : votes) ++m.rollCallStart_[static_cast<std::size_t>(v.rollCall) + 1];
  for (int j = 0; j < nRollCalls; ++j)
    m.rollCallStart_[static_cast<std::size_t>(j) + 1] += m.rollCallStart_[static_cast<std::size_t>(j)];
  std::vector<std::size_t> next(m.rollCallStart_.begin(), m.rollCallStart_.end() - 1);
  std::vector<std::size_t> order(votes.size());
  // Each cursor in next moves as its roll call fills. In that example order becomes 1, 0, 2:
  // indices into votes, not the votes themselves.
  for (std::size_t e = 0; e < votes.size(); ++e) order[next[static_cast<std::size_t>(votes[e].rollCall)]++] = e;
  m.voter_.resize(votes.size());
  m.code_.resize(votes.size());
  for (int j = 0; j < nRollCalls; ++j) {
    const auto from = order.begin() + static_cast<std::ptrdiff_t>(m.rollCallBegin(j));
    const auto to = order.begin() + static_cast<std::ptrdiff_t>(m.rollCallEnd(j));
    // The sort is not stable, which is harmless as a legislator appears at most once per roll
    // call.
    std::sort(from, to, [&](std::size_t a, std::size_t b) { return votes[a].legislator < votes[b].legislator; });
    for (auto at = from; at != to; ++at) {
      const std::size_t slot = static_cast<std::size_t>(at - order.begin());
      m.voter_[slot] = votes[*at].legislator;
      m.code_[slot] = votes[*at].code;
    }
  }
  // The sort's order is not held beside the legislator order.
  std::vector<std::size_t>().swap(order);
  m.index();
  return m;
}

// Needs voter_, code_ and rollCallStart_ complete. Voters 1, 0, 1 on roll calls 0, 2, 2 give
// starts 0, 1, 3, roll calls 2, 0, 2 and slots 1, 0, 2.
void MemberVotes::index() {
  const std::size_t total = voter_.size();
  legislatorStart_.assign(static_cast<std::size_t>(nLegislators_) + 1, 0);
  for (std::size_t e = 0; e < total; ++e) ++legislatorStart_[static_cast<std::size_t>(voter_[e]) + 1];
  for (int i = 0; i < nLegislators_; ++i)
    legislatorStart_[static_cast<std::size_t>(i) + 1] += legislatorStart_[static_cast<std::size_t>(i)];
  rollCall_.resize(total);
  legislatorCode_.resize(total);
  slot_.resize(total);
  std::vector<std::size_t> next(legislatorStart_.begin(), legislatorStart_.end() - 1);
  // Roll calls in ascending order, so each legislator's list comes out
  // ascending.
  mostMembers_ = 0;
  for (int j = 0; j < nRollCalls_; ++j) {
    mostMembers_ = std::max(mostMembers_, members(j));
    for (std::size_t e = rollCallBegin(j); e < rollCallEnd(j); ++e) {
      const std::size_t at = next[static_cast<std::size_t>(voter_[e])]++;
      rollCall_[at] = j;
      legislatorCode_[at] = code_[e];
      // The link back to the roll-call order lets data kept per slot be reached from either side.
      slot_[at] = e;
    }
  }
  mostVotes_ = 0;
  for (int i = 0; i < nLegislators_; ++i) mostVotes_ = std::max(mostVotes_, votesOf(i));
  assert(legislatorStart_.back() == total);
}

}  // namespace velk::votes
