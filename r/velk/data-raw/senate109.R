# Builds data/senate109.rda, the 109th US Senate as a pscl rollcall object,
# from the project's example (examples/s109: the vote file and members.csv).
# Run from the repository's root:
#   Rscript r/velk/data-raw/senate109.R
# The object it writes is the same on every run. It is not named s109, the
# name of pscl's own data set of the same Senate (with its vote.data and
# other columns), so that attaching velk masks nothing of pscl's.
example <- file.path("examples", "s109")
lines <- readLines(file.path(example, "s109.vot"))
stopifnot(length(lines) == 102L, all(nchar(lines) == 36L + 645L))
names <- sub(" +$", "", substr(lines, 1L, 36L))
digits <- substr(lines, 37L, 36L + 645L)
votes <- matrix(as.integer(unlist(strsplit(digits, ""), use.names = FALSE)),
                nrow = length(lines), byrow = TRUE)

members <- read.csv(file.path(example, "members.csv"), stringsAsFactors = FALSE,
                    colClasses = c(icpsr = "integer"))
stopifnot(identical(members$name, names), identical(members$row, seq_along(names)))
legis <- data.frame(party = members$party, state = members$state, icpsr = members$icpsr,
                    row.names = names, stringsAsFactors = FALSE)

senate109 <- pscl::rollcall(votes, yea = c(1, 2, 3), nay = c(4, 5, 6), missing = c(7, 8, 9),
                            notInLegis = 0, legis.names = names,
                            vote.names = as.character(seq_len(ncol(votes))),
                            legis.data = legis,
                            desc = "109th U.S. Senate (2005-06)",
                            source = "velk's examples/s109, from the pscl package's s109 data set")
save(senate109, file = file.path("r", "velk", "data", "senate109.rda"), compress = "xz", version = 2)
