\name{summary.velk}
\alias{summary.velk}
\alias{print.velk}
\alias{print.summary.velk}
\title{Summarise a velk scaling}
\description{
  The fit, what screening kept, the leading eigenvalues of the start, and
  the legislators the configuration classifies best and worst.
}
\usage{
\method{summary}{velk}(object, n = 5, ...)
\method{print}{summary.velk}(x, ...)
\method{print}{velk}(x, ...)
}
\arguments{
  \item{object, x}{a \code{"velk"} object (from \code{\link{velk}} or
    \code{\link{velk_read}}), or its summary.}
  \item{n}{how many of the best and worst fitted legislators to list.}
  \item{...}{not used.}
}
\value{
  \code{summary} returns an object of class \code{"summary.velk"}: a list of
  \code{fit}, \code{legislators} and \code{rollcalls} (counts read and
  kept), \code{min_votes}, \code{lopsided_cutoff}, \code{seed}, \code{eigenvalues}, and
  \code{best} and \code{worst} (data frames of name, party and state where
  known, correct share, errors and votes, ordered by the correct share). The
  print methods return their argument invisibly.
}
\examples{
fit <- velk(senate109, seed = 12345)
summary(fit)
summary(fit, n = 3)$worst
}
