\name{senate109}
\alias{senate109}
\docType{data}
\title{The 109th US Senate, 2005-06}
\description{
  The roll calls of the 109th US Senate as a \code{pscl} \code{rollcall}
  object: 102 legislators (the President's announced positions in row 1, as
  the data set codes them) by 645 roll calls. It is not named \code{s109},
  the name of \code{pscl}'s own data set of the same Senate (which has a
  \code{vote.data} and other \code{legis.data} columns), so that attaching
  velk masks nothing of \code{pscl}'s; \code{velk(pscl::s109)} scales
  that one.
}
\usage{senate109}
\format{
  A list of class \code{"rollcall"}: \code{votes}, a 102 x 645 matrix of the
  digit codes (1 yea, 6 nay, 7 and 9 not voting, 0 not a member), its rows
  named as NAME (PARTY STATE) and its columns 1 to 645; \code{codes} (yea 1,
  2, 3; nay 4, 5, 6; missing 7, 8, 9; notInLegis 0); \code{legis.data}, a
  data frame of \code{party}, \code{state} and \code{icpsr}; \code{n},
  \code{m}, \code{desc} and \code{source}.
}
\source{
  The velk project's \file{examples/s109} (the vote file and
  \file{members.csv}), which were written from the \code{s109} data set of
  the \code{pscl} package (GPL-2), compiled from the Senate's public
  roll-call records.
}
\examples{
dim(senate109$votes)
table(senate109$legis.data$party)
summary(velk(senate109, dims = 1))
}
\keyword{datasets}
