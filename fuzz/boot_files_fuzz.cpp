// Arbitrary bytes as the files of a velk-boot plan: plan.txt, a task file
// and a result file (the first byte chooses which). Each reader returns
// what it read or throws ToolError, and a task or result it accepts is the
// one the plan's master seed derives, with values a run can give.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/boot_plan.hpp"
#include "tools/boot_results.hpp"
#include "tools/text.hpp"

namespace {

namespace t = velk::tools;

// The plan of a small run in one dimension (the seeds of the corpus are
// its tasks and results).
const char* kPlan =
    "velk-boot plan 2\n"
    "run ../f1\n"
    "vote_file ../f1/small.vot\n"
    "vote_bytes 1386\n"
    "vote_checksum cfc55deff187efbc\n"
    "title US Senate, congresses 108-109\n"
    "vote_format (36A1,40I1)\n"
    "name_length 36\n"
    "rollcalls_per_record 40\n"
    "legislators 18\n"
    "dims 1\n"
    "iterations 10\n"
    "min_votes 5\n"
    "cutoff 0.0250000004\n"
    "sharpen_passes 5\n"
    "polarity1_row 1\n"
    "polarity2_row 1\n"
    "master_seed 4321\n"
    "restarts 1\n"
    "replicates 2\n"
    "kept_rollcalls 40\n"
    "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n"
    "21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const t::Plan plan = t::parsePlan("plan", "plan/plan.txt", kPlan);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int task = 1 + (data[0] >> 2) % plan.tasks();
  try {
    switch (data[0] & 3) {
      case 0: {
        const t::Plan p = t::parsePlan("plan", "plan/plan.txt", bytes);
        if (p.tasks() < 1 || p.tasks() > t::kMaxTasks) std::abort();
        break;
      }
      case 1: {
        const t::TaskInput in = t::parseTask(plan, task, "plan/tasks/task.txt", bytes);
        const t::TaskInput derived = t::derivedTask(plan, task);
        if (in.seed != derived.seed || in.columns != derived.columns) std::abort();
        break;
      }
      default: {
        const t::TaskResult r = t::parseResult(plan, task, "plan/results/task.txt", bytes);
        if (r.state == t::ResultState::kComplete) {
          const velk::Replicate& run = r.run;
          if (run.fit.errors < 0 || run.fit.errors > run.fit.votes || !(run.fit.correct >= 0 && run.fit.correct <= 1))
            std::abort();
          // The unit ball and the reach of the last iteration's perturbations.
          for (float x : run.points)
            if (!std::isnan(x) && !(std::fabs(x) <= 3.2f)) std::abort();
        }
        break;
      }
    }
  } catch (const t::ToolError&) {
  }
  return 0;
}
