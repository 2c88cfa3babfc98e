// Vote matrices of the library: read from a vote file with the batch
// program's reader, and turned into the records the scaling reads.
#include "api/votes.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

#include "records/format.hpp"

namespace velk {

// Builds vote matrices and hands them on as the records the scaling reads. A matrix comes either
// from a vote file, where the path form opens the file and passes it to the stream form, or from
// single entries of legislator, roll call and code. The last step checks a matrix, whatever its
// source, and moves its codes into the raw records. The exceptions of the format parser and the
// file reader are turned into InputError on the way, so a caller meets one type for a bad format
// or a bad file.
Votes readVotes(std::istream& in, std::string_view sourceName, std::string_view format, int nameLength, int rollCalls) {
  const std::string source(sourceName);
  if (nameLength < 1)
    throw InputError(source + ": expected a name length of at least 1, got " + std::to_string(nameLength));
  if (rollCalls < 1)
    throw InputError(source + ": expected at least 1 roll call per record, got " + std::to_string(rollCalls));
  records::Format parsed;
  try {
    parsed = records::Format::parse(format);
  } catch (const records::FormatError& e) {
    // The parser knows only the format text, so the source name and the column are added here.
    throw InputError(source + ": invalid vote-record format \"" + std::string(format) + "\", column " +
                     std::to_string(e.position()) + ": " + e.what());
  }
  votes::RawVotes raw;
  try {
    raw = votes::readVoteFile(in, source, parsed, nameLength, rollCalls);
  } catch (const votes::VoteFileError& e) {
    throw InputError(e.what());
  }
  Votes v;
  v.legislators = raw.nRecords;
  v.rollCalls = raw.nRollCalls;
  v.codes = std::move(raw.codes);
  v.names.reserve(static_cast<std::size_t>(raw.nRecords));
  // Each name is taken at the full width of its field, so padding blanks remain part of it.
  for (int r = 0; r < raw.nRecords; ++r) v.names.emplace_back(raw.name(r), static_cast<std::size_t>(nameLength));
  return v;
}

Votes readVotes(const std::filesystem::path& file, std::string_view format, int nameLength, int rollCalls) {
  // Binary mode hands the reader the file's bytes as they are, without the translation of line
  // ends that text mode does on Windows.
  std::ifstream in(file, std::ios::in | std::ios::binary);
  if (!in) throw InputError(file.string() + ": cannot be opened; expected an existing vote file");
  return readVotes(in, file.string(), format, nameLength, rollCalls);
}

Votes votesFromTriples(int nLegislators, int nRollCalls, const std::vector<Vote>& votes,
                       std::vector<std::string> names) {
  if (nLegislators < 0 || nRollCalls < 0)
    throw InputError("votes: expected counts of zero or more, got " + std::to_string(nLegislators) +
                     " legislators and " + std::to_string(nRollCalls) + " roll calls");
  if (!names.empty() && names.size() != static_cast<std::size_t>(nLegislators))
    throw InputError("votes: expected " + std::to_string(nLegislators) + " names (one per legislator) or none, got " +
                     std::to_string(names.size()));
  Votes v(nLegislators, nRollCalls);
  // Cells given once: a second bit per cell would double the matrix, so a
  // given cell is marked by a code beyond 9 until all are in.
  constexpr std::int8_t kGiven = 16;
  for (std::size_t e = 0; e < votes.size(); ++e) {
    const Vote& t = votes[e];
    const std::string entry = "votes: entry " + std::to_string(e) + " (legislator " + std::to_string(t.legislator) +
                              ", roll call " + std::to_string(t.rollCall) + ")";
    // Both indices are checked before the cell is touched, as an index out of range would reach
    // another legislator's row or leave the matrix.
    if (t.legislator < 0 || t.legislator >= nLegislators)
      throw InputError(entry + ": expected a legislator from 0 to " + std::to_string(nLegislators - 1));
    if (t.rollCall < 0 || t.rollCall >= nRollCalls)
      throw InputError(entry + ": expected a roll call from 0 to " + std::to_string(nRollCalls - 1));
    if (t.code < 0 || t.code > 9)
      throw InputError(entry + ": expected a vote code from 0 to 9, got " + std::to_string(int(t.code)));
    std::int8_t& cell = v(t.legislator, t.rollCall);
    if (cell != 0) throw InputError(entry + ": the cell is given twice");
    // The offset makes even a given 0 differ from an untouched cell: code 0 is held as 16 and code
    // 6 as 22, so a second entry for either is noticed.
    cell = static_cast<std::int8_t>(kGiven + t.code);
  }
  // Takes the marks off again: 22 returns to 6 and 16 to 0, while a cell that was not given is
  // still 0 and is passed over.
  for (std::int8_t& c : v.codes)
    if (c >= kGiven) c = static_cast<std::int8_t>(c - kGiven);
  if (!names.empty()) v.names = std::move(names);
  return v;
}

namespace api {

// Takes over the codes of the matrix it is given, so the caller's votes no longer hold them
// afterwards; the names are copied. Every check comes before the move, so a matrix that is refused
// is left as it was.
votes::RawVotes rawVotes(Votes& votes) {
  const int n = votes.legislators, nRc = votes.rollCalls;
  if (n < 0 || nRc < 0)
    throw InputError("votes: expected counts of zero or more, got " + std::to_string(n) + " legislators and " +
                     std::to_string(nRc) + " roll calls");
  // Widened before multiplying, since 100000 legislators by 50000 roll calls would overflow an
  // int.
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(nRc);
  if (votes.codes.size() != cells)
    throw InputError("votes: expected " + std::to_string(cells) + " codes (" + std::to_string(n) + " x " +
                     std::to_string(nRc) + "), got " + std::to_string(votes.codes.size()));
  if (!votes.names.empty() && votes.names.size() != static_cast<std::size_t>(n))
    throw InputError("votes: expected " + std::to_string(n) + " names (one per legislator) or none, got " +
                     std::to_string(votes.names.size()));
  const auto bad = std::find_if(votes.codes.begin(), votes.codes.end(), [](std::int8_t c) { return c < 0 || c > 9; });
  if (bad != votes.codes.end()) {
    // The codes lie row by row, so the position gives back both indices: with 10 roll calls,
    // position 23 is legislator 2, roll call 3. The divisor is not 0 here, because a matrix
    // without roll calls has no cell to be bad.
    const std::size_t at = static_cast<std::size_t>(bad - votes.codes.begin());
    throw InputError("votes: legislator " + std::to_string(at / nRc) + ", roll call " + std::to_string(at % nRc) +
                     ": expected a vote code from 0 to 9, got " + std::to_string(int(*bad)));
  }

  // Starts at 1, so the name length is at least 1 even when there are no names or only empty ones.
  std::size_t width = 1;
  for (const std::string& name : votes.names) width = std::max(width, name.size());
  votes::RawVotes raw;
  raw.nRecords = n;
  raw.nRollCalls = nRc;
  raw.nameLength = static_cast<int>(width);
  raw.codes = std::move(votes.codes);
  // All names share the longest one's width and are padded with blanks: beside "Smith", "Li" is
  // followed by three. Without names each row is a single blank.
  raw.names.assign(static_cast<std::size_t>(n) * width, ' ');
  for (std::size_t i = 0; i < votes.names.size(); ++i)
    std::copy(votes.names[i].begin(), votes.names[i].end(), raw.names.begin() + static_cast<std::ptrdiff_t>(i * width));
  return raw;
}

}  // namespace api
}  // namespace velk
