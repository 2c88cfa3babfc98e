// Reading the vote data file with the control file's run-time format.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/format.hpp"
#include "votes/member_votes.hpp"

namespace velk::votes {

// The records as read, before screening: one row per record.
struct RawVotes {
  int nRecords = 0;
  int nRollCalls = 0;
  int nameLength = 0;
  std::vector<std::int8_t> codes;  // nRecords x nRollCalls, row-major, input digits 0-9
  std::vector<char> names;         // nRecords x nameLength, row-major, kept as read
  // Records of one line with text (not blanks) past the last column the
  // format reads: how many, the first one's line, the most such columns in
  // one record. The format reads them not; the run says so.
  long long recordsWithUnreadColumns = 0;
  long long firstLineWithUnreadColumns = 0;
  long long unreadColumns = 0;
  bool byteOrderMark = false;  // the file began with one, which was skipped

  std::int8_t code(int record, int rollCall) const {
    return codes[static_cast<std::size_t>(record) * nRollCalls + rollCall];
  }
  const char* name(int record) const { return names.data() + static_cast<std::size_t>(record) * nameLength; }
};

// A vote record that cannot be read: names the file, the 1-based line and,
// where it applies, the 1-based column, and what was expected.
class VoteFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the records are decoded. Auto decodes from a column table built once
// when the format is a flat run of A1 cells, Iw fields and nX skips (groups
// allowed), and takes any record it is unsure of through Format::read; General
// takes every record through Format::read. Both give the same result.
enum class VoteDecoding { Auto, General };

//   in          in   the open vote file
//   fileName    in   its name, for messages
//   voteFormat  in   the parsed run-time format: nameLength one-character text
//                    items, then nRollCalls integer items
//   nameLength  in   >= 1
//   nRollCalls  in   >= 1
//   decoding    in   see VoteDecoding; the run takes Auto
// Reads every record up to the end of the file (a CR before a line end is
// dropped, a byte-order mark before the first line too); blank lines at the
// end of the file are its end, not records. Throws VoteFileError for a record shorter than its format needs, a
// field that is not a number, or a vote code outside 0-9; the message names the
// file, the 1-based line and column and what was expected.
//
// A file whose first line is "#velk-cast-votes" holds cast votes, when the
// format reads a record from one line (see holdsCastVotes): the line
// "legislators N", N name lines (a name field at most nameLength wide,
// padded with blanks), then one line "legislator roll-call code" per vote
// (1-based, blank- or tab-separated, any order, each cell at most once;
// cells not given are 0). It reads as the dense file of the same votes;
// its faults are VoteFileErrors naming the line and the field.
RawVotes readVoteFile(std::istream& in, const std::string& fileName, const records::Format& voteFormat, int nameLength,
                      int nRollCalls, VoteDecoding decoding = VoteDecoding::Auto);

// readVoteFile's reading of the same file kept as its cast votes alone,
// record by record, for a run that screens them with cleanCast: the result's
// codes are empty (its counts, names and notes are readVoteFile's), and cast
// receives every cell whose code is a yea or a nay (1-6) as read, legislator
// and roll call 0-based, in file order. The faults and their messages are
// readVoteFile's. No legislators x roll calls array is made, for either
// kind of file.
RawVotes readCastVotesOf(std::istream& in, const std::string& fileName, const records::Format& voteFormat,
                         int nameLength, int nRollCalls, std::vector<CastVote>& cast,
                         VoteDecoding decoding = VoteDecoding::Auto);

// Whether readVoteFile reads the file as cast votes: its first line (after a
// byte-order mark) is "#velk-cast-votes" and the format reads each record
// from one line, where no record can be that line (it holds neither a digit
// nor a blank). For readers that look at a vote file's records themselves.
bool holdsCastVotes(std::istream& in, const records::Format& voteFormat, int nameLength, int nRollCalls);

}  // namespace velk::votes
