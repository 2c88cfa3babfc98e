// velk-import's work: the two table layouts read into vote digits, and the
// run folder written from them.
#include "tools/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include <velk/velk.hpp>

#include "cli/run_directory.hpp"
#include "cli/run_lock.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "records/input_file.hpp"
#include "records/run_layout.hpp"
#include "runs/member_names.hpp"
#include "tools/csv.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"
#include "votes/clean.hpp"
#include "votes/vote_codes.hpp"

namespace velk::tools {
namespace {

namespace fs = std::filesystem;

// Column positions of a header, looked up by name in any case.
class Header {
 public:
  Header(std::vector<std::string> cells, std::string where) : cells_(std::move(cells)), where_(std::move(where)) {}
  // Both sides are trimmed and case is ignored, so " ICPSR " in the file matches "icpsr". The scan
  // runs from the left and stops at the first match, so of two columns with the same name the left
  // one is used.
  std::optional<std::size_t> find(std::string_view name) const {
    for (std::size_t k = 0; k < cells_.size(); ++k)
      if (equalsIgnoreCase(trim(cells_[k]), trim(name))) return k;
    return std::nullopt;
  }
  // Takes its position from find and turns a missing column into a ToolError. The message starts
  // with where_, the place of the header as the reader gave it when the Header was built.
  std::size_t require(std::string_view name) const {
    if (const auto k = find(name)) return *k;
    throw ToolError(where_ + ": expected a column named " + std::string(name) + " in the header");
  }
  // The number of cells a data record must have; the readers compare each record with it before
  // they index by a column position.
  std::size_t size() const { return cells_.size(); }
  const std::vector<std::string>& cells() const { return cells_; }

 private:
  std::vector<std::string> cells_;
  std::string where_;
};

// A table to import, read once from its start to its end: a regular file or
// a pipe ("-" is standard input). What cannot end or would wait for ever
// (a directory, a device such as /dev/zero or a terminal, a socket) is
// refused at once.
class TableInput : public std::istream {
 public:
  // The stream base is built without a buffer because buffer_, a member, does not exist yet at
  // that point. The constructor then opens the descriptor, checks what kind of file it is, and
  // attaches the buffer last. Until then fd is a plain local: a throw from here does not run the
  // destructor, so the refusal path closes fd itself.
  explicit TableInput(const std::string& path) : std::istream(nullptr), name_(shownTableName(path)) {
    int fd;
    if (path == "-") {
      // Reads from a duplicate of descriptor 0, numbered 3 or higher, so that the destructor
      // closes the duplicate and leaves standard input open.
      fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) throw ToolError("standard input: cannot be read (" + std::string(std::strerror(errno)) + ")");
    } else {
      // A named pipe is opened as its readers open one, waiting for its
      // writer; anything else without waiting (O_NONBLOCK), so that nothing
      // that is no table can hold the open.
      struct stat before {};
      // Looked at before the open because the open flags depend on it. If stat fails, pipe is
      // false and the open below reports the reason.
      const bool pipe = ::stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipe ? 0 : O_NONBLOCK));
      if (fd < 0) {
        // errno is copied first, since building the message strings may change it.
        const int e = errno;
        throw ToolError(path + ": cannot be opened (" +
                        (e == ENOENT ? std::string("it does not exist") : std::string(std::strerror(e))) + ")");
      }
    }
    struct stat st {};
    // The check is made on the open descriptor, not on the path again, so it judges the very file
    // that will be read even if the path has come to name another one since the stat above.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
      // Must be asked before fd is closed. A terminal is a character device too, but it gets its
      // own message and a UsageError, as the likely case is that the user forgot to name or pipe
      // the table.
      const bool terminal = ::isatty(fd) == 1;
      // st starts zeroed, so when fstat failed the mode is 0, matches none of the kinds below and
      // ends as "cannot be examined".
      const mode_t mode = st.st_mode;
      ::close(fd);
      if (terminal) throw UsageError(name_ + ": is a terminal; give the table's file name, or pipe the table in");
      const char* kind = S_ISDIR(mode)    ? "is a directory"
                         : S_ISCHR(mode)  ? "is a character device"
                         : S_ISBLK(mode)  ? "is a block device"
                         : S_ISSOCK(mode) ? "is a socket"
                                          : "cannot be examined";
      throw ToolError(name_ + ": " + kind + "; expected a table (a regular file, or a pipe)");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the descriptor belongs to buffer_, and the destructor closes it.
    buffer_.fd = fd;
    // Setting the buffer also clears the stream's state. The null buffer given to the base had set
    // badbit, and without this call every read would fail at once.
    rdbuf(&buffer_);
  }
  ~TableInput() override {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
  }
  // A copy would hold the same descriptor, and both destructors would close it.
  TableInput(const TableInput&) = delete;
  TableInput& operator=(const TableInput&) = delete;
  // How messages name the table: "standard input" for "-".
  const std::string& name() const { return name_; }
  static std::string shownTableName(const std::string& path) { return path == "-" ? "standard input" : path; }

 private:
  class Buffer : public std::streambuf {
   public:
    int fd = -1;

   protected:
    // Called by the stream when the characters in data_ are used up. It refills data_ with one
    // read and points the get area at the bytes that came, which may be fewer than the array
    // holds, as is usual with a pipe.
    int_type underflow() override {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      ssize_t n;
      do {
        // A read broken off by a signal before any byte came gives EINTR and is tried again; it is
        // neither an end nor a failure.
        n = ::read(fd, data_, sizeof data_);
      } while (n < 0 && errno == EINTR);
      // The reader turns this into a message: a failed read is not an end.
      if (n < 0) throw std::ios_base::failure(std::strerror(errno));
      // Zero bytes is the end of a regular file, and for a pipe it means that no writer is left.
      if (n == 0) return traits_type::eof();
      setg(data_, data_, data_ + n);
      return traits_type::to_int_type(*gptr());
    }

   private:
    // Each read asks for up to 65,536 bytes. The array is part of the TableInput object itself, so
    // a local TableInput takes that much stack.
    char data_[1 << 16];
  };
  std::string name_;
  Buffer buffer_;
};

using runs::oneLine;

// The cells of a record as UTF-8: converted from Latin-1, or checked.
void decodeCells(std::vector<std::string>& cells, const CsvReader& csv, bool latin1) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    // Each byte is a character in Latin-1, so the conversion needs no validity check and the rest
    // of the loop is for UTF-8 only.
    if (latin1) {
      cells[k] = latin1ToUtf8(cells[k]);
      continue;
    }
    const std::size_t bad = invalidUtf8At(cells[k]);
    if (bad == std::string::npos) continue;
    char byte[8];
    // Without the cast to unsigned char, a byte such as 0xE9 would be negative where char is
    // signed and print as 0xFFFFFFE9, cut off by the 8-byte buffer.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(cells[k][bad]));
    throw ToolError(csv.where() + ": cell " + std::to_string(k + 1) + " is not UTF-8 text (byte " + byte +
                    "); if the file is Latin-1 (ISO 8859-1), add --encoding latin1");
  }
}

// Gives the cell at k, or throws when the record is too short to have it. The result refers into
// the caller's record, so it must be used before the next record is read into the same vector.
const std::string& cell(const std::vector<std::string>& cells, std::size_t k, const CsvReader& csv,
                        std::size_t headerSize) {
  if (k >= cells.size())
    throw ToolError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                    std::to_string(headerSize));
  return cells[k];
}

// Accepts 0 to 1,000,000,000. The upper bound lies below the largest 32-bit int, 2,147,483,647, so
// the cast on return loses nothing.
int wholeNumber(const std::string& text, const CsvReader& csv, const char* column) {
  const auto v = parseWholeNumber(text);
  if (!v || *v < 0 || *v > 1'000'000'000)
    throw ToolError(csv.where() + ": " + column + " '" + text + "' is not a whole number");
  return static_cast<int>(*v);
}

// The user's own labels are looked up first, so they can replace the three built in here. Codes
// are compared as text, which is why the member reader rewrites numeric codes in one form before
// calling this. A code with no label stands for itself.
std::string partyLabel(const std::string& code, const LongOptions& o) {
  if (const auto it = o.partyLabels.find(code); it != o.partyLabels.end()) return it->second;
  if (code == "100") return "D";
  if (code == "200") return "R";
  if (code == "328") return "I";
  return code;
}

// Both ends are included, and 0 leaves that end open: from 110 to 0 takes congress 110 and all
// later ones, and 0 to 0 takes every congress.
bool inRange(int congress, const LongOptions& o) {
  return (o.congressFrom == 0 || congress >= o.congressFrom) && (o.congressTo == 0 || congress <= o.congressTo);
}

// A single congress is named alone: 110 and 110 give "congress 110", while 110 and 112 give
// "congresses 110-112".
std::string rangeText(int lo, int hi) {
  return lo == hi ? "congress " + std::to_string(lo) : "congresses " + std::to_string(lo) + "-" + std::to_string(hi);
}

}  // namespace

std::string readableName(const ImportedLegislator& l) { return runs::readableName(l.baseName, l.party, l.state); }

std::string nameField(const ImportedLegislator& l, int width) {
  return runs::nameField(l.baseName, l.party, l.state, width);
}

// The member table is read first because each vote must be resolved to a legislator by its
// congress and icpsr. The votes are then gathered in a list, their distinct roll calls sorted into
// columns, and the list turned either into sorted cells (castOnly) or into a full matrix. Problems
// in the tables end in a ToolError that names the table and, where there is one, the line.
ImportedVotes readLongFormat(const std::string& votesPath, const std::string& membersPath, const LongOptions& options) {
  ImportedVotes out;
  const std::string membersName = TableInput::shownTableName(membersPath),
                    votesName = TableInput::shownTableName(votesPath);
  out.idColumns = {"icpsr"};
  out.labelColumns = {"congress", "rollnumber"};
  // With the president option his rows are taken along with the chosen chamber's, in the member
  // table as well as in the vote table, so that his votes find their legislator.
  const auto chamberWanted = [&](const std::string& chamber, const std::string& chosen) {
    return equalsIgnoreCase(trim(chamber), chosen) ||
           (options.president && equalsIgnoreCase(trim(chamber), "President"));
  };

  // Members: the legislator of every (congress, icpsr), one per icpsr and party.
  std::string chamber = options.chamber;
  std::vector<std::string> cells;
  struct MemberRow {
    int congress;
    std::string chamber, icpsr, state, partyCode, bioname;
    long long line;
  };
  // Rows are held back until the table has been read, since the chamber may be known only then:
  // without the option it follows from the rows themselves.
  std::vector<MemberRow> rows;
  {
    TableInput in(membersPath);
    CsvReader csv(in, in.name(), ',');
    if (!csv.next(cells)) throw ToolError(membersName + ":1: expected a header row");
    decodeCells(cells, csv, options.latin1);
    const Header h(cells, csv.where());
    // The columns are required before any row is read, so a missing one is reported for the header
    // and the positions can be used on each row without a further search.
    const std::size_t cCongress = h.require("congress"), cChamber = h.require("chamber"), cIcpsr = h.require("icpsr"),
                      cState = h.require("state_abbrev"), cParty = h.require("party_code"),
                      cName = h.require("bioname");
    std::set<std::string> chambers;
    while (csv.next(cells)) {
      // Must come before the cells are indexed: a short row would be read past its end.
      if (cells.size() != h.size())
        throw ToolError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                        std::to_string(h.size()));
      decodeCells(cells, csv, options.latin1);
      MemberRow r{wholeNumber(cells[cCongress], csv, "congress"),
                  std::string(trim(cells[cChamber])),
                  std::string(trim(cells[cIcpsr])),
                  std::string(trim(cells[cState])),
                  std::string(trim(cells[cParty])),
                  std::string(trim(cells[cName])),
                  csv.line()};
      const auto icpsr = parseWholeNumber(r.icpsr);
      if (!icpsr) throw ToolError(csv.where() + ": icpsr '" + r.icpsr + "' is not a whole number");
      // The id is written back from its number, so the text kept in ids has one form however the
      // table spelled it, and the later parse of r.icpsr cannot fail.
      r.icpsr = std::to_string(*icpsr);
      // A code that is a number gets one form, which partyLabel's text comparison needs; any other
      // code is kept as it stands.
      if (const auto code = parseWholeNumber(r.partyCode)) r.partyCode = std::to_string(*code);
      // Names are lowered so that "House" and "HOUSE" count as one chamber. Rows of the president
      // do not count, and neither do congresses outside the choice, so a table with both chambers
      // still works when just one of them occurs in the chosen range.
      if (inRange(r.congress, options) && !equalsIgnoreCase(r.chamber, "President")) chambers.insert(lower(r.chamber));
      rows.push_back(std::move(r));
    }
    // Without the option the table must leave exactly one candidate; with "house" and "senate"
    // both present there is nothing to choose by, and it throws.
    if (chamber.empty()) {
      if (chambers.size() != 1)
        throw ToolError(membersName + ": holds " + (chambers.empty() ? std::string("no chamber") : "several chambers") +
                        " in the chosen congresses; choose one with --chamber");
      chamber = *chambers.begin();
    }
  }
  std::map<std::pair<int, long long>, int> legislatorOf;  // (congress, icpsr) -> legislator
  // The party is part of the key, so a member who changes party becomes two legislators: icpsr 5
  // with code 100 in congress 109 and code 200 in congress 110 gets two rows in the vote file,
  // each with the votes of its own congresses.
  std::map<std::pair<long long, std::string>, int> byIcpsrParty;
  int lo = 0, hi = 0;
  for (const MemberRow& r : rows) {
    if (!inRange(r.congress, options) || !chamberWanted(r.chamber, chamber)) continue;
    const long long icpsr = *parseWholeNumber(r.icpsr);
    const auto key = std::make_pair(icpsr, r.partyCode);
    auto it = byIcpsrParty.find(key);
    if (it == byIcpsrParty.end()) {
      ImportedLegislator l;
      // The short name is what stands before the first comma: "SMITH, John" gives "SMITH". Without
      // a comma, find returns npos and substr takes the whole name.
      l.baseName = options.shortNames ? std::string(trim(r.bioname.substr(0, r.bioname.find(',')))) : r.bioname;
      l.partyCode = r.partyCode;
      l.party = partyLabel(r.partyCode, options);
      l.state = r.state;
      l.ids = {r.icpsr};
      // The count is taken before the push_back below, so it is the index the new entry will get.
      // Swapping the two statements would make each index one too high.
      it = byIcpsrParty.emplace(key, out.nLegislators()).first;
      out.legislators.push_back(std::move(l));
    }
    const auto slot = std::make_pair(r.congress, icpsr);
    // A repeated row for the same legislator does no harm and passes. With a different party it
    // would leave open which of the two legislators the votes of that congress belong to.
    if (const auto seen = legislatorOf.find(slot); seen != legislatorOf.end() && seen->second != it->second)
      throw ToolError(membersName + ":" + std::to_string(r.line) + ": member " + r.icpsr +
                      " appears twice in congress " + std::to_string(r.congress) + " with different parties");
    legislatorOf[slot] = it->second;
    // 0 stands for no congress seen yet. lo and hi cover the member rows taken, not the range
    // asked for, and go into the title.
    lo = lo == 0 ? r.congress : std::min(lo, r.congress);
    hi = std::max(hi, r.congress);
  }
  if (out.legislators.empty())
    throw ToolError(membersName + ": no member of the " + chamber + " in the chosen congresses");

  // Votes.
  struct Vote {
    int legislator, congress, rollnumber, line;
    std::int8_t code;
  };
  std::vector<Vote> votes;
  std::vector<std::pair<std::string, std::size_t>> described;
  // Filled while the votes are read and keyed by (congress, rollnumber), since the column of a
  // roll call is not known until all votes are in.
  std::map<std::pair<int, int>, std::vector<std::string>> descriptions;
  {
    TableInput in(votesPath);
    CsvReader csv(in, in.name(), ',');
    if (!csv.next(cells)) throw ToolError(votesName + ":1: expected a header row");
    decodeCells(cells, csv, options.latin1);
    const Header h(cells, csv.where());
    const std::size_t cCongress = h.require("congress"), cChamber = h.require("chamber"),
                      cRoll = h.require("rollnumber"), cIcpsr = h.require("icpsr"), cCast = h.require("cast_code");
    // Columns that describe the roll calls (a date, a description) go on
    // into rollcall_labels.csv.
    for (std::size_t k = 0; k < h.size(); ++k)
      if (const std::string name = lower(std::string(trim(h.cells()[k]))); isRollCallDescription(name))
        described.emplace_back(name, k);
    while (csv.next(cells)) {
      if (cells.size() != h.size())
        throw ToolError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                        std::to_string(h.size()));
      const int congress = wholeNumber(cells[cCongress], csv, "congress");
      // Rows outside the choice are dropped before their other cells are examined, so an unknown
      // cast code or id in another chamber does not stop the import.
      if (!inRange(congress, options) || !chamberWanted(cells[cChamber], chamber)) continue;
      const std::string& castText = cell(cells, cCast, csv, h.size());
      const int cast = codeCellDigit(castText);
      if (cast < 0)
        throw ToolError(csv.where() + ": unknown cast code '" + validUtf8(castText) + "' (expected 0 to 9)");
      const auto icpsr = parseWholeNumber(cells[cIcpsr]);
      if (!icpsr) throw ToolError(csv.where() + ": icpsr '" + cells[cIcpsr] + "' is not a whole number");
      // Looked up by number and congress together; a member listed for congress 109 alone has no
      // entry for a vote in congress 110, and that vote is an error.
      const auto it = legislatorOf.find({congress, *icpsr});
      if (it == legislatorOf.end())
        throw ToolError(csv.where() + ": member " + std::string(trim(cells[cIcpsr])) + " of congress " +
                        std::to_string(congress) + " is not in " + membersName);
      // Lines past 2^31 are not worth 4 more bytes a vote: named as the last one.
      const int line = static_cast<int>(std::min<long long>(csv.line(), INT32_MAX));
      const int roll = wholeNumber(cells[cRoll], csv, "rollnumber");
      if (!described.empty()) {
        // Each vote row repeats the description of its roll call, so the entry is made at the
        // first row seen, and for each column the first text that is not empty is kept. Later rows
        // fill gaps but do not overwrite.
        std::vector<std::string>& about = descriptions[{congress, roll}];
        about.resize(described.size());
        for (std::size_t d = 0; d < described.size(); ++d)
          if (about[d].empty()) about[d] = std::string(trim(cells[described[d].second]));
      }
      votes.push_back({it->second, congress, roll, line, static_cast<std::int8_t>(cast)});
    }
  }
  if (votes.empty()) throw ToolError(votesName + ": no vote of the " + chamber + " in the chosen congresses");

  // The distinct (congress, rollnumber) pairs in ascending order; the index in this list is the
  // roll call's column from here on. Votes on (110,2), (110,1) and (110,2) give (110,1) column 0
  // and (110,2) column 1. The sort must come first, as unique drops equal neighbours only.
  std::vector<std::pair<int, int>> keys;
  keys.reserve(votes.size());
  for (const Vote& v : votes) keys.emplace_back(v.congress, v.rollnumber);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (const auto& [name, k] : described) out.labelColumns.push_back(name);
  for (const auto& [congress, roll] : keys) {
    out.rollCallLabels.push_back({std::to_string(congress), std::to_string(roll)});
    if (!described.empty()) {
      // The entry exists for each key, because the vote loop made one for each vote when there are
      // described columns. Its texts stand in the order of described, the same as the names added
      // to labelColumns.
      const std::vector<std::string>& about = descriptions[{congress, roll}];
      out.rollCallLabels.back().insert(out.rollCallLabels.back().end(), about.begin(), about.end());
    }
  }
  const std::size_t nRc = keys.size();
  // Builds the error and leaves the throwing to the caller, so the list and the matrix paths
  // report a repeated vote in the same words.
  const auto secondVote = [&](const Vote& v, int firstLine) {
    return ToolError(votesName + ":" + std::to_string(v.line) + ": a second vote of member " +
                     out.legislators[static_cast<std::size_t>(v.legislator)].ids[0] + " on roll call " +
                     std::to_string(v.rollnumber) + " of congress " + std::to_string(v.congress) +
                     " (the first is on line " + std::to_string(firstLine) + ")");
  };
  // Keeps the votes as a sorted list and never makes the matrix of legislators times roll calls,
  // which would be mostly zeros when few cells are cast.
  if (options.castOnly) {
    // The votes by cell, each cell's in file order (their lines ascend): the
    // second vote of a cell that comes first in the file is the one named, as
    // the walk in file order over the matrix finds it.
    std::sort(votes.begin(), votes.end(), [](const Vote& a, const Vote& b) {
      return std::tie(a.legislator, a.congress, a.rollnumber, a.line) <
             std::tie(b.legislator, b.congress, b.rollnumber, b.line);
    });
    const Vote* repeat = nullptr;
    int firstLine = 0;
    for (std::size_t k = 1; k < votes.size(); ++k) {
      const Vote &a = votes[k - 1], &b = votes[k];
      if (a.legislator == b.legislator && a.congress == b.congress && a.rollnumber == b.rollnumber &&
          (repeat == nullptr || b.line < repeat->line) &&
          (k < 2 || votes[k - 2].legislator != a.legislator || votes[k - 2].congress != a.congress ||
           votes[k - 2].rollnumber != a.rollnumber)) {
        repeat = &b;
        firstLine = a.line;
      }
    }
    if (repeat != nullptr) throw secondVote(*repeat, firstLine);
    out.castOnly = true;
    out.cells.reserve(votes.size());
    // The sort order carries over, so the cells come out by legislator and then by column.
    // voteFileText depends on this, as it walks the cells once.
    for (const Vote& v : votes) {
      // The search always lands on an exact match, because keys was made from these same votes.
      const auto j = static_cast<int>(
          std::lower_bound(keys.begin(), keys.end(), std::make_pair(v.congress, v.rollnumber)) - keys.begin());
      out.cells.push_back({v.legislator, j, v.code});
    }
    // Swapping with an empty vector gives the memory back, which clear would not promise. It also
    // leaves votes empty, so the matrix loop below has nothing to do in this case.
    std::vector<Vote>().swap(votes);
  }
  if (!out.castOnly) out.codes.assign(out.legislators.size() * nRc, 0);
  // The line of the vote that filled each cell, with 0 for none; line numbers start at 1, so 0 is
  // free for that. The codes cannot serve for this, since a vote with cast code 0 leaves its cell
  // looking untouched.
  std::vector<int> lineOf(out.codes.size(), 0);
  for (const Vote& v : votes) {
    const auto j = static_cast<std::size_t>(
        std::lower_bound(keys.begin(), keys.end(), std::make_pair(v.congress, v.rollnumber)) - keys.begin());
    // Rows are legislators and lie one after the other: with 3 roll calls, legislator 2 in column
    // 1 is at 2 * 3 + 1 = 7.
    const std::size_t at = static_cast<std::size_t>(v.legislator) * nRc + j;
    if (lineOf[at] != 0) throw secondVote(v, lineOf[at]);
    lineOf[at] = v.line;
    out.codes[at] = v.code;
  }
  std::string chamberName = lower(chamber);
  if (!chamberName.empty()) chamberName[0] = static_cast<char>(chamberName[0] - 'a' + 'A');
  // For the chamber "house" and congresses 110 to 112 this gives "US House, congresses 110-112".
  out.title = "US " + chamberName + ", " + rangeText(lo, hi);
  return out;
}

// Reads one legislator per row and one roll call per column. The columns named in the options hold
// the name, party, state and id; each other column is taken as votes. The codes are appended row
// by row, which gives the same layout as the matrix of readLongFormat. Doubtful labels become
// warnings at the end, while a cell that is no vote stops the import.
ImportedVotes readMatrix(const std::string& path, const MatrixOptions& options) {
  ImportedVotes out;
  TableInput in(path);
  CsvReader csv(in, in.name(), options.delimiter);
  std::vector<std::string> cells;
  if (!csv.next(cells)) throw ToolError(in.name() + ":1: expected a header row of roll-call labels");
  decodeCells(cells, csv, options.latin1);
  const Header h(cells, csv.where());
  // An option left empty means that the table has no such column; a name that was given but is not
  // in the header is an error.
  const auto column = [&](const std::string& name) -> std::optional<std::size_t> {
    if (name.empty()) return std::nullopt;
    return h.require(name);
  };
  // Without an option the first column holds the names.
  const std::size_t nameColumn = options.nameColumn.empty() ? 0 : h.require(options.nameColumn);
  const auto partyColumn = column(options.partyColumn), stateColumn = column(options.stateColumn),
             idColumn = column(options.idColumn);
  // File columns that hold votes, in file order. In the test below an optional without a value is
  // unequal to any k, so options not given exclude nothing. A column taken here by mistake shows
  // up as a cell that is not a vote.
  std::vector<std::size_t> voteColumns;
  for (std::size_t k = 0; k < h.size(); ++k)
    if (k != nameColumn && k != partyColumn && k != stateColumn && k != idColumn) voteColumns.push_back(k);
  if (voteColumns.empty()) throw ToolError(csv.where() + ": the header names no roll call");
  out.labelColumns = {"label"};
  for (std::size_t k : voteColumns) out.rollCallLabels.push_back({std::string(trim(h.cells()[k]))});
  if (idColumn) out.idColumns = {std::string(trim(h.cells()[*idColumn]))};
  // Kept now because csv.where() moves on with each record, while the label warnings come after
  // the last one.
  const std::string headerWhere = csv.where();
  std::vector<bool> anyVote(voteColumns.size(), false);
  while (csv.next(cells)) {
    if (cells.size() != h.size())
      throw ToolError(csv.where() + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                      std::to_string(h.size()));
    decodeCells(cells, csv, options.latin1);
    ImportedLegislator l;
    l.baseName = oneLine(cells[nameColumn]);
    if (l.baseName.empty()) throw ToolError(csv.where() + ": the name cell is empty");
    if (partyColumn) l.party = oneLine(cells[*partyColumn]);
    if (stateColumn) l.state = oneLine(cells[*stateColumn]);
    if (idColumn) l.ids = {std::string(trim(cells[*idColumn]))};
    for (std::size_t k : voteColumns) {
      const int code = matrixCellCode(cells[k]);
      if (code < 0)
        throw ToolError(csv.where() + ": cell '" + records::printable(validUtf8(cells[k])) + "' in column " +
                        std::to_string(k + 1) + " (" + records::printable(validUtf8(trim(h.cells()[k]))) +
                        ") is not a vote: expected a digit 0-9, a vote word (yea, nay, not voting, paired yea, "
                        "absent, abstain, ...: velk-import --help lists them), or blank/NA for missing");
      out.codes.push_back(static_cast<std::int8_t>(code));
    }
    // The row just read is the last voteColumns.size() codes: with 3 vote columns, after the
    // second row there are 6 codes and the row starts at 3. A column whose codes are all 0 keeps
    // false and gets the other wording of the warning below.
    for (std::size_t j = 0; j < voteColumns.size(); ++j)
      if (out.codes[out.codes.size() - voteColumns.size() + j] != 0) anyVote[j] = true;
    out.legislators.push_back(std::move(l));
  }
  if (out.legislators.empty()) throw ToolError(in.name() + ": no legislator rows after the header");
  // Labels that do not name a roll call: empty ones (a delimiter at the end
  // of every line makes one more, empty column) and repeated ones.
  std::map<std::string, std::vector<std::size_t>> columnsOf;
  // Warnings name a column by its place in the file, counted from 1 and including the name and
  // party columns, and a roll call by its place among the vote columns. With the names in column
  // 1, the first roll call is column 2 and position 1.
  for (std::size_t j = 0; j < voteColumns.size(); ++j) {
    const std::string label = out.rollCallLabels[j][0];
    if (label.empty())
      out.warnings.push_back(headerWhere + ": column " + std::to_string(voteColumns[j] + 1) + " has no label" +
                             (anyVote[j] ? "; it is a roll call known by its position " + std::to_string(j + 1)
                                         : " and no vote (a delimiter at the end of the lines?); it is an empty "
                                           "roll call, which screening drops"));
    else
      columnsOf[label].push_back(voteColumns[j] + 1);
  }
  for (const auto& [label, columns] : columnsOf) {
    if (columns.size() < 2) continue;
    std::string list;
    // Joins the numbers as a sentence would: 3, 5 and 9 give "3, 5 and 9", and two columns give "3
    // and 5".
    for (std::size_t k = 0; k < columns.size(); ++k)
      list += (k == 0 ? "" : k + 1 == columns.size() ? " and " : ", ") + std::to_string(columns[k]);
    out.warnings.push_back(headerWhere + ": the label '" + label + "' heads columns " + list +
                           "; the roll calls are told apart by their positions only");
  }
  // The title is the file's name without folder and last extension, so "data/votes.csv" gives
  // "votes".
  out.title = path == "-" ? "stdin" : fs::path(path).stem().string();
  return out;
}

// Gives the rows that pass the screening, ascending, as indexes into v.legislators. writeRun turns
// a place in this list into the row numbers of the control file, so the order matters.
std::vector<int> keptLegislators(const ImportedVotes& v, int minVotes) {
  // With the list form, the yea and nay votes are counted from the cells and put to keptByVotes;
  // the matrix is not built for it. Other codes, such as those for not voting, add nothing to the
  // count.
  if (v.castOnly) {
    std::vector<long long> cast(v.legislators.size(), 0);
    for (const velk::Vote& c : v.cells)
      cast[static_cast<std::size_t>(c.legislator)] += (votes::isYea(c.code) || votes::isNay(c.code)) ? 1 : 0;
    std::vector<int> rows;
    for (std::size_t i = 0; i < cast.size(); ++i)
      if (votes::keptByVotes(cast[i], minVotes)) rows.push_back(static_cast<int>(i));
    return rows;
  }
  velk::Votes votes(v.nLegislators(), v.nRollCalls());
  // Copied as it stands, so v.codes must hold nLegislators times nRollCalls codes, one
  // legislator's row after the other.
  votes.codes = v.codes;
  const std::vector<std::uint8_t> kept = velk::keptLegislators(votes, minVotes);
  std::vector<int> rows;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) rows.push_back(static_cast<int>(i));
  return rows;
}

// Asks the library for a legislator to fix the polarity by, given who is kept and each one's
// group. The result is an index into v.legislators, not a place among the kept; writeRun converts
// it.
int defaultPolarity(const ImportedVotes& v, const std::vector<int>& kept) {
  std::vector<std::uint8_t> mask(v.legislators.size(), 0);
  for (int i : kept) mask[static_cast<std::size_t>(i)] = 1;
  // A member's group is his party label, or his party code where the label
  // is none the library knows.
  std::vector<std::string> groups;
  for (const ImportedLegislator& l : v.legislators)
    groups.push_back(velk::groupSide(l.party) != velk::GroupSide::kOther ? l.party : l.partyCode);
  const int row = velk::defaultPolarityRow(mask, groups);
  return row < 0 ? 0 : row;
}

// Matches the user's text through the library and returns an index into v.legislators. names and
// keys are filled in the order of the legislators, so the position found in them is that index. An
// input error of the library becomes a UsageError, as the text came from an option.
int findLegislator(const ImportedVotes& v, const std::vector<int>& kept, const std::string& text, int minVotes) {
  // A name as the vote file shows it, his name as the source gives it, or an id.
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> keys;
  for (const ImportedLegislator& l : v.legislators) {
    names.push_back(readableName(l));
    keys.push_back(l.ids);
    keys.back().push_back(l.baseName);
  }
  int found = 0;
  try {
    found = velk::findLegislator(names, text, "an id", keys);
  } catch (const velk::InputError& e) {
    throw UsageError(e.what());
  }
  // A polarity row is written as a place among the kept legislators, and one screened out has no
  // such place.
  if (std::find(kept.begin(), kept.end(), found) == kept.end())
    throw UsageError(readableName(v.legislators[static_cast<std::size_t>(found)]) + " is screened out (no more than " +
                     std::to_string(minVotes) + " yea and nay votes) and cannot fix the polarity");
  return found;
}

// The names writeRun looks for in the output folder: finding one makes it refuse without force,
// and with force the files found are removed at the commit. A new kind of file left by a run has
// to be added here, or it would stay beside the new data.
std::vector<std::string> runFileNames() {
  std::vector<std::string> names(std::begin(kRunOutputs), std::end(kRunOutputs));
  // What a run leaves besides its results: the logs of a failed or stopped
  // one, the files of one still going or killed, its commit marker.
  for (const char* log : {records::kRunLogName, records::kDetailLogName}) names.push_back(records::failedName(log));
  for (const char* file : {records::kRunLogName, records::kDetailLogName, records::kResultName})
    names.push_back(records::runningName(file));
  names.push_back(records::kCommitMarkerName);
  return names;
}

// One line per legislator: the name field at its fixed width, then one digit per roll call. The
// control file's first format describes exactly this line, so the two must change together.
std::string voteFileText(const ImportedVotes& v, int nameWidth) {
  std::string out;
  out.reserve(static_cast<std::size_t>(v.nLegislators()) * (static_cast<std::size_t>(nameWidth + v.nRollCalls()) + 1));
  // Not reset per legislator: the index runs on through the cells, which therefore have to be
  // sorted by legislator. A cell out of order would stop the walk and leave the later votes as
  // zeros.
  std::size_t cell = 0;
  for (int i = 0; i < v.nLegislators(); ++i) {
    out += nameField(v.legislators[static_cast<std::size_t>(i)], nameWidth);
    if (v.castOnly) {
      const std::size_t row = out.size();
      // The row starts as all zeros and the cast votes are written over them: with 5 roll calls,
      // code 6 in column 1 and code 1 in column 3 give "06010".
      out.append(static_cast<std::size_t>(v.nRollCalls()), '0');
      for (; cell < v.cells.size() && v.cells[cell].legislator == i; ++cell)
        out[row + static_cast<std::size_t>(v.cells[cell].rollCall)] = static_cast<char>('0' + v.cells[cell].code);
    } else {
      for (int j = 0; j < v.nRollCalls(); ++j) out += static_cast<char>('0' + v.code(i, j));
    }
    out += '\n';
  }
  return out;
}

// The same votes as a list: a marker line, the number of legislators, one name per line, then a
// line per vote that is not 0. Numbers are counted from 1, so code 6 of legislator 0 on roll call
// 4 is written "1 5 6".
std::string castVoteFileText(const ImportedVotes& v, int nameWidth) {
  std::string out = "#velk-cast-votes\nlegislators " + std::to_string(v.nLegislators()) + "\n";
  for (int i = 0; i < v.nLegislators(); ++i) {
    std::string name = nameField(v.legislators[static_cast<std::size_t>(i)], nameWidth);
    while (!name.empty() && name.back() == ' ') name.pop_back();  // the reader pads the field again
    out += name + "\n";
  }
  const auto line = [&](int i, int j, int code) {
    out += std::to_string(i + 1) + ' ' + std::to_string(j + 1) + ' ' + static_cast<char>('0' + code) + '\n';
  };
  // Either form in memory can be written this way. The matrix walk below goes by legislator and
  // then roll call, the order the sorted cells already have.
  if (v.castOnly) {
    for (const velk::Vote& c : v.cells)
      if (c.code != 0) line(c.legislator, c.rollCall, c.code);
    return out;
  }
  for (int i = 0; i < v.nLegislators(); ++i)
    for (int j = 0; j < v.nRollCalls(); ++j)
      if (const int code = v.code(i, j); code != 0) line(i, j, code);
  return out;
}

// writeRun screens with this value and controlFileText writes it, so the legislators counted here
// as kept are judged by the same minimum that the control file names.
int controlMinVotes(int minVotes) { return std::max(1, minVotes); }

// polarity1 and polarity2 are places among the kept legislators, counted from 1, not rows of the
// vote file. The lines are told apart by their order alone: vote file, title, settings, then the
// two formats.
std::string controlFileText(const ImportedVotes& v, const RunSettings& s, int polarity1, int polarity2) {
  // Static, so the record's format is parsed once and used again by later calls.
  static const records::Format settings = records::Format::parse(records::kControlSettingsRecord);
  const std::string title = s.title.empty() ? v.title : s.title;
  std::string out = s.voteFile + "\n";
  out += std::string(utf8Prefix(oneLine(title), records::kControlColumns)) + "\n";
  // The values go into the record's fields by position, so this order has to follow
  // kControlSettingsRecord.
  out += settings.write({s.dims, v.nRollCalls(), s.iterations, s.nameWidth, polarity1, polarity2,
                         controlMinVotes(s.minVotes), s.cutoff, s.sharpenPasses}) +
         "\n";
  // With a name width of 36 and 435 roll calls this is "(36A1,435I1)": the name's characters one
  // by one, then one digit per roll call, as voteFileText lays them out.
  out += "(" + std::to_string(s.nameWidth) + "A1," + std::to_string(v.nRollCalls()) + "I1)\n";
  out += "(I5,1X," + std::to_string(s.nameWidth) + "A1,2I5,50F8.3)\n";
  return out;
}

// Ties the vote file's rows to the source: row is the line of the vote file, and kept_row the
// place among the legislators left after screening, blank for one screened out.
std::string membersCsvText(const ImportedVotes& v, const std::vector<int>& kept) {
  std::string out = "row,name,party,state,kept_row";
  for (const std::string& c : v.idColumns) out += "," + csvField(c);
  if (std::any_of(v.legislators.begin(), v.legislators.end(), [](const auto& l) { return !l.partyCode.empty(); }))
    out += ",party_code";
  out += "\n";
  const bool codes = out.find(",party_code\n") != std::string::npos;
  // 0 means screened out. With kept rows 0 and 2 of three legislators the list is 1, 0, 2, so the
  // second member's kept_row stays blank.
  std::vector<int> keptRow(v.legislators.size(), 0);
  for (std::size_t k = 0; k < kept.size(); ++k) keptRow[static_cast<std::size_t>(kept[k])] = static_cast<int>(k) + 1;
  for (std::size_t i = 0; i < v.legislators.size(); ++i) {
    const ImportedLegislator& l = v.legislators[i];
    out += std::to_string(i + 1) + "," + csvField(readableName(l)) + "," + csvField(l.party) + "," + csvField(l.state) +
           "," + (keptRow[i] ? std::to_string(keptRow[i]) : "");
    // A legislator with fewer ids than there are id columns gets empty fields, so each row has as
    // many fields as the header.
    for (std::size_t k = 0; k < v.idColumns.size(); ++k) out += "," + csvField(k < l.ids.size() ? l.ids[k] : "");
    if (codes) out += "," + csvField(l.partyCode);
    out += "\n";
  }
  return out;
}

// One row per roll call in column order, with its position counted from 1. The inner loop writes
// what rollCallLabels holds, so each entry must have one text per label column; both readers fill
// it that way.
std::string labelsCsvText(const ImportedVotes& v) {
  std::string out = "position";
  for (const std::string& c : v.labelColumns) out += "," + csvField(c);
  out += "\n";
  for (int j = 0; j < v.nRollCalls(); ++j) {
    out += std::to_string(j + 1);
    for (const std::string& c : v.rollCallLabels[static_cast<std::size_t>(j)]) out += "," + csvField(c);
    out += "\n";
  }
  return out;
}

namespace {

// A count of the control file's line 3 from lo to the most its field holds.
void checkCount(const char* option, int value, int lo, int hi = records::kControlLargestCount) {
  // Both bounds are allowed values. The option's name leads the message, so the user sees which
  // one to change.
  if (value < lo || value > hi)
    throw UsageError(std::string(option) + ": expected " + std::to_string(lo) + " to " + std::to_string(hi) +
                     ", found " + std::to_string(value));
}

// Called first in writeRun, so a setting that does not fit ends the work before the folder is
// touched. Bad options give a UsageError; too many roll calls come from the data and give a
// ToolError.
void checkSettings(const ImportedVotes& v, const RunSettings& s) {
  // The fields' room is the control file's (records/control_file.hpp); a
  // cutoff is a minority share by the library's rule (Options::validate),
  // and the control file's field holds none below its least.
  checkCount("--dims", s.dims, 1, records::kControlMostDimensions);
  checkCount("--iterations", s.iterations, 0);
  checkCount("--name-width", s.nameWidth, 1, 99);
  checkCount("--min-votes", s.minVotes, 0);
  // Default options with just the cutoff replaced, so that the library's own check decides on it
  // and the rule is not written a second time here.
  velk::Options cutoff;
  cutoff.lopsidedCutoff = s.cutoff;
  try {
    cutoff.validate();
  } catch (const velk::InputError& e) {
    throw UsageError(std::string("--cutoff: ") + e.what());
  }
  if (s.cutoff < records::kControlLeastCutoff) {
    char least[32], found[32];
    std::snprintf(least, sizeof least, "%g", static_cast<double>(records::kControlLeastCutoff));
    std::snprintf(found, sizeof found, "%g", static_cast<double>(s.cutoff));
    throw UsageError(std::string("--cutoff: expected ") + least + " or more (the control file's least cutoff), found " +
                     found);
  }
  checkCount("--sharpen-passes", s.sharpenPasses, 1);
  // velk reads the vote file's name from the first 64 columns of line 1 and
  // opens it in the run's folder; the file is written into the output folder.
  const std::string& f = s.voteFile;
  const std::size_t columns = records::kControlColumns;
  // "." and ".." pass the other tests but name folders, not files.
  if (f.empty() || f.size() > columns || f.find_first_of(" \t\n\r") != std::string::npos || f == "." || f == "..")
    throw UsageError("--vote-file: expected a file name of 1 to " + std::to_string(columns) +
                     " characters without blanks, found '" + validUtf8(f) + "'");
  if (f.find('/') != std::string::npos || f.find('\\') != std::string::npos)
    throw UsageError("--vote-file: expected a file name without a folder, found '" + validUtf8(f) +
                     "' (the vote file is written into the output folder; choose that with -o)");
  // The vote file goes into the same folder as these files, so an equal name would have two
  // contents meant for one file.
  for (const char* name : kImportedFiles)
    if (f == name) throw UsageError("--vote-file: '" + f + "' is the name of another file of the run");
  for (const char* name : kRunOutputs)
    if (f == name) throw UsageError("--vote-file: '" + f + "' is the name of another file of the run");
  if (v.nRollCalls() > records::kControlLargestCount)
    throw ToolError(std::to_string(v.nRollCalls()) + " roll calls are more than the control file can name (" +
                    std::to_string(records::kControlLargestCount) + "); choose fewer congresses");
}

// Rows of the vote file that one name would not tell apart: the same
// readable name, or the same name field once names are cut to the width.
void noteSameNames(const ImportedVotes& v, int width, std::vector<std::string>& notes) {
  // Lists at most five rows: 1, 4, 6, 8, 9, 12 and 15 give "1, 4, 6, 8, 9 and 2 more".
  const auto rows = [](const std::vector<int>& r) {
    std::string list;
    for (std::size_t k = 0; k < r.size() && k < 5; ++k)
      list += (k == 0 ? "" : k + 1 == r.size() ? " and " : ", ") + std::to_string(r[k]);
    if (r.size() > 5) list += " and " + std::to_string(r.size() - 5) + " more";
    return list;
  };
  std::map<std::string, std::vector<int>> byName, byField;
  for (int i = 0; i < v.nLegislators(); ++i) {
    const ImportedLegislator& l = v.legislators[static_cast<std::size_t>(i)];
    byName[readableName(l)].push_back(i + 1);
    byField[nameField(l, width)].push_back(i + 1);
  }
  // Shared by both loops, so there are at most ten notes in all, and names that are fully equal
  // come before those that are equal only once cut.
  std::size_t said = 0;
  for (const auto& [name, r] : byName)
    if (r.size() > 1 && said++ < 10) notes.push_back("rows " + rows(r) + " are all named '" + name + "'");
  for (const auto& [field, r] : byField) {
    // If as many rows share the field as share the readable name, the first loop has dealt with
    // the group. When rows 2, 5 and 7 share a field but only 2 and 5 share the name, the sizes are
    // 3 and 2, and the cut is worth a note.
    if (r.size() < 2 || byName[readableName(v.legislators[static_cast<std::size_t>(r[0] - 1)])].size() == r.size())
      continue;
    std::string shown = field;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (said++ < 10)
      notes.push_back("rows " + rows(r) + " have the same name field '" + shown + "' once cut to " +
                      std::to_string(width) + " bytes (--name-width widens it)");
  }
}

// Two existing paths are compared as files, so a link or another spelling of the path is
// recognised. If one does not exist yet there is no file to compare, and the resolved paths are
// compared instead.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2;
  if (fs::exists(a, e1) && fs::exists(b, e2)) return fs::equivalent(a, b, e1);
  return fs::weakly_canonical(a, e1) == fs::weakly_canonical(b, e2);
}

}  // namespace

// Works in the order check, refuse, lock, stage, commit. Up to makeFolder nothing on disk is
// changed, so an error in the settings, the polarity or the choice of folder leaves no trace. What
// the user should know but need not act on is gathered in summary.notes.
ImportSummary writeRun(const ImportedVotes& v, const RunSettings& s, const std::string& outDir,
                       const std::vector<std::string>& inputs, bool force) {
  checkSettings(v, s);
  ImportSummary summary;
  const int minVotes = controlMinVotes(s.minVotes);
  if (s.minVotes == 0)
    summary.notes.push_back(
        "--min-votes 0: the control file says 1, since velk reads 0 as its default of 10 "
        "(a legislator with a single yea or nay vote is screened out as well)");
  const std::vector<int> kept = keptLegislators(v, minVotes);
  summary.kept = static_cast<int>(kept.size());
  if (kept.empty())
    throw ToolError("no legislator has more than " + std::to_string(minVotes) +
                    " yea and nay votes; lower --min-votes");
  // A polarity not given is chosen by defaultPolarity, and the second one defaults to the first,
  // whether that was given or chosen.
  const int i1 = s.polarity1.empty() ? defaultPolarity(v, kept) : findLegislator(v, kept, s.polarity1, minVotes);
  const int i2 = s.polarity2.empty() ? i1 : findLegislator(v, kept, s.polarity2, minVotes);
  // Turns an index into v.legislators into the place among the kept, counted from 1: with kept
  // rows 0, 2 and 5, row 5 becomes 3.
  const auto position = [&](int i) {
    return static_cast<int>(std::find(kept.begin(), kept.end(), i) - kept.begin()) + 1;
  };
  summary.polarity1 = position(i1);
  summary.polarity2 = position(i2);
  summary.polarityName1 = readableName(v.legislators[static_cast<std::size_t>(i1)]);
  summary.polarityName2 = readableName(v.legislators[static_cast<std::size_t>(i2)]);
  const std::string title = s.title.empty() ? v.title : s.title;
  // Measured after oneLine, the same text that controlFileText cuts, so the note appears exactly
  // when the title is too long for its line.
  if (oneLine(title).size() > records::kControlColumns)
    summary.notes.push_back("the title is cut to " + std::to_string(records::kControlColumns) +
                            " bytes in the control file");
  int cut = 0;
  for (const ImportedLegislator& l : v.legislators)
    if (readableName(l).size() > static_cast<std::size_t>(s.nameWidth)) ++cut;
  if (cut > 0)
    summary.notes.push_back(std::to_string(cut) + " names are shortened to " + std::to_string(s.nameWidth) +
                            " bytes in the vote file (members.csv keeps them whole; --name-width widens the field)");
  noteSameNames(v, s.nameWidth, summary.notes);

  const fs::path dir(outDir.empty() ? "." : outDir);
  // The checks below go by this list and not by what is staged later. A file staged under a name
  // that is neither here nor in kImportedFiles would escape both the input check and the refusal.
  std::vector<fs::path> outputs{dir / s.voteFile};
  for (const char* name : kImportedFiles) outputs.push_back(dir / name);
  // Never write over what was read, whatever the options.
  for (const fs::path& out : outputs)
    for (const std::string& in : inputs)
      if (sameFile(out, in))
        throw UsageError(out.string() + " would be written over the input " + in +
                         ": velk-import never writes over a file it reads; choose another output folder with -o");
  // A folder that holds an earlier import or run: its results would be read
  // with the new data.
  std::vector<std::string> present;
  std::error_code ignored;
  for (const fs::path& out : outputs)
    if (fs::exists(out, ignored)) present.push_back(out.filename().string());
  std::vector<std::string> results;
  for (const std::string& name : runFileNames())
    if (fs::exists(dir / name, ignored)) results.push_back(name);
  // force lifts this refusal alone; the check against the inputs above has already been made and
  // holds with force too.
  if ((!present.empty() || !results.empty()) && !force) {
    std::string list;
    for (const auto& n : results) list += (list.empty() ? "" : ", ") + n;
    for (const auto& n : present) list += (list.empty() ? "" : ", ") + n;
    throw UsageError(dir.string() + ": already holds " +
                     (results.empty() ? std::string("an imported run") : std::string("a run")) + " (" + list +
                     "); choose another folder with -o, or add --force to replace it" +
                     (results.empty() ? "" : " and remove its results"));
  }

  // The first step that changes the disk. It comes before the lock because a new folder must exist
  // to be written into.
  makeFolder(dir.string());
  // A velk running in a folder of an earlier run holds its lock: its logs are
  // not removed from under it, nor its inputs replaced. (A folder without
  // one holds no run that could be going on.)
  std::optional<cli::RunDirectory> held;
  // Declared after held, so it is destroyed first, while the directory it was made from still
  // exists. Both live to the end of the function and so cover the commit.
  std::optional<cli::RunLock> lock;
  try {
    if (!present.empty() || !results.empty()) {
      held.emplace(dir);
      lock.emplace(*held);
    }
  } catch (const velk::Error& e) {
    // A lock that cannot be had, or a folder that cannot be opened, ends the import here with
    // nothing staged yet.
    throw ToolError(e.what());
  }
  FileBatch files;
  // castVotes chooses the form of the file and is independent of v.castOnly, the form in memory;
  // both writers accept either.
  files.stage((dir / s.voteFile).string(),
              s.castVotes ? castVoteFileText(v, s.nameWidth) : voteFileText(v, s.nameWidth));
  files.stage((dir / "VELKSTRT_2006.DAT").string(), controlFileText(v, s, summary.polarity1, summary.polarity2));
  // kept is the list the polarity places were counted in, so kept_row in this file and the
  // polarity rows in the control file use the same numbering.
  files.stage((dir / "members.csv").string(), membersCsvText(v, kept));
  files.stage((dir / "rollcall_labels.csv").string(), labelsCsvText(v));
  // The old results go with the commit: either the new files and no old
  // result, or the folder as it was.
  for (const std::string& name : results) files.remove((dir / name).string());
  summary.removed = results;
  // Comes last, after each text has been built and staged and while the lock is still held, so an
  // error while making the contents is thrown before the commit is reached.
  files.commit();
  return summary;
}

}  // namespace velk::tools
