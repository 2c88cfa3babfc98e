// The data the explorer page carries: the run's legislators, roll calls,
// fit and votes, written for the page's script.
#pragma once

#include <string>
#include <vector>

#include "tools/boot_intervals.hpp"
#include "tools/plot.hpp"
#include "tools/report_votes.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

struct ExplorerData {
  // A JSON object, safe inside a script element (no "</" in it). Per
  // legislator and per roll call one array per field, in row order; see the
  // page's script for the fields.
  std::string json;
  // The votes as the page shows them (ShownVote), one byte per legislator
  // and roll call, roll call by roll call with the legislators in the order
  // of json's legislators.voteOrder; compressed with zlib and in base64.
  std::string votes;
};

struct ExplorerChoices {
  std::string group = "party";  // members.csv column that colours the legislators
  std::vector<int> dims;        // the pair drawn first (1-based); empty: 1 and 2
  int openRollCall = 0;         // roll call (row) shown when the page opens; 0 none
  std::vector<int> closest;     // rows the roll-call table opens with alone, in this order
};

// The kept roll calls (rows, 1-based) by their margin, the smaller side's
// share of the yeas and nays, the closest first (the earlier row first among
// equals); at most count of them.
std::vector<int> closestRollCalls(const RunFolder& run, int count);

// explorerData
//
//   run        in  the finished run
//   votes      in  classifyVotes(run, ...)
//   groups     in  legislatorGroups(run, choices.group)
//   intervals  in  readRunIntervals(run, ...), or null (or not present)
//                  when the page shows none
//   choices    in  what the page opens with
ExplorerData explorerData(const RunFolder& run, const VoteClasses& votes, const Groups& groups,
                          const RunIntervals* intervals, const ExplorerChoices& choices);

// Text as a JSON string literal (bytes that are not UTF-8 become U+FFFD;
// '<', '>' and '&' are escaped, so the text can stand in a script element).
std::string jsonString(const std::string& text);

// zlib's format (RFC 1950) of bytes, as the page's DecompressionStream
// ("deflate") reads it.
std::string zlibCompress(const std::string& bytes);

}  // namespace velk::tools
