// A run of the batch program: start-up, control file, votes and screening,
// then the scaling (core/schedule.hpp, the core it shares with the
// library), and the closing records.
#include "cli/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <velk/run_folder.hpp>

#include "api/warm_start.hpp"
#include "cli/run_directory.hpp"
#include "cli/run_files.hpp"
#include "cli/run_lock.hpp"
#include "cli/terminal_progress.hpp"
#include "core/run_data.hpp"
#include "core/schedule.hpp"
#include "core/setup.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "records/input_file.hpp"
#include "records/run_layout.hpp"
#include "votes/clean.hpp"
#include "votes/vote_file.hpp"

namespace velk::cli {

using core::Clock;
using core::Date;
using core::Outcome;
using core::requireScreenedVotes;
using core::RunCancelled;
using core::RunError;
using core::RunParameters;
using core::RunState;
using core::scaleScreened;
using core::TimeOfDay;

using records::kControlFileName;

namespace {

constexpr std::array<const char*, 12> kMonths = {"JANUARY  ", "FEBRUARY ", "MARCH    ", "APRIL    ",
                                                 "MAY      ", "JUNE     ", "JULY     ", "AUGUST   ",
                                                 "SEPTEMBER", "OCTOBER  ", "NOVEMBER ", "DECEMBER "};

// The run clock: the start time of day and the whole seconds since it.
class RunClock {
 public:
  RunClock(Clock& clock, TimeOfDay start) : clock_(clock), start_(start) {}
  const TimeOfDay& start() const { return start_; }
  // A run that passes midnight keeps counting up instead of turning negative.
  int cputim() {
    int seconds = clock_.timeOfDay().secondsOfDay() - start_.secondsOfDay();
    if (seconds < 0) seconds += 86400;
    return seconds;
  }

 private:
  Clock& clock_;
  TimeOfDay start_;
};

class TimingLines {
 public:
  TimingLines(RunClock& clock, records::Streams& out) : clock_(clock), out_(out) {}
  // The first line repeats its first field; later ones give the seconds
  // since the previous timing line.
  void data() { write(kData); }
  void clean() { write(kClean); }
  void eigen() { write(kEigen); }

 private:
  static constexpr const char* kData = "(' DATA     ',I6,I7)";
  static constexpr const char* kClean = "(' CLEAN    ',I6,I7)";
  static constexpr const char* kEigen = "(' EIGENV   ',I6,I7)";
  void write(const char* layout) {
    const int now = clock_.cputim();
    const int since = previous_ < 0 ? now : now - previous_;
    out_.write(records::kConsole, records::Format::parse(layout).write({now, since}));
    previous_ = now;
  }

  RunClock& clock_;
  records::Streams& out_;
  int previous_ = -1;
};

void writeHeader(Clock& clock, records::Streams& out) {
  static const records::Format header = records::Format::parse("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))");
  const Date d = clock.date();
  const TimeOfDay t = clock.timeOfDay();
  const char* month = (d.month >= 1 && d.month <= 12) ? kMonths[d.month - 1] : "         ";
  out.write(records::kConsole | records::kLog21 | records::kLog23 | records::kResult25,
            header.write({d.day, month, d.year, t.hour, t.minute, t.second, t.hundredths}));
}

void writeClosing(Clock& clock, const TimeOfDay& start, records::Streams& out) {
  static const records::Format startRecord = records::Format::parse(records::kStartTimeRecord);
  static const records::Format endRecord = records::Format::parse(records::kElapsedRecord);
  const TimeOfDay end = clock.timeOfDay();
  const std::string first = startRecord.write({start.hour, start.minute, start.second, start.hundredths});
  const std::string second = endRecord.write({end.hour, end.minute, end.second, end.hundredths});
  for (unsigned stream : {records::kConsole, records::kLog21, records::kLog23}) {
    out.write(stream, first);
    out.write(stream, second);
  }
}

// The directory and its control file are looked at before anything is
// written: a run in the wrong place, or one that cannot see its control
// file, leaves every file as it was (and makes no lock file).
void checkRunDirectory(const RunDirectory& dir) {
  struct stat st {};
  if (::fstatat(dir.fd(), records::kControlFileName, &st, 0) == 0) {
    // Opened once to see that it can be read: a control file that cannot be
    // (no permission, a FIFO, a directory) replaces no earlier log either.
    try {
      const records::InputFile probe(dir.fd(), records::kControlFileName);
    } catch (const records::InputFileError& e) {
      throw RunError(dir.shown(records::kControlFileName) + ": " + e.what() + "; expected the control file");
    }
    return;
  }
  const int e = errno;
  if (e == ENOENT)
    throw RunError(std::string(records::kControlFileName) + ": not found in " + dir.shown() +
                   "; expected the control file in the directory the run starts in");
  throw RunError(std::string(records::kControlFileName) + ": cannot be examined in " + dir.shown() + " (" +
                 std::strerror(e) + ")");
}

// The vote file named on line 1, relative to the run's directory.
std::unique_ptr<records::InputFile> openVoteFile(const RunDirectory& dir, const RunParameters& p) {
  try {
    return std::make_unique<records::InputFile>(dir.fd(), std::filesystem::path(p.dataFileName));
  } catch (const records::InputFileError& e) {
    throw RunError(p.dataFileName + ": " + e.what() + " (named on line 1 of " + records::kControlFileName +
                   "); expected the vote file");
  }
}

// Reads the control file and writes its echo, opening the vote file after
// line 1's echo. A fault in the file leaves the echo of the lines before it.
RunParameters readSettings(const RunDirectory& dir, records::Streams& out,
                           std::unique_ptr<records::InputFile>& voteFile) {
  const std::string shown = dir.shown(records::kControlFileName);
  try {
    RunParameters p = records::readControlFile(dir.fd(), records::kControlFileName, shown);
    records::writeControlEcho(p, out, 1, 1);
    voteFile = openVoteFile(dir, p);
    records::writeControlEcho(p, out, 2, 5);
    return p;
  } catch (const records::ControlFileError& e) {
    if (e.echoLines() >= 1) {
      records::writeControlEcho(e.partial(), out, 1, 1);
      if (!e.partial().dataFileName.empty()) voteFile = openVoteFile(dir, e.partial());
      records::writeControlEcho(e.partial(), out, 2, e.echoLines());
    }
    throw;
  }
}

// What a run says on standard error beside its records: notes and warnings
// on its input, never part of the four streams.
class Remarks {
 public:
  Remarks(std::ostream& console, std::ostream& errors, TerminalProgress& progress)
      : console_(console), errors_(errors), progress_(progress) {}
  void note(const std::string& text) { say("note", text); }
  void warning(const std::string& text) { say("warning", text); }

 private:
  void say(const char* kind, const std::string& text) {
    progress_.aside([&] {
      console_.flush();
      errors_ << "velk: " << kind << ": " << records::printable(text) << '\n' << std::flush;
    });
  }
  std::ostream& console_;
  std::ostream& errors_;
  TerminalProgress& progress_;
};

std::string byteOrderMarkNote(const std::string& file) {
  return file +
         ": begins with a UTF-8 byte-order mark (the bytes EF BB BF that some editors write), which is no "
         "part of its first line: skipped";
}

// Text past the columns the vote format reads: most often votes beyond the
// roll calls that line 3 declares, which the run would leave out without a
// word. The run goes on (a file may hold more than its votes).
std::string unreadColumnsWarning(const RunParameters& p, const votes::RawVotes& raw) {
  return p.dataFileName + ": " + std::to_string(raw.recordsWithUnreadColumns) + " of its " +
         std::to_string(raw.nRecords) + " records (the first on line " +
         std::to_string(raw.firstLineWithUnreadColumns) + ") hold up to " + std::to_string(raw.unreadColumns) +
         " columns more than the vote format of line 4 reads (" + std::to_string(p.nameLength) +
         " name characters and the " + std::to_string(p.nRollCalls) +
         " roll calls that line 3 declares in columns 6-10): those columns are left unread";
}

// The finished run a run starts from (--start-from), read and checked by
// the library's reader; its faults name the option and the folder.
velk::FinishedRun startRun(const std::filesystem::path& dir) {
  try {
    return velk::readRun(dir);
  } catch (const velk::InputError& e) {
    throw RunError("--start-from " + dir.string() + ": " + e.what());
  }
}

// The starting configuration of the kept legislators (input rows `kept`)
// and roll calls (input columns `columns`) from the earlier run: the
// library's warm start, by name (a one-dimensional folder holds ranks, from
// which it starts).
api::StartConfiguration startingPoints(const velk::FinishedRun& from, const std::filesystem::path& dir,
                                       const votes::RawVotes& raw, const std::vector<int>& kept,
                                       const std::vector<int>& columns, int nDims, std::int32_t seed,
                                       const std::atomic<bool>* cancel) {
  const velk::Result& start = from.result;
  if (start.dimensions != nDims)
    throw RunError("--start-from " + dir.string() + ": the run there has " + std::to_string(start.dimensions) +
                   " dimension" + (start.dimensions == 1 ? "" : "s") + ", and " + kControlFileName + " asks for " +
                   std::to_string(nDims) + " (line 3, columns 1-5)");
  velk::Votes votes(raw.nRecords, raw.nRollCalls);
  votes.codes = raw.codes;
  for (int i = 0; i < raw.nRecords; ++i)
    votes.names[static_cast<std::size_t>(i)].assign(raw.name(i), static_cast<std::size_t>(raw.nameLength));
  velk::Options options;
  options.dimensions = nDims;
  options.seed = seed;
  options.cancel = cancel;
  try {
    return api::warmStart(start, votes, kept, columns, options);
  } catch (const velk::InputError& e) {
    std::string why = e.what();
    if (why.rfind("start: ", 0) == 0) why.erase(0, 7);
    throw RunError("--start-from " + dir.string() + ": " + why);
  }
}

int run(Clock& clock, const std::filesystem::path& dir, std::ostream& console, std::ostream& errors,
        TerminalProgress& progress, const RunOptions& options, velk::Fit& fit) {
  const RunDirectory directory(dir);
  checkRunDirectory(directory);
  const RunLock lock(directory);
  // A folder to start from is read before anything is written: a bad one
  // leaves the run's own folder as it was.
  std::optional<velk::FinishedRun> from;
  if (options.startFrom) from = startRun(*options.startFrom);
  RunFiles files(directory, console, &progress, options.stop ? &options.stop->files : nullptr);
  records::Streams& out = files;
  Remarks remarks(console, errors, progress);
  try {
    RunState s;
    s.progress = &progress;
    s.cancel = options.stop ? &options.stop->requested : nullptr;
    writeHeader(clock, out);
    RunClock runClock(clock, clock.timeOfDay());
    const TimeOfDay& start = runClock.start();
    // The log records the seed as the clock gives it, 0 at hh:00:00.00; the
    // generator's state (what VELK_SEED and the readers of the folder take)
    // comes from the same reading.
    const core::ClockSeed fromClock = core::clockSeed(start);
    const std::int32_t seed = options.seed ? *options.seed : fromClock.seed;
    s.rng.rnset(options.seed ? *options.seed : fromClock.state, 0, 0, 0);
    static const records::Format seedLine = records::Format::parse(records::kSeedRecord);
    out.write(records::kLog21, seedLine.write({seed}));
    (void)runClock.cputim();

    std::unique_ptr<records::InputFile> voteFile;
    RunParameters p = readSettings(directory, out, voteFile);
    if (p.byteOrderMark) remarks.note(byteOrderMarkNote(directory.shown(records::kControlFileName)));
    s.nDims = p.nDims;
    s.members = options.arithmetic == velk::Arithmetic::Members;
    if (s.members) out.write(records::kLog21, records::kMembersArithmeticRecord);
    if (from)
      out.write(records::kLog21,
                std::string(records::kWarmStartRecord) + options.startFrom->string() + " (" + from->date + ")");

    TimingLines timing(runClock, out);
    votes::Screened screened;
    // The votes as the warm start matches them (names and codes of every
    // record), kept only for a run that starts from an earlier one.
    std::optional<votes::RawVotes> rawForStart;
    {
      progress.stage("reading " + p.dataFileName);
      // The members arithmetic of two or more dimensions reads the cast votes
      // alone, record by record, and screens them without a matrix; a warm
      // start matches the records' codes, so a run that has one reads them.
      const bool castOnly = s.members && p.nDims >= 2 && !from;
      std::vector<votes::CastVote> cast;
      votes::RawVotes raw =
          castOnly ? votes::readCastVotesOf(*voteFile, p.dataFileName, p.voteFormat, p.nameLength, p.nRollCalls, cast)
                   : votes::readVoteFile(*voteFile, p.dataFileName, p.voteFormat, p.nameLength, p.nRollCalls);
      voteFile.reset();
      if (from) rawForStart = raw;
      if (raw.byteOrderMark) remarks.note(byteOrderMarkNote(p.dataFileName));
      if (raw.recordsWithUnreadColumns > 0) remarks.warning(unreadColumnsWarning(p, raw));
      static const records::Format counts = records::Format::parse(records::kRecordCountsRecord);
      out.write(records::kLog23, counts.write({raw.nRecords, raw.nRollCalls}));
      timing.data();
      if (raw.nRecords == 0) throw RunError(p.dataFileName + ": no vote records; nothing to scale");
      // Now that the legislators are counted, the result format must hold
      // the largest number among them.
      records::checkLegislatorFormat(p, raw.nRecords);
      s.stopIfCancelled();
      progress.stage("screening");
      screened = castOnly ? votes::cleanCast(raw.nRecords, raw.nRollCalls, raw.nameLength, raw.names, std::move(cast),
                                             p.lopsidedCutoff, p.minVotes)
                          : votes::clean(raw, p.lopsidedCutoff, p.minVotes);
      core::reportScreening(screened, p.lopsidedCutoff, p.minVotes, out);
    }
    timing.clean();
    s.stopIfCancelled();
    requireScreenedVotes(screened, p);
    for (auto [legislator, column] : {std::pair{p.polarityLegislator1, 21}, std::pair{p.polarityLegislator2, 26}})
      if (legislator > screened.nLegislators)
        throw RunError(std::string(kControlFileName) + ": line 3, columns " + std::to_string(column) + "-" +
                       std::to_string(column + 4) + ": polarity legislator " + std::to_string(legislator) +
                       " is beyond the " + std::to_string(screened.nLegislators) + " legislators kept by screening");

    api::StartConfiguration given;
    if (from) {
      std::vector<int> columns;
      for (int k = 0; k < screened.nRollCalls; ++k) columns.push_back(screened.tally.position[k] - 1);
      given = startingPoints(*from, *options.startFrom, *rawForStart, screened.legislatorRows, columns, p.nDims,
                             options.seed ? *options.seed : fromClock.state, s.cancel);
      s.startNormals = std::move(given.normals);
    }
    rawForStart.reset();
    if (scaleScreened(
            s, std::move(screened), p, out, [&] { timing.eigen(); }, from ? &given.points : nullptr) ==
        Outcome::kStopped)
      return kRunCheckFailed;
    writeClosing(clock, start, out);
    files.finish();
    progress.finish();
    fit = s.fits.back();
    return kRunCompleted;
  } catch (...) {
    // A run that ends early leaves the earlier run's files as they were,
    // and its own logs as the failed run's.
    files.abandon();
    throw;
  }
}

}  // namespace

std::optional<std::int32_t> parseSeed(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = 10 * value + (c - '0');
  }
  if (!velk::isSeed(value)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string summaryLine(const velk::Fit& fit, const std::filesystem::path& dir) {
  // Counts of five digits and more are grouped by thousands.
  const auto count = [](long long n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 5) return digits;
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
  };
  const bool here = dir.empty() || dir == ".";
  std::string where = dir.string();
  if (where.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-+") !=
      std::string::npos) {
    std::string quoted = "'";
    for (char c : where) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    where = quoted + "'";
  }
  char shares[64];
  std::snprintf(shares, sizeof shares, "%.1f%% correct, APRE %.3f", 100.0 * fit.correct, fit.apre);
  return std::string(shares) + ", " + count(fit.errors) + " errors in " + count(fit.votes) + " votes; results in " +
         (here ? std::string() : where + "/") + "VELK25.DAT; next: velk-export " + (here ? std::string(".") : where);
}

int runVelk(Clock& clock, const std::filesystem::path& dir, std::ostream& console, std::ostream& errors,
            std::ostream* progressOut, const RunOptions& options) {
  TerminalProgress progress(progressOut);
  const StopRequest* stop = options.stop;
  // The progress line is gone before any message is written under it, and
  // nothing of a message (a file name, a quoted field) acts on a terminal.
  auto report = [&](const std::string& message, int status) {
    progress.finish();
    console.flush();
    errors << "velk: " << records::printable(message) << '\n' << std::flush;
    return status;
  };
  try {
    velk::Fit fit;
    const int status = run(clock, dir, console, errors, progress, options, fit);
    progress.finish();
    if (status == kRunCompleted && options.summary) *options.summary << summaryLine(fit, dir) << '\n';
    return status;
  } catch (const RunCancelled&) {
    const int signal = stop ? stop->signal.load() : 0;
    const std::string by = signal == SIGINT    ? "an interrupt (SIGINT)"
                           : signal == SIGTERM ? "a termination request (SIGTERM)"
                           : signal > 0        ? "signal " + std::to_string(signal)
                                               : "a stop request";
    return report("stopped by " + by + "; " + records::kResultName + " is left as it was (with the earlier run's " +
                      records::kRunLogName + " and " + records::kDetailLogName + "), and " +
                      records::failedName(records::kRunLogName) + " and " +
                      records::failedName(records::kDetailLogName) + " show how far this run got",
                  kRunSignalBase + (signal > 0 ? signal : SIGINT));
  } catch (const RunError& e) {
    return report(e.what(), kRunInputError);
  } catch (const records::ControlFileError& e) {
    return report(e.what(), kRunInputError);
  } catch (const votes::VoteFileError& e) {
    return report(e.what(), kRunInputError);
  } catch (const std::filesystem::filesystem_error& e) {
    return report(std::string("file system: ") + e.what(), kRunInputError);
  } catch (const std::bad_alloc&) {
    return report("not enough memory for the run's arrays", kRunInputError);
  } catch (const std::exception& e) {
    return report(std::string("internal fault: ") + e.what() + "; " + records::kResultName +
                      " is left as it was (please report this with the input files and " +
                      records::failedName(records::kRunLogName) + ")",
                  kRunCheckFailed);
  }
}

}  // namespace velk::cli
