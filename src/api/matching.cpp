// Legislators matched by name or row (see matching.hpp).
#include "api/matching.hpp"

#include <algorithm>
#include <utility>

namespace velk::api {

// Strips spaces and tabs only, so a line break at either end stays part of the name. A blank name
// comes back empty, which NameIndex and matchRows both read as no name.
std::string trimmedName(std::string_view name) {
  const auto first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = name.find_last_not_of(" \t");
  return std::string(name.substr(first, last - first + 1));
}

NameIndex::NameIndex(const std::vector<std::string>& names, std::string what) : what_(std::move(what)) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = trimmedName(names[i]);
    if (key.empty()) continue;
    const auto [at, inserted] = rows_.emplace(std::move(key), static_cast<int>(i));
    // emplace keeps the row already stored for a repeated key, so it is overwritten with -2 and
    // neither row wins. Nothing is thrown here: a repeated name that nobody looks up does no harm.
    if (!inserted) at->second = -2;
  }
}

int NameIndex::find(std::string_view name) const {
  const std::string key = trimmedName(name);
  if (key.empty()) return -1;
  const auto at = rows_.find(key);
  if (at == rows_.end()) return -1;
  if (at->second == -2) throw InputError(what_ + ": the name \"" + key + "\" is there twice; names must be unique");
  return at->second;
}

Matching matchRows(const Result& result, const Votes& votes, const std::string& what) {
  const int n = static_cast<int>(result.legislators.size());
  Matching m;
  m.rows.assign(static_cast<std::size_t>(std::max(votes.legislators, 0)), -1);
  // One name that is not blank puts the whole table in by-name mode. Its blank rows then find
  // nothing and are ignored with a note; they are not matched by position.
  const bool named =
      std::any_of(votes.names.begin(), votes.names.end(), [](const std::string& s) { return !trimmedName(s).empty(); });
  const auto quoted = [&](int row) {
    return row < static_cast<int>(votes.names.size()) ? " (\"" + trimmedName(votes.names[row]) + "\")" : "";
  };
  if (!named && votes.legislators != n)
    throw InputError(what + ": the votes carry no names, so their rows are the result's; expected " +
                     std::to_string(n) + " rows, got " + std::to_string(votes.legislators));
  std::vector<std::string> resultNames;
  for (const Legislator& l : result.legislators) resultNames.push_back(l.name);
  const NameIndex index(resultNames, what + ": result");
  std::vector<int> takenBy(static_cast<std::size_t>(n), -1);
  int matched = 0;
  for (int r = 0; r < votes.legislators; ++r) {
    // Indexing names by row needs one name per legislator; the placement calls check that in
    // requireVotes before they come here.
    const int at = named ? index.find(votes.names[static_cast<std::size_t>(r)]) : r;
    if (at < 0) {
      m.notes.push_back("votes row " + std::to_string(r + 1) + quoted(r) +
                        ": not in the result; his votes are ignored");
      continue;
    }
    if (takenBy[static_cast<std::size_t>(at)] >= 0)
      throw InputError(what + ": votes rows " + std::to_string(takenBy[static_cast<std::size_t>(at)] + 1) + " and " +
                       std::to_string(r + 1) + quoted(r) + " are the same legislator");
    // The result row is claimed before the kept test, so two votes rows naming one screened-out
    // legislator are refused as well, not just noted twice.
    takenBy[static_cast<std::size_t>(at)] = r;
    if (!result.legislators[static_cast<std::size_t>(at)].kept) {
      m.notes.push_back("votes row " + std::to_string(r + 1) + quoted(r) +
                        ": the result did not place him (screened out); his votes are ignored");
      continue;
    }
    m.rows[static_cast<std::size_t>(r)] = at;
    ++matched;
  }
  // Screened-out legislators do not count as matched, so a table that names only those ends here
  // too.
  if (matched == 0)
    throw InputError(what + ": no row of the votes is a legislator the result placed (votes of another chamber?)");
  return m;
}

}  // namespace velk::api
