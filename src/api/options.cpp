// The settings of a call as every face of velk takes them (see
// velk/velk.hpp): their ranges (Options::validate), their names in the R
// and Python packages (setOption), a face's thread count for a call of many
// runs (shareThreads), and the one-line summary of a result. The input
// rules that need no scaling are in input_rules.cpp, which the companion
// commands link alone.
#include <velk/uncertainty.hpp>
#include <velk/velk.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/results.hpp"
#include "numeric/threads.hpp"

namespace velk {
namespace {

// The message is built by the caller even when the condition holds, so an argument that
// dereferences an optional needs its own test around the call.
void require(bool holds, const std::string& message) {
  if (!holds) throw InputError("options: " + message);
}

std::string shownNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.7g", v);
  return text;
}

// Returns a view into the caller's characters, valid only as long as they are. Line breaks are
// stripped here too, which api::trimmedName does not do.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Stops at the first setting out of range. setOption checks little more than that a number fits
// its type, so ranges such as 1 to 25 dimensions are enforced here.
void Options::validate() const {
  require(dimensions >= 1 && dimensions <= kMaxDimensions,
          "dimensions: expected 1 to 25, got " + std::to_string(dimensions));
  // Zero is allowed: it gives a result without fitted planes, which summary reports as not fitted.
  require(iterations >= 0, "iterations: expected 0 or more, got " + std::to_string(iterations));
  require(minVotes >= 0, "minVotes: expected 0 or more, got " + std::to_string(minVotes));
  // A minority share is never above one half: a cutoff of 0.5 keeps nothing.
  require(std::isfinite(lopsidedCutoff) && lopsidedCutoff >= 0.0f && lopsidedCutoff < 0.5f,
          "lopsidedCutoff: expected a minority share from 0 to below 0.5, got " + shownNumber(lopsidedCutoff));
  require(sharpeningPasses >= 1, "sharpeningPasses: expected 1 or more, got " + std::to_string(sharpeningPasses));
  require(threads >= 0, "threads: expected 0 (all cores) or more, got " + std::to_string(threads));
  // An enum class can still hold another value through a cast, so the two known ones are tested by
  // name.
  require(arithmetic == Arithmetic::Literal || arithmetic == Arithmetic::Members,
          "arithmetic: expected Literal or Members");
  if (seed) checkedSeed(*seed, "options: seed");
  if (polarityLegislator1)
    require(*polarityLegislator1 >= 0,
            "polarityLegislator1: expected a row from 0, got " + std::to_string(*polarityLegislator1));
  if (polarityLegislator2)
    require(*polarityLegislator2 >= 0,
            "polarityLegislator2: expected a row from 0, got " + std::to_string(*polarityLegislator2));
}

// Takes each number as a double and converts it by setting. A failed conversion throws before the
// assignment, so the options keep their earlier value.
void setOption(Options& options, std::string_view name, double value) {
  const std::string shown(name);
  const auto whole = [&]() -> int {
    // The limits are tested before the cast because converting a double outside int's range is
    // undefined. So 3.0 gives 3, while 2.5, 3e9, NaN and the infinities are refused.
    if (!std::isfinite(value) || value != std::floor(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
      throw InputError(shown + ": expected a whole number, got " + shownNumber(value));
    return static_cast<int>(value);
  };
  const auto row = [&]() -> std::optional<int> {
    // NaN or any negative number clears the polarity legislator, so -1 means none and even -0.5 is
    // not an error. Other values must be whole and are rows counted from 0.
    if (std::isnan(value) || value < 0) return std::nullopt;
    return whole();
  };
  if (name == "dims") {
    options.dimensions = whole();
  } else if (name == "iterations") {
    options.iterations = whole();
  } else if (name == "min_votes") {
    options.minVotes = whole();
  } else if (name == "lopsided_cutoff") {
    // Rounded to float before validate sees it: 0.49999999999 becomes 0.5 and is refused there.
    // NaN also passes here and is stopped by the finite test in validate.
    options.lopsidedCutoff = static_cast<float>(value);
  } else if (name == "sharpening_passes") {
    options.sharpeningPasses = whole();
  } else if (name == "threads") {
    options.threads = whole();
  } else if (name == "seed") {
    // NaN stands for no seed and clears one set earlier.
    if (std::isnan(value)) {
      options.seed.reset();
    } else {
      // The bound lies below 2^53, where a double still holds each whole number exactly, so the
      // cast is defined and loses nothing. The seed's own range is left to validate.
      if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 9.0e15)
        throw InputError("seed: expected a whole number, got " + shownNumber(value));
      options.seed = static_cast<std::int64_t>(value);
    }
  } else if (name == "polarity1") {
    options.polarityLegislator1 = row();
  } else if (name == "polarity2") {
    options.polarityLegislator2 = row();
  } else {
    throw InputError("options: '" + shown +
                     "' is no setting; expected dims, iterations, min_votes, lopsided_cutoff, sharpening_passes, "
                     "seed, threads, polarity1 or polarity2");
  }
}

void setOption(Options& options, std::string_view name, std::string_view value) {
  // The comparison is exact, with no trimming or change of case, so "Literal" is refused.
  if (name != "arithmetic")
    throw InputError("options: '" + std::string(name) + "' takes a number, got \"" + std::string(value) + "\"");
  if (value == "literal")
    options.arithmetic = Arithmetic::Literal;
  else if (value == "members")
    options.arithmetic = Arithmetic::Members;
  else
    throw InputError("arithmetic: expected \"literal\" or \"members\", got \"" + std::string(value) + "\"");
}

bool fitted(const Result& r) {
  // Only the records of the roll-call phase are counted; that count and the number of dimensions
  // decide whether the planes were fitted.
  return core::planesFitted(r.dimensions,
                            static_cast<int>(std::count_if(r.phases.begin(), r.phases.end(),
                                                           [](const Fit& f) { return f.phase == Phase::kRollCalls; })));
}

std::string summary(const Result& r) {
  int keptLegislators = 0, keptRollCalls = 0;
  for (const Legislator& l : r.legislators) keptLegislators += l.kept ? 1 : 0;
  for (const RollCall& c : r.rollCalls) keptRollCalls += c.kept ? 1 : 0;
  std::string fit = "not fitted (no iteration was run)";
  // The fit's numbers are read only for a fitted result. The share is a fraction, so 0.893 is
  // shown as 89.3% correct.
  if (fitted(r)) {
    char shares[96];
    std::snprintf(shares, sizeof shares, " (%.1f%% correct, APRE %.3f)", 100.0 * r.fit.correct, r.fit.apre);
    fit = std::to_string(r.fit.errors) + " errors in " + std::to_string(r.fit.votes) + " votes" + shares;
  }
  std::string line = std::to_string(r.dimensions) + (r.dimensions == 1 ? " dimension; " : " dimensions; ") +
                     std::to_string(keptLegislators) + " of " + std::to_string(r.legislators.size()) +
                     " legislators and " + std::to_string(keptRollCalls) + " of " + std::to_string(r.rollCalls.size()) +
                     " roll calls kept; " + fit + "; seed " + std::to_string(r.seed);
  // A negative row, or one past the legislators, leaves the orientation out of the line. The row
  // is shown counted from 1.
  if (r.polarityRow1 >= 0 && static_cast<std::size_t>(r.polarityRow1) < r.legislators.size()) {
    const std::string name(trimmed(r.legislators[static_cast<std::size_t>(r.polarityRow1)].name));
    line += "; oriented by row " + std::to_string(r.polarityRow1 + 1) + (name.empty() ? "" : " (" + name + ")");
  }
  return line;
}

int maxThreads() { return numeric::maxThreads(); }

void shareThreads(int threads, int runs, Options& options, RunsOptions& pool) {
  if (threads < 0 || threads > maxThreads())
    throw InputError("threads: expected a thread count from 1 to " + std::to_string(maxThreads()) +
                     " on this machine, got " + std::to_string(threads));
  // Zero leaves both the pool and the options as the caller set them.
  if (threads == 0) return;
  // Threads go to parallel runs first and the rest is divided within each run. With 8 threads and
  // 3 runs, 3 run at once with 8 / 3 = 2 threads each, leaving 2 idle; with 20 runs, 8 run at once
  // with 1 each. The product never exceeds the threads asked for. The lower bound of 1 keeps the
  // division below defined when there are no runs.
  pool.parallel = std::max(1, std::min(threads, runs));
  options.threads = std::max(1, threads / pool.parallel);
}

}  // namespace velk
