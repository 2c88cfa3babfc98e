\name{plot.velk}
\alias{plot.velk}
\title{Draw a velk configuration}
\description{
  In two or more dimensions, two of them inside the unit circle, the
  legislators coloured and shaped by a column of the input, with the
  cutting lines of chosen roll calls and an arrow to each one's yea side. In
  one dimension, the legislators' ranks, one lane per group, with the chosen
  roll calls' cut ranks as dashed lines labelled with the side of their
  yeas. An object of \code{\link{velk_bootstrap}} has its 95\% intervals
  drawn under the points: a crosshair from the 2.5\% to the 97.5\% of each
  dimension drawn, or in one dimension a bar along the ranks, one line per
  legislator: a lane's legislators go down the lane in the order of their
  ranks, so that a group reads as one band and no bar hides another. Base
  graphics; the colours (Okabe and Ito's) stay distinct for colour-blind
  readers, and every group also has its own symbol.
}
\usage{
\method{plot}{velk}(x, dims = c(1, 2), group = "party", rollcalls = NULL, closest = 0,
     main = NULL, legend = TRUE, labels = NULL, col = NULL, pch = NULL, cex = 1.3,
     xlim = NULL, ylim = NULL, ...)
}
\arguments{
  \item{x}{a \code{"velk"} object.}
  \item{dims}{the two dimensions drawn (two or more dimensions only). In
    more than two, a roll call's line is the trace of its plane in the plane
    drawn.}
  \item{group}{the column of \code{x$legislators} that colours the points
    (the input's \code{legis.data} columns are there); \code{NULL} or a
    missing column: one colour. The seven largest groups keep a colour of
    their own, the rest are grey, "other". A group's colour and symbol
    follow its name, not its size: the Democrats (D, Dem, Democrat,
    Democratic or 100) are blue filled circles and the Republicans (R, Rep,
    Republican or 200) vermillion filled triangles in every picture, the
    other groups take the remaining colours and symbols in the order of
    their names, and "other" is a grey cross.}
  \item{rollcalls}{roll calls whose cutting lines are drawn, by name or by
    number in the input. A roll call screening removed has no cut and is
    refused.}
  \item{closest}{also draw this many roll calls with the smallest
    difference between yeas and nays.}
  \item{main}{the title; default: the data's title.}
  \item{legend}{whether to draw the legend (in one dimension, the group
    counts beside the lanes).}
  \item{labels}{legislators whose names are written above their points:
    \code{TRUE} for every one, or names (as in \code{x$legislators$name})
    or row numbers; \code{NULL}: none.}
  \item{col, pch}{the groups' colours and symbols (numbers, as for
    \code{points}) instead of the defaults: one value for all, values named
    by group (\code{col = c(R = "black")}; the others keep theirs), or values
    in the legend's order.}
  \item{cex}{the size of the points.}
  \item{xlim, ylim}{the ranges drawn: in two or more dimensions of the two
    dimensions (default: the unit circle, with room for the legend), in one
    dimension \code{xlim} of the ranks (one dimension has lanes, not a
    second axis: \code{ylim} is refused).}
  \item{...}{further arguments to \code{points} for the legislators' points
    (\code{lwd}, \code{bg}, ...).}
}
\value{\code{x}, invisibly.}
\examples{
fit <- velk(senate109, seed = 12345)
plot(fit, closest = 3)
plot(fit, group = "state", rollcalls = c("49", "53"))
plot(fit, labels = c("KENNEDY (D MA)", "FRIST (R TN)"), col = c(R = "black"), cex = 0.8,
     xlim = c(-1.2, 1.2), legend = FALSE)
plot(velk(senate109, dims = 1), closest = 2)
plot(velk_bootstrap(senate109, replicates = 10, dims = 1, seed = 1))
}
