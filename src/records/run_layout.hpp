// The run's file contract: the names of the files a run reads and writes, and
// the layouts of the records that other programs (the companion commands)
// read back. velk writes these records and the tools parse them from the same
// definitions, so a change of layout reaches both at once.
//
// Count fields: the layouts give counts fixed widths (I4 for the legislators
// of a chamber, I5 for roll calls). A run whose counts cannot fit widens
// those fields, for the whole run, to one column more than the digits of its
// largest possible count, so that every field keeps a blank before it. A run
// whose counts fit writes the layouts exactly as they are.
//
// Counts of votes and errors (I8, side by side in the phase, fit, margin and
// check lines of the logs and the console) must also keep that blank, or two
// of them read as one number: a run whose count of votes can reach eight
// digits (ten million) writes them all one column wider than its digits
// (voteCountWidth).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velk::records {

inline constexpr const char* kControlFileName = "VELKSTRT_2006.DAT";
inline constexpr const char* kRunLogName = "VELK21.DAT";
inline constexpr const char* kDetailLogName = "VELK23.DAT";
inline constexpr const char* kResultName = "VELK25.DAT";

// A run's three files while it works, and how they take the place of the
// earlier run's (the folder holds one complete run at every moment, even if
// the run is killed outright):
//   1. the run writes "VELK21.running.DAT", "VELK23.running.DAT" and
//      "VELK25.running.DAT" (runningName); the earlier run's files stay;
//   2. complete, it puts the three on the device and creates the commit
//      marker kCommitMarkerName: from then on the running files are the
//      folder's run;
//   3. it renames each over the earlier file, and removes the marker.
// A run that fails or is stopped keeps its logs as "VELK21.failed.DAT" and
// "VELK23.failed.DAT" (failedName) and removes its result file. A reader of
// the folder takes each file by committedRunFile; the next run completes
// step 3 of a run killed there.
inline constexpr const char* kCommitMarkerName = ".velk.commit";
// "VELK21.DAT" -> "VELK21.running.DAT", "VELK21.failed.DAT".
std::string runningName(std::string_view name);
std::string failedName(std::string_view name);
//   dir   in  the run folder
//   name  in  kRunLogName, kDetailLogName or kResultName
// The file that holds the folder's complete run: the running file while the
// commit marker is there and the running file still is, otherwise name.
std::filesystem::path committedRunFile(const std::filesystem::path& dir, std::string_view name);

//   layoutWidth  in  the field's width in the layout
//   largest      in  the largest value the field must hold in this run
// Returns layoutWidth when every value up to largest fits (a negative one
// needs a column for its sign), otherwise the digits of largest plus one.
int countWidth(int layoutWidth, long long largest);

//   largest  in  the most votes the run's vote-count fields can hold: the
//                votes cast in the screened matrix (its entries for the
//                count of missing votes)
// Returns 8 (the layouts' I8) while largest has at most seven digits,
// otherwise its digits plus one.
int voteCountWidth(long long largest);

// layout with every I8 field outside its quoted texts written I<width>: a
// layout of counts of votes at the run's width (the layout itself at 8).
std::string withVoteCountWidth(std::string_view layout, int width);

// The roll-call record of the result file in more than one dimension:
// row, position in the vote record, yeas, nays, errors, legislators below and
// above the cut, the two polarity codes, then PRE, cutting point and nDims
// components of the normal vector.
//   nDims           in  dimensions (more than 23 widen the record's reals)
//   nLegislators    in  legislators kept by screening (bounds the five counts)
//   nRollCallsRead  in  roll calls per vote record (bounds row and position)
std::string rollCallRecordLayout(int nDims, int nLegislators, int nRollCallsRead);

// The roll-call record of a one-dimensional run: row, position, yeas, nays,
// errors, PRE, the two polarity codes, cut rank.
std::string rollCallRecordLayout1D(int nLegislators, int nRollCallsRead);

// The " LEGISLATORS READ=" line of the detailed log; its three counts are
// bounded by the legislators read.
std::string legislatorsReadLayout(int nLegislatorsRead);

// Records of the logs whose layouts do not depend on the run's counts.
// Run log "VELK21.DAT":
inline constexpr const char* kSeedRecord = "(' RANDOM NUMBER SEED',I10)";
// The run log's record of a run in the members arithmetic, after the line of
// asterisks that closes the control file's echo; a run in the literal
// arithmetic (the method as written) has none.
inline constexpr const char* kMembersArithmeticRecord = " ARITHMETIC MEMBERS";
// The run log's record of a run started from an earlier run's points (velk
// --start-from DIR) in place of the eigen start, after the members
// arithmetic's record when there is one: this text, the folder as given,
// and the earlier run's date and time in parentheses. A run from the eigen
// start has none.
inline constexpr const char* kWarmStartRecord = " STARTING POINTS FROM ";
inline constexpr const char* kControlSettingsRecord = "(7I5,F6.3,I5)";  // line 3 of the control file and its echo
inline constexpr const char* kSeparatorRecord = "(1X,78('*'))";
// the roll-call phase of an outer iteration: iteration, nDims, errors,
// votes, error share, correct share, APRE, plane change
inline constexpr const char* kRollCallPhaseRecord = "(I3,' ROLL CALLS ',I3,2I8,3F9.5,9X,F9.5)";
inline constexpr const char* kMeanVolumeRecord = "(' MEAN VOLUME LEG.',7F9.4,I5)";
// the fit of a run in more dimensions: nDims, errors, votes, error share,
// correct share, APRE
inline constexpr const char* kMachinePrecisionRecord = "(' MACHINE PREC. ',I3,2I8,3F9.5)";
// the fit of a one-dimensional run: sharpening passes, errors, votes, error
// share, correct share, APRE
inline constexpr const char* kPermutationsRecord = "(' L-PERMUTATIONS',I3,2I8,8F9.5)";
// the second of the two closing records (also in the detailed log)
inline constexpr const char* kElapsedRecord = "(' ELAPSED TIME OF JOB  ',4(I2.2,'.'))";
// The closing record before it: the time of day the run started (and took
// its seed from).
inline constexpr const char* kStartTimeRecord = "(22X,4(I2.2,'.'))";
// Detailed log "VELK23.DAT":
inline constexpr const char* kRecordCountsRecord = "(8I5)";  // legislators read, roll calls per record
inline constexpr const char* kRollCallsReadRecord =
    "(' ROLL-CALLS READ=',I8,2X,'NUMBER REJECTED=',I8,2X,'NUMBER ACCEPTED=',I8,2X,'CUTOFF=',F6.3)";
// The eigen start: the means of the yea shares (per roll call, per
// legislator, overall; console, then the detailed log), the status of
// each eigen solver (dimensions, legislators, status, 0) and the rows of
// the eigenvalue table (each to the detailed log, then the console).
inline constexpr const char* kYeaSharesRecord = "(3F10.4)";
inline constexpr const char* kSolverStatusRecord = "(' PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=',3I5,I6)";
inline constexpr const char* kEigenvalueRecord = "(I4,6F10.4)";
// The checks of the legislator phase and the final pass: the check sum of
// the normals' pseudo-inverse when it misses the identity (console and
// detailed log); a placement whose recount at its final point differs from
// its last line search (run log); each trial of the perturbation search
// that lowers a legislator's errors (legislator, trial, errors before and
// after, radius, his point, the trial point; detailed log); a walk of the
// polytope distance that leaves no cell (legislator, steps, direction,
// parameter, the last point, the direction, his point; detailed log).
inline constexpr const char* kInverseMatrixErrorRecord = "(' INVERSE MATRIX ERROR',F10.4)";
inline constexpr const char* kPlacementRecountRecord = "(' HEY THESE ARE NOT EQUAL!')";
inline constexpr const char* kPerturbationCheckRecord = "(' STNDERR CHECK',4I4,90F7.3)";
inline constexpr const char* kPolytopeWalkRecord = "(' MAX ITER',3I5,F6.3,2X,100F7.3)";
// The fit line " MACHINE PREC. " (dimensions, errors, votes, three shares)
// of the logs and the console.
//   castVotes  in  the votes cast in the screened matrix (its entries that
//                  are not 0), which bound both counts
std::string machinePrecisionLayout(long long castVotes);

// The fit line " L-PERMUTATIONS" of a one-dimensional run (sharpening
// passes, errors, votes, shares): 8F9.5 in the logs, 8F7.3 on the console.
std::string permutationsLayout(int nSharpenPasses, long long castVotes, bool console);

// The same two layouts with count fields of the given width.
std::string machinePrecisionLayoutOfWidth(int countFieldWidth);
std::string permutationsLayoutOfWidth(int passesWidth, int countFieldWidth, bool console);

// The width of the two count fields of a " MACHINE PREC. " or
// " L-PERMUTATIONS" record as written, from its length (the only fields
// that widen are those two, by the same columns); 0 when the length fits
// neither the layout nor a widened one.
int fitRecordCountWidth(std::string_view record);

// The same for a ROLL CALLS record of an outer iteration
// (kRollCallPhaseRecord).
int phaseRecordCountWidth(std::string_view record);

}  // namespace velk::records
