// The rules on the input side that every face of velk shares and that need
// no scaling (see velk/velk.hpp): the seed's range, the screening count of a
// legislator, the sides of the parties and the default orientation, and the
// lookup of a polarity legislator by name. velk-import links them without
// the rest of the library; the R and Python packages call them through
// their bindings.
#include <velk/velk.hpp>

#include <string>

#include "api/plain_text.hpp"
#include "votes/clean.hpp"
#include "votes/vote_codes.hpp"

namespace velk {
namespace {

using api::lowered;
using api::trimmed;

}  // namespace

std::int64_t checkedSeed(std::int64_t value, std::string_view what) {
  if (!isSeed(value)) throw InputError(std::string(what) + ": expected 1 to 2147483646, got " + std::to_string(value));
  return value;
}

std::vector<std::uint8_t> keptLegislators(const Votes& votes, int minVotes) {
  const int n = votes.legislators > 0 ? votes.legislators : 0, m = votes.rollCalls > 0 ? votes.rollCalls : 0;
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(n), 0);
  if (votes.codes.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(m)) return kept;
  for (int i = 0; i < n; ++i) {
    long long cast = 0;
    for (int j = 0; j < m; ++j) {
      const std::int8_t c = votes(i, j);
      cast += (votes::isYea(c) || votes::isNay(c)) ? 1 : 0;
    }
    kept[static_cast<std::size_t>(i)] = votes::keptByVotes(cast, minVotes) ? 1 : 0;
  }
  return kept;
}

GroupSide groupSide(std::string_view group) {
  const std::string g = lowered(trimmed(group));
  if (g == "d" || g == "dem" || g == "democrat" || g == "democratic" || g == "100") return GroupSide::kLeft;
  if (g == "r" || g == "rep" || g == "republican" || g == "200") return GroupSide::kRight;
  return GroupSide::kOther;
}

int defaultPolarityRow(const std::vector<std::uint8_t>& kept, const std::vector<std::string>& groups) {
  int first = -1;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) continue;
    if (first < 0) first = static_cast<int>(i);
    if (i < groups.size() && groupSide(groups[i]) == GroupSide::kLeft) return static_cast<int>(i);
  }
  return first;
}

int findLegislator(const std::vector<std::string>& names, std::string_view text, std::string_view otherwise,
                   const std::vector<std::vector<std::string>>& keys) {
  const std::string want = lowered(trimmed(text));
  if (want.empty()) throw InputError("expected a legislator's name, got an empty one");
  std::vector<int> exact, partial;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = lowered(trimmed(names[i]));
    bool same = name == want;
    if (!same && i < keys.size())
      for (const std::string& k : keys[i]) same = same || lowered(trimmed(k)) == want;
    if (same)
      exact.push_back(static_cast<int>(i));
    else if (name.find(want) != std::string::npos)
      partial.push_back(static_cast<int>(i));
  }
  const std::vector<int>& found = exact.empty() ? partial : exact;
  const std::string shown(trimmed(text));
  if (found.empty()) throw InputError("no legislator's name contains '" + shown + "'");
  if (found.size() > 1) {
    std::string list;
    for (std::size_t k = 0; k < found.size() && k < 6; ++k)
      list += (k ? "; " : "") + std::string(trimmed(names[static_cast<std::size_t>(found[k])]));
    if (found.size() > 6) list += "; ...";
    throw InputError("'" + shown + "' names " + std::to_string(found.size()) + " legislators (" + list +
                     "); give more of the name or " + std::string(otherwise));
  }
  return found[0];
}

}  // namespace velk
