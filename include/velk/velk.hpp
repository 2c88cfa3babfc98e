// velk as a library: roll-call scaling in memory.
//
// A vote matrix goes in (legislators by roll calls of the digit codes 0-9,
// with names); scale() places every legislator in 1 to 25 dimensions and
// fits every roll call's cutting plane so that as few votes as possible are
// misclassified, and returns the points, the planes and the fit. The batch
// program velk is one caller of this library and writes the same numbers.
//
// This header is self-contained (C++17, the standard library only). Link
// libvelk (CMake: find_package(velk) and velk::velk or velk::velk_static;
// pkg-config: velk). Nothing in the library writes to standard output or
// standard error, or ends the process: every failure is a velk::Error.
// Two calls may run at once on different threads; nothing is shared
// between them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

inline constexpr float kNotApplicable = std::numeric_limits<float>::quiet_NaN();

// The library's release, "MAJOR.MINOR.PATCH".
const char* version();

// The most threads a call may ask for on this machine: 4 per processor the
// process may run on, and at least 64. A larger count (Options::threads,
// RunsOptions::parallel, or OMP_NUM_THREADS for the default) is an
// InputError.
int maxThreads();

inline constexpr int kMaxDimensions = 25;
// Seeds run from 1 to 2^31 - 2, the states of the random generator.
inline constexpr std::int64_t kMinSeed = 1;
inline constexpr std::int64_t kMaxSeed = 2147483646;

// Whether a value is a seed (kMinSeed .. kMaxSeed).
constexpr bool isSeed(std::int64_t value) { return value >= kMinSeed && value <= kMaxSeed; }
// The value when it is a seed; otherwise throws InputError
// "<what>: expected 1 to 2147483646, got <value>". Every door that takes a
// seed (Options::seed, a master seed, VELK_SEED, velk-boot --seed, the R and
// Python arguments) checks it here.
std::int64_t checkedSeed(std::int64_t value, std::string_view what = "seed");

// ---------------------------------------------------------------- errors

// Every failure of the library. what() is one line that names what is
// wrong and where (the file, line and column of a vote file; the option;
// the legislator).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bad input: a vote file or matrix that cannot be read, an option out of
// range, a polarity legislator that screening removed, or nothing left to
// scale after screening.
class InputError : public Error {
 public:
  using Error::Error;
};

// An internal consistency check of the method stopped the run (the batch
// program's exit status 3). what() carries the check's record.
class CheckFailed : public Error {
 public:
  using Error::Error;
};

// The run was stopped through Options::cancel.
class Cancelled : public Error {
 public:
  using Error::Error;
};

// ---------------------------------------------------------------- input

// The votes: one row per legislator, one column per roll call, each entry a
// digit code: 1, 2, 3 yea; 4, 5, 6 nay; 7, 8, 9 present or not voting;
// 0 not a member.
struct Votes {
  Votes() = default;
  // A matrix of the given size with every code 0 and every name empty.
  Votes(int nLegislators, int nRollCalls)
      : legislators(nLegislators),
        rollCalls(nRollCalls),
        codes(static_cast<std::size_t>(nLegislators > 0 ? nLegislators : 0) *
              static_cast<std::size_t>(nRollCalls > 0 ? nRollCalls : 0)),
        names(static_cast<std::size_t>(nLegislators > 0 ? nLegislators : 0)) {}

  int legislators = 0;
  int rollCalls = 0;
  // legislators x rollCalls codes, row-major: legislator i's votes are
  // codes[i * rollCalls] .. codes[i * rollCalls + rollCalls - 1].
  std::vector<std::int8_t> codes;
  // One per legislator (or none at all: blank names). The result file's
  // records carry them in columns as wide as the longest one.
  std::vector<std::string> names;

  std::int8_t& operator()(int legislator, int rollCall) {
    return codes[static_cast<std::size_t>(legislator) * static_cast<std::size_t>(rollCalls) +
                 static_cast<std::size_t>(rollCall)];
  }
  std::int8_t operator()(int legislator, int rollCall) const {
    return codes[static_cast<std::size_t>(legislator) * static_cast<std::size_t>(rollCalls) +
                 static_cast<std::size_t>(rollCall)];
  }
};

// One entry of a long table of votes: a legislator (row), a roll call
// (column), both 0-based, and the digit code of the vote.
struct Vote {
  int legislator = 0;
  int rollCall = 0;
  std::int8_t code = 0;
};

// votesFromTriples: the votes of a long table, every cell not given 0 (not
// a member).
//
//   nLegislators, nRollCalls  in  the counts, >= 0
//   votes                     in  the entries, in any order
//   names                     in  one per legislator, or none
//
// Throws InputError naming the entry (0-based, in the order given) whose
// legislator or roll call is out of range, whose code is not 0-9, or whose
// cell an earlier entry gave already.
Votes votesFromTriples(int nLegislators, int nRollCalls, const std::vector<Vote>& votes,
                       std::vector<std::string> names = {});

// readVotes: a vote file of fixed columns, read as the batch program reads
// the file its control file names.
//
//   file        in  the vote file: one record per legislator
//   format      in  the record format, as line 4 of a control file, e.g.
//                   "(36A1,645I1)": nameLength one-character items, then
//                   rollCalls integer items
//   nameLength  in  characters of each name, >= 1 (names keep their blanks)
//   rollCalls   in  vote codes per record, >= 1
//
// A file of cast votes (its first line "#velk-cast-votes", as velk-import
// long --cast-votes writes it) reads as the dense file of the same votes.
// Throws InputError when the file cannot be opened, the format cannot be
// parsed, or a record cannot be read (its line and column are named).
Votes readVotes(const std::filesystem::path& file, std::string_view format, int nameLength, int rollCalls);

// The same from an open stream; sourceName names it in messages.
Votes readVotes(std::istream& in, std::string_view sourceName, std::string_view format, int nameLength, int rollCalls);

// ---------------------------------------------------------------- the words of a vote

// The code of a cell that holds no vote in any face's table (a blank or
// missing cell, NA, NaN, None): 0, as a legislator who was not a member.
inline constexpr std::int8_t kMissingVote = 0;

// The words a cell of text may hold for a vote, by the digit they give: the
// one table of velk-import and of the R and Python packages' text.
struct VoteWord {
  int digit;
  const char* words;  // comma-separated, as the help and the users' pages list them
};
const std::vector<VoteWord>& voteWords();

// The digit of a cell of numeric codes: a digit 0-9, also written "1.0" as
// tables with missing values print whole numbers; blank, NA, NaN, "." or
// null (missing) kMissingVote; -1 for anything else.
int codeCellDigit(std::string_view cell);
// Whether a cell of text stands for a missing vote (blank, NA, NaN, "." or
// null, any case, blanks around).
bool isMissingCell(std::string_view cell);

// The digit of a cell of text: a code as codeCellDigit reads it, or a word
// of voteWords() in any case, with blanks, hyphens, underscores and dots
// left out ("Not Voting", "not_voting", "N.V."); -1 for anything else.
int voteCode(std::string_view cell);

// ---------------------------------------------------------------- the columns of a long table

// A long table holds one row per legislator and roll call. Its columns are
// found by their names (any case, blanks around ignored), the names
// velk-import long reads and the R and Python packages take:
//   legislator  "legislator", "icpsr"
//   roll call   "rollcall", "roll_call", "rollnumber"; with a "congress"
//               column a roll call is the pair (congress, roll call)
//   vote        "vote", "cast_code": a digit code or a word (voteCode)
//   name        "name", "bioname" (optional: a legislator's name)
struct LongTableColumns {
  // 0-based positions in the header; -1 for a column the header lacks.
  int legislator = -1;
  int rollCall = -1;
  int vote = -1;
  int congress = -1;
  int name = -1;
};

// longTableColumns: the columns of a long table's header.
//
//   header  in  the column names, in order
//   where   in  how messages name the table ("votes")
//
// Throws InputError "<where>: expected a column named legislator or icpsr
// (any case)" for a required column the header lacks, and "<where>: columns
// A and B both name the roll call; keep one" for a role two columns take.
LongTableColumns longTableColumns(const std::vector<std::string>& header, std::string_view where = "votes");

// Whether a header is a long table's: it names a legislator, a roll-call
// and a vote column (a role two columns take is longTableColumns' to
// refuse).
bool isLongTableHeader(const std::vector<std::string>& header);

// ---------------------------------------------------------------- options

// How the phases of a run of two or more dimensions fit the planes and place
// the legislators.
enum class Arithmetic {
  // The method as written: every roll call's plane is fitted to every kept
  // legislator (those who did not vote moved onto the plane), and every line
  // search of a legislator maps back through all roll calls.
  Literal,
  // A roll call's planes are fitted to the legislators who voted yea or nay
  // on it, and a legislator's line searches run over his own roll calls;
  // the phases keep the cast votes alone (by roll call and by legislator).
  // The criterion, the phases, the searches and the records are the
  // literal ones: where every legislator votes on every roll call the two
  // give the same result. Meant for histories, where most legislators are
  // not members of most roll calls. A one-dimensional run is the same in
  // both.
  Members,
};

// "literal" or "members", as the batch program's --arithmetic and the run
// log name them.
const char* arithmeticName(Arithmetic arithmetic);

// The settings of a call, with the defaults every face of velk shares: the
// R and Python packages and velk-import take theirs from here. (A control
// file of the batch program has its own: a 0 there keeps the meaning the
// program gives it.)
struct Options {
  // Dimensions of the configuration, 1 to kMaxDimensions. One dimension
  // finishes the start with sharpening passes; two or more alternate the
  // roll-call and the legislator phase for `iterations` outer iterations.
  int dimensions = 2;
  int iterations = 10;            // >= 0; 0 fits no plane (the eigen start as it is)
  int minVotes = 20;              // a legislator is kept when his yeas plus nays exceed it; >= 0
  float lopsidedCutoff = 0.025f;  // a roll call is kept when its minority share exceeds it; 0 to below 0.5
  int sharpeningPasses = 5;       // one dimension: passes 2 .. sharpeningPasses; >= 1
  // How the phases fit (see Arithmetic): the literal method by default.
  Arithmetic arithmetic = Arithmetic::Literal;

  // The legislators that fix the orientation, as 0-based rows of the input:
  // the first one's first coordinate is made zero or less, the second one's
  // second coordinate zero or more. Unset: defaultPolarityRow() of the kept
  // legislators and `groups`. A row that screening removes is refused
  // (InputError).
  std::optional<int> polarityLegislator1;
  std::optional<int> polarityLegislator2;

  // Optional: one group (party) label per legislator of the input, for the
  // default orientation (see defaultPolarityRow). Empty: no groups.
  std::vector<std::string> groups;

  // The random seed, kMinSeed to kMaxSeed. Unset: taken from the time of day
  // as the batch program does; Result::seed reports it either way, and the
  // same seed gives the same result.
  std::optional<std::int64_t> seed;

  // The most threads the call uses; 0: the OpenMP default of the calling
  // thread (OMP_NUM_THREADS, else every processor the process may run on).
  // At most maxThreads(). Each step of the run uses as many as its size
  // warrants (a small chamber runs on the calling thread alone); the threads
  // are the call's own and sleep when idle. The result does not depend on it.
  int threads = 0;

  // Checked between items: once it is set, scale() ends with Cancelled. A
  // front end runs scale() on a worker thread and sets the flag from its
  // interrupt check on the main one.
  const std::atomic<bool>* cancel = nullptr;

  // The layout of the legislator records written to a sink's result file,
  // as line 5 of a control file. Empty: "(I5,1X,<w>A1,2I5,50F8.3)" with w
  // the name width. Not used without a sink.
  std::string legislatorFormat;

  // Throws InputError naming the first setting out of its range (the
  // option's name here, e.g. "options: lopsidedCutoff: ..."). scale() calls
  // it; a face calls it to refuse settings before it does anything else.
  // What depends on the votes (a polarity row beyond them, a group list of
  // another length) is checked by scale().
  void validate() const;
};

// setOption: one setting by the name the R and Python packages give it, so
// that every face converts its arguments to Options the same way:
//   "dims", "iterations", "min_votes", "lopsided_cutoff", "sharpening_passes",
//   "seed" (NaN: unset), "threads", "polarity1", "polarity2" (0-based rows;
//   negative or NaN: unset).
// Whole-number settings refuse a value with a fraction or beyond an int
// (InputError naming the setting); ranges are validate()'s.
void setOption(Options& options, std::string_view name, double value);
// The same for a setting given as text: "arithmetic", "literal" or
// "members" (InputError for any other name or value).
void setOption(Options& options, std::string_view name, std::string_view value);

// ---------------------------------------------------------------- input rules

// Per row of the input, whether screening keeps the legislator: his yea and
// nay votes (codes 1 to 6) over all roll calls of the input number more than
// minVotes.
std::vector<std::uint8_t> keptLegislators(const Votes& votes, int minVotes);

// The side of the first dimension a group (party) label is drawn on and
// oriented to: kLeft for the Democrats (D, Dem, Democrat, Democratic, or the
// code 100), kRight for the Republicans (R, Rep, Republican, or 200),
// kOther for anything else; any case, blanks around ignored. The plots
// colour and mark the groups by the same rule.
enum class GroupSide { kOther = 0, kLeft = 1, kRight = 2 };
GroupSide groupSide(std::string_view group);

// defaultPolarityRow: the legislator who orients a call that names none.
//
//   kept    in  per row, whether screening keeps him (keptLegislators)
//   groups  in  per row a group label, or empty for none
//
// Returns the 0-based row of the first kept legislator of a group on the
// left (groupSide), so that the Democrats lie on the left as is customary;
// without one (or without groups), the first kept legislator; -1 when none
// is kept.
int defaultPolarityRow(const std::vector<std::uint8_t>& kept, const std::vector<std::string>& groups);

// findLegislator: the row a polarity legislator is named by.
//
//   names      in  one per row
//   text       in  the whole name, or a part of it that only one name holds
//   otherwise  in  what else the caller takes, for the hint of the message
//                  ("a row number", "an id")
//   keys       in  optional, per row further texts that name him exactly
//                  (ids, a name in another form)
//
// Blanks around the texts and the case (of ASCII letters) do not matter. A
// name (or key) equal to the text wins; without one, the names that contain
// it. Returns the 0-based row. Throws InputError: "expected a legislator's
// name, got an empty one", "no legislator's name contains 'TEXT'", "'TEXT'
// names N legislators (A; B; ...); give more of the name or OTHERWISE".
int findLegislator(const std::vector<std::string>& names, std::string_view text,
                   std::string_view otherwise = "a row number", const std::vector<std::vector<std::string>>& keys = {});

// ---------------------------------------------------------------- records

// The streams of a run's records, as the batch program names them.
enum StreamMask : unsigned {
  kConsole = 1u,     // standard output
  kRunLog = 2u,      // "VELK21.DAT"
  kDetailLog = 4u,   // "VELK23.DAT"
  kResultFile = 8u,  // "VELK25.DAT"
};

// Receives the run's records as they are written, when a caller wants them
// (the batch program passes its files). Without a sink none is kept.
class Sink {
 public:
  virtual ~Sink() = default;
  // One record, without its line end, for every stream in `streams` (a
  // StreamMask combination). Records of one stream come in file order, all
  // on the thread that called scale().
  virtual void write(unsigned streams, std::string_view record) = 0;
};

// ---------------------------------------------------------------- result

enum class Phase {
  kRollCalls,    // a roll-call phase of an outer iteration
  kLegislators,  // a legislator phase of an outer iteration
  kSharpening,   // a sharpening pass of a one-dimensional run
  kFinal,        // the result records
};

// The phase's name in the R and Python results and in tables: "rollcalls",
// "legislators", "sharpening" or "final".
const char* phaseName(Phase phase);

// The fit as the phase's record prints it.
struct Fit {
  Phase phase = Phase::kFinal;
  int step = 0;          // the outer iteration, the sharpening pass, 0 for the final fit
  long long errors = 0;  // misclassified votes
  long long votes = 0;   // classified (yea and nay) votes
  float correct = 0.0f;  // share of the votes classified correctly
  float apre = 0.0f;     // aggregate proportional reduction in error
};

struct Legislator {
  std::string name;
  // False: screening removed him (no more than minVotes yeas and nays); the
  // values below are then empty, 0 or kNotApplicable (NaN).
  bool kept = false;
  std::vector<float> coordinates;   // `dimensions` values
  int errors = 0;                   // his misclassified votes
  int votes = 0;                    // his yea and nay votes
  float correct = kNotApplicable;   // (votes - errors) / votes; 0 without a vote
  float distance = kNotApplicable;  // two or more dimensions: the polytope distance of his point
  float rank = kNotApplicable;      // one dimension: his rank (tied legislators share the mean)
};

struct RollCall {
  // False: screening removed it as lopsided; the values below are then
  // 0, empty or kNotApplicable (NaN).
  bool kept = false;
  int yeas = 0;  // among the kept legislators
  int nays = 0;
  int errors = 0;              // misclassified votes
  float pre = kNotApplicable;  // proportional reduction in error
  // Polarity: the vote predicted below and above the cut, 1 yea or 6 nay.
  int lowCode = 0;
  int highCode = 0;
  // Two or more dimensions: the plane x . normal = cutPoint, the normal of
  // unit length with a first component of zero or more. kNotApplicable and
  // empty in one dimension.
  float cutPoint = kNotApplicable;
  std::vector<float> normal;
  // Two or more dimensions: the kept legislators whose points lie below the
  // cut (x . normal < cutPoint) and above it; 0 in one dimension.
  int below = 0;
  int above = 0;
  // One dimension: the cut's place on the legislators' ranks as the result
  // file prints it, which is that of the starting refinement: on the final
  // ranks it need not give `errors`.
  float cutRank = kNotApplicable;
  // One dimension: the cut on the final coordinates that gives `errors`,
  // lowCode predicted below it and highCode above it (the final error
  // flags' own cut where one gives them all), and its place on the ranks
  // (half way between the ranks of the voters around it, or half a rank
  // beyond the first or last of them). kNotApplicable in more dimensions.
  float cut1D = kNotApplicable;
  float cut1DRank = kNotApplicable;
};

// The side of a roll call's cut where the yeas are predicted: 1 above it
// (along the normal, up the coordinates in one dimension), -1 below, 0 for
// a roll call without a fitted cut.
int yeaSide(int lowCode, int highCode);
inline int yeaSide(const RollCall& rollCall) { return yeaSide(rollCall.lowCode, rollCall.highCode); }
// The reverse: a roll call's polarity codes from its yea side (1: lowCode
// 6 and highCode 1; -1: 1 and 6; any other value: 0 and 0, no cut), as the
// faces give a result back from its tables.
void setYeaSide(RollCall& rollCall, int side);

struct Result {
  int dimensions = 0;
  std::int32_t seed = 0;                // the seed the call used
  std::vector<Legislator> legislators;  // every row of the input, in order
  std::vector<RollCall> rollCalls;      // every roll call of the input, in order
  std::vector<Fit> phases;              // the fit after every phase, in run order
  Fit fit;                              // the fit of the result records
  std::vector<float> eigenvalues;       // of the eigen start, largest first, one per kept legislator
  // The 0-based input rows of the legislators that fixed the orientation
  // (the given ones, or the default's).
  int polarityRow1 = -1;
  int polarityRow2 = -1;
};

// Whether the result's planes were fitted: always in one dimension; in
// more, when a roll-call phase ran (with 0 iterations the eigen start is
// given as it is, and its zero errors are no fit).
bool fitted(const Result& result);

// One line on a result: "2 dimensions; 100 of 102 legislators and 480 of
// 645 roll calls kept; 4228 errors in 48113 votes (91.2% correct, APRE
// 0.612); seed 4321; oriented by row 42 (KENNEDY)", rows counted from 1;
// "not fitted (no iteration was run)" in place of the errors for a result
// that is not fitted.
std::string summary(const Result& result);

// scale: the whole scaling of one vote matrix.
//
//   votes    in   the matrix; pass it with std::move to spare a copy
//   options  in   see Options
//   sink     out  the run's records from the screening report to the last
//                 result record (the batch program adds the date header,
//                 the seed record, the control-file echo, the vote-count
//                 line, its three timing lines and the closing times);
//                 null: no record is kept
//
// Returns the result. Throws InputError, CheckFailed, Cancelled, or Error
// (not enough memory).
Result scale(Votes votes, const Options& options = {}, Sink* sink = nullptr);

// A long table of votes held as it is given: the chambers of a history or a
// federation, where most legislators are not members of most roll calls and
// a legislators x roll calls matrix would not fit in memory. Every cell not
// given is 0 (not a member); an entry of code 0 is the same as none.
struct SparseVotes {
  int legislators = 0;
  int rollCalls = 0;
  std::vector<Vote> votes;         // any order; each cell at most once
  std::vector<std::string> names;  // one per legislator, or none
};

// scale: the same scaling of a long table. Its entries are checked as
// votesFromTriples checks them (InputError naming the entry). The result is
// the one scale() gives for the matrix of the same votes, with the same
// options. In the members arithmetic no legislators x roll calls array is
// made.
Result scale(const SparseVotes& votes, const Options& options = {}, Sink* sink = nullptr);

// predictedVote: the vote a result predicts for one legislator on one roll
// call, by the rule that counts its errors.
//
//   result      in  a result of scale()
//   legislator  in  0-based row of the input
//   rollCall    in  0-based column of the input
//
// Returns 1 (yea) or 6 (nay): lowCode below the cut, highCode above it; 0
// for no prediction (a legislator or roll call screening removed, a plane
// never fitted, a point on the cut: in two or more dimensions within
// 0.00001 of it, where the result records count no error either). A cast
// vote that differs from a prediction of 1 or 6 is an error; they add up
// to the result's errors (in one dimension wherever the final flags have a
// cut of their own, which the tests find on every roll call they run).
// Throws InputError for a row or column out of range.
int predictedVote(const Result& result, int legislator, int rollCall);

// predictedVotes: every cell at once, as Votes::codes lays them out
// (legislator after legislator).
std::vector<std::int8_t> predictedVotes(const Result& result);

}  // namespace velk
