\name{coef.velk}
\alias{coef.velk}
\alias{as.data.frame.velk}
\alias{fitted.velk}
\alias{residuals.velk}
\alias{format.velk_fit}
\alias{print.velk_fit}
\title{The estimates and tables of a velk scaling}
\description{
  \code{coef} gives the estimates as a matrix: the legislators' coordinates,
  or the roll calls' cutting planes. \code{as.data.frame} gives a table of
  the object. velk predicts no vote cell by cell, so \code{fitted} and
  \code{residuals} are errors of class \code{velk_error} that say where the
  errors are counted instead (per legislator and per roll call), rather than
  the \code{NULL} of the default methods.
}
\usage{
\method{coef}{velk}(object, what = "legislators", ...)
\method{as.data.frame}{velk}(x, row.names = NULL, optional = FALSE, what = "legislators", ...)
\method{fitted}{velk}(object, ...)
\method{residuals}{velk}(object, ...)
\method{format}{velk_fit}(x, ...)
\method{print}{velk_fit}(x, ...)
}
\arguments{
  \item{object, x}{a \code{"velk"} object (from \code{\link{velk}},
    \code{\link{velk_bootstrap}}, \code{\link{velk_restarts}} or
    \code{\link{velk_read}}); for the last two, its \code{$fit}.}
  \item{what}{\code{"legislators"} or \code{"rollcalls"}.}
  \item{row.names}{row names for the table instead of the names.}
  \item{optional}{not used.}
  \item{...}{not used.}
}
\value{
  \code{coef}: with \code{what = "legislators"} a matrix with one row per
  legislator of the input (named by the names, \code{NA} for one screening
  removed) and one column per dimension, \code{coord1D}, \code{coord2D},
  ...; with \code{what = "rollcalls"} one row per roll call and the columns
  \code{cut}, \code{normal1D}, ..., in one dimension \code{cut_rank}. A
  one-dimensional run read by \code{velk_read} has ranks, not coordinates:
  its coordinates are \code{NA}.

  \code{as.data.frame}: \code{x$legislators} or \code{x$rollcalls}.

  \code{format} of the fit: its values as text, whole counts and shares to
  five decimals; \code{print} prints them and returns the fit invisibly.
}
\examples{
fit <- velk(senate109, seed = 12345)
head(coef(fit))
head(coef(fit, what = "rollcalls"))
fit$fit
head(as.data.frame(fit, what = "rollcalls"))
}
