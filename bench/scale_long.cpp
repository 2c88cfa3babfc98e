// velk-scale-long: one scaling of a long table through the library's
// scale(SparseVotes), for histories and federations whose matrix would not
// fit: the wall time of reading and of scaling, the peak memory, and the fit
// after every legislator phase.
//
//   velk-scale-long TABLE LEGISLATORS ROLLCALLS [--dims D] [--iterations I]
//                   [--arithmetic literal|members] [--threads N] [--seed S]
//
// TABLE is legislator,rollcall,code per line, 1-based, after one header line
// (velk-generate --long writes it). The options are the library's defaults
// otherwise (dims 2, iterations 5, members, the caller's OpenMP threads,
// seed 60700); the first legislator orients both dimensions.
#include <sys/resource.h>

#include <velk/velk.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double peakGigabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: velk-scale-long TABLE LEGISLATORS ROLLCALLS [--dims D] [--iterations I] "
                 "[--arithmetic literal|members] [--threads N] [--seed S]\n");
    return 2;
  }
  velk::SparseVotes votes;
  votes.legislators = std::atoi(argv[2]);
  votes.rollCalls = std::atoi(argv[3]);
  velk::Options o;
  o.dimensions = 2;
  o.iterations = 5;
  o.arithmetic = velk::Arithmetic::Members;
  o.seed = 60700;
  o.polarityLegislator1 = o.polarityLegislator2 = 0;
  for (int a = 4; a + 1 < argc + 1; a += 2) {
    if (a + 1 >= argc) {
      std::fprintf(stderr, "velk-scale-long: '%s' needs a value\n", argv[a]);
      return 2;
    }
    const std::string k = argv[a], v = argv[a + 1];
    if (k == "--dims")
      o.dimensions = std::atoi(v.c_str());
    else if (k == "--iterations")
      o.iterations = std::atoi(v.c_str());
    else if (k == "--arithmetic" && (v == "literal" || v == "members"))
      o.arithmetic = v == "members" ? velk::Arithmetic::Members : velk::Arithmetic::Literal;
    else if (k == "--threads")
      o.threads = std::atoi(v.c_str());
    else if (k == "--seed")
      o.seed = std::atoi(v.c_str());
    else {
      std::fprintf(stderr, "velk-scale-long: unexpected argument '%s'\n", argv[a]);
      return 2;
    }
  }
  const auto readStart = std::chrono::steady_clock::now();
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  char line[128];
  if (std::fgets(line, sizeof line, in) == nullptr) {
    std::fprintf(stderr, "velk-scale-long: %s: empty\n", argv[1]);
    return 1;
  }
  long long lineNumber = 1;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    ++lineNumber;
    char* end = nullptr;
    const long i = std::strtol(line, &end, 10);
    if (*end != ',') {
      std::fprintf(stderr, "velk-scale-long: %s, line %lld: expected legislator,rollcall,code\n", argv[1], lineNumber);
      return 1;
    }
    const long j = std::strtol(end + 1, &end, 10);
    if (*end != ',' || end[1] < '0' || end[1] > '9') {
      std::fprintf(stderr, "velk-scale-long: %s, line %lld: expected legislator,rollcall,code\n", argv[1], lineNumber);
      return 1;
    }
    votes.votes.push_back({static_cast<int>(i - 1), static_cast<int>(j - 1), static_cast<std::int8_t>(end[1] - '0')});
  }
  std::fclose(in);
  std::printf("read %zu votes in %.1f s, peak %.2f GB\n", votes.votes.size(), since(readStart), peakGigabytes());
  try {
    const auto start = std::chrono::steady_clock::now();
    const velk::Result r = velk::scale(votes, o);
    std::printf("scaled in %.1f s (%s, %d threads), peak %.2f GB\n", since(start), velk::arithmeticName(o.arithmetic),
                o.threads, peakGigabytes());
    for (const velk::Fit& f : r.phases)
      if (f.phase == velk::Phase::kLegislators)
        std::printf("iteration %d: %.4f correct (%lld of %lld)\n", f.step, f.correct, f.errors, f.votes);
    std::printf("final: %.4f correct (%lld errors of %lld)\n", r.fit.correct, r.fit.errors, r.fit.votes);
    return 0;
  } catch (const velk::Error& e) {
    std::fprintf(stderr, "velk-scale-long: %s\n", e.what());
    return 1;
  }
}
