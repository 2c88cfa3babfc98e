\name{velk_bootstrap}
\alias{velk_bootstrap}
\alias{velk_restarts}
\title{Restarts and the bootstrap over roll calls}
\description{
  Many scalings of the same votes in this R session, side by side on the
  cores. \code{velk_restarts} scales the votes with \code{n} seeds and keeps
  the run with the fewest classification errors. \code{velk_bootstrap}
  scales \code{replicates} draws of the kept roll calls with replacement,
  turns each onto the full-data result (the best of \code{restarts}
  restarts) and gives every legislator a standard error and a 95\% interval
  per dimension, and every roll call the spread of its cut's normal. By
  default the intervals are calibrated: widened by the factor that makes
  the same bootstrap hold the known truth of chambers planted about the
  full-data result.
}
\usage{
velk_bootstrap(x, replicates = 100, restarts = 1, ..., method = "calibrated",
               chambers = 4, chamber_replicates = 30, seed = NULL, threads = NULL)
velk_restarts(x, n = 10, ..., seed = NULL, threads = NULL)
}
\arguments{
  \item{x}{the votes, as for \code{\link{velk}}.}
  \item{replicates}{bootstrap replicates, 1 or more.}
  \item{restarts, n}{full-data restarts, 1 or more; the one with the fewest
    errors is kept (ties: the lowest number). Restart 1 is the plain
    \code{velk()} run with \code{seed}.}
  \item{...}{the settings of \code{\link{velk}} by name: \code{dims},
    \code{polarity}, \code{min_votes}, \code{lopsided_cutoff},
    \code{iterations}, \code{sharpening_passes}, \code{arithmetic} (the older names
    \code{minvotes}, \code{lop} and \code{sharpen} still work, with a
    warning); each run has them.}
  \item{method}{\code{"calibrated"} (the intervals to report) or
    \code{"rollcalls"} (the plain bootstrap over roll calls).}
  \item{chambers, chamber_replicates}{the calibration's chambers planted
    about the full-data result (1 or more) and the replicates over roll
    calls of each (2 or more).}
  \item{seed}{the master seed, 1 to 2147483646, from which every run's seed
    and every draw of roll calls follows. \code{NULL}: taken from the time
    of day, and reported as \code{$master_seed}.}
  \item{threads}{threads for the whole call: as many runs side by side, one
    thread each (fewer runs than threads share them). \code{NULL}: all
    cores unless \code{OMP_NUM_THREADS} says otherwise, with as many runs
    side by side as the memory allows. The result does not depend on it.}
}
\details{
  The summaries depend on the votes, the settings and the master seed
  alone: not on \code{threads} nor on the order the runs finish in. They
  are those \code{velk-boot} writes for a command-line run of the same
  votes and settings with \code{velk-boot plan RUN --seed SEED} and the
  same \code{--method}, \code{--chambers} and \code{--chamber-replicates} (its
  \code{intervals.csv}, \code{restarts.csv}, \code{replicates.csv} and
  \code{rollcall_spread.csv}), value for value.

  A replicate is the kept roll calls, as many as were kept, drawn with
  replacement, scaled with its own seed and the same settings; a legislator
  its screening drops is not placed in it, and his interval rests on the
  replicates that placed him (\code{replicates}). Before it is summarised,
  its points are turned onto the full-data ones by the orthogonal rotation
  or reflection that brings the legislators both placed closest. The
  intervals measure how the points move with the choice of roll calls, not
  where within its region of equally good places the method puts a
  legislator: on small planted chambers they hold the truth for fewer than
  95\% of the legislators.

  The calibrated bootstrap plants \code{chambers} chambers about the
  full-data result (its points their truth, every cut turned to a random
  direction, votes flipped at the rates the fit shows), scales and
  bootstraps each, and stretches every interval about the estimate by the
  factor per dimension that makes the planted chambers' intervals hold
  their truth for 95\% of their legislators; in one dimension the rank
  intervals, which also hold the places of legislators tied at one point.
  It costs \code{chambers * (chamber_replicates + 1)} runs more.

  A one-dimensional run draws no random number, so its restarts are all the
  same run; its replicates still differ by their roll calls. The call runs
  on worker threads; an interrupt (Ctrl-C, or Esc in a GUI) stops every run
  at its next item and returns to the prompt.
}
\value{
  The \code{"velk"} object of the kept run (see \code{\link{velk}}), with
  \item{restarts}{a data frame, one row per restart: \code{restart},
    \code{seed}, \code{errors}, \code{votes}, \code{correct}, \code{apre},
    \code{mean_distance} and \code{max_distance} (of its points from the
    kept run's, after alignment), \code{kept}.}
  \item{master_seed}{the master seed.}
  and from \code{velk_bootstrap} also
  \item{legislators}{with, after the results, \code{replicates} (those that
    placed him), then per dimension \code{se1}, \code{lo1}, \code{hi1},
    \code{se2}, ... (the bootstrap standard error, and the 2.5\% and 97.5\%
    of the aligned replicates), in one dimension also \code{rank_lo} and
    \code{rank_hi} (of his rank): the names of \code{velk-export}.
    \code{NA} for a legislator screening removed.}
  \item{rollcalls}{with, after the results, \code{replicates} (those that
    drew it and fitted a cut), \code{rms_angle} and \code{angle95} (the root
    mean square and 95\% quantile of the angle between a replicate's yea
    normal and the full-data one, in degrees), in two dimensions
    \code{angle} (the full-data normal's direction, counterclockwise from
    dimension 1), \code{angle_lo} and \code{angle_hi}.}
  \item{replicates}{a data frame, one row per replicate: \code{replicate},
    \code{seed}, \code{errors}, \code{votes}, \code{correct}, \code{apre}
    (its own fit), \code{placed}, \code{shared} (placed by it and the full
    data, on whom the alignment is fitted), \code{reflected},
    \code{rms_distance} (from the full-data points, after alignment).}
  \item{method}{\code{"calibrated"} or \code{"rollcalls"}.}
  \item{calibration}{calibrated: a list of \code{chambers} (those used),
    \code{factors} (per dimension), \code{rank_factor} (one dimension),
    \code{plain_coverage} and \code{plain_rank_coverage} (the shares of the
    planted legislators the plain intervals held); \code{NULL} otherwise.}
  \code{plot()} draws the intervals; \code{print()} and \code{summary()}
  give the restarts' errors and the median standard errors.
}
\section{Errors}{
  As for \code{\link{velk}}, of class \code{velk_input_error}: a count
  out of range, another method, a setting in \code{...} that \code{velk()} does not have or has
  no name, and the faults of \code{velk()}'s own arguments.
}
\seealso{\code{\link{velk}}, \code{\link{plot.velk}}; \code{velk-boot} runs
  the same on a Slurm cluster.}
\examples{
b <- velk_bootstrap(senate109, replicates = 10, dims = 1, seed = 1)
b
head(b$legislators[c("name", "rank", "rank_lo", "rank_hi")])
plot(b)

b2 <- velk_bootstrap(senate109, replicates = 4, iterations = 2, method = "rollcalls", seed = 1)
head(b2$legislators[c("name", "coord1D", "se1", "lo1", "hi1")])
b2$replicates

r <- velk_restarts(senate109, n = 3, iterations = 2, seed = 20061)
r$restarts
}
\keyword{models}
\keyword{multivariate}
