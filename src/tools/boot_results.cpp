// A task's result file (see boot_results.hpp).
#include "tools/boot_results.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Turns one run of a plan into line-based text and reads it back, checking the values against the
// plan and against each other. resultText writes the records in a fixed order and parseResult asks
// Lines for them in that same order, so a change on one side needs the matching change on the
// other. Lines holds the read position and the line number that messages name. readResult settles
// whether the file exists and hands its text to parseResult. The plan's method decides the header
// and whether R records carry a cut.
constexpr const char* kHeader = "velk-boot result 1";
// The results of a calibrated plan: every R record ends with its cut, which
// the chambers planted about the kept restart are made from.
constexpr const char* kCutsHeader = "velk-boot result 2";

// A float as text that reads back to the same bits.
void put(std::string& out, float v) {
  // The leading space lets a value follow a record's number or another value directly. Nine
  // significant digits are enough to tell any two floats apart.
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
  out += buf;
}

const char* kindName(RunKind k) {
  return k == RunKind::kRestart ? "restart" : k == RunKind::kReplicate ? "replicate" : "calibration";
}

// The lines of a result file's text, each read as its words.
class Lines {
 public:
  // Keeps a reference to text, not a copy, so that string must outlive the reader.
  Lines(std::string path, const std::string& text) : path_(std::move(path)), text_(text) {}
  // The next line's words; throws at the end of the file.
  std::vector<std::string> next(const char* expected) {
    std::string l;
    if (!line(l)) throw ToolError(path_ + ": ends at line " + std::to_string(line_) + "; expected " + expected);
    std::vector<std::string> words;
    std::istringstream w(l);
    for (std::string s; w >> s;) words.push_back(s);
    if (words.empty()) throw ToolError(where() + ": empty line; expected " + expected);
    return words;
  }
  // Unlike next, keeps the line's blanks, so a failure message survives as written. "failure "
  // with nothing after it is accepted and gives an empty message.
  std::string rest(const char* key) {  // the line after "key "
    std::string l;
    if (!line(l) || l.rfind(std::string(key) + " ", 0) != 0) throw ToolError(where() + ": expected " + key);
    return l.substr(std::string(key).size() + 1);
  }
  // Nothing may follow the last line.
  void end() const {
    if (at_ < text_.size())
      throw ToolError(path_ + ":" + std::to_string(line_ + 1) + ": text after the end of the result");
  }
  std::string where() const { return path_ + ":" + std::to_string(line_); }
  long long integer(const std::string& word, const char* what, long long lo, long long hi) const {
    const auto v = parseInteger(word);
    if (!v || *v < lo || *v > hi)
      throw ToolError(where() + ": " + what + ": expected a whole number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", got \"" + records::printable(word) + "\"");
    return *v;
  }
  float real(const std::string& word, const char* what, double lo, double hi) const {
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    // An empty word would leave end on the terminator and pass as 0, hence its own test. Trailing
    // characters, as in "0.5x", stop strtof early, and an overflow gives an infinity, which
    // isfinite refuses.
    if (word.empty() || *end != '\0' || !std::isfinite(v) || !(v >= lo && v <= hi))
      throw ToolError(where() + ": " + what + ": expected a number from " + shortest(lo) + " to " + shortest(hi) +
                      ", got \"" + records::printable(word) + "\"");
    return v;
  }
  // "key value" with the value checked against what it must be.
  std::string field(const char* key) {
    // Exactly two words are accepted, so a value written this way, the plan id among them, must
    // hold no blanks.
    const std::vector<std::string> w = next(key);
    if (w[0] != key || w.size() != 2) throw ToolError(where() + ": expected \"" + key + " VALUE\"");
    return w[1];
  }

 private:
  // The next line without its end; a line without one is a file cut short.
  bool line(std::string& l) {
    if (at_ >= text_.size()) return false;
    const std::size_t nl = text_.find('\n', at_);
    // Counted before the checks below so that where() names the line at fault.
    ++line_;
    if (nl == std::string::npos) throw ToolError(where() + ": the line has no end; the file is cut short");
    if (nl - at_ > kMaxLine)
      throw ToolError(where() + ": longer than " + std::to_string(kMaxLine) + " bytes; not a line of a result");
    l.assign(text_, at_, nl - at_);
    at_ = nl + 1;
    return true;
  }

  static constexpr std::size_t kMaxLine = 1 << 16;
  std::string path_;
  const std::string& text_;
  std::size_t at_ = 0;
  long long line_ = 0;
};

// Normals have unit length: the values written with nine digits, and a
// little room for the rounding of their sums.
constexpr double kRoom = 1e-4;
// Points start the last iteration in the unit ball; its perturbations (20
// rounds of radius 0.2 down to 0.01) may take one up to 2.1 beyond it.
constexpr double kReach = 1 + 2.1 + 1e-3;

}  // namespace

std::string resultText(const Plan& plan, int task, const Replicate& run) {
  const bool cuts = plan.method == Method::kCalibrated;
  std::string out = std::string(cuts ? kCutsHeader : kHeader) + "\nplan " + plan.id + "\ntask " + std::to_string(task) +
                    "\nkind " + kindName(run.kind) + "\nnumber " + std::to_string(run.number) + "\nseed " +
                    std::to_string(run.seed) + "\n";
  if (run.failed) {
    std::string message = run.failure;
    // A line break in the message would spread it over two lines, and the reader, which expects
    // end right after failure, would refuse the file.
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    return out + "status failed\nfailure " + message + "\nend\n";
  }
  const int d = run.dimensions;
  out += "status complete\nfit " + std::to_string(static_cast<int>(run.fit.phase)) + " " +
         std::to_string(run.fit.step) + " " + std::to_string(run.fit.errors) + " " + std::to_string(run.fit.votes);
  put(out, run.fit.correct);
  put(out, run.fit.apre);
  out += "\ndims " + std::to_string(d) + "\nlegislators " + std::to_string(run.legislators) + "\nrollcalls " +
         std::to_string(run.rollCalls) + "\n";
  // Points are stored as d values per legislator: with d = 2, i = 3 has points[6] and points[7]
  // and is written as "L 4". Unplaced legislators leave a gap in the numbers instead of a record.
  for (int i = 0; i < run.legislators; ++i) {
    if (!run.placed[static_cast<std::size_t>(i)]) continue;
    out += "L " + std::to_string(i + 1);
    for (int k = 0; k < d; ++k) put(out, run.points[static_cast<std::size_t>(i * d + k)]);
    if (d == 1) put(out, run.ranks[static_cast<std::size_t>(i)]);
    out += "\n";
  }
  for (int j = 0; j < run.rollCalls; ++j) {
    const float* y = run.directions.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(d);
    // A NaN in the first component marks a roll call without a direction; the reader leaves its
    // fill value in that place.
    if (std::isnan(y[0])) continue;
    out += "R " + std::to_string(j + 1);
    for (int k = 0; k < d; ++k) put(out, y[k]);
    if (cuts) put(out, run.cuts[static_cast<std::size_t>(j)]);
    out += "\n";
  }
  return out + "end\n";
}

// Works from top to bottom, and later checks rest on earlier lines: the seed check uses the kind
// and number, and the record sizes use dims. The state is set just before returning, so a fault
// ends in an exception and not in a partial result.
TaskResult parseResult(const Plan& plan, int task, const std::string& path, const std::string& content) {
  TaskResult r;
  Lines in(path, content);
  const bool cuts = plan.method == Method::kCalibrated;
  if (in.next(kHeader) != std::vector<std::string>{"velk-boot", "result", cuts ? "2" : "1"})
    throw ToolError(in.where() + ": expected \"" + std::string(cuts ? kCutsHeader : kHeader) + "\"");
  if (in.field("plan") != plan.id) throw ToolError(in.where() + ": a result of another plan than " + plan.dir);
  if (in.integer(in.field("task"), "task", 1, kMaxTasks) != task)
    throw ToolError(in.where() + ": the result of another task");
  Replicate& run = r.run;
  run.kind = plan.kindOf(task);
  if (in.field("kind") != kindName(run.kind)) throw ToolError(in.where() + ": kind: expected " + kindName(run.kind));
  run.number = static_cast<int>(in.integer(in.field("number"), "number", 1, kMaxTasks));
  if (run.number != plan.numberOf(task))
    throw ToolError(in.where() + ": number: expected " + std::to_string(plan.numberOf(task)));
  run.seed = in.integer(in.field("seed"), "seed", kMinSeed, kMaxSeed);
  // The seed is recomputed from the master seed, the kind and the number, so a file with the right
  // labels but another seed is refused.
  if (run.seed != derivedSeed(plan.masterSeed, run.kind, run.number))
    throw ToolError(in.where() + ": seed: not the seed the plan's master seed gives " + kindName(run.kind) + " " +
                    std::to_string(run.number) + "; the file was changed (velk-boot task runs it again)");
  const std::string status = in.field("status");
  if (status == "failed") {
    run.failed = true;
    run.failure = in.rest("failure");
    if (in.next("end") != std::vector<std::string>{"end"}) throw ToolError(in.where() + ": expected end");
    in.end();
    r.state = ResultState::kFailed;
    return r;
  }
  if (status != "complete") throw ToolError(in.where() + ": status: expected complete or failed");
  std::vector<std::string> w = in.next("fit");
  if (w.size() != 7 || w[0] != "fit")
    throw ToolError(in.where() + ": expected \"fit PHASE STEP ERRORS VOTES CORRECT APRE\"");
  run.fit.phase = static_cast<Phase>(in.integer(w[1], "phase", 0, static_cast<int>(Phase::kFinal)));
  run.fit.step = static_cast<int>(in.integer(w[2], "step", 0, INT32_MAX));
  // A replicate draws as many roll calls as the run kept; none has more
  // classified votes than its legislators cast on them.
  const long long cells = static_cast<long long>(plan.legislators) * plan.rollCallsPerRecord;
  // Read ahead of errors, though it stands after it in the line, because votes is the upper bound
  // for errors. With 900 votes, 901 errors are refused.
  run.fit.votes = in.integer(w[4], "votes", 0, cells);
  run.fit.errors = in.integer(w[3], "errors", 0, run.fit.votes);
  run.fit.correct = in.real(w[5], "correct", 0.0, 1.0);
  // With 1000 votes and 100 errors the share is 900 / 1000 = 0.9, so 0.9 passes and 0.91 is
  // refused. Without votes the quotient would be 0 / 0, so correct is then held to its range
  // alone.
  if (run.fit.votes > 0 &&
      std::fabs(run.fit.correct - static_cast<double>(run.fit.votes - run.fit.errors) / run.fit.votes) > kRoom)
    throw ToolError(in.where() + ": correct: not the share of the votes that the errors leave");
  run.fit.apre = in.real(w[6], "apre", -static_cast<double>(cells), 1.0);
  run.dimensions = static_cast<int>(in.integer(in.field("dims"), "dims", 1, kMaxDimensions));
  run.legislators = static_cast<int>(in.integer(in.field("legislators"), "legislators", 1, INT32_MAX));
  run.rollCalls = static_cast<int>(in.integer(in.field("rollcalls"), "rollcalls", 1, INT32_MAX));
  const int d = run.dimensions;
  // Compared before the vectors below are sized, so that the counts in the file cannot ask for
  // more memory than the plan's own shape needs.
  if (d != plan.dims() || run.legislators != plan.legislators || run.rollCalls != plan.rollCallsPerRecord)
    throw ToolError(in.where() + ": the shape (dims, legislators, roll calls) is not the plan's");
  const float nan = kNotApplicable;
  // A legislator or roll call without a record keeps these starting values. cuts is sized for
  // plain plans too and then stays at the fill value.
  run.placed.assign(static_cast<std::size_t>(run.legislators), 0);
  run.points.assign(static_cast<std::size_t>(run.legislators) * static_cast<std::size_t>(d), nan);
  if (d == 1) run.ranks.assign(static_cast<std::size_t>(run.legislators), nan);
  run.directions.assign(static_cast<std::size_t>(run.rollCalls) * static_cast<std::size_t>(d), nan);
  run.cuts.assign(static_cast<std::size_t>(run.rollCalls), nan);
  long long lastLegislator = 0, lastRollCall = 0;
  for (;;) {
    w = in.next("L, R or end");
    if (w[0] == "end" && w.size() == 1) break;
    const bool legislator = w[0] == "L";
    // The words are the letter, the number and d values, plus a rank for L in one dimension and a
    // cut for R in a calibrated plan. For d = 1 that is 4 words for L and 3 or 4 for R; for d = 2
    // it is 4 for L and 4 or 5 for R.
    if ((!legislator && w[0] != "R") ||
        w.size() != static_cast<std::size_t>(2 + d + (legislator ? (d == 1 ? 1 : 0) : (cuts ? 1 : 0))))
      throw ToolError(in.where() + ": expected an L or R record of " + std::to_string(d) + " values, or end");
    if (legislator && lastRollCall > 0) throw ToolError(in.where() + ": an L record after the R records");
    long long& last = legislator ? lastLegislator : lastRollCall;
    // The lower bound last + 1 forces rising numbers: after "L 5" the next L must be at least 6,
    // so repeated and swapped records are refused.
    const long long k =
        in.integer(w[1], legislator ? "row" : "position", last + 1, legislator ? run.legislators : run.rollCalls);
    last = k;
    const std::size_t at = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(d);
    float* out = legislator ? run.points.data() + at : run.directions.data() + at;
    double squares = 0;
    for (int c = 0; c < d; ++c) {
      const double most = legislator ? kReach : 1 + kRoom;
      out[c] = in.real(w[static_cast<std::size_t>(2 + c)], legislator ? "coordinate" : "normal", -most, most);
      squares += static_cast<double>(out[c]) * out[c];
    }
    // The limits on single values do not bound the length: in two dimensions the point (3, 3)
    // passes them, but its length of about 4.24 exceeds kReach = 3.101.
    if (legislator ? std::sqrt(squares) > kReach : std::fabs(std::sqrt(squares) - 1) > kRoom)
      throw ToolError(in.where() + ": " +
                      (legislator ? "the point lies farther from the centre than a run can put it"
                                  : "the normal is not of unit length"));
    if (legislator) {
      run.placed[static_cast<std::size_t>(k - 1)] = 1;
      if (d == 1) run.ranks[static_cast<std::size_t>(k - 1)] = in.real(w[3], "rank", 1.0, run.legislators);
    } else if (cuts) {
      // Any finite cut: the planted chambers put their voters on its sides.
      run.cuts[static_cast<std::size_t>(k - 1)] = in.real(w[static_cast<std::size_t>(2 + d)], "cut", -FLT_MAX, FLT_MAX);
    }
  }
  in.end();
  if (lastLegislator == 0) throw ToolError(path + ": a complete result without a legislator's point");
  r.state = ResultState::kComplete;
  return r;
}

TaskResult readResult(const Plan& plan, int task) {
  const std::string path = resultPath(plan, task);
  std::error_code error;
  // Does not follow links, so a link whose target is gone counts as present and goes on to
  // readFile instead of passing for a missing task. Other lookup errors take the same way, since
  // this overload reports them in error and does not throw.
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) return {};
  return parseResult(plan, task, path, readFile(path, "the result of a task of a velk-boot plan"));
}

}  // namespace velk::tools
