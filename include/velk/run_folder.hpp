// A finished run of the batch program read back from its folder: the same
// velk::Result that scale() returns, and what only the folder knows (the
// title, the settings and seed the run used, the tables velk-import leaves
// beside the vote file).
//
// Nothing in the folder is taken on trust: the settings come from the run's
// own log, and the control file, the logs, the result file and the vote
// file must agree with them and with each other. Every fault is an
// InputError of one line naming the file, the line and the field.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <velk/velk.hpp>

namespace velk {

// A legislator's bootstrap interval as velk-boot collect leaves it beside a
// run (intervals.csv).
struct RunInterval {
  bool kept = false;               // false: screening removed him, and nothing below is given
  int replicates = 0;              // the replicates that placed him
  std::vector<double> se, lo, hi;  // per dimension: standard error, 2.5% and 97.5% points
  double rankLo = kNotApplicable;  // one dimension: the interval of his rank
  double rankHi = kNotApplicable;
};

struct FinishedRun {
  std::filesystem::path folder;
  std::string title;     // line 2 of the control file, trailing blanks removed
  std::string voteFile;  // line 1: the vote file, as the control file names it
  std::string date;      // the run's date and time as its header record gives them
  // A run started from an earlier one (velk --start-from RUN): "RUN (its
  // date and time)", as the run log records it; empty for a run from the
  // eigen start.
  std::string startedFrom;
  // The settings the run used, by the names every face shares: dimensions,
  // iterations, minVotes, lopsidedCutoff (as the control file gives it, to
  // its three decimals), sharpeningPasses, arithmetic, the polarity
  // legislators (0-based rows of the vote file, both as the control file
  // names them, the second in one dimension too; unset when it names none) and the seed that makes the run again (the
  // log's, or for a seed of 0, the state the clock gave the generator).
  Options options;
  // The results as scale() gives them, one entry per record of the vote file
  // and per roll call of its record, at the precision the result file prints
  // (three decimals). What the folder does not hold is left unset: the fit
  // after each phase (phases is empty) and, in one dimension, the
  // coordinates (the file holds the final ranks: coordinates and cut1D are
  // kNotApplicable, rank and cut1DRank are given). RollCall::cut1DRank is
  // the place on the final ranks that gives the roll call's recorded errors,
  // RollCall::cutRank the result file's own.
  Result result;
  int outerIterations = 0;  // two or more dimensions: the outer iterations run
  // False for a run in two or more dimensions that made no outer iteration:
  // its planes were never fitted, and its errors are no fit.
  bool fitted = true;
  float meanDistance = kNotApplicable;  // two or more dimensions: the mean polytope distance
  // members.csv beside the vote file (or the one asked for): its columns,
  // and per record of the vote file its cells in that order (empty for a
  // record the table does not name, and for every record without a table).
  std::vector<std::string> memberColumns;
  std::vector<std::vector<std::string>> members;
  // rollcall_labels.csv: its columns after position, and per roll call of
  // the record its cells (empty where it gives none); and per roll call the
  // data's own name of it (its roll number, the matrix's header, or its
  // position).
  std::vector<std::string> labelColumns;
  std::vector<std::vector<std::string>> rollCallLabels;
  std::vector<std::string> rollCallNames;
  // The bootstrap intervals beside the run (intervals.csv), one per record
  // of the vote file; empty when the folder has none, or when the table is
  // not about this run (with a warning saying why).
  std::vector<RunInterval> intervals;
  // Things worth a word to the user (a labels table that is not the run's,
  // left out).
  std::vector<std::string> warnings;
};

// readRun: the finished run in a folder.
//
//   folder   in  the run's folder (VELKSTRT_2006.DAT, the vote file, the three
//                files the run wrote)
//   members  in  members.csv to join; empty: folder/members.csv when it is there
//
// Throws InputError naming the file and line for anything missing,
// unreadable or at odds with the run (a control file changed after the run,
// logs or results of different runs, a vote file that is not the one the
// run read, members whose names are not those of the vote file's records).
FinishedRun readRun(const std::filesystem::path& folder, const std::filesystem::path& members = {});

}  // namespace velk
