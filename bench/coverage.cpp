// velk-coverage: how often the bootstrap's 95% intervals hold the true
// points of planted data.
//
//   velk-coverage TRUTH.csv INTERVALS.csv
//
// TRUTH.csv is velk-generate --truth's table, INTERVALS.csv velk-boot
// collect's. The true points are put into the frame of the full-data
// estimates as the library's coverage measure does (fitted on every kept
// legislator): centred as the scaling centres its points, scaled by the
// least-squares factor (the scaling fixes its own unit of length), and
// turned by the orthogonal rotation or reflection that fits best; then
// without the scale. Prints, per dimension and for all dimensions at once,
// the share of kept legislators whose intervals cover the aligned truth.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/coverage.hpp"
#include "tools/csv.hpp"

namespace {

// Takes the header off first, so entry 0 of the returned rows is the first data row. A file that
// cannot be opened ends the program with status 1, so callers need not check the result.
std::vector<std::vector<std::string>> table(const char* path, std::vector<std::string>& header) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velk-coverage: %s: cannot be opened\n", path);
    std::exit(1);
  }
  velk::tools::CsvReader reader(in, path, ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields;
  reader.next(header);
  while (reader.next(fields)) rows.push_back(fields);
  return rows;
}

// Returns the 0-based position of the first exact match. A missing name ends the program, so the
// result can be used as an index unchecked.
int column(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t k = 0; k < header.size(); ++k)
    if (header[k] == name) return static_cast<int>(k);
  std::fprintf(stderr, "velk-coverage: no column %s\n", name.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velk-coverage TRUTH.csv INTERVALS.csv\n");
    return 2;
  }
  std::vector<std::string> th, ih;
  const auto truth = table(argv[1], th);
  const auto intervals = table(argv[2], ih);
  int d = 0;
  while (std::find(ih.begin(), ih.end(), "dim" + std::to_string(d + 1)) != ih.end()) ++d;
  const int n = static_cast<int>(intervals.size());
  std::vector<float> y(static_cast<std::size_t>(n * d), 0.0f);
  std::vector<double> x(y.size(), 0.0), lo(y.size()), hi(y.size()), se(y.size());
  std::vector<std::uint8_t> use(static_cast<std::size_t>(n), 0);
  const int kept = column(ih, "kept");
  for (int i = 0; i < n; ++i) {
    const auto& row = intervals[static_cast<std::size_t>(i)];
    use[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(kept)] == "TRUE";
    for (int k = 0; k < d && use[static_cast<std::size_t>(i)]; ++k) {
      const std::string s = std::to_string(k + 1);
      const std::size_t at = static_cast<std::size_t>(i * d + k);
      y[at] = std::stof(row[static_cast<std::size_t>(column(ih, "dim" + s))]);
      lo[at] = std::stod(row[static_cast<std::size_t>(column(ih, "lo" + s))]);
      hi[at] = std::stod(row[static_cast<std::size_t>(column(ih, "hi" + s))]);
      se[at] = std::stod(row[static_cast<std::size_t>(column(ih, "se" + s))]);
      x[at] = std::stod(truth[static_cast<std::size_t>(i)][static_cast<std::size_t>(column(th, "dim" + s))]);
    }
  }
  std::vector<double> aligned(x.size()), normalLo(x.size()), normalHi(x.size());
  for (std::size_t at = 0; at < x.size(); ++at) {
    normalLo[at] = y[at] - 1.96 * se[at];
    normalHi[at] = y[at] + 1.96 * se[at];
  }
  for (const velk::api::TruthScale mode : {velk::api::TruthScale::kLeastSquares, velk::api::TruthScale::kNone}) {
    const double factor = velk::api::alignTruth(n, d, x.data(), y.data(), use.data(), mode, aligned.data());
    // Percentile intervals (as reported), then estimate +- 1.96 se.
    const velk::api::Coverage c =
        velk::api::countCoverage(n, d, aligned.data(), y.data(), lo.data(), hi.data(), use.data());
    const velk::api::Coverage normal =
        velk::api::countCoverage(n, d, aligned.data(), y.data(), normalLo.data(), normalHi.data(), use.data());
    double squaredSe = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < d && use[static_cast<std::size_t>(i)]; ++k)
        squaredSe += se[static_cast<std::size_t>(i * d + k)] * se[static_cast<std::size_t>(i * d + k)];
    std::printf("%s (scale %.3f):\n   intervals:           ",
                mode == velk::api::TruthScale::kLeastSquares ? "centred, scaled and turned" : "centred and turned",
                factor);
    for (int k = 0; k < d; ++k)
      std::printf("dimension %d %.1f%%, ", k + 1, 100.0 * c.covered[static_cast<std::size_t>(k)] / c.rows);
    std::printf("all dimensions %.1f%% of %d legislators\n   estimate +- 1.96 se: ", 100.0 * c.joint / c.rows, c.rows);
    for (int k = 0; k < d; ++k)
      std::printf("dimension %d %.1f%%%s", k + 1, 100.0 * normal.covered[static_cast<std::size_t>(k)] / c.rows,
                  k + 1 < d ? ", " : "");
    std::printf("\n   root mean square error of the estimates %.3f, root mean square se %.3f\n", c.rmsError,
                std::sqrt(squaredSe / (c.rows * d)));
  }
  return 0;
}
