// velk-export: a finished run's folder as legislators.csv, rollcalls.csv and
// fit.csv.
#include <filesystem>
#include <iostream>

#include "tools/cli.hpp"
#include "tools/export.hpp"
#include "tools/run_folder.hpp"

// Reads a run's folder into one RunFolder, builds the three tables from it as text and hands them
// to a FileBatch. The commit comes after the last table is staged, so an exception raised while
// reading the run or building a table leaves the body before commit is reached. Notes go to
// standard error and the summary to standard output. Bootstrap intervals are an optional extra:
// failing to read them costs their columns, not the export.
int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-export: turn a finished run's folder into legislators.csv, rollcalls.csv and fit.csv."};
  addVersion(app, "velk-export");
  app.footer(R"(
The folder must hold the control file VELKSTRT_2006.DAT, the vote file it names
and the run's VELK21.DAT, VELK23.DAT and VELK25.DAT, all of the same run. When
members.csv (as velk-import writes it) is there too, legislators.csv carries
its columns, and rollcall_labels.csv adds the roll calls' labels to
rollcalls.csv. When intervals.csv (as velk-boot collect writes it) is there,
legislators.csv ends with the bootstrap's replicates and, per dimension, the
standard error and the 95% interval (seK, loK, hiK; in one dimension also
rank_lo and rank_hi).

Every legislator of the vote file and every roll call of the vote record has
its row; kept is FALSE (and the results NA) for those that screening removed.
fit.csv holds the run's settings, its seed and its fit.

Example:
  velk-export s109                  (writes into s109/)
  velk-export s109 -o s109/tables
  R:      read.csv("s109/legislators.csv")
  pandas: pandas.read_csv("s109/legislators.csv")
)");
  std::string dir, output, members;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output, "Folder for the three tables (default: the run's folder)");
  app.add_option("--members", members, "members.csv to join (default: the one in the run's folder)");
  return runTool(app, "velk-export", argc, argv, [&] {
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-export: note: " << w << "\n";
    // An empty output means the run's own folder: "s109" alone gives s109/legislators.csv, and "-o
    // s109/tables" gives s109/tables/legislators.csv.
    const std::filesystem::path out(output.empty() ? dir : output);
    makeFolder(out.string());
    const std::string legislators = (out / "legislators.csv").string(), rollCalls = (out / "rollcalls.csv").string(),
                      fit = (out / "fit.csv").string();
    // Bootstrap intervals beside the run join legislators.csv; a table that
    // is not about this run is left out, with a note.
    RunIntervals intervals;
    // Only a ToolError is turned into a note; any other exception ends the export. When the read
    // throws, the assignment does not happen, so intervals keeps its default state, which
    // legislatorsCsv and the summary below still read.
    try {
      intervals = readRunIntervals(run);
    } catch (const ToolError& e) {
      std::cerr << "velk-export: note: the intervals are left out: " << e.what() << "\n";
    }
    // All three tables go through one batch. Keep commit after the last stage call, so that a
    // failure in fitCsv cannot come after legislators.csv has been committed.
    FileBatch files;
    files.stage(legislators, legislatorsCsv(run, &intervals));
    files.stage(rollCalls, rollCallsCsv(run));
    files.stage(fit, fitCsv(run));
    files.commit();
    std::cout << "velk-export: wrote " << legislators << " (" << run.legislatorsRead << " legislators, "
              << run.legislatorsKept << " kept), " << rollCalls << " (" << run.rollCallsRead << " roll calls, "
              << run.rollCallsKept << " kept) and " << fit << "\n";
    if (intervals.present)
      std::cout << "velk-export: legislators.csv carries the intervals of " << intervals.path << ", "
                << intervals.replicates() << " replicates of " << intervals.plan.describe() << "\n";
    // An unfitted run is still exported. This line tells the reader why the result columns hold
    // NA.
    if (!run.fit.fitted)
      std::cout << "velk-export: the run made no outer iteration (nIterations " << run.control.nIterations
                << "): its planes are not fitted, and their results are NA\n";
  });
}
