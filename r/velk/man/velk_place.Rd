\name{velk_place}
\alias{velk_place}
\alias{velk_place_rollcalls}
\alias{velk_place_legislators}
\alias{velk_turn}
\title{Build on a finished scaling: place new roll calls or legislators, turn its points}
\description{
  \code{velk_place_rollcalls} fits each roll call of \code{x} against the
  fixed points of \code{object} by the roll-call phase's own procedure;
  \code{velk_place_legislators} places each legislator of \code{x} against
  its fixed planes by the legislator phase's own procedure (two or more
  dimensions); \code{velk_turn} turns its points (rotation and reflection,
  no scaling) onto a reference configuration, with the normals turned the
  same way, so that no count, PRE or APRE changes.
}
\usage{
velk_place_rollcalls(object, x, seed = NULL, threads = NULL)
velk_place_legislators(object, x, seed = NULL, threads = NULL)
velk_turn(object, reference)
}
\arguments{
  \item{object}{a \code{"velk"} object, from \code{\link{velk}} or
    \code{\link{velk_read}}.}
  \item{x}{the new votes, as \code{\link{velk}} takes them. For
    \code{velk_place_rollcalls} its rows are matched to the object's
    legislators by name (a name it does not have is a warning and is left
    out); for \code{velk_place_legislators} its columns are the object's
    roll calls, all of them, in order.}
  \item{seed}{the seed of the random searches; \code{NULL}: the object's.}
  \item{threads}{the most threads the call uses; the answer does not
    depend on it.}
  \item{reference}{another \code{"velk"} object, or a data frame with a
    \code{name} column (or row names) and one numeric column per
    dimension; legislators are matched by name.}
}
\value{
  \code{velk_place_rollcalls}: a data frame with a row per roll call:
  \code{placed} (\code{FALSE} when the matched legislators cast no yea or
  no nay), \code{yeas}, \code{nays}, \code{errors}, \code{pre},
  \code{polarity}, \code{cut}, \code{normal1D} ..., \code{legislators_below},
  \code{legislators_above} and \code{misclassified} (the names the cut gets
  wrong); the fit is its attribute \code{"fit"}.
  \code{velk_place_legislators}: a data frame with a row per legislator:
  \code{name}, \code{placed}, \code{coord1D} ..., \code{errors},
  \code{votes}, \code{correct}; the fit is its attribute \code{"fit"}.
  \code{velk_turn}: the turned object, with the attribute \code{"turn"}:
  \code{rotation} (a point \code{x} turns to \code{x \%*\% rotation}),
  \code{reflected}, \code{shared} (the legislators it is fitted on),
  \code{correlation} (by dimension) and \code{rms_distance}.
}
\section{Errors}{
  Votes of no legislator of the object, a reference of other dimensions,
  fewer shared legislators than dimensions plus one: an R error of class
  \code{velk_input_error}.
}
\examples{
fit <- velk(senate109, polarity = 42, seed = 1, threads = 2)
week <- velk_place_rollcalls(fit, senate109, threads = 2)
head(week[c("errors", "pre", "misclassified")])
turned <- velk_turn(fit, data.frame(name = fit$legislators$name,
                                    a = fit$legislators$coord2D, b = fit$legislators$coord1D))
attr(turned, "turn")$correlation
}
