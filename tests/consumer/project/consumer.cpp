// A program of another project: scales a vote file in one dimension through
// the installed library and prints the fit.
#include <velk/velk.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer VOTEFILE (the 109th Senate's layout)\n");
    return 2;
  }
  try {
    velk::Options o;
    o.dimensions = 1;
    o.minVotes = 20;
    o.lopsidedCutoff = 0.025f;
    o.polarityLegislator1 = 41;
    o.polarityLegislator2 = 41;
    const velk::Result r = velk::scale(velk::readVotes(argv[1], "(36A1,645I1)", 36, 645), o);
    std::printf("velk %s: %.1f%% correct, %lld errors in %lld votes\n", velk::version(), 100.0 * r.fit.correct,
                r.fit.errors, r.fit.votes);
    return 0;
  } catch (const velk::Error& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
}
