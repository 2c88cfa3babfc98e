// The schedule of a run: start-up, control file, votes, screening, the eigen
// start, the one-dimensional refinement, then either the sharpening of a
// one-dimensional run or the outer iterations of a multi-dimensional one,
// the results, and the closing records.
#include "driver/run.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "cutplanes/sharpen.hpp"
#include "driver/final_pass.hpp"
#include "driver/iteration_setup.hpp"
#include "driver/legislator_phase.hpp"
#include "driver/progress.hpp"
#include "driver/results.hpp"
#include "driver/rollcall_phase.hpp"
#include "driver/run_data.hpp"
#include "driver/run_files.hpp"
#include "driver/run_lock.hpp"
#include "driver/setup.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "records/input_file.hpp"
#include "records/run_layout.hpp"
#include "start/orvik.hpp"
#include "start/talmun.hpp"
#include "votes/clean.hpp"
#include "votes/vote_file.hpp"

namespace velk::driver {

using records::kControlFileName;

namespace {

// Each name is padded to nine characters, the width of the header's A9 field, so the year stands
// in the same column in every month.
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
    // Only times of day are compared, so a midnight in between gives a negative difference: a
    // start at 23:59:50 (86390) read at 00:00:10 (10) gives -86380, and adding 86400 makes it 20.
    if (seconds < 0) seconds += 86400;
    return seconds;
  }

 private:
  Clock& clock_;
  TimeOfDay start_;
};

// Writes the console's timing lines, each with the seconds since the run clock's start and since
// the line before. The three calls share previous_, so their order decides what the second number
// measures.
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
    // A negative previous_ marks that no line has been written. Calls at 3, 5 and 9 seconds print
    // the pairs 3 3, 5 2 and 9 4.
    const int since = previous_ < 0 ? now : now - previous_;
    out_.write(records::kConsole, records::Format::parse(layout).write({now, since}));
    previous_ = now;
  }

  RunClock& clock_;
  records::Streams& out_;
  int previous_ = -1;
};

void writeHeader(Clock& clock, records::Streams& out) {
  static const records::Format header =
      records::Format::parse("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))");
  const Date d = clock.date();
  const TimeOfDay t = clock.timeOfDay();
  // A month outside 1 to 12 prints as nine blanks, which keeps the index inside the table and the
  // later columns in place.
  const char* month = (d.month >= 1 && d.month <= 12) ? kMonths[d.month - 1] : "         ";
  out.write(records::kConsole | records::kLog21 | records::kLog23 | records::kResult25,
            header.write({d.day, month, d.year, t.hour, t.minute, t.second, t.hundredths}));
}

// Writes the times of day at which the run started and ended; no difference is computed, whatever
// the label of the second record says. The 22 blanks of the first record are as wide as that
// label, so the two times stand one above the other.
void writeClosing(Clock& clock, const TimeOfDay& start, records::Streams& out) {
  static const records::Format startRecord = records::Format::parse("(22X,4(I2.2,'.'))");
  static const records::Format endRecord =
      records::Format::parse("(' ELAPSED TIME OF JOB  ',4(I2.2,'.'))");
  const TimeOfDay end = clock.timeOfDay();
  const std::string first = startRecord.write({start.hour, start.minute, start.second, start.hundredths});
  const std::string second = endRecord.write({end.hour, end.minute, end.second, end.hundredths});
  for (unsigned stream : {records::kConsole, records::kLog21, records::kLog23}) {
    out.write(stream, first);
    out.write(stream, second);
  }
}

// Sizes the arrays that depend on the screened counts. nLegislators, nRollCalls and nDims must be
// set before the call, and the eigen start, the refinement and both courses come after it.
void allocate(RunState& s) {
  const int n = s.nLegislators, nRc = s.nRollCalls, d = s.nDims;
  s.points.resize(n, d);
  s.normals.resize(nRc, d);
  s.cutPoints.assign(nRc, 0.0f);
  s.lowCodes.assign(nRc, 0);
  s.highCodes.assign(nRc, 0);
  s.errors.resize(n, nRc, /*spareRows=*/1);
  s.positions.assign(n, 0.0f);
  s.rollCallCuts.assign(nRc, 0.0f);
  // A roll call that is one-sided among the retained legislators gets no cut
  // from the refinement and keeps this polarity.
  s.refinedLowCodes.assign(nRc, 1);
  s.refinedHighCodes.assign(nRc, 6);
  s.legislatorVotes.assign(n, 0);
  s.legislatorErrors.assign(n, 0);
  // Only the outer iterations of a multi-dimensional run use these; rollCallPhase, for one,
  // compares each normal vector with that of the iteration before.
  if (d >= 2) {
    s.previousNormals.resize(nRc, d);
    s.previousPoints.resize(n, d);
    s.wiggle.assign(nRc, 0.0f);
  }
}

// How a course ended. On kStopped, run() returns kRunCheckFailed without writing the closing
// records or calling files.finish().
enum class Course { kCompleted, kStopped };

// Finishes a one-dimensional run from the refined positions, which run() has already copied into
// the single column of points. Each sharpening pass works on those coordinates, the cutting points
// and the error flags in place, so it starts from what the pass before left.
Course oneDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity.
  std::vector<float>().swap(s.eigenvectors);
  static const records::Format sharpenLine = records::Format::parse("(' SHARPEN       ',I3,2I8)");
  // The cast comes before the product, so the multiplication is done in long long: 50000
  // legislators by 50000 roll calls is 2500000000, more than a 32-bit int holds.
  const long long nonMissing = static_cast<long long>(s.nLegislators) * s.nRollCalls - s.missingCount;
  float* coordinates = s.points.data.data();  // one coordinate per legislator
  // Passes count from 2 because the pass number is also the window, held at 5 from there on:
  // nSharpenPasses of 7 gives windows 2, 3, 4, 5, 5, 5, and a value below 2 gives no pass.
  for (int pass = 2; pass <= p.nSharpenPasses; ++pass) {
    s.stopIfCancelled();
    if (s.progress) s.progress->stage("sharpening, window " + std::to_string(std::min(pass, 5)));
    cutplanes::sharpen(std::min(pass, 5), s.votes, s.refinedLowCodes.data(), s.refinedHighCodes.data(),
                       coordinates, s.cutPoints.data(), s.errors);
    // The flags are summed over the whole matrix after each pass, so the log line gives the total
    // the pass leaves, not the change it made.
    long long errors = 0;
    for (int j = 0; j < s.nRollCalls; ++j) {
      const std::uint8_t* e = s.errors.rollCall(j);
      for (int i = 0; i < s.nLegislators; ++i) errors += e[i];
    }
    out.write(records::kConsole | records::kLog21, sharpenLine.write({pass, errors, nonMissing}));
  }
  s.stopIfCancelled();
  if (s.progress) s.progress->stage("results");
  oneDimensionalResults(s, p, out);
  return Course::kCompleted;
}

// Runs the outer iterations, each fitting the roll calls to the current points and then the
// legislators to the new cutting planes, and ends with the final pass. A stop request is looked at
// between phases, so a phase that has begun runs to its end first.
Course multiDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  // run() has put the one-dimensional positions into the first column of points; this goes back to
  // the eigenvector start for all dimensions, so it must come before the eigenvectors are
  // released.
  pointsFromEigenvectors(s);
  // Nothing reads the eigenvectors after the reset: nLegislators squared
  // reals go back to the system before the iterations.
  std::vector<float>().swap(s.eigenvectors);
  for (int iteration = 1; iteration <= p.nIterations; ++iteration) {
    const bool last = iteration == p.nIterations;
    const std::string of = "iteration " + std::to_string(iteration) + " of " + std::to_string(p.nIterations);
    s.stopIfCancelled();
    if (iteration == 1) centreAndScale(s, out);
    crossProductInverse(s, iteration, out);
    if (s.progress) s.progress->stage(of + ": roll calls", s.nRollCalls);
    // The phase has already written its own message to the streams when it reports a stop, so
    // nothing is added here.
    if (rollCallPhase(s, iteration, last, out).stopped) return Course::kStopped;
    s.stopIfCancelled();
    if (s.progress) s.progress->stage(of + ": legislators", s.nLegislators);
    // A result of 0 ends the iterations early, and the final pass still follows. The flag last is
    // true only in iteration nIterations, so after an earlier break neither phase has run with it
    // set.
    if (legislatorPhase(s, iteration, last, out) == 0) break;
  }
  s.stopIfCancelled();
  if (s.progress) s.progress->stage("final pass", s.nLegislators);
  finalPass(s, p, out);
  return Course::kCompleted;
}

// The directory and its control file are looked at before anything is
// written: a run in the wrong place, or one that cannot see its control
// file, leaves every file as it was (and makes no lock file).
void checkRunDirectory(const std::filesystem::path& dir) {
  const std::string shown = dir.empty() || dir == "." ? std::string("the current directory") : dir.string();
  const std::filesystem::path control = dir / records::kControlFileName;
  struct stat st {};
  if (::stat(control.c_str(), &st) == 0) {
    // Opened once to see that it can be read: a control file that cannot be
    // (no permission, a FIFO, a directory) replaces no earlier log either.
    try {
      // The probe lives for this statement only; readSettings() opens the file again to read it.
      const records::InputFile probe(control);
    } catch (const records::InputFileError& e) {
      throw RunError(shownName(dir, records::kControlFileName) + ": " + e.what() +
                     "; expected the control file");
    }
    return;
  }
  // errno is saved at once, because later library calls, such as the second stat, may overwrite
  // it.
  const int e = errno;
  if (e == ENOENT) {
    // ENOENT comes from a missing control file and from a missing directory alike; looking at the
    // directory itself tells which of the two to report. An empty path stands for the current
    // directory, which stat would not accept as an empty string.
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw RunError(shown + ": not a directory; expected the directory with the control file " +
                     records::kControlFileName);
    throw RunError(std::string(records::kControlFileName) + ": not found in " + shown +
                   "; expected the control file in the directory the run starts in");
  }
  throw RunError(std::string(records::kControlFileName) + ": cannot be examined in " + shown + " (" +
                 std::strerror(e) + ")");
}

// The vote file named on line 1, relative to the run's directory.
std::unique_ptr<records::InputFile> openVoteFile(const std::filesystem::path& dir, const RunParameters& p) {
  std::filesystem::path path(p.dataFileName);
  // A relative name is joined to the run's directory, so votes.txt with directory /data/run opens
  // /data/run/votes.txt; an absolute name is used as it stands.
  if (path.is_relative()) path = dir / path;
  try {
    return std::make_unique<records::InputFile>(path);
  } catch (const records::InputFileError& e) {
    throw RunError(p.dataFileName + ": " + e.what() + " (named on line 1 of " + records::kControlFileName +
                   "); expected the vote file");
  }
}

// Reads the control file and writes its echo, opening the vote file after
// line 1's echo. A fault in the file leaves the echo of the lines before it.
RunParameters readSettings(const std::filesystem::path& dir, records::Streams& out,
                           std::unique_ptr<records::InputFile>& voteFile) {
  const std::string shown = shownName(dir, records::kControlFileName);
  try {
    RunParameters p = records::readControlFile(dir / records::kControlFileName, shown);
    records::writeControlEcho(p, out, 1, 1);
    voteFile = openVoteFile(dir, p);
    records::writeControlEcho(p, out, 2, 5);
    return p;
  } catch (const records::ControlFileError& e) {
    if (e.echoLines() >= 1) {
      records::writeControlEcho(e.partial(), out, 1, 1);
      // This repeats the order of the normal path for the lines read before the fault. If the vote
      // file cannot be opened either, its RunError leaves the handler in place of the control
      // file's error, so the fault on the earlier line is the one reported.
      if (!e.partial().dataFileName.empty()) voteFile = openVoteFile(dir, e.partial());
      records::writeControlEcho(e.partial(), out, 2, e.echoLines());
    }
    throw;
  }
}

// Carries out the schedule and returns kRunCompleted, or kRunCheckFailed when one of the run's own
// checks stops it; input faults and stop requests leave as exceptions for runVelk() to turn into a
// message and a status.
int run(Clock& clock, const std::filesystem::path& dir, std::ostream& console, Progress& progress,
        const std::atomic<bool>* cancel) {
  checkRunDirectory(dir);
  // Taken before RunFiles is constructed and, being declared first, destroyed after it, so the
  // lock object outlives the output files.
  const RunLock lock(dir, dir.empty() || dir == "." ? std::string("the current directory") : dir.string());
  RunFiles files(dir, console, &progress);
  records::Streams& out = files;
  try {
    RunState s;
    s.progress = &progress;
    s.cancel = cancel;
    writeHeader(clock, out);
    RunClock runClock(clock, clock.timeOfDay());
    const TimeOfDay& start = runClock.start();
    // Built from the start time without its hour: 14:07:09.03 gives 7700 + 9000 + 600 = 17300. The
    // largest value, at 59 minutes, 59 seconds and 99 hundredths, is 143700, well within 32 bits.
    const std::int32_t seed = 1100 * start.minute + 1000 * start.second + 200 * start.hundredths;
    {
      const TimeOfDay now = clock.timeOfDay();
      s.rng.rnset(seed, now.hour, now.minute, now.second);
    }
    static const records::Format seedLine = records::Format::parse("(' RANDOM NUMBER SEED',I10)");
    out.write(records::kLog21, seedLine.write({seed}));
    (void)runClock.cputim();

    std::unique_ptr<records::InputFile> voteFile;
    RunParameters p = readSettings(dir, out, voteFile);
    s.nDims = p.nDims;

    TimingLines timing(runClock, out);
    votes::Screened screened;
    {
      progress.stage("reading " + p.dataFileName);
      // raw is confined to this block, so the unscreened votes are freed before the eigen start
      // asks for its memory.
      const votes::RawVotes raw =
          votes::readVoteFile(*voteFile, p.dataFileName, p.voteFormat, p.nameLength, p.nRollCalls);
      voteFile.reset();
      static const records::Format counts = records::Format::parse("(8I5)");
      out.write(records::kLog23, counts.write({raw.nRecords, raw.nRollCalls}));
      timing.data();
      // Checked after the counts and the timing line are written, so the log shows the zero that
      // the message speaks of.
      if (raw.nRecords == 0) throw RunError(p.dataFileName + ": no vote records; nothing to scale");
      // Now that the legislators are counted, the result format must hold
      // the largest number among them.
      records::checkLegislatorFormat(p, raw.nRecords);
      s.stopIfCancelled();
      progress.stage("screening");
      screened = votes::clean(raw, p.lopsidedCutoff, p.minVotes, out);
    }
    timing.clean();
    s.stopIfCancelled();
    // These checks come before allocate(), so the later steps can count on at least one legislator
    // and one roll call; the means in rollCallPhase, for example, divide by nRollCalls.
    if (screened.nLegislators == 0)
      throw RunError(p.dataFileName + ": screening kept no legislator (each needs more than " +
                     std::to_string(p.minVotes) + " yea and nay votes); nothing to scale");
    if (screened.nRollCalls == 0)
      throw RunError(p.dataFileName + ": screening kept no roll call (each needs a minority share above " +
                     records::Format::parse("(F6.3)").write({p.lopsidedCutoff}) + "); nothing to scale");
    // Polarity numbers refer to the legislators kept by screening, so they can be checked only
    // now. Each field is five columns wide, and the message names columns 21-25 or 26-30: number
    // 120 with 100 legislators kept is refused.
    for (auto [legislator, column] : {std::pair{p.polarityLegislator1, 21}, std::pair{p.polarityLegislator2, 26}})
      if (legislator > screened.nLegislators)
        throw RunError(std::string(kControlFileName) + ": line 3, columns " + std::to_string(column) + "-" +
                       std::to_string(column + 4) + ": polarity legislator " + std::to_string(legislator) +
                       " is beyond the " + std::to_string(screened.nLegislators) +
                       " legislators kept by screening");

    s.nLegislators = screened.nLegislators;
    s.nRollCalls = screened.nRollCalls;
    // The arrays are moved, not copied; screened must not be read for votes, names or tallies
    // after this.
    s.votes = std::move(screened.votes);
    s.names = std::move(screened.names);
    s.tally = std::move(screened.tally);
    allocate(s);

    progress.stage("eigen start, " + std::to_string(s.nLegislators) + " legislators");
    start::talmun(s.votes, s.nDims, s.eigenvectors, s.eigenvalues, out);
    timing.eigen();
    s.stopIfCancelled();

    pointsFromEigenvectors(s);
    applyPolarity(s, p);
    reportCoordinates(s, out);
    progress.stage("imputing missing votes");
    imputeVotes(s);
    reportMissing(s, out);

    std::vector<float> startPositions(s.nLegislators);
    // The first coordinates are copied out because the refined positions overwrite that column of
    // points below, and reportRSquared() needs both sets.
    for (int i = 0; i < s.nLegislators; ++i) startPositions[i] = s.points(i, 0);
    progress.stage("one-dimensional refinement");
    const start::OrvikResult refined =
        start::orvik(s.votes, s.nDims, startPositions.data(), s.positions.data(), s.rollCallCuts.data(),
                     s.refinedLowCodes.data(), s.refinedHighCodes.data(), s.errors, out);
    if (refined.stopped) return kRunCheckFailed;
    s.stopIfCancelled();
    // Votes on the losing side over all roll calls: 1000 votes of which 650 went with the majority
    // leave 350. rollCallPhase measures its errors against this number. The cast makes the
    // subtraction one in long long.
    s.minorityTotal = static_cast<long long>(refined.voteTotal) - refined.majorityTotal;
    for (int i = 0; i < s.nLegislators; ++i) s.points(i, 0) = s.positions[i];
    reportRSquared(startPositions.data(), s.positions.data(), s.nLegislators, out);

    const Course course = s.nDims == 1 ? oneDimensionalCourse(s, p, out) : multiDimensionalCourse(s, p, out);
    if (course == Course::kStopped) return kRunCheckFailed;
    // The closing records still go to the console and both logs, so they must be written before
    // files.finish().
    writeClosing(clock, start, out);
    files.finish();
    progress.finish();
    return kRunCompleted;
  } catch (...) {
    // A run that ends early leaves the earlier result file as it was.
    files.discard();
    // Rethrown unchanged, so that runVelk() can choose the message and the status by the
    // exception's type. The returns of kRunCheckFailed above do not pass through this handler.
    throw;
  }
}

}  // namespace

// Runs the schedule and turns each way it can end into an exit status, with one line on errors for
// every exception caught here. progress is created outside the try block so that the handlers can
// still end its line.
int runVelk(Clock& clock, const std::filesystem::path& dir, std::ostream& console, std::ostream& errors,
            std::ostream* progressOut, const StopRequest* stop) {
  Progress progress(progressOut);
  // The progress line is gone before any message is written under it, and
  // nothing of a message (a file name, a quoted field) acts on a terminal.
  auto report = [&](const std::string& message, int status) {
    progress.finish();
    console.flush();
    errors << "velk: " << records::printable(message) << '\n' << std::flush;
    return status;
  };
  // Handlers are tried in order, so the one for std::exception must stay last: filesystem_error
  // and bad_alloc derive from it and would otherwise be reported as internal faults.
  try {
    const int status = run(clock, dir, console, progress, stop ? &stop->requested : nullptr);
    progress.finish();
    return status;
  } catch (const RunCancelled&) {
    // 0 stands for a stop that no signal caused, including a null stop.
    const int signal = stop ? stop->signal.load() : 0;
    const std::string by = signal == SIGINT    ? "an interrupt (SIGINT)"
                           : signal == SIGTERM ? "a termination request (SIGTERM)"
                           : signal > 0        ? "signal " + std::to_string(signal)
                                               : "a stop request";
    // The status tells which signal ended the run: SIGTERM gives kRunSignalBase + 15. A stop
    // without a signal takes the status of SIGINT.
    return report("stopped by " + by + "; " + records::kResultName +
                      " is left as it was, the logs show how far the run got",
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
                      " is left as it was (please report this with the run's files)",
                  kRunCheckFailed);
  }
}

}  // namespace velk::driver
