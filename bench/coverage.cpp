// velk-coverage: how often the bootstrap's 95% intervals hold the true
// points of planted data.
//
//   velk-coverage TRUTH.csv INTERVALS.csv
//
// TRUTH.csv is velk-generate --truth's table, INTERVALS.csv velk-boot
// collect's. The true points are turned onto the full-data estimates by
// the orthogonal alignment the bootstrap itself uses (fitted on every kept
// legislator), and, since the scaling fixes no unit of length, also with
// the least-squares scale factor on top. Prints, per dimension and for all
// dimensions at once, the share of kept legislators whose intervals cover
// the aligned truth.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/align.hpp"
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
  // The dimension count comes from the intervals header, by looking for dim1, dim2 and so on until
  // one is absent. With dim1 and dim2 but no dim3, d ends at 2.
  int d = 0;
  while (std::find(ih.begin(), ih.end(), "dim" + std::to_string(d + 1)) != ih.end()) ++d;
  const int n = static_cast<int>(intervals.size());
  // x holds the truth and y the estimates, both row-major: legislator i, dimension k sits at i * d
  // + k. lo, hi and se below share this layout.
  std::vector<float> x(static_cast<std::size_t>(n * d), 0.0f), y(x.size(), 0.0f);
  std::vector<double> lo(x.size()), hi(x.size()), se(x.size());
  std::vector<std::uint8_t> use(static_cast<std::size_t>(n), 0);
  const int kept = column(ih, "kept");
  for (int i = 0; i < n; ++i) {
    const auto& row = intervals[static_cast<std::size_t>(i)];
    // Only the exact text TRUE marks a row as kept. For other rows the loop below stops before
    // parsing a cell, so their coordinates stay zero and the mask must keep them out of every sum.
    use[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(kept)] == "TRUE";
    for (int k = 0; k < d && use[static_cast<std::size_t>(i)]; ++k) {
      const std::string s = std::to_string(k + 1);
      const std::size_t at = static_cast<std::size_t>(i * d + k);
      y[at] = std::stof(row[static_cast<std::size_t>(column(ih, "dim" + s))]);
      lo[at] = std::stod(row[static_cast<std::size_t>(column(ih, "lo" + s))]);
      hi[at] = std::stod(row[static_cast<std::size_t>(column(ih, "hi" + s))]);
      se[at] = std::stod(row[static_cast<std::size_t>(column(ih, "se" + s))]);
      // Truth is matched to intervals by row position, not by name, so both tables must list the
      // legislators in the same order.
      x[at] = std::stof(truth[static_cast<std::size_t>(i)][static_cast<std::size_t>(column(th, "dim" + s))]);
    }
  }
  std::vector<double> q(static_cast<std::size_t>(d * d)), work(static_cast<std::size_t>(velk::api::alignWorkSize(d)));
  // Fits q on the rows marked in use, with the truth as the side to be turned. The returned count
  // is the denominator of every share and mean printed below.
  const int shared = velk::api::procrustes(n, d, x.data(), y.data(), use.data(), q.data(), work.data());
  std::vector<double> turned(x.size());
  double xy = 0, xx = 0;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k) {
      double s = 0;
      // The point is a row vector multiplied by q from the right. For d = 2, the second coordinate
      // of legislator 0 is x[0] * q[1] + x[1] * q[3].
      for (int a = 0; a < d; ++a) s += x[static_cast<std::size_t>(i * d + a)] * q[static_cast<std::size_t>(a * d + k)];
      turned[static_cast<std::size_t>(i * d + k)] = s;
      if (use[static_cast<std::size_t>(i)]) {
        // xy / xx is the factor c that minimises the sum of (c * s - y)^2. Turned values 1 and 2
        // against estimates 2 and 4 give xy = 10, xx = 5 and c = 2.
        xy += s * y[static_cast<std::size_t>(i * d + k)];
        xx += s * s;
      }
    }
  // Each pass starts its counts afresh and rescales only the truth; estimates, intervals and
  // standard errors stay in their own unit.
  for (double scale : {1.0, xy / xx}) {
    // Percentile intervals (as reported), then estimate +- 1.96 se.
    std::vector<int> covered(static_cast<std::size_t>(d), 0), normal(static_cast<std::size_t>(d), 0);
    int all = 0;
    double squaredError = 0, squaredSe = 0;
    for (int i = 0; i < n; ++i) {
      if (!use[static_cast<std::size_t>(i)]) continue;
      bool every = true;
      for (int k = 0; k < d; ++k) {
        const std::size_t at = static_cast<std::size_t>(i * d + k);
        const double t = scale * turned[at];
        // Both ends count as covered. A NaN bound makes the comparison false and so counts as a
        // miss.
        const bool in = lo[at] <= t && t <= hi[at];
        covered[static_cast<std::size_t>(k)] += in;
        normal[static_cast<std::size_t>(k)] += std::fabs(t - y[at]) <= 1.96 * se[at];
        // A legislator inside the interval in dimension 1 but outside in dimension 2 adds to
        // covered[0] but not to all, so the joint share cannot exceed the smallest share of a
        // single dimension.
        every = every && in;
        squaredError += (t - y[at]) * (t - y[at]);
        squaredSe += se[at] * se[at];
      }
      all += every;
    }
    std::printf("%s (scale %.3f):\n   percentile intervals: ",
                scale == 1.0 ? "orthogonal alignment" : "with the least-squares scale", scale);
    for (int k = 0; k < d; ++k)
      std::printf("dimension %d %.1f%%, ", k + 1, 100.0 * covered[static_cast<std::size_t>(k)] / shared);
    std::printf("all dimensions %.1f%% of %d legislators\n   estimate +- 1.96 se:  ", 100.0 * all / shared, shared);
    for (int k = 0; k < d; ++k)
      std::printf("dimension %d %.1f%%%s", k + 1, 100.0 * normal[static_cast<std::size_t>(k)] / shared,
                  k + 1 < d ? ", " : "");
    // Both sums gather one term per kept legislator and dimension, hence the divisor shared * d.
    // Standard errors that match the actual errors make the two figures similar.
    std::printf("\n   root mean square error of the estimates %.3f, root mean square se %.3f\n",
                std::sqrt(squaredError / (shared * d)), std::sqrt(squaredSe / (shared * d)));
  }
  return 0;
}
