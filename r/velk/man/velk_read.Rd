\name{velk_read}
\alias{velk_read}
\title{Read a finished run of the velk program}
\description{
  Reads the folder of a finished command-line run (the control file, the
  vote file, \file{VELK21.DAT}, \file{VELK23.DAT}, \file{VELK25.DAT}, and
  \code{velk-import}'s \file{members.csv} and \file{rollcall_labels.csv}
  when it made the folder) into a \code{"velk"} object like the one
  \code{\link{velk}} returns.
}
\usage{
velk_read(dir, export = Sys.which("velk-export"))
}
\arguments{
  \item{dir}{the run's folder.}
  \item{export}{the \code{velk-export} command. When it is given (by
    default, when it is on the \code{PATH}) it is run on the folder, into a
    scratch folder, and checks that the folder's files belong to one
    complete run. \code{""}: the tables \code{velk-export} wrote into the
    folder before (\file{legislators.csv}, \file{rollcalls.csv},
    \file{fit.csv}) are read as they are; tables of an earlier run than the
    folder's \file{VELK25.DAT} are refused.}
}
\details{
  The values are those the run's files print: coordinates, shares and the
  planes to three decimals, the fit to five. A one-dimensional run's files
  give each legislator's rank but no coordinate, so \code{coord1D} is
  \code{NA}. Roll calls are named by \file{rollcall_labels.csv}'s labels
  (joined by ":" when there are several), else by their position in the
  vote record; \file{members.csv}'s columns follow the results, with
  \code{name} the full name. The eigenvalues are the leading ones (at most
  20) of the detailed log's table, to four decimals; \code{phases} is
  \code{NULL}.
}
\value{A \code{"velk"} object; see \code{\link{velk}}.}
\section{Errors}{
  A folder that is not a finished run, or that \code{velk-export} refuses,
  is an R error of class \code{velk_input_error} with the command's own
  message.
}
\examples{
# Tables velk-export wrote for a two-dimensional run of the 109th Senate
run <- velk_read(system.file("extdata", "s109-run", package = "velk"), export = "")
run
summary(run, n = 3)
}
