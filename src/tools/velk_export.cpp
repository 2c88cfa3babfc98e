// velk-export: a finished run's folder as legislators.csv and rollcalls.csv.
#include <filesystem>
#include <iostream>

#include "tools/cli.hpp"
#include "tools/export.hpp"
#include "tools/run_folder.hpp"

int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-export: turn a finished run's folder into legislators.csv and rollcalls.csv."};
  addVersion(app, "velk-export");
  app.footer(R"(
The folder must hold the control file VELKSTRT_2006.DAT, the vote file it names
and the run's VELK21.DAT, VELK23.DAT and VELK25.DAT. When members.csv (as
velk-import writes it) is there too, legislators.csv carries its columns, and
rollcall_labels.csv adds the roll calls' labels to rollcalls.csv.

Example:
  velk-export s109 -o s109/tables
  R:      read.csv("s109/tables/legislators.csv")
  pandas: pandas.read_csv("s109/tables/legislators.csv")
)");
  std::string dir, output, members;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output, "Folder for the two tables (default: the run's folder)");
  app.add_option("--members", members, "members.csv to join (default: the one in the run's folder)");
  return runTool(app, "velk-export", argc, argv, [&] {
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-export: note: " << w << "\n";
    const std::filesystem::path out(output.empty() ? dir : output);
    std::filesystem::create_directories(out);
    writeFile((out / "legislators.csv").string(), legislatorsCsv(run));
    writeFile((out / "rollcalls.csv").string(), rollCallsCsv(run));
    std::cout << "velk-export: wrote " << (out / "legislators.csv").string() << " (" << run.legislators.size()
              << " legislators) and " << (out / "rollcalls.csv").string() << " (" << run.rollCalls.size()
              << " roll calls)\n";
  });
}
