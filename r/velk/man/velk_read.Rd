\name{velk_read}
\alias{velk_read}
\title{Read a finished run of the velk program}
\description{
  Reads the folder of a finished command-line run (the control file, the
  vote file, \file{VELK21.DAT}, \file{VELK23.DAT}, \file{VELK25.DAT}, and
  \code{velk-import}'s \file{members.csv} and \file{rollcall_labels.csv}
  when it made the folder) into a \code{"velk"} object like the one
  \code{\link{velk}} returns. The library reads the folder itself and checks
  that its files belong to one complete run; no command is run.
}
\usage{
velk_read(dir, export = NULL)
}
\arguments{
  \item{dir}{the run's folder; or a folder of the tables \code{velk-export}
    wrote (\file{legislators.csv}, \file{rollcalls.csv}, \file{fit.csv})
    without the run's control file, which are read as they are (tables of
    an earlier run than the folder's \file{VELK25.DAT} are refused).}
  \item{export}{no longer used (it named the \code{velk-export} command);
    a command given here is ignored with a warning.}
}
\details{
  The values are those the run's files print: coordinates, shares and the
  planes to three decimals, the fit to five. A one-dimensional run's files
  give each legislator's rank but no coordinate, so \code{coord1D} is
  \code{NA}; \code{cut1D_rank} is the cut on the final ranks that gives each
  roll call's errors. Roll calls are named by \file{rollcall_labels.csv}'s
  labels (joined by ":" when there are several), else by their position in
  the vote record; \file{members.csv}'s columns follow the results, with
  \code{name} the full name, and then the bootstrap intervals that
  \code{velk-boot collect} left beside the run, when they are about it. The
  eigenvalues are the detailed log's table, to four decimals; \code{phases}
  is \code{NULL}. The settings are the run's, by the library's names
  (\code{min_votes}, \code{lopsided_cutoff}, \code{sharpening_passes}; the
  older \code{minvotes}, \code{lop} and \code{sharpen} still read them).
}
\value{A \code{"velk"} object; see \code{\link{velk}}.}
\section{Errors}{
  A folder that is not a finished run is an R error of class
  \code{velk_input_error} whose message names the file and the line.
}
\examples{
# Tables velk-export wrote for a two-dimensional run of the 109th Senate
run <- velk_read(system.file("extdata", "s109-run", package = "velk"))
run
summary(run, n = 3)
}
