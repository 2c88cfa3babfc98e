// Chambers planted about a fit, whose truth is known: the fit's own points.
// Each roll call keeps its fitted cut or is given a random direction and a
// cut with as many of its voters on the nay side as the fitted cut has; the
// votes follow the spatial rule and each is flipped with the error rate the
// fit shows for votes like it (by the legislator and by the vote's distance
// from its cut). Who is a member of which roll call, and who did not vote,
// stays as in the votes, so a chamber has the votes' shape.
#pragma once

#include <cstdint>
#include <vector>

#include <velk/uncertainty.hpp>

namespace velk::api {

// The error rates of a fit.
struct ErrorModel {
  // Distance bins: a vote at distance t from its cut is in bin b when
  // edges[b-1] < t <= edges[b] (edges.size() == rates.size() - 1; the last
  // bin is open). The distance is |x . direction - cut| (one dimension: on
  // the ranks).
  std::vector<double> edges;
  std::vector<double> rates;  // per bin: the fit's share of misclassified votes
  // Per row of the input: the legislator's errors over the errors the bins
  // give him, shrunk towards 1 by `prior` pseudo-errors (1 for rows the fit
  // did not place).
  std::vector<double> legislatorFactor;
  long long errors = 0;  // the fit's misclassified votes under the model's rule
  long long votes = 0;   // the votes it covers: cast, of placed legislators, on roll calls with a cut
};

inline constexpr int kErrorBins = 10;        // distance bins of equal counts of votes
inline constexpr double kErrorPrior = 10.0;  // pseudo-errors of a legislator's factor

// fitErrors: the error model of a fit.
//
//   votes      in  the votes the fit scaled
//   reference  in  the fit (a complete run of those votes: points, ranks in
//                  one dimension, directions and cuts)
ErrorModel fitErrors(const Votes& votes, const Replicate& reference);

// The flip probability of a vote: the rate of its bin times the
// legislator's factor, at most one half.
double flipProbability(const ErrorModel& model, int row, double distance);

// plantVotes: one chamber planted about the fit.
//
//   votes      in   the votes the fit scaled
//   reference  in   the fit
//   model      in   fitErrors(votes, reference)
//   turn       in   give each roll call a random direction (two or more
//                   dimensions); false: keep the fitted cuts
//   key        in   the chamber's stream of deviates
//   flips      out  votes flipped, when not null
//
// Every cast vote of a placed legislator on a roll call with a cut becomes
// the planted cut's prediction (1 yea, 6 nay), flipped with its probability;
// a vote exactly on the cut keeps its code. Every other code stays. The
// deviates are drawn in a fixed order whatever the probabilities: per roll
// call its direction (12 per dimension when turned), then one per such vote.
Votes plantVotes(const Votes& votes, const Replicate& reference, const ErrorModel& model, bool turn, std::uint64_t key,
                 long long* flips = nullptr);

}  // namespace velk::api
