// The one table of the words a cell of text may hold for a vote (see
// velk/velk.hpp): velk-import reads its tables by it, and the R and Python
// packages read their text through the bindings by it.
#include <velk/velk.hpp>

#include <cassert>
#include <string>
#include <unordered_map>

#include "api/plain_text.hpp"

namespace velk {
namespace {

using api::lowered;
using api::trimmed;

// A word as the table looks it up: lower case, and blanks, hyphens,
// underscores and dots left out ("Not Voting", "not-voting", "N.V.").
std::string wordKey(std::string_view text) {
  std::string key;
  for (const char ch : lowered(trimmed(text)))
    if (ch != ' ' && ch != '-' && ch != '_' && ch != '.' && ch != '\t') key += ch;
  return key;
}

}  // namespace

bool isMissingCell(std::string_view text) {
  const std::string c = lowered(trimmed(text));
  return c.empty() || c == "na" || c == "nan" || c == "." || c == "null";
}

int codeCellDigit(std::string_view text) {
  if (isMissingCell(text)) return kMissingVote;
  const std::string c = lowered(trimmed(text));
  if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') return c[0] - '0';
  if (c.size() >= 3 && c[0] >= '0' && c[0] <= '9' && c[1] == '.' && c.find_first_not_of('0', 2) == std::string::npos)
    return c[0] - '0';
  return -1;
}

const std::vector<VoteWord>& voteWords() {
  // The digits of the vote file: 1 yea, 2 paired yea, 3 announced yea, 4
  // announced nay, 5 paired nay, 6 nay, 7-9 present or not voting. The words
  // of US clerks' and state legislatures' records, the European Parliament's,
  // the British Houses' and the usual ones of French, German, Spanish,
  // Italian and Dutch records.
  static const std::vector<VoteWord> words = {
      {1, "yea, yes, aye, y, for, content, oui, pour, ja, si, sí, favorevole, voor"},
      {2, "paired yea, paired aye, paired for, pair yea, live pair yea"},
      {3, "announced yea, announced for, announced aye"},
      {4, "announced nay, announced against"},
      {5, "paired nay, paired no, paired against, pair nay, live pair nay"},
      {6, "nay, no, n, against, not content, non, contre, nein, contrario, tegen"},
      {9,
       "present, not voting, nv, did not vote, dnv, absent, abs, excused, exc, abstain, abstention, abstained, "
       "abstentions, enthaltung, nicht abgegeben, abstención, abstencion, no vota, astenuto, non votant, "
       "onthouding, niet gestemd"},
  };
  return words;
}

int voteCode(std::string_view text) {
  if (const int code = codeCellDigit(text); code >= 0) return code;
  // The table by key, made once (a constant after that).
  static const std::unordered_map<std::string, int> digitOf = [] {
    std::unordered_map<std::string, int> m;
    for (const VoteWord& w : voteWords()) {
      std::string_view list = w.words;
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const bool added = m.emplace(wordKey(list.substr(0, comma)), w.digit).second;
        assert(added && "a vote word is listed twice");
        static_cast<void>(added);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    }
    return m;
  }();
  const auto it = digitOf.find(wordKey(text));
  return it == digitOf.end() ? -1 : it->second;
}

}  // namespace velk
