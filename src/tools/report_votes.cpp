// The votes of a finished run as the explorer shows them (see report_votes.hpp).
#include "tools/report_votes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "cuts/line_cuts.hpp"
#include "numeric/vote_geometry.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "records/run_records.hpp"
#include "tools/text.hpp"
#include "votes/vote_codes.hpp"

namespace velk::tools {
namespace {

using votes::kNotCast;
using votes::screenedCode;

ShownVote shown(int digit, bool wrong) {
  if (votes::isYea(digit)) return wrong ? ShownVote::kYeaWrong : ShownVote::kYea;
  if (votes::isNay(digit)) return wrong ? ShownVote::kNayWrong : ShownVote::kNay;
  return digit == 0 ? ShownVote::kNotMember : ShownVote::kNotVoting;
}

// Half a unit of the last decimal that a record's format gives each of its
// real items: a record of ones, single letters and thirds is written and
// read back, and a third that comes back with d decimals is 1/3 * 10^-d
// off.
std::vector<double> halfUnits(const std::string& formatText, const std::vector<records::InputItem>& items) {
  const records::Format format = records::Format::parse(formatText);
  std::vector<records::Value> values;
  for (const records::InputItem& item : items) {
    if (item.kind == records::InputItem::Kind::Integer)
      values.emplace_back(1);
    else if (item.kind == records::InputItem::Kind::Text)
      values.emplace_back("x");
    else
      values.emplace_back(1.0 / 3.0);
  }
  class Lines : public records::RecordSource {
   public:
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool next(std::string& line) override {
      if (at_ == lines_.size()) return false;
      line = lines_[at_++];
      return true;
    }

   private:
    std::vector<std::string> lines_;
    std::size_t at_ = 0;
  };
  class Reals : public records::InputSink {
   public:
    std::vector<double> halves;
    void integer(int, long long) override {}
    void text(int, std::string_view) override {}
    void real(int, double v) override {
      const double off = std::abs(v - 1.0 / 3.0);
      halves.push_back(off < 1e-15 ? 0.0 : 0.5 * std::pow(10.0, -std::round(-std::log10(3.0 * off))));
    }
  };
  Lines lines(records::splitRecords(format.write(values)));
  Reals reals;
  format.read(lines, items, reals, true);
  return reals.halves;
}

// ---------------------------------------------------------------- planes

// A vote nearer its cut than the printed values can place.
struct NearVote {
  int rollCall;
  int legislator;
  float preference;  // votes that look wrong first, the farthest from the cut first
};

// Chooses, among the near votes, the errors the records' counts still need:
// needRollCall[j] more errors for roll call j, needLegislator[i] for
// legislator i. First the likeliest, then augmenting paths (a vote taken in
// for one given up), then whatever the roll calls still miss. Returns the
// chosen flags, one per near vote; the needs are left at what is missing
// (negative for counts exceeded).
std::vector<char> settle(const std::vector<NearVote>& near, std::vector<int>& needRollCall,
                         std::vector<int>& needLegislator) {
  const std::size_t e = near.size();
  const int m = static_cast<int>(needRollCall.size()), n = static_cast<int>(needLegislator.size());
  std::vector<char> chosen(e, 0);
  std::vector<std::size_t> order(e);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return near[a].preference > near[b].preference; });
  const auto take = [&](std::size_t k, bool in) {
    chosen[k] = in;
    const int d = in ? -1 : 1;
    needRollCall[static_cast<std::size_t>(near[k].rollCall)] += d;
    needLegislator[static_cast<std::size_t>(near[k].legislator)] += d;
  };
  for (std::size_t k : order)
    if (needRollCall[static_cast<std::size_t>(near[k].rollCall)] > 0 &&
        needLegislator[static_cast<std::size_t>(near[k].legislator)] > 0)
      take(k, true);

  // Augmenting paths: from a roll call short of errors along a vote not
  // chosen to a legislator; from a legislator without need along a chosen
  // vote back to another roll call; until a legislator with need is reached.
  // Flipping the path's votes adds one error to both ends and leaves the
  // counts between them. The search is bounded, so a folder whose counts
  // cannot be met never costs more than a few seconds.
  std::vector<std::vector<std::size_t>> byRollCall(static_cast<std::size_t>(m)),
      byLegislator(static_cast<std::size_t>(n));
  for (std::size_t k : order) {
    byRollCall[static_cast<std::size_t>(near[k].rollCall)].push_back(k);
    byLegislator[static_cast<std::size_t>(near[k].legislator)].push_back(k);
  }
  constexpr long long kBudget = 400'000'000;  // votes visited over all searches
  long long visited = 0;
  std::vector<long long> via(static_cast<std::size_t>(m + n), -1);  // the vote a node was reached by; -2 a start
  std::vector<int> touched, queue;
  while (visited < kBudget) {
    for (int t : touched) via[static_cast<std::size_t>(t)] = -1;
    touched.clear();
    queue.clear();
    for (int j = 0; j < m; ++j)
      if (needRollCall[static_cast<std::size_t>(j)] > 0 && !byRollCall[static_cast<std::size_t>(j)].empty()) {
        via[static_cast<std::size_t>(j)] = -2;
        touched.push_back(j);
        queue.push_back(j);
      }
    int end = -1;
    for (std::size_t head = 0; head < queue.size() && end < 0; ++head) {
      const int node = queue[head];
      const bool rollCall = node < m;
      const auto& votes =
          rollCall ? byRollCall[static_cast<std::size_t>(node)] : byLegislator[static_cast<std::size_t>(node - m)];
      for (std::size_t k : votes) {
        ++visited;
        if (static_cast<bool>(chosen[k]) == rollCall) continue;  // out along free votes, back along chosen ones
        const int next = rollCall ? m + near[k].legislator : near[k].rollCall;
        if (via[static_cast<std::size_t>(next)] != -1) continue;
        via[static_cast<std::size_t>(next)] = static_cast<long long>(k);
        touched.push_back(next);
        if (rollCall && needLegislator[static_cast<std::size_t>(near[k].legislator)] > 0) {
          end = next;
          break;
        }
        queue.push_back(next);
      }
    }
    if (end < 0) break;
    int node = end;
    while (via[static_cast<std::size_t>(node)] != -2) {
      const std::size_t k = static_cast<std::size_t>(via[static_cast<std::size_t>(node)]);
      chosen[k] = !chosen[k];
      node = node >= m ? near[k].rollCall : m + near[k].legislator;
    }
    --needLegislator[static_cast<std::size_t>(end - m)];
    --needRollCall[static_cast<std::size_t>(node)];
  }

  // The rings of a roll call must add up to its record even where the
  // legislators' counts cannot all be met.
  for (std::size_t k : order)
    if (!chosen[k] && needRollCall[static_cast<std::size_t>(near[k].rollCall)] > 0) take(k, true);
  return chosen;
}

void classifyPlanes(const RunFolder& run, const std::vector<std::int8_t>& digits, VoteClasses& out) {
  const int n = out.legislators, m = out.rollCalls, dims = run.control.nDims;
  const std::size_t un = static_cast<std::size_t>(n), ud = static_cast<std::size_t>(dims);
  std::vector<float> points(un * ud), normals(static_cast<std::size_t>(m) * ud);
  std::vector<char> pointKnown(un, 1);
  for (std::size_t i = 0; i < un; ++i)
    for (std::size_t k = 0; k < ud; ++k) {
      const double x = k < run.legislators[i].coords.size() ? run.legislators[i].coords[k] : NAN;
      points[i * ud + k] = static_cast<float>(x);
      if (!std::isfinite(x)) pointKnown[i] = 0;
    }
  for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
    const RollCallResult& r = run.rollCalls[j];
    for (std::size_t k = 0; k < ud; ++k) {
      const double v = k < r.normal.size() ? r.normal[k] : NAN;
      normals[j * ud + k] = static_cast<float>(v);
    }
  }
  // The printed decimals: of the coordinates in the run's legislator
  // format, of the cutting point and the normal in the roll-call layout.
  using Kind = records::InputItem::Kind;
  std::vector<records::InputItem> legislatorItems(1, {Kind::Integer});
  legislatorItems.insert(legislatorItems.end(), static_cast<std::size_t>(run.control.nameLength), {Kind::Text, 1});
  legislatorItems.insert(legislatorItems.end(), 2, {Kind::Integer});
  legislatorItems.insert(legislatorItems.end(), ud + 2, {Kind::Real});
  std::vector<records::InputItem> rollCallItems(9, {Kind::Integer});
  rollCallItems.insert(rollCallItems.end(), ud + 2, {Kind::Real});
  const std::vector<double> legislatorHalves = halfUnits(run.control.legislatorFormat, legislatorItems);
  const std::vector<double> rollCallHalves =
      halfUnits(records::rollCallRecordLayout(dims, n, run.rollCallsRead), rollCallItems);
  double hx = 0, hn = 0;
  for (std::size_t k = 0; k < ud; ++k) {
    hx = std::max(hx, legislatorHalves[2 + k]);
    hn = std::max(hn, rollCallHalves[2 + k]);
  }
  const double hc = rollCallHalves[1];

  std::vector<int> needRollCall(static_cast<std::size_t>(m)), needLegislator(un);
  for (std::size_t i = 0; i < un; ++i) needLegislator[i] = run.legislators[i].errors;
  std::vector<NearVote> near;
  const double margin = numeric::kResultMargin;
  for (int j = 0; j < m; ++j) {
    const RollCallResult& r = run.rollCalls[static_cast<std::size_t>(j)];
    needRollCall[static_cast<std::size_t>(j)] = r.errors;
    const float* normal = normals.data() + static_cast<std::size_t>(j) * ud;
    bool planeKnown = std::isfinite(r.cut);
    for (std::size_t k = 0; k < ud; ++k) planeKnown = planeKnown && std::isfinite(normal[k]);
    for (int i = 0; i < n; ++i) {
      const std::size_t at = static_cast<std::size_t>(j) * un + static_cast<std::size_t>(i);
      const int digit = digits[at];
      const std::int8_t code = screenedCode(digit);
      out.votes[at] = static_cast<std::uint8_t>(shown(digit, false));
      if (code == kNotCast || !planeKnown || !pointKnown[static_cast<std::size_t>(i)]) continue;
      const float* x = points.data() + static_cast<std::size_t>(i) * ud;
      const double p = numeric::dot(normal, x, dims);
      // How far the printed decimals can have moved the projection from
      // the cut (and a little for the single-precision copies).
      double bound = hc + 1e-6;
      for (std::size_t k = 0; k < ud; ++k) bound += std::abs(normal[k]) * hx + std::abs(x[k]) * hn + hx * hn;
      // The rule is monotone in the projection: wrong everywhere within the
      // bound when wrong at both of its ends, and perhaps wrong when wrong at
      // either (by the records' margin, or as the phases count).
      const bool lowEnd = numeric::misclassifiedBeyond(code, p - bound, r.cut, r.lowCode, r.highCode, margin);
      const bool highEnd = numeric::misclassifiedBeyond(code, p + bound, r.cut, r.lowCode, r.highCode, margin);
      const bool perhaps = lowEnd || highEnd || numeric::misclassified(code, p - bound, r.cut, r.lowCode, r.highCode) ||
                           numeric::misclassified(code, p + bound, r.cut, r.lowCode, r.highCode);
      if (lowEnd && highEnd) {
        out.votes[at] = static_cast<std::uint8_t>(shown(digit, true));
        --needRollCall[static_cast<std::size_t>(j)];
        --needLegislator[static_cast<std::size_t>(i)];
      } else if (perhaps) {
        const bool looksWrong = numeric::misclassifiedBeyond(code, p, r.cut, r.lowCode, r.highCode, margin);
        const float distance = static_cast<float>(std::abs(p - r.cut));
        near.push_back({j, i, looksWrong ? 1.0f + distance : 1.0f - distance});
      }
    }
  }
  out.nearCut = static_cast<long long>(near.size());
  const std::vector<char> chosen = settle(near, needRollCall, needLegislator);
  for (std::size_t k = 0; k < near.size(); ++k) {
    if (!chosen[k]) continue;
    const std::size_t at =
        static_cast<std::size_t>(near[k].rollCall) * un + static_cast<std::size_t>(near[k].legislator);
    out.votes[at] = static_cast<std::uint8_t>(shown(digits[at], true));
    ++out.settled;
  }
  out.rollCallsDiffer =
      static_cast<int>(std::count_if(needRollCall.begin(), needRollCall.end(), [](int v) { return v != 0; }));
  out.legislatorsDiffer =
      static_cast<int>(std::count_if(needLegislator.begin(), needLegislator.end(), [](int v) { return v != 0; }));
}

// ---------------------------------------------------------------- ranks

// The flags by the rule, with the legislators at their places in the rank
// order (a classification on a line depends on the order alone) and each
// cut half way between the two places around it, where the library's rule
// puts it (cuts/line_cuts.hpp).
void classifyRanks(const RunFolder& run, const std::vector<std::int8_t>& digits, VoteClasses& out) {
  const int n = out.legislators, m = out.rollCalls;
  const std::size_t un = static_cast<std::size_t>(n);
  const cuts::RankCuts cuts = cuts::rankCuts(rankLine(run, digits));
  out.nearCut = cuts.ambiguous;
  out.cutRanks = cuts.rank;

  std::vector<double> place(un);
  for (std::size_t t = 0; t < un; ++t) place[static_cast<std::size_t>(cuts.order[t])] = static_cast<double>(t);
  for (int j = 0; j < m; ++j) {
    const RollCallResult& r = run.rollCalls[static_cast<std::size_t>(j)];
    const int at = cuts.place[static_cast<std::size_t>(j)];
    const double cut = at < 0 ? NAN : at - 0.5;
    int errors = 0;
    for (int i = 0; i < n; ++i) {
      const std::size_t cell = static_cast<std::size_t>(j) * un + static_cast<std::size_t>(i);
      const int digit = digits[cell];
      const bool wrong =
          at >= 0 && numeric::misclassified(static_cast<int>(screenedCode(digit)), place[static_cast<std::size_t>(i)],
                                            cut, r.lowCode, r.highCode);
      errors += wrong;
      out.votes[cell] = static_cast<std::uint8_t>(shown(digit, wrong));
    }
    out.rollCallsDiffer += errors != r.errors;
  }
  std::vector<int> perLegislator(un, 0);
  for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j)
    for (std::size_t i = 0; i < un; ++i) {
      const auto v = static_cast<ShownVote>(out.votes[j * un + i]);
      perLegislator[i] += v == ShownVote::kYeaWrong || v == ShownVote::kNayWrong;
    }
  for (std::size_t i = 0; i < un; ++i) out.legislatorsDiffer += perLegislator[i] != run.legislators[i].errors;
}

}  // namespace

VoteClasses classifyVotes(const RunFolder& run, const std::vector<std::int8_t>& digits) {
  VoteClasses out;
  out.legislators = static_cast<int>(run.legislators.size());
  out.rollCalls = static_cast<int>(run.rollCalls.size());
  const std::size_t cells = static_cast<std::size_t>(out.legislators) * static_cast<std::size_t>(out.rollCalls);
  out.votes.assign(cells, 0);
  if (digits.size() != cells)
    throw ToolError("the vote digits do not fit the run's " + std::to_string(out.legislators) + " legislators and " +
                    std::to_string(out.rollCalls) + " roll calls");
  if (!run.fit.fitted) {
    for (std::size_t at = 0; at < cells; ++at) out.votes[at] = static_cast<std::uint8_t>(shown(digits[at], false));
    return out;
  }
  if (run.oneDimensional())
    classifyRanks(run, digits, out);
  else
    classifyPlanes(run, digits, out);
  return out;
}

}  // namespace velk::tools
