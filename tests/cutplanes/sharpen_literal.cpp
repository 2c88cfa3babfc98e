// The literal sharpening that sharpen is held to (see sharpen_literal.hpp).
#include "sharpen_literal.hpp"

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "cutplanes/sharpen.hpp"

namespace velk::cutplanes::testing {

namespace {

// Votes as the routine folds them: 1..3 yea, 4..6 nay, the rest missing.
int foldVote(std::int8_t v) {
  if (v >= 1 && v <= 3) return 1;
  if (v >= 4 && v <= 6) return 6;
  return 9;
}

}  // namespace

// Each window starts from the points and flags the one before it left, so an accepted exchange
// carries into the next.
void sharpenLiteral(int windowSize, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes,
                    float* points, float* cutPoints, ErrorMatrix& errors) {
  const int k = windowSize;
  const int nLeg = votes.nLegislators;
  const int nRc = votes.nRollCalls;

  // Roll calls without both sides are skipped by every refit and keep the caller's cut points,
  // codes and flags. Having both sides also guarantees at least two votes on the line, which
  // refitAll relies on.
  std::vector<char> twoSided(static_cast<std::size_t>(nRc));
  for (int j = 0; j < nRc; ++j) {
    bool yea = false, nay = false;
    for (int i = 0; i < nLeg; ++i) {
      yea = yea || foldVote(votes.at(i, j)) == 1;
      nay = nay || foldVote(votes.at(i, j)) == 6;
    }
    twoSided[static_cast<std::size_t>(j)] = yea && nay;
  }

  Kel1ptWork work(nLeg + 1);
  std::vector<float> lineX(static_cast<std::size_t>(nLeg + 1));
  std::vector<std::int8_t> lineV(static_cast<std::size_t>(nLeg + 1));
  std::vector<std::int32_t> lineId(static_cast<std::size_t>(nLeg + 1));
  std::vector<float> slot(static_cast<std::size_t>(nLeg));
  std::vector<std::int32_t> sorted(static_cast<std::size_t>(nLeg));
  std::vector<std::int32_t> permuted(static_cast<std::size_t>(nLeg));

  // Step 3.4 for one order: refit every two-sided roll call, return the total.
  auto refitAll = [&]() {
    long long total = 0;
    for (int j = 0; j < nRc; ++j) {
      if (!twoSided[static_cast<std::size_t>(j)]) continue;
      int n = 0;
      for (int q = 0; q < nLeg; ++q) {
        const int x = permuted[static_cast<std::size_t>(q)];
        const int v = foldVote(votes.at(x, j));
        if (v == 9) continue;
        lineX[static_cast<std::size_t>(n)] = slot[static_cast<std::size_t>(q)];
        lineV[static_cast<std::size_t>(n)] = static_cast<std::int8_t>(v);
        lineId[static_cast<std::size_t>(n)] = x;
        ++n;
      }
      // The sentinel sits just past the last voter under id nLeg, which is why the line arrays
      // hold nLeg + 1 entries.
      lineX[static_cast<std::size_t>(n)] = lineX[static_cast<std::size_t>(n - 1)] + 0.01f;
      lineV[static_cast<std::size_t>(n)] = 9;
      lineId[static_cast<std::size_t>(n)] = nLeg;
      ++n;
      const Kel1ptResult r =
          kel1ptLiteral(n, lineX.data(), lineV.data(), lineId.data(), 0, errors.rollCall(j), 1, work);
      cutPoints[j] = r.cutPoint;
      lowCodes[j] = static_cast<std::int8_t>(r.lowCode);
      highCodes[j] = static_cast<std::int8_t>(r.highCode);
      total += r.errors();
    }
    return total;
  };
  // Starts again from points each time, so no ordering builds on the one before. Afterwards
  // sorted[q] is the legislator standing at slot[q].
  auto sortPoints = [&]() {
    for (int i = 0; i < nLeg; ++i) slot[static_cast<std::size_t>(i)] = points[i];
    std::iota(sorted.begin(), sorted.end(), 0);
    rsort(slot.data(), nLeg, sorted.data());
  };
  // Only the occupants change; the coordinates in slot stay put. With w = 1 and ordering {1, 0},
  // sorted {0, 1, 2, 3} becomes permuted {0, 2, 1, 3}.
  auto applyOrdering = [&](const std::int32_t* ordering, int w) {
    permuted = sorted;
    for (int m = 0; m < k; ++m)
      permuted[static_cast<std::size_t>(w + m)] = sorted[static_cast<std::size_t>(w + ordering[m])];
  };

  std::vector<std::uint8_t> copy;
  // The highest position is in no window: five legislators and k = 2 give w = 0, 1, 2, which cover
  // positions 0 to 3. With nLeg <= k nothing is written.
  for (int w = 0; w <= nLeg - k - 1; ++w) {
    copy.assign(errors.data.begin(), errors.data.end());
    // The total to beat comes from the flags as they stand, so it is summed before refitAll
    // overwrites them.
    long long e0 = 0;
    for (int j = 0; j < nRc; ++j)
      for (int i = 0; i < nLeg; ++i) e0 += errors.at(i, j);

    std::int32_t ordering[5], state[5] = {0, 0, 0, 0, 0};
    for (int m = 0; m < k; ++m) ordering[m] = m;
    std::vector<std::vector<std::int32_t>> stored;
    std::vector<long long> totals;
    do {
      perm(k, ordering, state);
      stored.emplace_back(ordering, ordering + k);
      sortPoints();
      applyOrdering(ordering, w);
      totals.push_back(refitAll());
    } while (state[0] != 0);

    std::vector<float> keys(totals.size());
    std::vector<std::int32_t> serial(totals.size());
    for (std::size_t s = 0; s < totals.size(); ++s) {
      keys[s] = static_cast<float>(totals[s]);
      serial[s] = static_cast<std::int32_t>(s);
    }
    // How rsort places equal totals decides which of several best orderings wins; another search
    // for the minimum could pick differently.
    rsort(keys.data(), static_cast<int>(keys.size()), serial.data());
    const auto best = static_cast<std::size_t>(serial[0]);
    // A tie keeps the old order. The cut points and codes then remain those of the last ordering
    // tried; only the flags are put back.
    if (totals[best] < e0) {
      // permuted still holds the last ordering tried, so the winner is rebuilt before its
      // coordinates are handed out and refitted.
      sortPoints();
      applyOrdering(stored[best].data(), w);
      for (int q = 0; q < nLeg; ++q) points[permuted[static_cast<std::size_t>(q)]] = slot[static_cast<std::size_t>(q)];
      refitAll();
    } else {
      // Restore the legislators' flags; the sentinel row is not part of the copy.
      for (int j = 0; j < nRc; ++j)
        for (int i = 0; i < nLeg; ++i)
          errors.at(i, j) =
              copy[static_cast<std::size_t>(j) * static_cast<std::size_t>(errors.ld) + static_cast<std::size_t>(i)];
    }
  }
}

}  // namespace velk::cutplanes::testing
