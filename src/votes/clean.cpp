// clean: screening of lopsided roll calls and legislators with too few votes.
#include "votes/clean.hpp"

#include <algorithm>
#include <array>

#include "numeric/threads.hpp"
#include "votes/vote_codes.hpp"

namespace velk::votes {

// clean
//   raw             in   the records as read: nRecords x nRollCalls input codes
//                        0-9 and the names
//   lopsidedCutoff  in   a roll call is kept when its minority share, in double
//                        precision, is strictly above the single-precision cutoff
//   minVotes        in   a legislator is kept when his yeas plus nays over all
//                        roll calls read are strictly above it
// Returns the retained legislators and roll calls in file order, the votes
// recoded to 1, 6, 0 and the tally recounted over the retained legislators.
Screened clean(const RawVotes& raw, float lopsidedCutoff, int minVotes) {
  const int nRead = raw.nRecords;
  const int nRcRead = raw.nRollCalls;
  const int nameLength = raw.nameLength;

  // Counts over everything read: a legislator's test sees the lopsided roll
  // calls too, a roll call's test sees the legislators who are dropped.
  std::vector<int> rcYea(nRcRead, 0), rcNay(nRcRead, 0);
  std::vector<int> legYea(nRead, 0), legNay(nRead, 0);
  std::array<std::uint8_t, 256> yeaOf{}, nayOf{};
  for (int c = 0; c < 256; ++c) {
    yeaOf[c] = isYea(static_cast<std::int8_t>(c)) ? 1 : 0;
    nayOf[c] = isNay(static_cast<std::int8_t>(c)) ? 1 : 0;
  }
  // The counts are integers, so the threads may split them any way: each
  // legislator's counts by row, each roll call's by a band of columns.
  numeric::parallelFor(nRead, 2.0 * nRcRead, [&](int i) {
    const std::int8_t* row = raw.codes.data() + static_cast<std::size_t>(i) * nRcRead;
    int y = 0, n = 0;
    for (int j = 0; j < nRcRead; ++j) {
      y += yeaOf[static_cast<std::uint8_t>(row[j])];
      n += nayOf[static_cast<std::uint8_t>(row[j])];
    }
    legYea[i] = y;
    legNay[i] = n;
  });
  constexpr int kColumnBand = 4096;
  numeric::parallelFor((nRcRead + kColumnBand - 1) / kColumnBand, 2.0 * kColumnBand * nRead, [&](int band) {
    const int j0 = band * kColumnBand, j1 = std::min(nRcRead, j0 + kColumnBand);
    int* ry = rcYea.data();
    int* rn = rcNay.data();
    for (int i = 0; i < nRead; ++i) {
      const std::int8_t* row = raw.codes.data() + static_cast<std::size_t>(i) * nRcRead;
      for (int j = j0; j < j1; ++j) {
        ry[j] += yeaOf[static_cast<std::uint8_t>(row[j])];
        rn[j] += nayOf[static_cast<std::uint8_t>(row[j])];
      }
    }
  });

  // The share test depends on the roll call alone, so one list serves every
  // retained legislator's walk.
  std::vector<int> keptRollCalls;
  for (int j = 0; j < nRcRead; ++j) {
    int votes = rcYea[j] + rcNay[j];
    double share = votes == 0 ? 0.0 : static_cast<double>(std::min(rcYea[j], rcNay[j])) / static_cast<double>(votes);
    if (share > static_cast<double>(lopsidedCutoff)) keptRollCalls.push_back(j);
  }

  std::vector<int> keptLegislators;
  for (int i = 0; i < nRead; ++i)
    if (keptByVotes(legYea[i] + legNay[i], minVotes)) keptLegislators.push_back(i);

  Screened s;
  s.nLegislators = static_cast<int>(keptLegislators.size());
  // The report counts roll calls from the retained legislators' walks, so with
  // no legislator retained no roll call is counted either way.
  s.nRollCalls = s.nLegislators > 0 ? static_cast<int>(keptRollCalls.size()) : 0;
  s.nRead = nRead;
  s.nRollCallsRead = nRcRead;
  s.nRollCallsRejected = s.nLegislators > 0 ? nRcRead - s.nRollCalls : 0;
  const int nLeg = s.nLegislators;
  const int nRc = s.nRollCalls;

  s.names.resize(static_cast<std::size_t>(nLeg) * nameLength);
  for (int r = 0; r < nLeg; ++r)
    std::copy_n(raw.name(keptLegislators[r]), nameLength, s.names.data() + static_cast<std::size_t>(r) * nameLength);

  // Compaction: the input is one record after another, the matrix one roll
  // call after another; a block of legislators at a time keeps both sides in
  // cache.
  s.votes.resize(nLeg, nRc);
  std::array<std::int8_t, 256> screened{};
  for (int c = 0; c < 256; ++c) screened[c] = screenedCode(static_cast<std::int8_t>(c));
  constexpr int kBlock = 64;
  numeric::parallelFor((nLeg + kBlock - 1) / kBlock, 2.0 * kBlock * nRc, [&](int block) {
    const int r0 = block * kBlock;
    std::array<const std::int8_t*, kBlock> rows{};
    const int nb = std::min(nLeg - r0, kBlock);
    for (int b = 0; b < nb; ++b)
      rows[b] = raw.codes.data() + static_cast<std::size_t>(keptLegislators[r0 + b]) * nRcRead;
    for (int k = 0; k < nRc; ++k) {
      std::int8_t* col = s.votes.rollCall(k) + r0;
      const int j = keptRollCalls[k];
      for (int b = 0; b < nb; ++b) col[b] = screened[static_cast<std::uint8_t>(rows[b][j])];
    }
  });

  s.tally.position.resize(nRc);
  s.tally.yeas.resize(nRc);
  s.tally.nays.resize(nRc);
  numeric::parallelFor(nRc, 2.0 * nLeg, [&](int k) {
    const std::int8_t* col = s.votes.rollCall(k);
    int y = 0, n = 0;
    for (int r = 0; r < nLeg; ++r) {
      y += col[r] == kYea;
      n += col[r] == kNay;
    }
    s.tally.position[k] = keptRollCalls[k] + 1;
    s.tally.yeas[k] = y;
    s.tally.nays[k] = n;
  });

  s.legislatorRows = std::move(keptLegislators);
  return s;
}

// cleanCast: the same rule over the cast votes of a long table.
Screened cleanCast(int nRecords, int nRollCalls, int nameLength, const std::vector<char>& names,
                   std::vector<CastVote>&& votes, float lopsidedCutoff, int minVotes) {
  const int nRead = nRecords, nRcRead = nRollCalls;
  std::vector<int> rcYea(nRcRead, 0), rcNay(nRcRead, 0), legYea(nRead, 0), legNay(nRead, 0);
  {
    // Each thread counts its chunks of the table into its own tallies, which
    // are then added up: whole counts, the same on any number of threads.
    struct Tallies {
      std::vector<int> rcYea, rcNay, legYea, legNay;
      bool used = false;
    };
    const auto nVotes = static_cast<std::int64_t>(votes.size());
    const int threads = numeric::threadsFor(4.0 * static_cast<double>(nVotes));
    std::vector<Tallies> tallies(static_cast<std::size_t>(std::max(threads, 1)));
    numeric::forChunks(nVotes, numeric::chunkFor(nVotes, 4.0, threads), threads,
                       [&](std::int64_t b, std::int64_t e, int thread) {
                         Tallies& t = tallies[static_cast<std::size_t>(thread)];
                         if (!t.used) {
                           t.used = true;
                           t.rcYea.assign(nRcRead, 0);
                           t.rcNay.assign(nRcRead, 0);
                           t.legYea.assign(nRead, 0);
                           t.legNay.assign(nRead, 0);
                         }
                         for (std::int64_t q = b; q < e; ++q) {
                           const CastVote& v = votes[static_cast<std::size_t>(q)];
                           const std::int8_t c = screenedCode(v.code);
                           if (c == kYea) {
                             ++t.rcYea[v.rollCall];
                             ++t.legYea[v.legislator];
                           } else if (c == kNay) {
                             ++t.rcNay[v.rollCall];
                             ++t.legNay[v.legislator];
                           }
                         }
                       });
    for (const Tallies& t : tallies) {
      if (!t.used) continue;  // a thread that found no chunk
      for (int j = 0; j < nRcRead; ++j) {
        rcYea[j] += t.rcYea[j];
        rcNay[j] += t.rcNay[j];
      }
      for (int i = 0; i < nRead; ++i) {
        legYea[i] += t.legYea[i];
        legNay[i] += t.legNay[i];
      }
    }
  }
  std::vector<int> rollCallIndex(nRcRead, -1), keptRollCalls;
  for (int j = 0; j < nRcRead; ++j) {
    const int cast = rcYea[j] + rcNay[j];
    const double share =
        cast == 0 ? 0.0 : static_cast<double>(std::min(rcYea[j], rcNay[j])) / static_cast<double>(cast);
    if (share > static_cast<double>(lopsidedCutoff)) {
      rollCallIndex[j] = static_cast<int>(keptRollCalls.size());
      keptRollCalls.push_back(j);
    }
  }
  std::vector<int> legislatorIndex(nRead, -1), keptLegislators;
  for (int i = 0; i < nRead; ++i)
    if (keptByVotes(legYea[i] + legNay[i], minVotes)) {
      legislatorIndex[i] = static_cast<int>(keptLegislators.size());
      keptLegislators.push_back(i);
    }

  Screened s;
  s.nLegislators = static_cast<int>(keptLegislators.size());
  s.nRollCalls = s.nLegislators > 0 ? static_cast<int>(keptRollCalls.size()) : 0;
  s.nRead = nRead;
  s.nRollCallsRead = nRcRead;
  s.nRollCallsRejected = s.nLegislators > 0 ? nRcRead - s.nRollCalls : 0;
  s.names.resize(static_cast<std::size_t>(s.nLegislators) * nameLength);
  for (int r = 0; r < s.nLegislators; ++r)
    std::copy_n(names.data() + static_cast<std::size_t>(keptLegislators[r]) * nameLength, nameLength,
                s.names.data() + static_cast<std::size_t>(r) * nameLength);

  // The retained votes, renumbered, in place.
  std::size_t kept = 0;
  for (const CastVote& v : votes) {
    const std::int8_t c = screenedCode(v.code);
    const int i = legislatorIndex[v.legislator], j = rollCallIndex[v.rollCall];
    if (c == kNotCast || i < 0 || j < 0 || s.nRollCalls == 0) continue;
    votes[kept++] = CastVote{i, j, c};
  }
  votes.resize(kept);
  s.cast = MemberVotes::fromTriples(s.nLegislators, s.nRollCalls, votes);
  std::vector<CastVote>().swap(votes);

  s.tally.position.resize(s.nRollCalls);
  s.tally.yeas.assign(s.nRollCalls, 0);
  s.tally.nays.assign(s.nRollCalls, 0);
  numeric::parallelFor(s.nRollCalls, s.nRollCalls > 0 ? 2.0 * static_cast<double>(kept) / s.nRollCalls : 0.0,
                       [&](int k) {
                         s.tally.position[k] = keptRollCalls[k] + 1;
                         for (std::size_t e = s.cast.rollCallBegin(k); e < s.cast.rollCallEnd(k); ++e)
                           (s.cast.codes()[e] == kYea ? s.tally.yeas[k] : s.tally.nays[k]) += 1;
                       });
  s.legislatorRows = std::move(keptLegislators);
  return s;
}

}  // namespace velk::votes
