// A task's result file: one run of a bootstrap plan as the summaries read
// it (velk::Replicate), in text that gives back every value bit for bit.
//
//   velk-boot result 1
//   plan <id>  task <t>  kind <restart|replicate>  number <n>  seed <s>
//   status complete | failed
//   failure <message>                       (failed runs only)
//   fit <errors> <votes> <correct> <apre>   dims <d>  legislators <n>  rollcalls <m>
//   L <row> <x1> .. <xd> [<rank>]           one per placed legislator (1-based row)
//   R <position> <y1> .. <yd>               one per roll call with a yea direction
//   end
#pragma once

#include <string>

#include <velk/uncertainty.hpp>

#include "tools/boot_plan.hpp"

namespace velk::tools {

// The text of a task's result.
std::string resultText(const Plan& plan, int task, const Replicate& run);

// What collect finds for a task.
enum class ResultState { kMissing, kFailed, kComplete };

struct TaskResult {
  ResultState state = ResultState::kMissing;
  Replicate run;  // kComplete and kFailed (then only kind, number, seed, failure)
};

// Reads a task's result. A missing file is kMissing; a file that is not a
// complete result of this plan's task, or holds values no run can give
// (a point outside the unit ball, a normal not of unit length, more errors
// than votes, a seed that is not the task's), or text after its end, throws
// ToolError naming the file and line.
TaskResult readResult(const Plan& plan, int task);
// The same from the file's text (path names it in messages).
TaskResult parseResult(const Plan& plan, int task, const std::string& path, const std::string& content);

}  // namespace velk::tools
