// A task's result file (see boot_results.hpp).
#include "tools/boot_results.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Turns one finished run into line-based text and reads such text back into a Replicate.
// resultText and readResult mirror each other: the reader takes the lines in exactly the order the
// writer emits them, so a change to one needs the same change in the other. Reading goes through
// Lines, which splits each line into words and keeps the line count that error messages quote.
// Identity lines come first, then the status, then the fit, the shape and the L and R records.
// Values that don't apply are left out of the text and come back as kNotApplicable.
constexpr const char* kHeader = "velk-boot result 1";

// A float as text that reads back to the same bits.
void put(std::string& out, float v) {
  // Nine significant digits are enough to tell any two floats apart, so 0.1f becomes 0.100000001
  // and reads back unchanged. The leading space separates the value from whatever precedes it, so
  // callers add no separator.
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
  out += buf;
}

const char* kindName(RunKind k) { return k == RunKind::kRestart ? "restart" : "replicate"; }

// A forward-only reader over the file's text. line_ is the number of the last line read, so
// where() points at the line just parsed, and a check on a line must throw before the next one is
// read.
class Lines {
 public:
  Lines(std::string path, const std::string& text) : path_(std::move(path)), in_(text) {}
  // The next line's words; throws at the end of the file.
  std::vector<std::string> next(const char* expected) {
    std::string l;
    if (!std::getline(in_, l))
      throw ToolError(path_ + ": ends at line " + std::to_string(line_) + "; expected " + expected);
    ++line_;
    std::vector<std::string> words;
    std::istringstream w(l);
    for (std::string s; w >> s;) words.push_back(s);
    if (words.empty()) throw ToolError(where() + ": empty line; expected " + expected);
    return words;
  }
  // Keeps the value's spaces, which next() would split away; a failure message needs this. The
  // value may be empty, but the space after the key must be there. The error adds 1 because the
  // failing line has not been counted yet.
  std::string rest(const char* key) {  // the line after "key "
    std::string l;
    if (!std::getline(in_, l) || l.rfind(std::string(key) + " ", 0) != 0)
      throw ToolError(path_ + ":" + std::to_string(line_ + 1) + ": expected " + key);
    ++line_;
    return l.substr(std::string(key).size() + 1);
  }
  std::string where() const { return path_ + ":" + std::to_string(line_); }
  long long integer(const std::string& word, const char* what) const {
    const auto v = parseInteger(word);
    if (!v) throw ToolError(where() + ": " + what + ": expected a whole number, got \"" + word + "\"");
    return *v;
  }
  float real(const std::string& word, const char* what) const {
    // strtof stops at the first character it can't use, so end must have reached the terminator:
    // "1.5x" is refused. Infinities and NaN are refused too, although strtof parses them.
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v))
      throw ToolError(where() + ": " + what + ": expected a number, got \"" + word + "\"");
    return v;
  }
  // "key value" with the value checked against what it must be.
  std::string field(const char* key) {
    const std::vector<std::string> w = next(key);
    if (w[0] != key || w.size() != 2) throw ToolError(where() + ": expected \"" + key + " VALUE\"");
    return w[1];
  }

 private:
  std::string path_;
  std::istringstream in_;
  int line_ = 0;
};

}  // namespace

std::string resultText(const Plan& plan, int task, const Replicate& run) {
  std::string out = std::string(kHeader) + "\nplan " + plan.id + "\ntask " + std::to_string(task) + "\nkind " +
                    kindName(run.kind) + "\nnumber " + std::to_string(run.number) + "\nseed " +
                    std::to_string(run.seed) + "\n";
  if (run.failed) {
    std::string message = run.failure;
    // The message has to stay on one line, because the reader takes a single line for it and
    // expects "end" on the next.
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
  for (int i = 0; i < run.legislators; ++i) {
    // An unplaced legislator gets no record; its absence is what leaves placed at 0 when the file
    // is read. Row numbers are therefore written out and may have gaps.
    if (!run.placed[static_cast<std::size_t>(i)]) continue;
    out += "L " + std::to_string(i + 1);
    for (int k = 0; k < d; ++k) put(out, run.points[static_cast<std::size_t>(i * d + k)]);
    // The rank exists in one dimension only and follows the single coordinate, which makes it the
    // fourth word of the record.
    if (d == 1) put(out, run.ranks[static_cast<std::size_t>(i)]);
    out += "\n";
  }
  for (int j = 0; j < run.rollCalls; ++j) {
    const float* y = run.directions.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(d);
    // A NaN first component marks a roll call without a direction, and the whole record is
    // dropped.
    if (std::isnan(y[0])) continue;
    out += "R " + std::to_string(j + 1);
    for (int k = 0; k < d; ++k) put(out, y[k]);
    out += "\n";
  }
  return out + "end\n";
}

TaskResult readResult(const Plan& plan, int task) {
  const std::string path = resultPath(plan, task);
  TaskResult r;
  // No file is a normal outcome, not an error: the default state is kMissing. From here on,
  // anything unexpected throws.
  if (!std::filesystem::exists(path)) return r;
  Lines in(path, readFile(path));
  if (in.next(kHeader) != std::vector<std::string>{"velk-boot", "result", "1"})
    throw ToolError(in.where() + ": expected \"" + std::string(kHeader) + "\"");
  if (in.field("plan") != plan.id) throw ToolError(in.where() + ": a result of another plan than " + plan.dir);
  if (in.integer(in.field("task"), "task") != task) throw ToolError(in.where() + ": the result of another task");
  Replicate& run = r.run;
  // The kind comes from the plan, and the file only has to agree. The number is checked the same
  // way: with 5 restarts, task 7 must be replicate 2.
  run.kind = plan.kindOf(task);
  if (in.field("kind") != kindName(run.kind)) throw ToolError(in.where() + ": kind: expected " + kindName(run.kind));
  run.number = static_cast<int>(in.integer(in.field("number"), "number"));
  if (run.number != plan.numberOf(task))
    throw ToolError(in.where() + ": number: expected " + std::to_string(plan.numberOf(task)));
  run.seed = in.integer(in.field("seed"), "seed");
  const std::string status = in.field("status");
  if (status == "failed") {
    run.failed = true;
    run.failure = in.rest("failure");
    if (in.next("end")[0] != "end") throw ToolError(in.where() + ": expected end");
    r.state = ResultState::kFailed;
    return r;
  }
  if (status != "complete") throw ToolError(in.where() + ": status: expected complete or failed");
  std::vector<std::string> w = in.next("fit");
  if (w.size() != 7 || w[0] != "fit")
    throw ToolError(in.where() + ": expected \"fit PHASE STEP ERRORS VOTES CORRECT APRE\"");
  const long long phase = in.integer(w[1], "phase");
  // Checked before the cast, so that the enum never holds a value beyond its last phase.
  if (phase < 0 || phase > static_cast<int>(Phase::kFinal)) throw ToolError(in.where() + ": phase out of range");
  run.fit.phase = static_cast<Phase>(phase);
  run.fit.step = static_cast<int>(in.integer(w[2], "step"));
  run.fit.errors = in.integer(w[3], "errors");
  run.fit.votes = in.integer(w[4], "votes");
  run.fit.correct = in.real(w[5], "correct");
  run.fit.apre = in.real(w[6], "apre");
  run.dimensions = static_cast<int>(in.integer(in.field("dims"), "dims"));
  run.legislators = static_cast<int>(in.integer(in.field("legislators"), "legislators"));
  run.rollCalls = static_cast<int>(in.integer(in.field("rollcalls"), "rollcalls"));
  const int d = run.dimensions;
  // Must come before the arrays are sized and the records read, since d and both counts set the
  // array lengths and the bounds of every index below.
  if (d != plan.dims || run.legislators != plan.legislators || run.rollCalls != plan.rollCallsPerRecord)
    throw ToolError(in.where() + ": the shape (dims, legislators, roll calls) is not the plan's");
  const float nan = kNotApplicable;
  // Everything starts as not placed and not applicable, and the records then fill in what the run
  // did produce.
  run.placed.assign(static_cast<std::size_t>(run.legislators), 0);
  run.points.assign(static_cast<std::size_t>(run.legislators) * static_cast<std::size_t>(d), nan);
  if (d == 1) run.ranks.assign(static_cast<std::size_t>(run.legislators), nan);
  run.directions.assign(static_cast<std::size_t>(run.rollCalls) * static_cast<std::size_t>(d), nan);
  for (;;) {
    w = in.next("L, R or end");
    // Only an explicit "end" leaves the loop. A file cut short makes next() throw instead, so a
    // partial result is never returned as complete.
    if (w[0] == "end" && w.size() == 1) break;
    const bool legislator = w[0] == "L";
    // The word count covers the tag, the index, d values and, for L in one dimension, the rank.
    // With d = 1 an L record has 4 words and an R record 3; with d = 2 both have 4.
    if ((!legislator && w[0] != "R") || w.size() != static_cast<std::size_t>(2 + d + (legislator && d == 1 ? 1 : 0)))
      throw ToolError(in.where() + ": expected an L or R record of " + std::to_string(d) + " values, or end");
    const long long k = in.integer(w[1], legislator ? "row" : "position");
    const int count = legislator ? run.legislators : run.rollCalls;
    if (k < 1 || k > count)
      throw ToolError(in.where() + ": " + w[1] + " is out of range 1 to " + std::to_string(count));
    // Records count from 1 and the arrays from 0, with d values per row: row 3 in two dimensions
    // fills elements 4 and 5.
    const std::size_t at = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(d);
    float* out = legislator ? run.points.data() + at : run.directions.data() + at;
    for (int c = 0; c < d; ++c) out[c] = in.real(w[static_cast<std::size_t>(2 + c)], "value");
    if (legislator) {
      run.placed[static_cast<std::size_t>(k - 1)] = 1;
      if (d == 1) run.ranks[static_cast<std::size_t>(k - 1)] = in.real(w[3], "rank");
    }
  }
  r.state = ResultState::kComplete;
  return r;
}

}  // namespace velk::tools
