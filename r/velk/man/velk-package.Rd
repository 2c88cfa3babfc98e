\name{velk-package}
\alias{velk-package}
\docType{package}
\title{Roll-call scaling by the fewest classification errors}
\description{
  R's door to the velk library. \code{\link{velk}} scales a \code{pscl}
  \code{rollcall} object or a vote matrix in process and returns data frames;
  \code{\link{velk_bootstrap}} adds the bootstrap's intervals of the points
  and \code{\link{velk_restarts}} keeps the best of several seeds;
  \code{\link{summary.velk}} and \code{\link{plot.velk}} show the result;
  \code{\link{velk_read}} reads a finished run of the command-line program.
  \code{\link{senate109}} is the 109th US Senate.
}
\examples{
fit <- velk(senate109, seed = 1)
summary(fit)
plot(fit)
}
