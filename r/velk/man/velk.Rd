\name{velk}
\alias{velk}
\title{Scale roll-call votes by the fewest classification errors}
\description{
  Places every legislator in one to 25 dimensions and fits every roll call's
  cutting plane so that as few votes as possible are misclassified, with the
  velk library, in this R session: no files and no control file.
}
\usage{
velk(x, dims = NULL, polarity = NULL, min_votes = NULL, lopsided_cutoff = NULL,
     iterations = NULL, sharpening_passes = NULL, seed = NULL, threads = NULL,
     arithmetic = NULL, start = NULL, minvotes = NULL, lop = NULL, sharpen = NULL)
}
\arguments{
  \item{x}{the votes: a \code{pscl} \code{rollcall} object, a matrix with one
    row per legislator and one column per roll call, a long data frame of
    one row per legislator and roll call, or a sparse matrix of the
    \pkg{Matrix} package (see Details).}
  \item{dims}{dimensions, 1 to 25 (default 2). One dimension finishes with
    sharpening passes; two or more alternate the roll-call and legislator
    phases.}
  \item{polarity}{one or two legislators, by name or row number of \code{x},
    that fix the orientation: the first one's first coordinate is made zero
    or less (he lies on the left), the second one's second coordinate zero or
    more. One legislator serves for both. A name matches a legislator's whole
    name in any case, or else any part of it that only one legislator has.
    Default: the first legislator kept by screening whose \code{party}
    column (of \code{legis.data}) is D, Dem, Democrat, Democratic or 100, so
    that Democrats lie on the left as is customary; without such a column or
    member, the first kept legislator. The rule is the library's, shared by
    the Python package and \code{velk-import}; the result's
    \code{settings$polarity} gives the rows that oriented it.}
  \item{min_votes}{a legislator is kept when his yea and nay votes, over all
    roll calls, are more than this (default 20).}
  \item{lopsided_cutoff}{a roll call is kept when its minority share (of its
    yea and nay votes) is more than this, from 0 to below 0.5 (default
    0.025).}
  \item{iterations}{outer iterations in two or more dimensions (default 10);
    0 gives the starting configuration, not fitted.}
  \item{sharpening_passes}{sharpening passes of a one-dimensional run, 1 or
    more (default 5).}
  \item{seed}{the random seed, 1 to 2147483646. \code{NULL}: taken from the
    time of day, and reported in the result. The same seed, votes and
    settings give the same result as the command-line program run with
    \code{VELK_SEED} set to it; \code{set.seed} plays no part.}
  \item{threads}{threads for the call. \code{NULL}: the OpenMP default, all
    cores unless \code{OMP_NUM_THREADS} says otherwise. The result does not
    depend on it.}
  \item{arithmetic}{\code{"literal"} (the default: the method as written)
    or \code{"members"}, in which a roll call's planes are fitted to the
    legislators who voted on it and a legislator's line searches run over his
    own roll calls: for histories, where most legislators are not members
    of most roll calls (the command-line program's
    \code{--arithmetic members}). Recorded in
    \code{settings$arithmetic}.}
  \item{start}{a finished \code{velk} object to start from instead of the
    eigen start (a warm start): its points, matched by name (legislators it
    lacks are placed against its planes first, on its roll calls, which must
    be the first columns of \code{x}), then \code{iterations} more
    iterations. The library's \code{velk::scale(votes, options, start)}.}
  \item{minvotes, lop, sharpen}{older names of \code{min_votes},
    \code{lopsided_cutoff} and \code{sharpening_passes}: they still work,
    with a warning.}
}
\details{
  A \code{rollcall} object's codes are honoured: values among its
  \code{yea}, \code{nay}, \code{missing} and \code{notInLegis} codes are
  yea, nay, missing and not a member, and \code{NA} is missing unless a code
  list names it. Its \code{legis.data} and \code{vote.data} are carried into
  the result, and its \code{desc} becomes the title.

  A long data frame (a history's cast votes as they come) has its columns
  found by name in any case, the names \command{velk-import long} reads:
  the legislator \code{legislator} or \code{icpsr}, the roll call
  \code{rollcall}, \code{roll_call} or \code{rollnumber} (with a
  \code{congress} column, the pair), the vote \code{vote} or
  \code{cast_code} (a digit code, \code{TRUE}/\code{FALSE}, or a word as
  in a matrix of text), and optionally the name \code{name} or
  \code{bioname}. Legislators come in the order they first appear, roll
  calls in the sorted order of their keys (a factor's levels in their
  order); each legislator's other columns (party, state, ...) are taken
  from his first row and carried into the result, and a \code{party} column
  orients the run. A sparse matrix (\code{dgCMatrix}, \code{dgTMatrix},
  \code{dgRMatrix}) holds digit codes, legislators as rows; a cell not
  stored is 0 (not a member), a stored \code{NA} missing. Both are scaled
  by the library's \code{velk::scale(SparseVotes)} from their cast votes,
  with no matrix laid out, and give the result of the matrix of the same
  votes. \code{start}, \code{\link{velk_restarts}} and
  \code{\link{velk_bootstrap}} take a matrix or a \code{rollcall} object.

  A matrix holds either the digit codes 0-9 (1, 2, 3 yea; 4, 5, 6 nay; 7, 8,
  9 present or not voting; 0 not a member; \code{NA} missing), or, when it
  is logical or its values are only 0, 1 and \code{NA}, the votes as
  \code{TRUE} or 1 for yea, \code{FALSE} or 0 for nay and \code{NA} for
  missing, or, when it is a character matrix, words as \code{velk-import}
  and the Python package read them: blanks around a word and its case do
  not matter; yea, yes, aye and y are yea; nay, no and n are nay; present,
  abstain and nv are not voting; the other words of the library's one
  table (the clerks' and other languages' words \code{velk-import --help}
  lists: paired yea, absent, pour, nein, ...) are the codes it gives them; a
  digit 0-9 (also
  written 1.0) is that code; an empty cell, NA, NaN, "." and null are
  missing, as is \code{NA}.
  Its row and column names name the legislators and roll calls (numbers when
  it has none). Other codes are given through a \code{rollcall} object.

  The order of the rows is part of the input: the method takes its ties in
  that order, so the same votes with the rows in another order give a result
  of about the same fit but not the same numbers.

  The call runs on a worker thread; an interrupt (Ctrl-C, or Esc in a GUI)
  stops it at the next item and returns to the prompt.
}
\value{
  An object of class \code{"velk"}, a list of
  \item{legislators}{a data frame with one row per legislator of the input,
    in its order, the names as row names (made unique, a missing one
    replaced by the row's number): \code{name}, \code{kept} (\code{FALSE} for a legislator
    screening removed, whose results are \code{NA}), the coordinates
    \code{coord1D}, \code{coord2D}, ..., \code{errors} (misclassified
    votes), \code{votes} (yea and nay votes), \code{correct} (their share
    classified correctly), then \code{distance} (the polytope distance of
    the point, in two or more dimensions) or \code{rank} (in one dimension;
    tied legislators share the mean rank), then the columns of
    \code{legis.data} (a name the results use gets the suffix
    \code{.input}).}
  \item{rollcalls}{a data frame with one row per roll call of the input,
    the names as row names: \code{name}, \code{kept} (\code{FALSE} for a lopsided roll call, whose
    results are \code{NA}), \code{yeas} and \code{nays} among the kept
    legislators, \code{errors}, \code{pre} (proportional reduction in error),
    \code{polarity} (1 when the yeas are predicted above the cut, along the
    normal vector or up the ranks; -1 below), then \code{cut} (the cutting
    point: the plane is \code{x . normal = cut}) and the unit normal vector
    \code{normal1D}, \code{normal2D}, ..., or in one dimension
    \code{cut_rank} (the cut's place on the legislators' ranks as the
    result file prints it: that of the starting refinement, which on the
    final ranks need not give the roll call's errors), \code{cut1D} (the cut
    on \code{coord1D} that gives them, the yeas on the side
    \code{polarity} says) and \code{cut1D_rank} (its place on the ranks),
    then the columns of \code{vote.data}. \code{fitted()} gives the vote
    predicted in each cell, \code{residuals()} the misses.}
  \item{fit}{a named vector of class \code{velk_fit}: \code{errors},
    \code{votes}, \code{correct} (share of the votes classified correctly)
    and \code{apre} (aggregate proportional reduction in error); \code{NA}
    when not fitted. It prints as the run log gives it, whole counts and
    shares to five decimals.}
  \item{eigenvalues}{of the starting configuration, largest first, one per
    kept legislator.}
  \item{seed}{the seed the call used.}
  \item{call}{the call.}
  \item{dims, settings, phases, title}{the dimensions; the settings used,
    by the library's names (\code{min_votes}, \code{lopsided_cutoff},
    \code{iterations}, \code{sharpening_passes}, \code{arithmetic};
    \code{minvotes}, \code{lop} and \code{sharpen} still read them), with
    \code{polarity} as input rows; the fit after every phase (or
    sharpening pass) in run order; the title.}
}
\section{Errors}{
  Bad input is an R error of class \code{velk_input_error} (and
  \code{velk_error}) whose message says what is wrong and where: a vote code
  that is not one (with its cell, legislator and roll call), a setting out
  of range, a polarity name that matches no legislator or several, a
  polarity legislator that screening removed, nothing left to scale after
  screening (the library's own words). An internal check of the method that
  stops the run is of class \code{velk_check_failed}. None of them harms the
  session.
}
\seealso{\code{\link{velk_bootstrap}} and \code{\link{velk_restarts}},
  \code{\link{summary.velk}}, \code{\link{plot.velk}}, \code{\link{coef.velk}},
  \code{\link{velk_read}}, \code{\link{senate109}}}
\examples{
fit <- velk(senate109, seed = 12345)
fit
head(fit$legislators)
fit$fit

# One dimension, Kennedy on the left; a small matrix of 0-1 votes
velk(senate109, dims = 1, polarity = "kennedy")$fit
m <- matrix(c(1, 1, 1, 0, 0, 0,  1, 1, 0, 0, 0, 1,  1, 0, 0, 0, 1, 1,
              0, 0, 0, 1, 1, 1,  1, 1, 1, 1, 0, 0), nrow = 6,
            dimnames = list(c("A", "B", "C", "D", "E", "F"), paste0("v", 1:5)))
velk(m, dims = 1, min_votes = 2, lopsided_cutoff = 0.1)$legislators
w <- matrix(c("Yea", "Nay", "Yea", "Nay", " yes", "no", "present", "NA"), nrow = 4,
            dimnames = list(c("A", "B", "C", "D"), c("v1", "v2")))
velk(w, dims = 1, min_votes = 0, lopsided_cutoff = 0)$legislators
}
\keyword{models}
\keyword{multivariate}
