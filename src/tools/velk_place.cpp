// velk-place: a finished run's folder built upon. New roll calls placed
// against its points, new legislators against its planes, and its points
// turned onto a reference configuration, each one call of the library
// (velk/place.hpp) on the run's results as its files hold them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <velk/place.hpp>
#include <velk/velk.hpp>

#include "tools/cli.hpp"
#include "tools/csv.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Prefix of the notes and the summary lines, shared by readRun and main.
constexpr const char* kName = "velk-place";

// The run's results as the library's: one entry per row of the vote file
// and per roll call of its record.
Result resultOf(const RunFolder& run) {
  // Two numberings meet here: the entries of r count from 0 over the input, while the run's tables
  // hold kept rows only, numbered from 1. With keptRowOfInput {1, 0, 2}, entry 0 is filled from
  // run.legislators[0], entry 1 gets its name only, and entry 2 is filled from run.legislators[1].
  Result r;
  r.dimensions = run.control.nDims;
  r.seed = static_cast<std::int32_t>(run.seed);
  r.legislators.resize(run.inputNames.size());
  for (std::size_t i = 0; i < run.inputNames.size(); ++i) {
    Legislator& l = r.legislators[i];
    l.name = run.inputNames[i];
    const int kept = run.keptRowOfInput[i];
    // A legislator that screening removed still has its entry. Skipping the entry altogether would
    // shift every later index away from its row in the vote file.
    if (kept <= 0) continue;
    const LegislatorResult& x = run.legislators[static_cast<std::size_t>(kept - 1)];
    l.kept = true;
    l.coordinates.assign(x.coords.begin(), x.coords.end());
    l.errors = x.errors;
    l.votes = x.votes;
    l.correct = static_cast<float>(x.correct);
  }
  r.rollCalls.resize(run.keptRowOfPosition.size());
  for (std::size_t j = 0; j < run.keptRowOfPosition.size(); ++j) {
    const int kept = run.keptRowOfPosition[j];
    // Same rule as for legislators: a removed roll call stays in its position with default values.
    if (kept <= 0) continue;
    const RollCallResult& x = run.rollCalls[static_cast<std::size_t>(kept - 1)];
    RollCall& c = r.rollCalls[j];
    c.kept = true;
    c.yeas = x.yeas;
    c.nays = x.nays;
    c.errors = x.errors;
    c.pre = static_cast<float>(x.pre);
    c.lowCode = x.lowCode;
    c.highCode = x.highCode;
    // The file's one cut value has two meanings: a rank in one dimension, and a point along the
    // normal vector in more. It goes to a different field in each case, and normal, below and
    // above are filled only in the second.
    if (r.dimensions == 1) {
      c.cutRank = static_cast<float>(x.cut);
    } else {
      c.cutPoint = static_cast<float>(x.cut);
      c.normal.assign(x.normal.begin(), x.normal.end());
      c.below = x.below;
      c.above = x.above;
    }
  }
  return r;
}

// A table of names and values: its header and rows, the first column the
// name.
struct Table {
  // Includes the name column, so it is one longer than a row of cells: header[k + 1] is the
  // heading of cells[i][k].
  std::vector<std::string> header;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> cells;  // the other columns
  // Line of each row in the file, parallel to names and cells, so that a bad cell found after
  // reading can still be reported by its line.
  std::vector<long long> lines;
};

// Reads the whole table and guarantees its shape: at least one column besides the names, at least
// one row, and every row as wide as the header. votesOf and configurationOf index the cells
// without further checks on the strength of that. The text in what serves both the file reader and
// the message about a bad header.
Table readTable(const std::string& path, const char* what) {
  std::istringstream in(readFile(path, what));
  CsvReader reader(in, path, 0);
  Table t;
  std::vector<std::string> fields;
  // An empty file and a header of one column give the same message, since neither leaves a column
  // of values.
  if (!reader.next(fields) || fields.size() < 2)
    throw ToolError(path + ":1: expected a header: a name column, then " + what);
  t.header = fields;
  while (reader.next(fields)) {
    if (fields.size() != t.header.size())
      throw ToolError(reader.where() + ": " + std::to_string(fields.size()) + " fields; the header has " +
                      std::to_string(t.header.size()));
    t.names.push_back(fields[0]);
    t.cells.emplace_back(fields.begin() + 1, fields.end());
    t.lines.push_back(reader.line());
  }
  if (t.names.empty()) throw ToolError(path + ": no row below the header");
  return t;
}

// Votes of a table whose cells are vote codes 0-9 (blank: 0).
Votes votesOf(const Table& t, const std::string& path) {
  // The subtraction takes off the name column. Row i and column j of the votes are row i and
  // column j of t.cells.
  Votes v(static_cast<int>(t.names.size()), static_cast<int>(t.header.size()) - 1);
  v.names = t.names;
  for (int i = 0; i < v.legislators; ++i)
    for (int j = 0; j < v.rollCalls; ++j) {
      const std::string& cell = t.cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (cell.empty()) continue;
      // The cell must be exactly one digit, so "10", "1.0" and "NA" are refused with the file,
      // line and column heading. The length is tested before the character is looked at.
      if (cell.size() != 1 || cell[0] < '0' || cell[0] > '9')
        throw ToolError(path + ":" + std::to_string(t.lines[static_cast<std::size_t>(i)]) + ": column \"" +
                        t.header[static_cast<std::size_t>(j) + 1] + "\": expected a vote code 0-9, got \"" + cell +
                        "\"");
      v(i, j) = static_cast<std::int8_t>(cell[0] - '0');
    }
  return v;
}

// Lays the points out row by row in one vector: coordinate k of row i is at i * dimensions + k.
// With two dimensions, the second coordinate of the third row is at 2 * 2 + 1 = 5. This holds
// because readTable has made all rows equally wide.
Configuration configurationOf(const Table& t, const std::string& path) {
  Configuration c;
  c.dimensions = static_cast<int>(t.header.size()) - 1;
  c.names = t.names;
  for (std::size_t i = 0; i < t.names.size(); ++i)
    for (std::size_t k = 0; k < t.cells[i].size(); ++k) {
      const std::string& cell = t.cells[i][k];
      // A blank or NA still adds a value to points; leaving it out would move all later
      // coordinates to the wrong place.
      const std::optional<double> x =
          cell == "NA" || cell.empty() ? std::optional<double>(kNotApplicable) : parseReal(cell);
      if (!x)
        throw ToolError(path + ":" + std::to_string(t.lines[i]) + ": column \"" + t.header[k + 1] +
                        "\": expected a coordinate, got \"" + cell + "\"");
      c.points.push_back(static_cast<float>(*x));
    }
  return c;
}

// The table into `output`, or into the run's folder under `name`.
std::string emit(const std::string& output, const std::string& dir, const char* name, const std::string& text) {
  // A path given with -o is used as it stands, and dir and name are then ignored. The path is
  // returned so that the summary can print where the table went.
  const std::string path = output.empty() ? (std::filesystem::path(dir) / name).string() : output;
  writeFile(path, text);
  return path;
}

// The shortest decimal text that reads back as the single-precision v; "NA"
// for a NaN.
std::string real(float v) {
  if (std::isnan(v)) return "NA";
  char text[32];
  // Tries one significant digit, then two and so on, until the text reads back as v. 0.5 stops at
  // one digit, and the single-precision value of 1/3 needs eight, 0.33333334. Nine digits are
  // enough for any single-precision value, so the loop needs no fallback.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(text, nullptr) == v) break;
  }
  return text;
}

// Four decimals, for the summary line.
std::string fixed4(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

// Used for the run itself and for a reference run given to turn, so the notes of both are printed.
RunFolder readRun(const std::string& dir) {
  RunFolder run = readRunFolder(dir);
  for (const std::string& w : run.warnings) std::cerr << kName << ": note: " << w << "\n";
  return run;
}

}  // namespace
}  // namespace velk::tools

// Reads the run, converts it to the library's Result, and lets the parsed subcommand make one
// library call on it. Each branch then builds its CSV text in out, writes it with emit and prints
// one summary line.
int main(int argc, char** argv) {
  using namespace velk;
  using namespace velk::tools;
  CLI::App app{"velk-place: build on a finished run: place new roll calls or legislators, or turn its points."};
  addVersion(app, kName);
  // Exactly one subcommand must be given, which is why the last else in the body can take turn for
  // granted.
  app.require_subcommand(1);
  app.footer(R"(
rollcalls RUN VOTES    each roll call of VOTES fitted against the run's points
legislators RUN VOTES  each legislator of VOTES placed against the run's planes
turn RUN REFERENCE     the run's points turned onto REFERENCE (a table or a run)

VOTES is a table (CSV or TSV) with a header: the legislator's name, then one
column per roll call holding vote codes 0-9 (1-3 yea, 4-6 nay, 7-9 present or
not voting, 0 or blank not a member). For rollcalls its rows are matched to the
run's legislators by name (others are noted and ignored); for legislators its
columns are the run's roll calls, all of them, in the vote record's order. A
REFERENCE table holds a name column and one coordinate per dimension.
The answer is a table in the run's folder (placed_rollcalls.csv,
placed_legislators.csv, turned.csv), or in the file -o names.

Example:
  velk-place rollcalls s109 week.csv         (writes s109/placed_rollcalls.csv)
  velk-place legislators s109 newcomer.csv
  velk-place turn s109 irt_points.csv
)");
  // Shared by the three subcommands; only one of them is parsed, so they cannot overwrite each
  // other's values.
  std::string dir, input, output;
  long long seed = 0;  // 0: the run's
  CLI::App* rollCalls = app.add_subcommand("rollcalls", "Place new roll calls against the run's points");
  CLI::App* legislators = app.add_subcommand("legislators", "Place new legislators against the run's planes");
  CLI::App* turnOnto = app.add_subcommand("turn", "Turn the run's points onto a reference configuration");
  for (CLI::App* sub : {rollCalls, legislators, turnOnto}) {
    sub->add_option("run", dir, "The run's folder")->required();
    sub->add_option("input", input, sub == turnOnto ? "The reference: a table or a run's folder" : "The votes table")
        ->required();
    sub->add_option("-o,--output", output, "Write the table here (default: a file in the run's folder)");
  }
  // turn takes no seed. The range check applies to a value that is typed, not to the starting 0,
  // which stands for "not given".
  for (CLI::App* sub : {rollCalls, legislators})
    sub->add_option("--seed", seed, "Seed of the random searches (default: the run's)")
        ->check(CLI::Range(kMinSeed, kMaxSeed));
  return runTool(app, kName, argc, argv, [&] {
    const RunFolder run = readRun(dir);
    const Result result = resultOf(run);
    // The number of normal or dim columns. Headers and rows both count up to it, which keeps the
    // fields under their headings.
    const int d = result.dimensions;
    PlaceOptions options;
    if (seed != 0) options.seed = seed;
    std::string out;
    if (rollCalls->parsed()) {
      const Table t = readTable(input, "one column per roll call");
      const RollCallPlacement p = placeRollCalls(result, votesOf(t, input), options);
      for (const std::string& note : p.matching.notes) std::cerr << kName << ": note: " << note << "\n";
      // Nine fixed columns, then one per dimension, then three more: 14 fields in two dimensions.
      // The two kinds of row below must both come to that number.
      out = "rollcall,placed,yeas,nays,errors,pre,low,high,cut";
      for (int k = 1; k <= d; ++k) out += ",normal" + std::to_string(k);
      out += ",below,above,misclassified\n";
      for (std::size_t j = 0; j < p.rollCalls.size(); ++j) {
        const PlacedRollCall& c = p.rollCalls[j];
        // Column 0 of the header is the name column, so roll call j has its label at j + 1. The
        // yeas and nays are written for a roll call that was not placed too.
        out += csvField(t.header[j + 1]) + (c.placed ? ",TRUE," : ",FALSE,") + std::to_string(c.yeas) + "," +
               std::to_string(c.nays);
        if (!c.placed) {
          // Five NAs for errors, pre, low, high and cut, then one for each part of the normal,
          // then below and above. The line ends in a comma because the list of misclassified names
          // is left empty.
          out += ",NA,NA,NA,NA,NA";
          for (int k = 0; k < d; ++k) out += ",NA";
          out += ",NA,NA,\n";
          continue;
        }
        out += "," + std::to_string(c.errors) + "," + real(c.pre) + "," + std::to_string(c.lowCode) + "," +
               std::to_string(c.highCode) + "," + real(c.cutPoint);
        for (float x : c.normal) out += "," + real(x);
        std::string names;
        // The numbers are rows of the run's legislators, not of the votes table, so the names are
        // looked up in result. They share one field, joined by "; ", and csvField takes care of
        // any quoting.
        for (int row : c.misclassified)
          names += (names.empty() ? "" : "; ") + result.legislators[static_cast<std::size_t>(row)].name;
        out += "," + std::to_string(c.below) + "," + std::to_string(c.above) + "," + csvField(names) + "\n";
      }
      int placed = 0;
      // placed is a bool, so adding it up counts the roll calls that were placed.
      for (const PlacedRollCall& c : p.rollCalls) placed += c.placed;
      // The file is written inside this statement: emit does the writing and returns the path to
      // be printed.
      std::cout << kName << ": wrote " << emit(output, dir, "placed_rollcalls.csv", out) << " (" << placed << " of "
                << p.rollCalls.size() << " roll calls placed: " << p.fit.errors << " errors in " << p.fit.votes
                << " votes, correct " << fixed4(p.fit.correct) << ", APRE " << fixed4(p.fit.apre) << ")\n";
    } else if (legislators->parsed()) {
      const Table t = readTable(input, "one column per roll call of the run");
      const LegislatorPlacement p = placeLegislators(result, votesOf(t, input), options);
      out = "name,placed,votes,errors,correct";
      for (int k = 1; k <= d; ++k) out += ",dim" + std::to_string(k);
      out += "\n";
      for (std::size_t i = 0; i < p.legislators.size(); ++i) {
        const PlacedLegislator& l = p.legislators[i];
        // The rows follow the votes table, so the name comes from t. One that was not placed keeps
        // its count of votes but has NA for errors and correct, and for each dimension in the loop
        // below.
        out += csvField(t.names[i]) + (l.placed ? ",TRUE," : ",FALSE,") + std::to_string(l.votes) + "," +
               (l.placed ? std::to_string(l.errors) + "," + real(l.correct) : "NA,NA");
        // The coordinates are looked up only for a placed legislator, so an entry that was not
        // placed need not hold any.
        for (int k = 0; k < d; ++k) out += "," + (l.placed ? real(l.coordinates[static_cast<std::size_t>(k)]) : "NA");
        out += "\n";
      }
      int placed = 0;
      for (const PlacedLegislator& l : p.legislators) placed += l.placed;
      std::cout << kName << ": wrote " << emit(output, dir, "placed_legislators.csv", out) << " (" << placed << " of "
                << p.legislators.size() << " legislators placed: " << p.fit.errors << " errors in " << p.fit.votes
                << " votes, correct " << fixed4(p.fit.correct) << ")\n";
    } else {
      Turned t;
      // A folder is taken for another run and goes through the same reading and conversion as the
      // first one. Anything else, a path that does not exist included, is read as a table.
      if (std::filesystem::is_directory(input)) {
        t = turn(result, resultOf(readRun(input)));
      } else {
        const Table table = readTable(input, "one coordinate per dimension");
        t = turn(result, configurationOf(table, input));
      }
      out = "name,kept";
      for (int k = 1; k <= d; ++k) out += ",dim" + std::to_string(k);
      out += "\n";
      // Takes the legislators from t.result, which holds the turned points; result still has them
      // as the run left them. Removed legislators keep their row, with FALSE and NA, so the table
      // has a row for each legislator in the result.
      for (const Legislator& l : t.result.legislators) {
        out += csvField(l.name) + (l.kept ? ",TRUE" : ",FALSE");
        for (int k = 0; k < d; ++k) out += "," + (l.kept ? real(l.coordinates[static_cast<std::size_t>(k)]) : "NA");
        out += "\n";
      }
      std::cout << kName << ": wrote " << emit(output, dir, "turned.csv", out) << "; turned on " << t.rotation.shared
                << " legislators" << (t.rotation.reflected ? " (with a reflection)" : "")
                << "; correlation by dimension:";
      for (double r : t.correlation) std::cout << " " << fixed4(r);
      std::cout << "; root mean square distance " << fixed4(t.rmsDistance) << "\n";
    }
  });
}
