// The schedule of a run: start-up, control file, votes, screening, the eigen
// start, the one-dimensional refinement, then either the sharpening of a
// one-dimensional run or the outer iterations of a multi-dimensional one,
// the results, and the closing records.
#include "driver/run.hpp"

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "cutplanes/sharpen.hpp"
#include "driver/control_file.hpp"
#include "driver/final_pass.hpp"
#include "driver/iteration_setup.hpp"
#include "driver/legislator_phase.hpp"
#include "driver/progress.hpp"
#include "driver/results.hpp"
#include "driver/rollcall_phase.hpp"
#include "driver/run_data.hpp"
#include "driver/run_files.hpp"
#include "driver/setup.hpp"
#include "records/format.hpp"
#include "start/orvik.hpp"
#include "start/talmun.hpp"
#include "votes/clean.hpp"
#include "votes/vote_file.hpp"

namespace velk::driver {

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
  static const records::Format header =
      records::Format::parse("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))");
  const Date d = clock.date();
  const TimeOfDay t = clock.timeOfDay();
  const char* month = (d.month >= 1 && d.month <= 12) ? kMonths[d.month - 1] : "         ";
  out.write(records::kConsole | records::kLog21 | records::kLog23 | records::kResult25,
            header.write({d.day, month, d.year, t.hour, t.minute, t.second, t.hundredths}));
}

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

// A run-time legislator format that cannot take the items of a legislator
// record is found before the scaling, not after it.
void checkLegislatorFormat(const RunParameters& p) {
  std::string name(static_cast<std::size_t>(p.nameLength), ' ');
  const int reals = p.nDims == 1 ? 2 : 2 + p.nDims;
  std::vector<records::Value> values{1};
  for (int c = 0; c < p.nameLength; ++c) values.emplace_back(std::string_view(name.data() + c, 1));
  values.emplace_back(0);
  values.emplace_back(0);
  for (int r = 0; r < reals; ++r) values.emplace_back(0.0f);
  try {
    (void)p.legislatorFormat.write(values);
  } catch (const records::RecordError& e) {
    throw RunError(std::string(kControlFileName) + ": line 5: the legislator-record format \"" +
                   p.legislatorFormat.text() + "\" cannot write a legislator record (an integer, " +
                   std::to_string(p.nameLength) + " name characters, two integers and " +
                   std::to_string(reals) + " reals): " + e.what());
  }
}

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
  if (d >= 2) {
    s.previousNormals.resize(nRc, d);
    s.previousPoints.resize(n, d);
    s.wiggle.assign(nRc, 0.0f);
  }
}

enum class Course { kCompleted, kStopped };

Course oneDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  std::vector<float>().swap(s.eigenvectors);
  static const records::Format sharpenLine = records::Format::parse("(' SHARPEN       ',I3,2I8)");
  const long long nonMissing = static_cast<long long>(s.nLegislators) * s.nRollCalls - s.missingCount;
  float* coordinates = s.points.data.data();  // one coordinate per legislator
  for (int pass = 2; pass <= p.nSharpenPasses; ++pass) {
    if (s.progress) s.progress->stage("sharpening, window " + std::to_string(std::min(pass, 5)));
    cutplanes::sharpen(std::min(pass, 5), s.votes, s.refinedLowCodes.data(), s.refinedHighCodes.data(),
                       coordinates, s.cutPoints.data(), s.errors);
    long long errors = 0;
    for (int j = 0; j < s.nRollCalls; ++j) {
      const std::uint8_t* e = s.errors.rollCall(j);
      for (int i = 0; i < s.nLegislators; ++i) errors += e[i];
    }
    out.write(records::kConsole | records::kLog21, sharpenLine.write({pass, errors, nonMissing}));
  }
  if (s.progress) s.progress->stage("results");
  oneDimensionalResults(s, p, out);
  return Course::kCompleted;
}

Course multiDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  pointsFromEigenvectors(s);
  // Nothing reads the eigenvectors after the reset: nLegislators squared
  // reals go back to the system before the iterations.
  std::vector<float>().swap(s.eigenvectors);
  for (int iteration = 1; iteration <= p.nIterations; ++iteration) {
    const bool last = iteration == p.nIterations;
    const std::string of = "iteration " + std::to_string(iteration) + " of " + std::to_string(p.nIterations);
    if (iteration == 1) centreAndScale(s, out);
    crossProductInverse(s, iteration, out);
    if (s.progress) s.progress->stage(of + ": roll calls", s.nRollCalls);
    if (rollCallPhase(s, iteration, last, out).stopped) return Course::kStopped;
    if (s.progress) s.progress->stage(of + ": legislators", s.nLegislators);
    if (legislatorPhase(s, iteration, last, out) == 0) break;
  }
  if (s.progress) s.progress->stage("final pass", s.nLegislators);
  finalPass(s, p, out);
  return Course::kCompleted;
}

int run(Clock& clock, const std::filesystem::path& dir, std::ostream& console, Progress& progress) {
  // The control file must exist before the logs of an earlier run are replaced.
  if (!std::filesystem::exists(dir / kControlFileName))
    throw RunError(std::string(kControlFileName) + ": not found in " +
                   (dir.empty() ? std::string(".") : dir.string()) +
                   "; expected the control file in the directory the run starts in");
  RunFiles files(dir, console);
  records::Streams& out = files;
  try {
    RunState s;
    s.progress = &progress;
    writeHeader(clock, out);
    RunClock runClock(clock, clock.timeOfDay());
    const TimeOfDay& start = runClock.start();
    const std::int32_t seed = 1100 * start.minute + 1000 * start.second + 200 * start.hundredths;
    {
      const TimeOfDay now = clock.timeOfDay();
      s.rng.rnset(seed, now.hour, now.minute, now.second);
    }
    static const records::Format seedLine = records::Format::parse("(' RANDOM NUMBER SEED',I10)");
    out.write(records::kLog21, seedLine.write({seed}));
    (void)runClock.cputim();

    std::ifstream voteFile;
    RunParameters p = readControlFile(dir, out, voteFile);
    checkLegislatorFormat(p);
    s.nDims = p.nDims;

    TimingLines timing(runClock, out);
    votes::Screened screened;
    {
      progress.stage("reading " + p.dataFileName);
      const votes::RawVotes raw =
          votes::readVoteFile(voteFile, p.dataFileName, p.voteFormat, p.nameLength, p.nRollCalls);
      static const records::Format counts = records::Format::parse("(8I5)");
      out.write(records::kLog23, counts.write({raw.nRecords, raw.nRollCalls}));
      timing.data();
      if (raw.nRecords == 0) throw RunError(p.dataFileName + ": no vote records; nothing to scale");
      progress.stage("screening");
      screened = votes::clean(raw, p.lopsidedCutoff, p.minVotes, out);
    }
    timing.clean();
    if (screened.nLegislators == 0)
      throw RunError(p.dataFileName + ": screening kept no legislator (each needs more than " +
                     std::to_string(p.minVotes) + " yea and nay votes); nothing to scale");
    if (screened.nRollCalls == 0)
      throw RunError(p.dataFileName + ": screening kept no roll call (each needs a minority share above " +
                     records::Format::parse("(F6.3)").write({p.lopsidedCutoff}) + "); nothing to scale");
    for (auto [legislator, column] : {std::pair{p.polarityLegislator1, 21}, std::pair{p.polarityLegislator2, 26}})
      if (legislator > screened.nLegislators)
        throw RunError(std::string(kControlFileName) + ": line 3, columns " + std::to_string(column) + "-" +
                       std::to_string(column + 4) + ": polarity legislator " + std::to_string(legislator) +
                       " is beyond the " + std::to_string(screened.nLegislators) +
                       " legislators kept by screening");

    s.nLegislators = screened.nLegislators;
    s.nRollCalls = screened.nRollCalls;
    s.votes = std::move(screened.votes);
    s.names = std::move(screened.names);
    s.tally = std::move(screened.tally);
    allocate(s);

    progress.stage("eigen start, " + std::to_string(s.nLegislators) + " legislators");
    start::talmun(s.votes, s.nDims, s.eigenvectors, s.eigenvalues, out);
    timing.eigen();

    pointsFromEigenvectors(s);
    applyPolarity(s, p);
    reportCoordinates(s, out);
    progress.stage("imputing missing votes");
    imputeVotes(s);
    reportMissing(s, out);

    std::vector<float> startPositions(s.nLegislators);
    for (int i = 0; i < s.nLegislators; ++i) startPositions[i] = s.points(i, 0);
    progress.stage("one-dimensional refinement");
    const start::OrvikResult refined =
        start::orvik(s.votes, s.nDims, startPositions.data(), s.positions.data(), s.rollCallCuts.data(),
                     s.refinedLowCodes.data(), s.refinedHighCodes.data(), s.errors, out);
    if (refined.stopped) return kRunCheckFailed;
    s.minorityTotal = static_cast<long long>(refined.voteTotal) - refined.majorityTotal;
    for (int i = 0; i < s.nLegislators; ++i) s.points(i, 0) = s.positions[i];
    reportRSquared(startPositions.data(), s.positions.data(), s.nLegislators, out);

    const Course course = s.nDims == 1 ? oneDimensionalCourse(s, p, out) : multiDimensionalCourse(s, p, out);
    if (course == Course::kStopped) return kRunCheckFailed;
    writeClosing(clock, start, out);
    progress.finish();
    return kRunCompleted;
  } catch (...) {
    files.flush();
    throw;
  }
}

}  // namespace

int runVelk(Clock& clock, const std::filesystem::path& dir, std::ostream& console, std::ostream& errors,
            std::ostream* progressOut) {
  // The progress line is gone before any message is written under it.
  Progress progress(progressOut);
  try {
    const int status = run(clock, dir, console, progress);
    progress.finish();
    return status;
  } catch (const RunError& e) {
    progress.finish();
    console.flush();
    errors << "velk: " << e.what() << '\n';
    return kRunInputError;
  } catch (const votes::VoteFileError& e) {
    progress.finish();
    console.flush();
    errors << "velk: " << e.what() << '\n';
    return kRunInputError;
  } catch (const std::bad_alloc&) {
    progress.finish();
    console.flush();
    errors << "velk: not enough memory for the run's arrays\n";
    return kRunInputError;
  }
}

}  // namespace velk::driver
