// The bootstrap's options by the library's rules: the methods by name, the
// options' ranges, and where each run of a calibration stands and which roll
// calls it draws. A unit of its own, without the scaling, so that velk-boot's
// readers of plans and tasks (and their fuzz targets) check what the library
// checks.
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

#include "api/draws.hpp"

namespace velk {
namespace {

void require(const BootstrapOptions& options) {
  std::string why;
  if (!options.valid(&why)) throw InputError(why);
}

}  // namespace

const char* methodName(Method method) { return method == Method::kRollCalls ? "rollcalls" : "calibrated"; }

Method methodNamed(const std::string& name) {
  for (Method m : {Method::kCalibrated, Method::kRollCalls})
    if (name == methodName(m)) return m;
  std::string shown;
  for (char c : name) shown += c >= ' ' && c <= '~' ? c : '?';
  throw InputError("method: expected rollcalls or calibrated, got \"" + shown + "\"");
}

bool BootstrapOptions::valid(std::string* why) const {
  std::string message;
  if (method != Method::kRollCalls && method != Method::kCalibrated)
    message = "method: expected rollcalls or calibrated";
  else if (replicates < 1)
    message = "replicates: expected 1 or more, got " + std::to_string(replicates);
  else if (restarts < 1)
    message = "restarts: expected 1 or more, got " + std::to_string(restarts);
  else if (method == Method::kCalibrated && (chambers < 1 || chambers > 10000))
    message = "chambers: expected 1 to 10000, got " + std::to_string(chambers);
  else if (method == Method::kCalibrated && (chamberReplicates < 2 || chamberReplicates > 10000))
    message = "chamber replicates: expected 2 to 10000, got " + std::to_string(chamberReplicates);
  if (why != nullptr) *why = message;
  return message.empty();
}

CalibrationRun calibrationRun(const BootstrapOptions& options, int number) {
  require(options);
  if (number < 1 || number > options.calibrationRuns())
    throw InputError("calibration run: expected 1 to " + std::to_string(options.calibrationRuns()) + ", got " +
                     std::to_string(number));
  const int perChamber = options.chamberReplicates + 1;
  return {(number - 1) / perChamber + 1, (number - 1) % perChamber};
}

std::vector<int> calibrationRollCalls(std::int64_t masterSeed, const BootstrapOptions& options, int number,
                                      const std::vector<int>& kept) {
  derivedSeed(masterSeed, RunKind::kCalibration, number);
  if (calibrationRun(options, number).replicate == 0) return {};
  return api::drawnWithReplacement(api::streamKey(masterSeed, api::kCalibrationDraws, number), kept);
}

}  // namespace velk
