// velk-scale-bench: the wall time of scale() on one vote file, with or
// without a sink, to set beside the batch program's run of the same data.
//
//   velk-scale-bench VOTEFILE FORMAT NAMELENGTH ROLLCALLS DIMS ITERATIONS
//                    MINVOTES CUTOFF POLARITYROW [--sink] [--runs N]
//
// The vote file is read once; then scale() runs N times (default 5) with a
// fixed seed, and each call's wall time is printed, then the median. With
// --sink every record goes into memory, as a caller keeping the four
// streams would have it.
#include <velk/velk.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class MemorySink : public velk::Sink {
 public:
  void write(unsigned streams, std::string_view record) override {
    for (int k = 0; k < 4; ++k)
      if (streams & (1u << k)) text[k].append(record).push_back('\n');
  }
  std::string text[4];
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr,
                 "usage: velk-scale-bench VOTEFILE FORMAT NAMELENGTH ROLLCALLS DIMS ITERATIONS MINVOTES CUTOFF "
                 "POLARITYROW [--sink] [--runs N]\n");
    return 2;
  }
  bool withSink = false;
  int runs = 5;
  for (int a = 10; a < argc; ++a) {
    if (std::strcmp(argv[a], "--sink") == 0) {
      withSink = true;
    } else if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
      runs = std::atoi(argv[++a]);
    } else {
      std::fprintf(stderr, "velk-scale-bench: unexpected argument '%s'\n", argv[a]);
      return 2;
    }
  }
  try {
    const velk::Votes votes = velk::readVotes(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    velk::Options o;
    o.dimensions = std::atoi(argv[5]);
    o.iterations = std::atoi(argv[6]);
    o.minVotes = std::atoi(argv[7]);
    o.lopsidedCutoff = std::strtof(argv[8], nullptr);
    o.polarityLegislator1 = o.polarityLegislator2 = std::atoi(argv[9]);
    o.seed = 60700;
    std::vector<double> seconds;
    for (int r = 0; r < runs; ++r) {
      MemorySink sink;
      const auto start = std::chrono::steady_clock::now();
      const velk::Result result = velk::scale(votes, o, withSink ? &sink : nullptr);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      std::printf("run %d: %.3f s (%lld errors)\n", r + 1, seconds.back(), result.fit.errors);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.3f s over %d runs, %s\n", seconds[seconds.size() / 2], runs,
                withSink ? "with a sink" : "without a sink");
    return 0;
  } catch (const velk::Error& e) {
    std::fprintf(stderr, "velk-scale-bench: %s\n", e.what());
    return 1;
  }
}
