\name{plot.velk}
\alias{plot.velk}
\title{Draw a velk configuration}
\description{
  In two or more dimensions, two of them inside the unit circle, the
  legislators coloured and shaped by a column of the input, with the
  cutting lines of chosen roll calls and an arrow to each one's yea side. In
  one dimension, the legislators' ranks, one lane per group, with the chosen
  roll calls' cut ranks as dashed lines labelled with the side of their
  yeas. Base graphics; the colours (Okabe and Ito's) stay distinct for
  colour-blind readers, and every group also has its own symbol.
}
\usage{
\method{plot}{velk}(x, dims = c(1, 2), group = "party", rollcalls = NULL, closest = 0,
     main = NULL, legend = TRUE, ...)
}
\arguments{
  \item{x}{a \code{"velk"} object.}
  \item{dims}{the two dimensions drawn (two or more dimensions only). In
    more than two, a roll call's line is the trace of its plane in the plane
    drawn.}
  \item{group}{the column of \code{x$legislators} that colours the points
    (the input's \code{legis.data} columns are there); \code{NULL} or a
    missing column: one colour. The seven largest groups keep a colour of
    their own (blue and vermillion for the US parties D and R); the rest
    are grey, "other".}
  \item{rollcalls}{roll calls whose cutting lines are drawn, by name or by
    number in the input. A roll call screening removed has no cut and is
    refused.}
  \item{closest}{also draw this many roll calls with the smallest
    difference between yeas and nays.}
  \item{main}{the title; default: the data's title.}
  \item{legend}{whether to draw the legend (in one dimension, the group
    counts beside the lanes).}
  \item{...}{not used.}
}
\value{\code{x}, invisibly.}
\examples{
fit <- velk(s109, seed = 12345)
plot(fit, closest = 3)
plot(fit, group = "state", rollcalls = c("49", "53"))
plot(velk(s109, dims = 1), closest = 2)
}
