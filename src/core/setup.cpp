// The driver's set-up between the eigen start and the outer iterations (see
// setup.hpp).
#include "core/setup.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cutplanes/rsort.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "votes/vote_codes.hpp"

namespace velk::core {

using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// Rebuilds, from the cast votes and the fit, the records that the eigen start takes from a matrix:
// a shares line, two status lines and a twenty-row table, each sent to both the console and the
// detailed log. It also leaves fit.leading in s.eigenvalues, so it is more than a printer and has
// to run before anything reads them.
void reportCastStart(RunState& s, const start::CastStartFit& fit, records::Streams& out) {
  static const records::Format sharesLine = records::Format::parse("(3F10.4)");
  static const records::Format statusLine = records::Format::parse(records::kSolverStatusRecord);
  static const records::Format tableRow = records::Format::parse(records::kEigenvalueRecord);
  const votes::MemberVotes& cast = s.cast;
  const int n = cast.nLegislators(), nRc = cast.nRollCalls();
  // The shares as the eigen start takes them from the matrix.
  long long allCast = 0, allYea = 0;
  double sumP = 0.0, sumQ = 0.0;
  for (int j = 0; j < nRc; ++j) {
    long long yeas = 0;
    for (std::size_t e = cast.rollCallBegin(j); e < cast.rollCallEnd(j); ++e) yeas += cast.codes()[e] == kYea;
    allCast += cast.members(j);
    allYea += yeas;
    // Each roll call adds its own yea share with equal weight, whatever its number of votes;
    // allYea and allCast pool the votes for the overall share. With 9 of 10 yea and 10 of 90 yea,
    // the mean is about 0.506 but the overall share is 0.19.
    sumP += numeric::roundedShare(yeas, cast.members(j));
  }
  for (int i = 0; i < n; ++i) {
    long long yeas = 0;
    const std::int8_t* codes = cast.codesOf(i);
    for (int q = 0; q < cast.votesOf(i); ++q) yeas += codes[q] == kYea;
    sumQ += numeric::roundedShare(yeas, cast.votesOf(i));
  }
  // With no roll call or no legislator the mean is set to 0, which avoids a division by zero.
  const float meanP = nRc == 0 ? 0.0f : static_cast<float>(sumP / nRc);
  const float meanQ = n == 0 ? 0.0f : static_cast<float>(sumQ / n);
  const std::string shares = sharesLine.write({meanP, meanQ, numeric::roundedShare(allYea, allCast)});
  out.write(records::kConsole, shares);
  out.write(records::kLog23, shares);
  const std::string status = statusLine.write({s.nDims, n, 0, 0});
  // The matrix eigen start reports two solver statuses, so the line goes out twice here to keep
  // the same number of records. Both status fields are 0.
  for (int twice = 0; twice < 2; ++twice) {
    out.write(records::kLog23, status);
    out.write(records::kConsole, status);
  }
  const int kept = static_cast<int>(fit.leading.size());
  double cumulative = 0.0;
  // The table has twenty rows however many values were kept. With a trace of 50 and leading values
  // 20 and 10, rows 1 and 2 show 40 and 20 percent with cumulative 40 and 60; rows 3 to 20 show 0
  // and a cumulative that stays at 60.
  for (int t = 1; t <= 20; ++t) {
    const float value = t <= kept ? static_cast<float>(fit.leading[static_cast<std::size_t>(t - 1)]) : 0.0f;
    const float percent = fit.trace != 0.0 ? static_cast<float>(100.0 * value / fit.trace) : 0.0f;
    cumulative += percent;
    const std::string row = tableRow.write({t, value, percent, static_cast<float>(cumulative), 0.0f, 0.0f, 0.0f});
    out.write(records::kLog23, row);
    out.write(records::kConsole, row);
  }
  // Stored in reverse: the value printed in row 1 of the table becomes the last element of
  // s.eigenvalues.
  s.eigenvalues.assign(fit.leading.rbegin(), fit.leading.rend());
}

// Runs twice in a multi-dimensional run: before the polarity is applied, and again at the start of
// the outer iterations, where it overwrites the refined first coordinates with the eigenvectors'
// own.
void pointsFromEigenvectors(RunState& s) {
  const int n = s.nLegislators;
  // The vectors lie column after column, n values each, so the size tells how many dimensions they
  // cover. With 100 legislators, 200 values and three dimensions, kept is 2 and the third
  // coordinate of every point is set to 0.
  const int kept = n == 0 ? 0 : static_cast<int>(s.eigenvectors.size() / static_cast<std::size_t>(n));
  for (int k = 0; k < s.nDims; ++k)
    for (int i = 0; i < n; ++i) s.points(i, k) = k < kept ? s.eigenvectors[static_cast<std::size_t>(k) * n + i] : 0.0f;
}

// Fixes the sign of the first two dimensions by one legislator each. The legislator numbers are
// 1-based and are not checked here, so the caller must have validated them against the screened
// count.
void applyPolarity(RunState& s, const RunParameters& p) {
  const int n = s.nLegislators;
  auto flipColumn = [&](int k) {
    for (int i = 0; i < n; ++i) s.points(i, k) = -s.points(i, k);
    // A warm start's planes turn with the points.
    for (std::size_t j = static_cast<std::size_t>(k); j < s.startNormals.size(); j += static_cast<std::size_t>(s.nDims))
      s.startNormals[j] = -s.startNormals[j];
    // The stored eigenvectors must turn as well, because the outer iterations read the points from
    // them again and would otherwise undo the flip. A column that the vectors do not hold has
    // nothing to turn.
    if (static_cast<std::size_t>(k + 1) * n > s.eigenvectors.size()) return;
    float* v = s.eigenvectors.data() + static_cast<std::size_t>(k) * n;
    for (int i = 0; i < n; ++i) v[i] = -v[i];
  };
  // Both readings come before either flip.
  const float a = s.points(p.polarityLegislator1 - 1, 0);
  // In one dimension the second polarity legislator is not looked up, and the 0 put in its place
  // triggers no flip.
  const float b = s.nDims >= 2 ? s.points(p.polarityLegislator2 - 1, 1) : 0.0f;
  // The two tests have opposite signs: the first legislator ends at or below 0 on dimension one,
  // the second at or above 0 on dimension two. A coordinate of exactly 0 leaves its column as it
  // is.
  if (a > 0.0f) flipColumn(0);
  if (b < 0.0f) flipColumn(1);
}

void reportCoordinates(const RunState& s, records::Streams& out) {
  static const records::Format meansFormat = records::Format::parse("(' COORDINATE MEANS',25F7.3)");
  static const records::Format rowFormat = records::Format::parse("(I4,25F7.3)");
  const int n = s.nLegislators, d = s.nDims;
  std::vector<double> sums(d, 0.0), cross(static_cast<std::size_t>(d) * d, 0.0);
  for (int i = 0; i < n; ++i) {
    const float* x = s.points.row(i);
    for (int k = 0; k < d; ++k) {
      sums[k] += x[k];
      // These are raw sums of products, neither centred on the means nor divided by n. Widening
      // one factor first forms each product in double.
      for (int l = 0; l < d; ++l) cross[static_cast<std::size_t>(k) * d + l] += double(x[k]) * x[l];
    }
  }
  std::vector<records::Value> means;
  for (int k = 0; k < d; ++k) means.emplace_back(static_cast<float>(sums[k] / n));
  out.write(records::kConsole, meansFormat.write(means));
  for (int k = 0; k < d; ++k) {
    std::vector<records::Value> row{k + 1};
    for (int l = 0; l < d; ++l) row.emplace_back(static_cast<float>(cross[static_cast<std::size_t>(k) * d + l]));
    out.write(records::kLog23, rowFormat.write(row));
  }
}

// Fills s.imputed in two passes: first each legislator's nearest neighbours on the first two
// coordinates, then each missing vote from the votes those neighbours cast. Neighbour votes are
// read from s.votes, which stays unchanged, so an imputed vote cannot influence another and the
// roll calls can be done in any order.
void imputeVotes(RunState& s) {
  const int n = s.nLegislators, nRc = s.nRollCalls;
  constexpr int kNeighbours = 10;
  // With fewer than ten legislators the rest of each neighbour row keeps its initial 0, which
  // would pass for legislator 0; both the copy and the vote walk therefore stop at this length.
  const int walk = std::min(kNeighbours, n);
  // The neighbour order depends only on the legislator, so it is computed
  // once per legislator rather than once per vote; rsort's order of equal
  // distances is kept.
  std::vector<std::int32_t> nearest(static_cast<std::size_t>(n) * kNeighbours, 0);
  struct Lists {
    std::vector<float> distance;
    std::vector<std::int32_t> ids;
  };
  numeric::PerThread<Lists> lists(numeric::threadBudget());
  numeric::parallelFor(n, 16.0 * n, [&](int i, int thread) {
    // A cancelled item leaves its neighbour row at zero. The check after the loop throws before
    // any such row is used.
    if (s.cancelRequested()) return;
    Lists& l = lists.get(thread, [n] { return Lists{std::vector<float>(n), std::vector<std::int32_t>(n)}; });
    std::vector<float>& distance = l.distance;
    std::vector<std::int32_t>& ids = l.ids;
    const float xi1 = s.points(i, 0), xi2 = s.nDims >= 2 ? s.points(i, 1) : 0.0f;
    // The scratch lists are reused by later legislators on the same thread and the sort reorders
    // them, so distances and ids are both filled afresh. Squared distances suffice, since only
    // their order matters.
    for (int m = 0; m < n; ++m) {
      const double d1 = double(s.points(m, 0)) - xi1;
      const double d2 = (s.nDims >= 2 ? double(s.points(m, 1)) : 0.0) - xi2;
      distance[m] = static_cast<float>(d1 * d1 + d2 * d2);
      ids[m] = m;
    }
    cutplanes::rsort(distance.data(), n, ids.data());
    std::copy(ids.begin(), ids.begin() + walk, nearest.begin() + static_cast<std::ptrdiff_t>(i) * kNeighbours);
  });
  s.stopIfCancelled();

  s.imputed.resize(n, nRc);
  std::atomic<long long> missing{0};
  numeric::parallelFor(nRc, 4.0 * n, [&](int j) {
    const std::int8_t* v = s.votes.rollCall(j);
    std::int8_t* out = s.imputed.rollCall(j);
    long long missingHere = 0;
    for (int i = 0; i < n; ++i) {
      if (v[i] != kNotCast) {
        out[i] = v[i];
        continue;
      }
      ++missingHere;
      const std::int32_t* nb = nearest.data() + static_cast<std::size_t>(i) * kNeighbours;
      int present = 0, yeas = 0, nays = 0;
      // The first six neighbours are always read when there are that many. If they are missing,
      // yea, missing, missing, nay, yea, the walk ends at the sixth with two yeas to one nay and
      // gives yea. With one present vote among the six, it goes on until a second turns up or the
      // list ends.
      for (int q = 0; q < walk; ++q) {
        // A legislator can be in their own list, at distance 0, but their vote on this roll call
        // is the missing one and so counts for nothing.
        const std::int8_t vote = v[nb[q]];
        if (vote != kNotCast) {
          ++present;
          if (vote == kYea) ++yeas;
          if (vote == kNay) ++nays;
        }
        // Positions are 1-based in the rule: stop from the sixth on once two
        // present votes are in.
        if (q + 1 >= 6 && present >= 2) break;
      }
      // A tie becomes a yea, and so does a vote for which no listed neighbour has one, since 0 >=
      // 0 holds.
      out[i] = yeas >= nays ? kYea : kNay;
    }
    // Counting locally and adding once per roll call keeps threads off the shared counter. Relaxed
    // order is enough because only the total is read, after the loop.
    missing.fetch_add(missingHere, std::memory_order_relaxed);
  });
  s.missingCount = missing.load();
}

void reportMissing(const RunState& s, records::Streams& out) {
  // Widened before multiplying: 60000 legislators by 50000 roll calls make 3000000000 cells,
  // beyond a 32-bit int. s.missingCount must already be set, by the imputation or from the cast
  // votes.
  const long long cells = static_cast<long long>(s.nLegislators) * s.nRollCalls;
  // Either count can reach the cells of the matrix.
  const records::Format f = records::Format::parse(records::withVoteCountWidth(
      "(' TOTAL NONMISSING AND MISSING OBSERVATIONS',2I8)", records::voteCountWidth(cells)));
  const std::string line = f.write({cells - s.missingCount, s.missingCount});
  out.write(records::kLog23, line);
  out.write(records::kConsole, line);
}

namespace {

constexpr std::array<const char*, 10> kMarginLabels = {"50 - 55   ", "56 - 60   ", "61 - 65   ", "66 - 70   ",
                                                       "71 - 75   ", "76 - 80   ", "81 - 85   ", "86 - 90   ",
                                                       "91 - 95   ", "96 - 99.5 "};

// Upper bounds of the margin classes as single-precision constants: 0.65f lies
// just below 13/20, so a margin of exactly 13/20 falls in the class above.
constexpr std::array<float, 10> kMarginUpper = {0.55f, 0.60f, 0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f, 0.995f};

// The margin class (0-based) of a majority share, or -1 above the last class.
int marginClass(double margin) {
  // Only this class includes its lower bound; the others start just above the previous upper
  // bound. A margin of 11/20 falls here, while 111/200, or 0.555, goes to the class labelled 56 -
  // 60.
  if (margin >= 0.50 && margin <= static_cast<double>(kMarginUpper[0])) return 0;
  for (int c = 1; c < 10; ++c)
    if (margin > static_cast<double>(kMarginUpper[c - 1]) && margin <= static_cast<double>(kMarginUpper[c])) return c;
  // A unanimous roll call, margin 1.0, ends here.
  return -1;
}

// A quotient of two counts as a stored single-precision value; 0 when the
// denominator is 0 (no retained roll call, or no vote on any of them).
float shareOf(long long num, long long den) { return numeric::roundedShare(num, den); }

}  // namespace

void reportScreening(const votes::Screened& s, float lopsidedCutoff, int minVotes, records::Streams& out) {
  const int nRead = s.nRead, nRcRead = s.nRollCallsRead, nRcRejected = s.nRollCallsRejected;
  static const records::Format rollCallLine = records::Format::parse(records::kRollCallsReadRecord);
  const records::Format legislatorLine = records::Format::parse(records::legislatorsReadLayout(nRead));
  static const records::Format distributionTitle = records::Format::parse("('  DISTRIBUTION OF SCALABLE ROLL CALLS')");
  static const records::Format classRow = records::Format::parse("(I4,1X,A10,I5,F7.3)");
  const int nLeg = s.nLegislators, nRc = s.nRollCalls;
  out.write(records::kLog23, rollCallLine.write({nRcRead, nRcRejected, nRc, lopsidedCutoff}));
  out.write(records::kLog23, legislatorLine.write({nRead, nRead - nLeg, nLeg, minVotes}));

  std::array<int, 10> classCount{};
  long long sumMajority = 0, sumVotes = 0;
  for (int k = 0; k < nRc; ++k) {
    int y = s.tally.yeas[k], n = s.tally.nays[k];
    if (y + n == 0) continue;  // no margin to classify; adds nothing to the sums
    int majority = std::max(y, n);
    // The average margin pools votes instead of averaging roll calls: 60 to 40 and 9 to 1 give 69
    // of 110, about 0.627, not 0.75.
    sumMajority += majority;
    sumVotes += y + n;
    int c = marginClass(static_cast<double>(majority) / static_cast<double>(y + n));
    // Roll calls above the last class are left out of the table but stay in the sums and in the
    // denominator nRc, so the printed shares can add up to less than 1.
    if (c >= 0) ++classCount[c];
  }

  out.write(records::kLog23, distributionTitle.write({}));
  for (int c = 0; c < 10; ++c)
    out.write(records::kLog23, classRow.write({c + 1, kMarginLabels[c], classCount[c], shareOf(classCount[c], nRc)}));

  // Counts of votes at their width (records/run_layout.hpp).
  const records::Format averageLine = records::Format::parse(
      records::withVoteCountWidth("(' AVERAGE MAJORITY MARGIN= ',2I8,F9.5)", records::voteCountWidth(sumVotes)));
  std::string average = averageLine.write({sumMajority, sumVotes, shareOf(sumMajority, sumVotes)});
  out.write(records::kLog23, average);
  out.write(records::kConsole, average);
}

namespace {

// A step record's layout with its counts of votes at the width `castVotes`
// needs (see records/run_layout.hpp).
records::Format stepLayout(std::string_view layout, long long castVotes) {
  // Parsed on each call, unlike the static formats, because the width depends on the number of
  // votes.
  return records::Format::parse(records::withVoteCountWidth(layout, records::voteCountWidth(castVotes)));
}

}  // namespace

void RefinementRecords::rollCallStep(const start::OrvikRollCallStep& step) {
  const numeric::MajorityFit& f = step.fit;
  if (nDims_ >= 2) {
    const records::Format fmt = stepLayout("(I4,I5,2I8,6F7.3)", step.castVotes);
    // This layout prints votes before errors; the one-dimensional records below print errors
    // before votes.
    out_.write(records::kConsole | records::kLog23, fmt.write({step.step, step.lines, step.votes, step.errors,
                                                               f.correct, f.majority, f.apre, step.low, step.high}));
    return;
  }
  const records::Format logFmt = stepLayout("(I3,' ROLL CALLS ',I3,2I8,5F9.5)", step.castVotes);
  const records::Format consoleFmt = stepLayout("(I3,' ROLL CALLS ',I3,2I8,5F7.3)", step.castVotes);
  const float wrong = 1.0f - f.correct;
  // The two logs share a layout but not a content: kLog21 leaves out the majority share that
  // kLog23 carries, so the value after the correct share differs between them.
  out_.write(records::kLog21, logFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.apre}));
  out_.write(records::kLog23,
             logFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.majority, f.apre}));
  out_.write(records::kConsole,
             consoleFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.apre}));
}

void RefinementRecords::legislatorStep(const start::OrvikLegislatorStep& step) {
  const numeric::MajorityFit& f = step.fit;
  if (nDims_ >= 2) {
    const records::Format fmt = stepLayout("(I4,I5,2I8,6F7.3)", step.castVotes);
    out_.write(records::kConsole | records::kLog23,
               fmt.write({step.step, step.lines, step.votes, step.errors, f.correct, f.majority, f.apre, step.a, step.b,
                          step.r2}));
    return;
  }
  const records::Format logFmt = stepLayout("(I3,' LEGISLATORS',I3,2I8,8F9.5)", step.castVotes);
  const records::Format consoleFmt = stepLayout("(I3,' LEGISLATORS',I3,2I8,6F7.3)", step.castVotes);
  const float wrong = 1.0f - f.correct;
  // kLog21 and the console print this root, whereas kLog23 prints the squared value itself along
  // with step.a and step.b.
  const float r = std::sqrt(step.r2);
  out_.write(records::kLog21, logFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.apre, r}));
  out_.write(records::kLog23, logFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.majority,
                                            f.apre, step.a, step.b, step.r2}));
  out_.write(records::kConsole,
             consoleFmt.write({step.step, nDims_, step.errors, step.votes, wrong, f.correct, f.apre, r}));
}

void RefinementRecords::voteCountMismatch(int counted, int rollCalls) {
  static const records::Format fmt = records::Format::parse("(' WARNING--MISMATCH ON NUMBER OF VOTES READ',2I5)");
  out_.write(records::kConsole, fmt.write({counted, rollCalls}));
}

void RefinementRecords::errorRateMismatch(int rollCall, float rebuilt, float stored) {
  static const records::Format fmt = records::Format::parse("(' WARNING--MISMATCH ON ERROR PERCENTAGES',I5,2F7.3)");
  out_.write(records::kConsole, fmt.write({rollCall, rebuilt, stored}));
}

// Squared correlation of the positions before and after the refinement, so a mirrored order scores
// as high as the same order.
void reportRSquared(const float* x, const float* y, int n, records::Streams& out) {
  static const records::Format f = records::Format::parse("(' R-SQUARED BEFORE & AFTER ORVIK',F7.3)");
  long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += static_cast<long double>(x[i]) * x[i];
    syy += static_cast<long double>(y[i]) * y[i];
    sxy += static_cast<long double>(x[i]) * y[i];
  }
  // Both terms are scaled by n, which cancels in the quotient. For x = 1, 2, 3 and y = 2, 4, 7,
  // cov is 93 - 78 = 15 and den is 6 * 38 = 228, giving 225 / 228, printed as 0.987. Long double
  // limits the loss of digits in these differences.
  const long double cov = n * sxy - sx * sy;
  const long double den = (n * sxx - sx * sx) * (n * syy - sy * sy);
  // Positions without spread have no correlation to report: 0.
  const float r2 = den > 0 ? static_cast<float>(cov * cov / den) : 0.0f;
  out.write(records::kLog23, f.write({r2}));
}

}  // namespace velk::core
