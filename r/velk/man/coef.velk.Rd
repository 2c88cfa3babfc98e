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
  the object. \code{fitted} gives the vote the fit predicts in each cell,
  by the rule that counts its errors, and \code{residuals} the votes less
  those predictions: its cells other than 0 are the errors.
}
\usage{
\method{coef}{velk}(object, what = "legislators", ...)
\method{as.data.frame}{velk}(x, row.names = NULL, optional = FALSE, what = "legislators", ...)
\method{fitted}{velk}(object, ...)
\method{residuals}{velk}(object, votes, ...)
\method{format}{velk_fit}(x, ...)
\method{print}{velk_fit}(x, ...)
}
\arguments{
  \item{object, x}{a \code{"velk"} object (from \code{\link{velk}},
    \code{\link{velk_bootstrap}}, \code{\link{velk_restarts}} or
    \code{\link{velk_read}}); for the last two, its \code{$fit}.}
  \item{what}{\code{"legislators"} or \code{"rollcalls"}.}
  \item{votes}{the votes the fit was made from, as \code{\link{velk}}
    takes them (the object does not keep them).}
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

  \code{fitted}: a matrix with one row per legislator and one column per
  roll call of the input (named as the tables' rows): 1 where a yea is
  predicted, 0 a nay, \code{NA} no prediction (a legislator or roll call
  screening removed, a point on its cut, a plane never fitted, or a
  one-dimensional run read by \code{velk_read}, which has no coordinates).
  In one dimension the prediction is that of the cut \code{cut1D} on the
  coordinates \code{coord1D}; in more, that of the plane. A run read by
  \code{velk_read} in more dimensions has its points and planes to three
  decimals, and its predictions are those of the rounded values.

  \code{residuals}: the same matrix of the votes (1 yea, 0 nay, \code{NA}
  neither) less the predictions: 0 where the vote is classified correctly,
  1 for a yea predicted nay, -1 for a nay predicted yea. Each kept roll
  call's cells other than 0 are as many as its \code{errors}.

  \code{format} of the fit: its values as text, whole counts and shares to
  five decimals; \code{print} prints them and returns the fit invisibly.
}
\examples{
fit <- velk(senate109, seed = 12345)
head(coef(fit))
head(coef(fit, what = "rollcalls"))
fit$fit
head(as.data.frame(fit, what = "rollcalls"))
table(residuals(fit, senate109))
}
