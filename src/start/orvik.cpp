// orvik: one-dimensional refinement of the starting configuration.
#include "start/orvik.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/cancel.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "votes/vote_codes.hpp"

namespace velk::start {
namespace {

using cutplanes::Kel1ptResult;
using cutplanes::Kel1ptWork;
using votes::kNay;
using votes::kYea;

// A vote that is not cast, on the lines and in the class tables.
constexpr std::int8_t kMissing = votes::kLineNotCast;

// Sentinel offset above the last real point of a line: it gives kel1pt a
// candidate cut above every point, so "everyone below" is always on offer.
constexpr float kSentinelGap = 0.01f;

// Longest refinement: eight cycles of two steps.
constexpr int kMaxSteps = 16;

// Folds any input digit into the three vote classes: kYea, kNay, kMissing.
inline std::int8_t voteClass(std::int8_t code) { return votes::lineCode(votes::screenedCode(code)); }

// Work storage of one line (one roll call or one legislator). Each thread that
// builds lines needs its own; nothing in it survives from one line to the next.
struct LineWork {
  std::vector<float> projections;
  std::vector<std::int8_t> codes;
  std::vector<std::int32_t> ids;
  std::vector<std::int8_t> classes;   // the item's vote classes, by legislator or roll call
  std::vector<std::uint64_t> ranked;  // a legislator's votes by the rank of their cuts
  Kel1ptWork kernel;

  LineWork(int maxPoints, int maxClasses)
      : projections(static_cast<std::size_t>(maxPoints)),
        codes(static_cast<std::size_t>(maxPoints)),
        ids(static_cast<std::size_t>(maxPoints)),
        classes(static_cast<std::size_t>(maxClasses)),
        ranked(static_cast<std::size_t>(maxClasses)),
        kernel(maxPoints) {}
};

// Each legislator's cast votes, roll call and vote class in roll-call order,
// read from the matrix once: the matrix stores a legislator's row strided,
// and every legislator step reads every row.
struct CastRows {
  std::vector<std::size_t> offset;  // legislator i's votes are offset[i] .. offset[i + 1] - 1
  std::vector<std::int32_t> rollCall;
  std::vector<std::int8_t> voteClasses;

  explicit CastRows(const VoteMatrix& votes);
  // The same lists from the cast votes (already by legislator).
  explicit CastRows(const votes::MemberVotes& cast);
};

CastRows::CastRows(const votes::MemberVotes& cast) : offset(static_cast<std::size_t>(cast.nLegislators()) + 1, 0) {
  const int nLeg = cast.nLegislators();
  for (int i = 0; i < nLeg; ++i)
    offset[static_cast<std::size_t>(i) + 1] =
        offset[static_cast<std::size_t>(i)] + static_cast<std::size_t>(cast.votesOf(i));
  rollCall.resize(offset[static_cast<std::size_t>(nLeg)]);
  voteClasses.resize(rollCall.size());
  for (int i = 0; i < nLeg; ++i) {
    const std::size_t at = offset[static_cast<std::size_t>(i)];
    std::copy_n(cast.rollCallsOf(i), cast.votesOf(i), rollCall.begin() + static_cast<std::ptrdiff_t>(at));
    for (int q = 0; q < cast.votesOf(i); ++q)
      voteClasses[at + static_cast<std::size_t>(q)] = voteClass(cast.codesOf(i)[q]);
  }
}

CastRows::CastRows(const VoteMatrix& votes) : offset(static_cast<std::size_t>(votes.nLegislators) + 1, 0) {
  const int nLeg = votes.nLegislators, nRc = votes.nRollCalls;
  // Bands of legislators, each read down every roll call's column and
  // written only by its own thread.
  constexpr int kBand = 1024;
  const int nBands = (nLeg + kBand - 1) / kBand;
  const numeric::Work bandWork = 2.0 * kBand * nRc;
  numeric::parallelFor(nBands, bandWork, [&](int band) {
    const int i0 = band * kBand, i1 = std::min(nLeg, i0 + kBand);
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* column = votes.rollCall(j);
      for (int i = i0; i < i1; ++i) offset[static_cast<std::size_t>(i) + 1] += voteClass(column[i]) != kMissing;
    }
  });
  for (int i = 0; i < nLeg; ++i) offset[static_cast<std::size_t>(i) + 1] += offset[static_cast<std::size_t>(i)];
  rollCall.resize(offset[static_cast<std::size_t>(nLeg)]);
  voteClasses.resize(rollCall.size());
  numeric::parallelFor(nBands, 2.0 * bandWork, [&](int band) {
    const int i0 = band * kBand, i1 = std::min(nLeg, i0 + kBand);
    std::vector<std::size_t> next(offset.begin() + i0, offset.begin() + i1);
    for (int j = 0; j < nRc; ++j) {
      const std::int8_t* column = votes.rollCall(j);
      for (int i = i0; i < i1; ++i) {
        const std::int8_t c = voteClass(column[i]);
        if (c == kMissing) continue;
        const std::size_t at = next[static_cast<std::size_t>(i - i0)]++;
        rollCall[at] = j;
        voteClasses[at] = c;
      }
    }
  });
}

// What the roll-call step keeps per roll call. Every slot is written only by
// the line of its own roll call.
struct RollCallTables {
  std::vector<int> step;  // the last step that went through the roll call
  std::vector<int> yeaCount, nayCount;
  std::vector<std::uint8_t> oneSided;
  std::vector<float> cut;
  std::vector<int> correctLow, correctHigh, errorLow, errorHigh;
  std::vector<float> errorRate;

  explicit RollCallTables(int n)
      : step(n, 0),
        yeaCount(n),
        nayCount(n),
        oneSided(n),
        cut(n),
        correctLow(n),
        correctHigh(n),
        errorLow(n),
        errorHigh(n),
        errorRate(n) {}
};

// Per legislator of the legislator step: new position, counts of his line and
// his votes on the majority side.
struct LegislatorTables {
  std::vector<float> newPosition;
  std::vector<int> votes, errors, majority;

  explicit LegislatorTables(int n) : newPosition(n), votes(n), errors(n), majority(n) {}
};

using numeric::MajorityFit;

// The votes of a roll call as the refinement reads them: the matrix's
// column, or the roll call's cast votes (with each legislator's rank in the
// sorted positions, to lay them out in that order).
struct RollCallSource {
  const VoteMatrix* votes = nullptr;
  const votes::MemberVotes* cast = nullptr;
  const std::int32_t* rank = nullptr;  // cast only: legislator i's place in the sorted positions
};

// Roll-call step s for roll call j: counts its yeas and nays, and unless it
// is one-sided, hands the votes in sorted order of the positions to kel1pt.
// Reads only shared inputs; writes only roll call j's slots and column j of
// errors (none when errors is null).
void cutRollCall(int j, int s, const RollCallSource& source, int nLeg, const float* sortedPositions,
                 const std::int32_t* sortedIds, RollCallTables& rc, std::int8_t* lowCodes, std::int8_t* highCodes,
                 ErrorMatrix* errors, LineWork& w) {
  rc.step[j] = s;
  int yea = 0;
  int nay = 0;
  int n = 0;
  if (source.votes != nullptr) {
    const std::int8_t* column = source.votes->rollCall(j);
    for (int i = 0; i < nLeg; ++i) {
      const std::int8_t c = voteClass(column[i]);
      w.classes[i] = c;
      yea += c == kYea;
      nay += c == kNay;
    }
    if (yea > 0 && nay > 0)
      for (int m = 0; m < nLeg; ++m) {
        const std::int32_t id = sortedIds[m];
        const std::int8_t c = w.classes[id];
        if (c == kMissing) continue;
        w.projections[n] = sortedPositions[m];
        w.codes[n] = c;
        w.ids[n] = id;
        ++n;
      }
  } else {
    // The voters by their rank: the order in which the matrix's walk down
    // the sorted positions meets them.
    const votes::MemberVotes& cast = *source.cast;
    std::uint64_t* ranked = w.ranked.data();
    int t = 0;
    for (std::size_t e = cast.rollCallBegin(j); e < cast.rollCallEnd(j); ++e) {
      const std::int8_t c = voteClass(cast.codes()[e]);
      if (c == kMissing) continue;
      yea += c == kYea;
      nay += c == kNay;
      ranked[t++] = (static_cast<std::uint64_t>(source.rank[cast.voters()[e]]) << 8) | static_cast<std::uint8_t>(c);
    }
    if (yea > 0 && nay > 0) {
      std::sort(ranked, ranked + t);
      for (int q = 0; q < t; ++q) {
        const int m = static_cast<int>(ranked[q] >> 8);
        w.projections[n] = sortedPositions[m];
        w.codes[n] = static_cast<std::int8_t>(static_cast<std::uint8_t>(ranked[q]));
        w.ids[n] = sortedIds[m];
        ++n;
      }
    }
  }
  rc.yeaCount[j] = yea;
  rc.nayCount[j] = nay;
  rc.oneSided[j] = yea == 0 || nay == 0;
  if (rc.oneSided[j]) return;

  w.projections[n] = w.projections[n - 1] + kSentinelGap;
  w.codes[n] = kMissing;
  w.ids[n] = nLeg;  // the spare row of the error matrix
  ++n;

  const Kel1ptResult r = cutplanes::kel1pt(n, w.projections.data(), w.codes.data(), w.ids.data(), 0,
                                           errors != nullptr ? errors->rollCall(j) : nullptr, 1, w.kernel);
  rc.cut[j] = r.cutPoint;
  rc.correctLow[j] = r.correctLow;
  rc.correctHigh[j] = r.correctHigh;
  rc.errorLow[j] = r.errorLow;
  rc.errorHigh[j] = r.errorHigh;
  rc.errorRate[j] = r.errorRate;
  lowCodes[j] = static_cast<std::int8_t>(r.lowCode);
  highCodes[j] = static_cast<std::int8_t>(r.highCode);
}

// Legislator step for legislator i: lays his votes out along the sorted cuts,
// coded by the side of each cut his vote belongs on, and lets kel1pt (polarity
// fixed) place him. Reads only shared inputs; writes only legislator i's slots
// and row i of errors (none when errors is null).
void placeLegislator(int i, const CastRows& cast, int nRc, const float* positions, const std::int8_t* lowCodes,
                     const std::int8_t* highCodes, const RollCallTables& rc, const float* sortedCuts,
                     const std::int32_t* sortedCutIds, const std::int32_t* cutRank, LegislatorTables& leg,
                     ErrorMatrix* errors, LineWork& w) {
  int n = 0;
  int majority = 0;
  // His votes in the order of the sorted cuts (m the rank of roll call j's
  // cut), those of one-sided roll calls left out.
  auto lay = [&](int m, std::int8_t c) {
    const std::int32_t j = sortedCutIds[m];
    if ((c == kNay && rc.yeaCount[j] < rc.nayCount[j]) || (c == kYea && rc.yeaCount[j] >= rc.nayCount[j])) ++majority;
    // A vote predicted below the cut puts the legislator below it: the cut
    // lies above his point, which the fixed polarity calls a nay (6).
    std::int8_t code = kMissing;
    if (c == lowCodes[j])
      code = kNay;
    else if (c == highCodes[j])
      code = kYea;
    if (code == kMissing) return;
    w.projections[n] = sortedCuts[m];
    w.codes[n] = code;
    w.ids[n] = j;
    ++n;
  };
  const std::size_t from = cast.offset[static_cast<std::size_t>(i)];
  const std::size_t to = cast.offset[static_cast<std::size_t>(i) + 1];
  const int k = static_cast<int>(to - from);
  if (4 * k < nRc) {
    // A member of few roll calls: his votes sorted by rank.
    std::uint64_t* ranked = w.ranked.data();
    int t = 0;
    for (std::size_t q = from; q < to; ++q) {
      const std::int32_t j = cast.rollCall[q];
      if (rc.oneSided[j]) continue;
      ranked[t++] = (static_cast<std::uint64_t>(cutRank[j]) << 8) | static_cast<std::uint8_t>(cast.voteClasses[q]);
    }
    std::sort(ranked, ranked + t);
    for (int q = 0; q < t; ++q)
      lay(static_cast<int>(ranked[q] >> 8), static_cast<std::int8_t>(static_cast<std::uint8_t>(ranked[q])));
  } else {
    std::int8_t* classes = w.classes.data();
    std::fill(classes, classes + nRc, kMissing);
    for (std::size_t q = from; q < to; ++q) {
      const std::int32_t j = cast.rollCall[q];
      classes[j] = rc.oneSided[j] ? kMissing : cast.voteClasses[q];
    }
    for (int m = 0; m < nRc; ++m) {
      const std::int8_t c = classes[sortedCutIds[m]];
      if (c != kMissing) lay(m, c);
    }
  }
  leg.majority[i] = majority;

  if (n == 0) {
    // No classified vote: nothing can move him, and kel1pt needs a vote to
    // rate its candidates. He keeps his position and counts nothing.
    leg.newPosition[i] = positions[i];
    leg.votes[i] = 0;
    leg.errors[i] = 0;
    return;
  }
  w.projections[n] = w.projections[n - 1] + kSentinelGap;
  w.codes[n] = kMissing;
  w.ids[n] = nRc;  // never written: mode 1 leaves the sentinel's flag alone
  ++n;

  const Kel1ptResult r = cutplanes::kel1pt(n, w.projections.data(), w.codes.data(), w.ids.data(), 1,
                                           errors != nullptr ? &errors->at(i, 0) : nullptr,
                                           errors != nullptr ? static_cast<std::ptrdiff_t>(errors->ld) : 1, w.kernel);
  leg.newPosition[i] = r.cutPoint;
  leg.votes[i] = r.votes();
  leg.errors[i] = r.errors();
}

// The step records' counts of votes are at the run's width (width, see
// records/run_layout.hpp).
void reportRollCallStep(records::Streams& out, int nDims, int s, int nRc, int total, int errorCount,
                        const MajorityFit& f, float low, float high, int width) {
  using records::Format;
  const auto counts = [&](std::string_view layout) {
    return Format::parse(records::withVoteCountWidth(layout, width));
  };
  if (nDims >= 2) {
    const Format fmt = counts("(I4,I5,2I8,6F7.3)");
    out.write(records::kConsole | records::kLog23,
              fmt.write({s, nRc, total, errorCount, f.correct, f.majority, f.apre, low, high}));
    return;
  }
  const Format logFmt = counts("(I3,' ROLL CALLS ',I3,2I8,5F9.5)");
  const Format consoleFmt = counts("(I3,' ROLL CALLS ',I3,2I8,5F7.3)");
  const float wrong = 1.0f - f.correct;
  out.write(records::kLog21, logFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.apre}));
  out.write(records::kLog23, logFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.majority, f.apre}));
  out.write(records::kConsole, consoleFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.apre}));
}

void reportLegislatorStep(records::Streams& out, int nDims, int s, int nLeg, int total, int errorCount,
                          const MajorityFit& f, float a, float b, float r2, int width) {
  using records::Format;
  const auto counts = [&](std::string_view layout) {
    return Format::parse(records::withVoteCountWidth(layout, width));
  };
  if (nDims >= 2) {
    const Format fmt = counts("(I4,I5,2I8,6F7.3)");
    out.write(records::kConsole | records::kLog23,
              fmt.write({s, nLeg, total, errorCount, f.correct, f.majority, f.apre, a, b, r2}));
    return;
  }
  const Format logFmt = counts("(I3,' LEGISLATORS',I3,2I8,8F9.5)");
  const Format consoleFmt = counts("(I3,' LEGISLATORS',I3,2I8,6F7.3)");
  const float wrong = 1.0f - f.correct;
  const float r = std::sqrt(r2);
  out.write(records::kLog21, logFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.apre, r}));
  out.write(records::kLog23,
            logFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.majority, f.apre, a, b, r2}));
  out.write(records::kConsole, consoleFmt.write({s, nDims, errorCount, total, wrong, f.correct, f.apre, r}));
}

// The regression of the positions a cycle started from on the new ones.
struct Agreement {
  float a = 0.0f;  // intercept
  float b = 0.0f;  // slope
};

// Agreement of the new positions with the old ones. r2 is updated only when
// both have spread: it keeps the previous cycle's value otherwise.
Agreement agreementOf(const float* oldPositions, const float* newPositions, int n, float& r2) {
  double sumOld = 0.0, sumNew = 0.0, sumOldSq = 0.0, sumNewSq = 0.0, sumProd = 0.0;
  for (int i = 0; i < n; ++i) {
    const double o = oldPositions[i];
    const double v = newPositions[i];
    sumOld += o;
    sumNew += v;
    sumOldSq += o * o;
    sumNewSq += v * v;
    sumProd += o * v;
  }
  const double count = n;
  const float cov = static_cast<float>(count * sumProd - sumOld * sumNew);
  const float vOld = static_cast<float>(count * sumOldSq - sumOld * sumOld);
  const float vNew = static_cast<float>(count * sumNewSq - sumNew * sumNew);
  if (vOld * vNew > 0.0f) r2 = cov * cov / (vOld * vNew);
  Agreement g;
  // With no spread in the new positions the slope is undefined; the best
  // fit is then the flat line through the mean of the old ones.
  if (vNew != 0.0f) g.b = cov / vNew;
  g.a = static_cast<float>((sumOld - static_cast<double>(g.b) * sumNew) / count);
  return g;
}

// One refinement: the steps of a cycle, each a member, over the state that
// lives for the call.
class Refinement {
 public:
  // source: the matrix (errors its flags) or the cast votes (errors null).
  Refinement(const RollCallSource& source, CastRows&& rows, int nLeg, int nRc, int nDims, float* positions,
             float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, ErrorMatrix* errors,
             records::Streams& out, const std::atomic<bool>* cancel);
  OrvikResult run(const float* startPositions);

 private:
  bool rollCallStep();
  bool cuttingPointGuard();
  void legislatorStep();
  void rescale();

  RollCallSource source_;
  const int nDims_;
  const int nLeg_;
  const int nRc_;
  float* positions_;
  float* rollCallCuts_;
  std::int8_t* lowCodes_;
  std::int8_t* highCodes_;
  ErrorMatrix* errors_;
  records::Streams& out_;
  const std::atomic<bool>* cancel_;

  // One line's work storage per thread: the lines of a step are independent
  // (each writes only its own slots and its own column or row of errors).
  const int nThreads_;
  std::vector<LineWork> works_;
  RollCallTables rc_;
  LegislatorTables leg_;
  std::vector<float> sortedPositions_;
  std::vector<std::int32_t> sortedIds_;
  std::vector<float> sortedCuts_;
  std::vector<std::int32_t> sortedCutIds_;
  std::vector<std::int32_t> cutRank_;  // the rank of each roll call's cut in sortedCuts_
  CastRows cast_;
  std::vector<std::int32_t> rank_;          // the cast votes' source: each legislator's place in sortedIds_
  std::array<float, kMaxSteps + 1> fit_{};  // fit_[s], s = 1 .. kMaxSteps
  int s_ = 0;                               // the step counter
  float low_ = 0.0f, high_ = 0.0f;          // the ends of the configuration at the roll-call step
  float r2_ = 0.0f;                         // the only value carried from cycle to cycle
  OrvikResult result_;
};

Refinement::Refinement(const RollCallSource& source, CastRows&& rows, int nLeg, int nRc, int nDims, float* positions,
                       float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, ErrorMatrix* errors,
                       records::Streams& out, const std::atomic<bool>* cancel)
    : source_(source),
      nDims_(nDims),
      nLeg_(nLeg),
      nRc_(nRc),
      positions_(positions),
      rollCallCuts_(rollCallCuts),
      lowCodes_(lowCodes),
      highCodes_(highCodes),
      errors_(errors),
      out_(out),
      cancel_(cancel),
      nThreads_(numeric::threadBudget()),
      rc_(nRc),
      leg_(nLeg),
      sortedPositions_(nLeg),
      sortedIds_(nLeg),
      sortedCuts_(nRc),
      sortedCutIds_(nRc),
      cutRank_(nRc),
      cast_(std::move(rows)),
      rank_(source.cast != nullptr ? static_cast<std::size_t>(nLeg) : 0) {
  source_.rank = rank_.data();
  works_.reserve(static_cast<std::size_t>(nThreads_));
  const int longest = std::max(nLeg_, nRc_);
  for (int t = 0; t < nThreads_; ++t) works_.emplace_back(longest + 1, longest);
}

// The roll-call step: every roll call's cut and polarity against the sorted
// positions, the step's fit and its record. Returns false when the check
// that every roll call went through the step failed (its record is written).
bool Refinement::rollCallStep() {
  ++s_;
  low_ = sortedPositions_[0];
  high_ = sortedPositions_[nLeg_ - 1];

  if (source_.cast != nullptr)
    for (int m = 0; m < nLeg_; ++m) rank_[static_cast<std::size_t>(sortedIds_[m])] = m;
  // A roll call of the matrix walks every legislator; one of the cast votes
  // sorts its voters.
  const numeric::Work perRollCall =
      source_.cast != nullptr ? 24.0 * static_cast<double>(cast_.rollCall.size()) / std::max(1, nRc_) : 8.0 * nLeg_;
  numeric::parallelFor(nRc_, perRollCall, [&](int j, int thread) {
    if (cancelRequested(cancel_)) return;
    cutRollCall(j, s_, source_, nLeg_, sortedPositions_.data(), sortedIds_.data(), rc_, lowCodes_, highCodes_, errors_,
                works_[static_cast<std::size_t>(thread)]);
  });
  throwIfCancelled(cancel_);

  int total = 0, errorCount = 0, majority = 0, counted = 0;
  for (int j = 0; j < nRc_; ++j) {
    counted += rc_.step[j] == s_;
    if (rc_.oneSided[j]) continue;
    majority += std::max(rc_.yeaCount[j], rc_.nayCount[j]);
    total += rc_.correctLow[j] + rc_.correctHigh[j] + rc_.errorLow[j] + rc_.errorHigh[j];
    errorCount += rc_.errorLow[j] + rc_.errorHigh[j];
  }
  const MajorityFit f = numeric::majorityFit(total, errorCount, majority);
  result_.correctShare = f.correct;
  result_.voteTotal = total;
  result_.majorityTotal = majority;
  reportRollCallStep(out_, nDims_, s_, nRc_, total, errorCount, f, low_, high_,
                     records::voteCountWidth(static_cast<long long>(cast_.rollCall.size())));
  // Every roll call must have passed through the step; anything else means
  // the bookkeeping of the step is broken and nothing after it can be trusted.
  if (counted != nRc_) {
    static const records::Format fmt = records::Format::parse("(' WARNING--MISMATCH ON NUMBER OF VOTES READ',2I5)");
    out_.write(records::kConsole, fmt.write({counted, nRc_}));
    return false;
  }
  fit_[s_] = f.correct;
  return true;
}

// Cutting-point guard: a cut that does worse than putting everyone on one
// side goes to the nearer end of the configuration; a one-sided roll call's
// cut is 0. Returns false when kel1pt's stored rate disagrees with the one
// rebuilt from its counts (the record is written).
bool Refinement::cuttingPointGuard() {
  for (int j = 0; j < nRc_; ++j) {
    const int sum = rc_.correctLow[j] + rc_.correctHigh[j] + rc_.errorLow[j] + rc_.errorHigh[j];
    float rate = numeric::share(rc_.errorLow[j] + rc_.errorHigh[j], sum);
    if (rc_.oneSided[j]) {
      rate = 0.0f;
      rc_.errorRate[j] = 0.0f;
    }
    const float minorityShare =
        numeric::share(std::min(rc_.yeaCount[j], rc_.nayCount[j]), rc_.yeaCount[j] + rc_.nayCount[j]);
    if (std::fabs(rate - rc_.errorRate[j]) > 0.001f) {
      static const records::Format fmt = records::Format::parse("(' WARNING--MISMATCH ON ERROR PERCENTAGES',I5,2F7.3)");
      out_.write(records::kConsole, fmt.write({j + 1, rate, rc_.errorRate[j]}));
      return false;
    }
    if (rate > minorityShare) rc_.cut[j] = orvikNearerEnd(rc_.cut[j], low_, high_);
    if (rc_.oneSided[j]) rc_.cut[j] = 0.0f;
  }
  return true;
}

// The legislator step: every legislator placed on the line of the sorted
// cuts, the agreement of the new positions with the old ones, the step's fit
// and its record. The positions become the new ones.
void Refinement::legislatorStep() {
  ++s_;
  for (int j = 0; j < nRc_; ++j) {
    rollCallCuts_[j] = rc_.cut[j];
    sortedCuts_[j] = rc_.cut[j];
    sortedCutIds_[j] = j;
  }
  cutplanes::rsort(sortedCuts_.data(), nRc_, sortedCutIds_.data());
  for (int m = 0; m < nRc_; ++m) cutRank_[sortedCutIds_[m]] = m;

  const double castPerLegislator = static_cast<double>(cast_.rollCall.size()) / nLeg_;
  numeric::parallelFor(nLeg_, 16.0 * castPerLegislator, [&](int i, int thread) {
    if (cancelRequested(cancel_)) return;
    placeLegislator(i, cast_, nRc_, positions_, lowCodes_, highCodes_, rc_, sortedCuts_.data(), sortedCutIds_.data(),
                    cutRank_.data(), leg_, errors_, works_[static_cast<std::size_t>(thread)]);
  });
  throwIfCancelled(cancel_);

  int total = 0, errorCount = 0, majority = 0;
  for (int i = 0; i < nLeg_; ++i) {
    total += leg_.votes[i];
    errorCount += leg_.errors[i];
    majority += leg_.majority[i];
  }
  const Agreement g = agreementOf(positions_, leg_.newPosition.data(), nLeg_, r2_);
  for (int i = 0; i < nLeg_; ++i) {
    positions_[i] = leg_.newPosition[i];
    sortedPositions_[i] = leg_.newPosition[i];
    sortedIds_[i] = i;
  }
  const MajorityFit f = numeric::majorityFit(total, errorCount, majority);
  result_.correctShare = f.correct;
  reportLegislatorStep(out_, nDims_, s_, nLeg_, total, errorCount, f, g.a, g.b, r2_,
                       records::voteCountWidth(static_cast<long long>(cast_.rollCall.size())));
  fit_[s_] = f.correct;
}

// Rescale to -1 .. +1. When the extreme positions coincide (or are too close
// for a midpoint between them) there is no span to stretch and the positions
// stay as they are.
void Refinement::rescale() {
  cutplanes::rsort(sortedPositions_.data(), nLeg_, sortedIds_.data());
  const float first = sortedPositions_[0];
  const float last = sortedPositions_[nLeg_ - 1];
  const float mid = (last + first) * 0.5f;
  const float halfSpan = last - mid;
  if (halfSpan == 0.0f) return;
  const float scale = 1.0f / halfSpan;
  for (int i = 0; i < nLeg_; ++i) {
    positions_[i] = (positions_[i] - mid) * scale;
    sortedPositions_[i] = (sortedPositions_[i] - mid) * scale;
  }
}

OrvikResult Refinement::run(const float* startPositions) {
  // Start: the sorted list of the starting positions.
  for (int i = 0; i < nLeg_; ++i) {
    positions_[i] = startPositions[i];
    sortedPositions_[i] = startPositions[i];
    sortedIds_[i] = i;
  }
  cutplanes::rsort(sortedPositions_.data(), nLeg_, sortedIds_.data());

  bool keepGoing = true;
  for (;;) {
    if (!rollCallStep() || !cuttingPointGuard()) {
      result_.stopped = true;
      return result_;
    }
    legislatorStep();
    rescale();
    // Stopping rule: cycles 1 to 3 always run; the first later cycle whose
    // fit gains at most 0.0001 on the previous one earns one more.
    if (s_ <= 5) continue;
    if (!keepGoing) break;
    if (fit_[s_] - fit_[s_ - 2] <= 0.0001f) keepGoing = false;
    if (s_ > 14) break;
  }
  return result_;
}

}  // namespace

float orvikNearerEnd(float cut, float low, float high) {
  return std::fabs(cut - low) < std::fabs(cut - high) ? low : high;
}

OrvikResult orvik(const VoteMatrix& votes, int nDims, const float* startPositions, float* positions,
                  float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, ErrorMatrix& errors,
                  records::Streams& out, const std::atomic<bool>* cancel) {
  if (votes.nLegislators < 1) return OrvikResult{};
  if (errors.ld < votes.nLegislators + 1 || errors.nRollCalls < votes.nRollCalls)
    throw std::invalid_argument("orvik: the error matrix needs a spare row and every roll call");
  RollCallSource source;
  source.votes = &votes;
  Refinement refinement(source, CastRows(votes), votes.nLegislators, votes.nRollCalls, nDims, positions, rollCallCuts,
                        lowCodes, highCodes, &errors, out, cancel);
  return refinement.run(startPositions);
}

OrvikResult orvik(const votes::MemberVotes& cast, int nDims, const float* startPositions, float* positions,
                  float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, records::Streams& out,
                  const std::atomic<bool>* cancel) {
  if (cast.nLegislators() < 1) return OrvikResult{};
  RollCallSource source;
  source.cast = &cast;
  Refinement refinement(source, CastRows(cast), cast.nLegislators(), cast.nRollCalls(), nDims, positions, rollCallCuts,
                        lowCodes, highCodes, nullptr, out, cancel);
  return refinement.run(startPositions);
}

}  // namespace velk::start
