// velk as a library, beyond one run: turn a result onto a reference
// configuration, place new roll calls against a result's points and new
// legislators against its planes.
//
// The method's points are free to rotate and reflect: two runs, or a run and
// another method's scores, compare only after the orthogonal turn that
// brings one onto the other. A turn changes no classification: the normals
// turn with the points, so every error count, PRE and APRE stays.
//
// A placement fits by the run's own phases with the other side held fixed:
// a new roll call's plane by the roll-call phase against the result's
// points, a new legislator's point by the legislator phase against its
// planes. Legislators are matched by name (blanks at either end ignored), or
// by row when the new votes carry no names. Every call is reproducible from
// its seed and does not depend on the thread count.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <velk/velk.hpp>

namespace velk {

// ---------------------------------------------------------------- turn

// An orthogonal turn: a point x (a row) becomes x * matrix.
struct Rotation {
  int dimensions = 0;
  std::vector<double> matrix;  // dimensions x dimensions, row-major, orthogonal
  bool reflected = false;      // determinant -1: the turn changes orientation
  int shared = 0;              // rows the fit used
};

// fitRotation: the orthogonal matrix that brings points closest, in least
// squares, onto reference (no scaling, no shift: both live in the unit
// sphere about the origin), fitted on the rows in use.
//
//   n          in  rows of both configurations
//   d          in  dimensions, 1 to kMaxDimensions
//   points     in  n x d row-major: the configuration to turn
//   reference  in  n x d row-major: the configuration to turn onto
//   use        in  n flags: 1 where row i takes part (placed in both)
//
// Returns the identity when no row takes part; in one dimension +1 or -1.
// The same on every machine and thread count (no library kernel).
Rotation fitRotation(int n, int d, const float* points, const float* reference, const std::uint8_t* use);

// Row x (rotation.dimensions values) turned, into out.
void applyRotation(const Rotation& rotation, const float* x, double* out);

// A configuration of named points: a result's, or another method's ideal
// points read from a table.
struct Configuration {
  int dimensions = 0;
  std::vector<std::string> names;  // one per point
  std::vector<float> points;       // names.size() x dimensions, row-major; NaN: not placed
};

// The result's kept legislators (the others NaN), by name.
Configuration configurationOf(const Result& result);

struct Turned {
  Result result;                    // the input result with its points and planes turned
  Rotation rotation;                // what was applied
  std::vector<int> matches;         // per legislator of the result: the reference's point, or -1
  std::vector<double> correlation;  // per dimension, over the matched legislators, after the turn
  double rmsDistance = 0.0;         // root mean square distance from the reference's points, after the turn
};

// turn: a result turned onto a reference.
//
//   result     in  a finished result
//   reference  in  the configuration to turn onto, of as many dimensions
//
// The legislators are matched by name (a name the reference holds twice is
// refused); the turn is fitted on the matched legislators both placed. The
// points and normals turn alike, each normal keeps a first component of
// zero or more (its cut and polarity change sign with it), so every count,
// PRE and APRE stays as it was; in one dimension a reflection also reverses
// the ranks. Throws InputError when the dimensions differ, no legislator is
// matched (another chamber's result) or fewer than dimensions + 1 are.
Turned turn(const Result& result, const Configuration& reference);
Turned turn(const Result& result, const Result& reference);

// ---------------------------------------------------------------- placement

struct PlaceOptions {
  // The seed of the random searches, kMinSeed to kMaxSeed; unset: the
  // result's own seed (kMinSeed when it has none).
  std::optional<std::int64_t> seed;
  int threads = 0;                            // as Options::threads; the answer does not depend on it
  const std::atomic<bool>* cancel = nullptr;  // as Options::cancel
};

// What a placement did with the rows of the new votes.
struct Matching {
  // Per row of the new votes: the result's legislator (a row of
  // result.legislators), or -1 when he is not there or the result did not
  // place him.
  std::vector<int> rows;
  // One line per row left out, e.g. "votes row 3 (\"SMITH\"): not in the
  // result; his votes are ignored".
  std::vector<std::string> notes;
};

struct PlacedRollCall {
  // False: the matched legislators cast no yea or no nay on it; nothing is
  // fitted and the values below are 0, empty or NaN.
  bool placed = false;
  int yeas = 0;  // among the matched legislators
  int nays = 0;
  int errors = 0;  // misclassified votes, counted as a result record counts them
  float pre = kNotApplicable;
  int lowCode = 0;  // the vote predicted below and above the cut, 1 yea or 6 nay
  int highCode = 0;
  float cutPoint = kNotApplicable;  // the plane x . normal = cutPoint
  std::vector<float> normal;        // unit length, first component zero or more
  int below = 0;                    // matched legislators below and above the cut
  int above = 0;
  std::vector<int> misclassified;  // rows of result.legislators whose vote the cut gets wrong
};

struct RollCallPlacement {
  int dimensions = 0;
  std::int32_t seed = 0;
  Matching matching;
  std::vector<PlacedRollCall> rollCalls;  // one per roll call of the new votes
  Fit fit;                                // over the placed roll calls (phase kRollCalls, step 0)
};

// placeRollCalls: new roll calls against a result's fixed points.
//
//   result   in  a finished result (one or more dimensions)
//   votes    in  the new roll calls' votes (codes as for scale()); rows
//                matched to the result's legislators by name, or by row
//                when votes.names is empty or all blank (then as many rows
//                as the result has)
//   options  in  see PlaceOptions
//
// Each roll call is fitted by the roll-call phase's own procedure (the
// starting direction from the yea and nay groups, the search, the random
// search), the legislators held where the result put them; in one dimension
// its best cut on the line. Throws InputError when no row is matched (votes
// of another chamber), a name is matched twice, or votes is empty;
// Cancelled.
RollCallPlacement placeRollCalls(const Result& result, const Votes& votes, const PlaceOptions& options = {});

struct PlacedLegislator {
  // False: he has no yea or nay vote on a roll call the result fitted.
  bool placed = false;
  std::vector<float> coordinates;  // `dimensions` values, inside the unit sphere
  int errors = 0;                  // misclassified votes, counted as a result record counts them
  int votes = 0;                   // yea and nay votes on the fitted roll calls
  float correct = kNotApplicable;  // (votes - errors) / votes
};

struct LegislatorPlacement {
  int dimensions = 0;
  std::int32_t seed = 0;
  std::vector<PlacedLegislator> legislators;  // one per row of the new votes
  Fit fit;                                    // over the placed legislators (phase kLegislators, step 0)
};

// placeLegislators: new legislators against a result's fixed planes.
//
//   result   in  a finished result of two or more dimensions
//   votes    in  one row per new legislator, one column per roll call of
//                the result's input (result.rollCalls.size()); votes on
//                roll calls the result did not fit are ignored
//   options  in  see PlaceOptions
//
// Each legislator is placed by the legislator phase's own procedure (the
// line searches from the origin, then the perturbation rounds of the last
// iteration), every plane held fixed. Throws InputError for a one-dimensional
// result or a count of roll calls that differs; Cancelled.
LegislatorPlacement placeLegislators(const Result& result, const Votes& votes, const PlaceOptions& options = {});

// ---------------------------------------------------------------- warm start

// scale, from an earlier fit: the run starts from `start`'s points instead
// of the eigen start, then goes on as scale() does (the one-dimensional
// refinement, then the sharpening passes or `options.iterations` outer
// iterations from the points as they stand). In two or more dimensions each
// roll call's first plane fit starts from start's plane of the same column,
// as a later iteration starts from the previous one (a roll call start did
// not fit, a new one, from its yea and nay groups), so the run goes on from
// where start stood. For continuing a history with more iterations or more
// votes.
//
//   votes    in   as for scale()
//   options  in   as for scale(); options.dimensions must be start's
//   start    in   an earlier result; its legislators matched by name (by row
//                 when the votes carry no names)
//   sink     out  as for scale(); the records have no eigenvalues
//
// A kept legislator the start did not place is placed against its planes
// by placeLegislators, on his votes on its roll calls, which are the first
// start.rollCalls.size() columns of the votes (a history continued appends
// its new roll calls); in one dimension, or without those columns, he
// starts at the origin. Result::eigenvalues is empty. Throws as scale()
// does, and InputError when the dimensions differ or no legislator matches.
Result scale(Votes votes, const Options& options, const Result& start, Sink* sink = nullptr);

}  // namespace velk
