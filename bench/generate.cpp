// velk-generate: synthetic vote data of any size in the vote-file format,
// with a ready control file, for benchmarks and tests.
//
// Legislators are points in the unit disc (or on the line); every roll call
// is a random plane with a random yea side; a vote follows the spatial rule
// and is flipped with the error rate; a share of the votes is missing. With a
// service length, legislator i sits only for a contiguous stretch of that
// many roll calls (the stretches march through the roll calls, as members of
// a chamber come and go), and is "not a member" (0) elsewhere.
//
// The errors fall uniformly (every vote flipped with the error rate) or near
// the cuts: a vote at distance d from its roll call's plane is flipped with
// probability 0.5 exp(-d / w), w chosen so that the mean over the votes of
// the members is the error rate. Both draw the same deviates, so the two
// processes differ only in which votes they flip.
//
// With --parties SD the chamber has two parties, as most legislatures do:
// legislators alternate between two clusters centred 0.45 either side of
// the middle on the first dimension, each a normal spread of SD (drawn again
// outside the unit disc), and 60% of the roll calls are party votes, their
// normals within a normal spread of 15 degrees of the first axis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
  int legislators = 100;
  int rollCalls = 500;
  int dims = 2;
  double errorRate = 0.05;
  double missing = 0.05;
  int service = 0;  // 0: everyone serves throughout
  int iterations = 10;
  int scaleDims = 0;  // dimensions of the run (default: dims)
  unsigned long long seed = 1;
  std::string out = ".";
  std::string truth;      // a CSV of the true points, when given
  bool nearCuts = false;  // errors concentrated near the cuts, not uniform
  double parties = 0.0;   // > 0: two parties of this spread
  std::string longTable;  // when given: the long table instead of the vote file
};

[[noreturn]] void usage(int status) {
  std::fprintf(status ? stderr : stdout,
               "usage: velk-generate [--legislators N] [--rollcalls M] [--dims 1|2]\n"
               "                     [--error-rate P] [--missing P] [--service K]\n"
               "                     [--iterations I] [--scale-dims D] [--seed S] [--out DIR]\n"
               "                     [--truth FILE] [--errors uniform|near-cuts] [--parties SD]\n"
               "                     [--long FILE]\n"
               "Writes DIR/synthetic.vot and DIR/VELKSTRT_2006.DAT; with --truth also FILE, the\n"
               "true points as CSV (row,name,dim1[,dim2]). --errors near-cuts flips a vote at\n"
               "distance d from its cut with probability 0.5 exp(-d / w), w giving the error rate\n"
               "on average (default uniform: every vote with the error rate). --parties SD: two\n"
               "parties, clusters of spread SD 0.9 apart on the first dimension, 60%% party votes.\n"
               "--long FILE writes the same votes as a long table (legislator,rollcall,code, 1-based,\n"
               "one line per cell given) in place of synthetic.vot, for chambers whose matrix is\n"
               "too large to write.\n");
  std::exit(status);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    std::string k = argv[a];
    if (k == "--help") usage(0);
    if (a + 1 >= argc) usage(2);
    std::string v = argv[++a];
    try {
      if (k == "--legislators")
        o.legislators = std::stoi(v);
      else if (k == "--rollcalls")
        o.rollCalls = std::stoi(v);
      else if (k == "--dims")
        o.dims = std::stoi(v);
      else if (k == "--error-rate")
        o.errorRate = std::stod(v);
      else if (k == "--missing")
        o.missing = std::stod(v);
      else if (k == "--service")
        o.service = std::stoi(v);
      else if (k == "--iterations")
        o.iterations = std::stoi(v);
      else if (k == "--scale-dims")
        o.scaleDims = std::stoi(v);
      else if (k == "--seed")
        o.seed = std::stoull(v);
      else if (k == "--out")
        o.out = v;
      else if (k == "--truth")
        o.truth = v;
      else if (k == "--errors" && (v == "uniform" || v == "near-cuts"))
        o.nearCuts = v == "near-cuts";
      else if (k == "--parties")
        o.parties = std::stod(v);
      else if (k == "--long")
        o.longTable = v;
      else
        usage(2);
    } catch (const std::exception&) {
      usage(2);
    }
  }
  if (o.legislators < 2 || o.rollCalls < 1 || (o.dims != 1 && o.dims != 2)) usage(2);
  if (o.nearCuts && !(o.errorRate > 0.0 && o.errorRate < 0.5)) usage(2);
  if (o.parties < 0.0 || (o.parties > 0.0 && o.dims != 2)) usage(2);
  if (o.scaleDims == 0) o.scaleDims = o.dims;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::mt19937_64 gen(o.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);

  std::vector<double> x(o.legislators), y(o.legislators, 0.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (int i = 0; i < o.legislators; ++i) {
    if (o.parties > 0.0) {
      do {
        x[i] = (i % 2 == 0 ? -0.45 : 0.45) + o.parties * normal(gen);
        y[i] = o.parties * normal(gen);
      } while (x[i] * x[i] + y[i] * y[i] > 1.0);
    } else if (o.dims == 1) {
      x[i] = 2 * u(gen) - 1;
    } else {
      double r = std::sqrt(u(gen)), t = 2 * M_PI * u(gen);
      x[i] = r * std::cos(t);
      y[i] = r * std::sin(t);
    }
  }
  struct Plane {
    double nx, ny, c;
    bool yeaAbove;
  };
  std::vector<Plane> planes(o.rollCalls);
  for (auto& p : planes) {
    double t = o.dims == 1 ? 0.0 : 2 * M_PI * u(gen);
    if (o.parties > 0.0 && u(gen) < 0.6) t = normal(gen) * 15.0 * M_PI / 180.0;
    p = {std::cos(t), std::sin(t), (2 * u(gen) - 1) * 0.6, u(gen) < 0.5};
  }

  // The roll calls legislator i sits for: first .. last - 1.
  const auto stretch = [&o](int i, int& first, int& last) {
    first = 0;
    last = o.rollCalls;
    if (o.service > 0 && o.service < o.rollCalls) {
      first = static_cast<int>(static_cast<long long>(i) * (o.rollCalls - o.service) / std::max(1, o.legislators - 1));
      last = first + o.service;
    }
  };
  const auto distance = [&](int i, const Plane& p) { return std::fabs(x[i] * p.nx + y[i] * p.ny - p.c); };
  // Near the cuts: the width whose mean flip probability over the members'
  // votes is the error rate (the mean falls as the width shrinks).
  double width = 0.0;
  if (o.nearCuts) {
    const auto meanRate = [&](double w) {
      double sum = 0.0;
      long long count = 0;
      for (int i = 0; i < o.legislators; ++i) {
        int first, last;
        stretch(i, first, last);
        for (int j = first; j < last; ++j) sum += 0.5 * std::exp(-distance(i, planes[j]) / w);
        count += last - first;
      }
      return sum / static_cast<double>(count);
    };
    double lo = 1e-6, hi = 100.0;
    for (int step = 0; step < 100; ++step) {
      const double mid = std::sqrt(lo * hi);
      (meanRate(mid) < o.errorRate ? lo : hi) = mid;
    }
    width = std::sqrt(lo * hi);
  }

  std::filesystem::create_directories(o.out);
  const std::string voteName = "synthetic.vot";
  // The code of legislator i's vote on roll call j of his stretch: the same
  // deviates in the same order for either output.
  const auto codeOf = [&](int i, int j) {
    if (u(gen) < o.missing) return '9';
    const Plane& p = planes[j];
    bool above = x[i] * p.nx + y[i] * p.ny > p.c;
    bool yea = above == p.yeaAbove;
    const double rate = o.nearCuts ? 0.5 * std::exp(-distance(i, p) / width) : o.errorRate;
    if (u(gen) < rate) yea = !yea;
    return yea ? '1' : '6';
  };
  if (!o.longTable.empty()) {
    std::FILE* table = std::fopen(o.longTable.c_str(), "wb");
    if (table == nullptr) {
      std::perror(o.longTable.c_str());
      return 1;
    }
    std::fputs("legislator,rollcall,code\n", table);
    for (int i = 0; i < o.legislators; ++i) {
      int first, last;
      stretch(i, first, last);
      for (int j = first; j < last; ++j) std::fprintf(table, "%d,%d,%c\n", i + 1, j + 1, codeOf(i, j));
    }
    if (std::fclose(table) != 0) {
      std::perror(o.longTable.c_str());
      return 1;
    }
  } else {
    std::ofstream votes(std::filesystem::path(o.out) / voteName, std::ios::binary);
    std::string line;
    for (int i = 0; i < o.legislators; ++i) {
      int first, last;
      stretch(i, first, last);
      char name[32];
      std::snprintf(name, sizeof name, "L%07d    ", i + 1);
      line.assign(name, 12);
      for (int j = 0; j < o.rollCalls; ++j) line += j >= first && j < last ? codeOf(i, j) : '0';
      line += '\n';
      votes << line;
    }
  }

  if (!o.truth.empty()) {
    std::ofstream truth(o.truth, std::ios::binary);
    truth << (o.dims == 1 ? "row,name,dim1\n" : "row,name,dim1,dim2\n");
    char row[96];
    for (int i = 0; i < o.legislators; ++i) {
      if (o.dims == 1)
        std::snprintf(row, sizeof row, "%d,L%07d,%.17g\n", i + 1, i + 1, x[i]);
      else
        std::snprintf(row, sizeof row, "%d,L%07d,%.17g,%.17g\n", i + 1, i + 1, x[i], y[i]);
      truth << row;
    }
  }

  std::ofstream control(std::filesystem::path(o.out) / "VELKSTRT_2006.DAT", std::ios::binary);
  char settings[64];
  std::snprintf(settings, sizeof settings, "%5d%5d%5d%5d%5d%5d%5d%6.3f%5d", o.scaleDims, o.rollCalls, o.iterations, 12,
                1, 1, 20, 0.025, 5);
  control << voteName << "\nsynthetic " << o.legislators << " x " << o.rollCalls << ", " << o.dims << "D, error rate "
          << o.errorRate << "\n"
          << settings << "\n(12A1," << o.rollCalls << "I1)\n(I6,1X,12A1,2I6,50F8.3)\n";
  return 0;
}
