// A finished run's folder as the companion commands read it: the library's
// reader (runs/run_folder.hpp), under the names the commands use. Its faults
// are ToolErrors (the library's InputError) naming the file and the line.
#pragma once

#include "runs/run_folder.hpp"

namespace velk::tools {

using runs::kControlName;
using runs::kDetailName;
using runs::kLabelsName;
using runs::kLogName;
using runs::kMembersName;
using runs::kResultName;

using runs::ControlFile;
using runs::EigenRow;
using runs::FitSummary;
using runs::LegislatorResult;
using runs::Member;
using runs::RollCallResult;
using runs::RunFolder;

using runs::isRollCallDescription;
using runs::rankLine;
using runs::readControlFile;
using runs::readControlLines;
using runs::readKeptVotes;
using runs::readRunFolder;

}  // namespace velk::tools
