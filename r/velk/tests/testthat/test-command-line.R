# The package against the command-line program: the bundled Senate scaled
# in process gives the records of a velk run on examples/s109 with the same
# seed, value for value as the result file prints them; and velk_read gives
# that run back.

# The result file's records in blocks, split at its separator records, with
# the legislators' numbers and names cut off.
result_blocks <- function(dir) {
  lines <- readLines(file.path(dir, "VELK25.DAT"))[-1]
  block <- cumsum(startsWith(lines, " ****"))
  keep <- !startsWith(lines, " ****")
  lapply(split(lines[keep], block[keep]), function(b) {
    legislator <- nchar(b) > 42 & grepl("[A-Za-z]", substr(b, 7, 42))
    b[legislator] <- substring(b[legislator], 43)
    b
  })
}

# Records as a matrix of their whitespace-separated fields.
fields <- function(records) do.call(rbind, strsplit(trimws(records), " +"))

# The last record of the run log that starts with `what`, in fields.
log_fields <- function(dir, what) {
  lines <- readLines(file.path(dir, "VELK21.DAT"))
  line <- tail(lines[startsWith(lines, what)], 1)
  strsplit(trimws(substring(line, nchar(what) + 1)), " +")[[1]]
}

f3 <- function(x) sprintf("%.3f", x)
f5 <- function(x) sprintf("%.5f", x)

test_that("two dimensions: the coordinates, errors, planes and fit of the command-line run", {
  dir <- command_line_run(2, 4242)
  fit <- velk(senate109, dims = 2, polarity = 42, seed = 4242)
  expect_equal(fit$seed, 4242L)
  expect_equal(as.integer(log_fields(dir, " RANDOM NUMBER SEED")), 4242L)

  blocks <- result_blocks(dir)
  expect_length(blocks, 1)
  l <- fit$legislators[fit$legislators$kept, ]
  r <- fit$rollcalls[fit$rollcalls$kept, ]
  rec <- blocks[[1]]
  expect_equal(length(rec), nrow(l) + nrow(r))
  leg <- fields(rec[seq_len(nrow(l))])
  expect_equal(as.integer(leg[, 1]), l$errors)
  expect_equal(as.integer(leg[, 2]), l$votes)
  expect_equal(leg[, 3], f3(l$correct))
  expect_equal(leg[, 4], f3(l$distance))
  expect_equal(leg[, 5], f3(l$coord1D))
  expect_equal(leg[, 6], f3(l$coord2D))

  rc <- fields(rec[-seq_len(nrow(l))])
  expect_equal(as.integer(rc[, 2]), which(fit$rollcalls$kept))
  expect_equal(as.integer(rc[, 3]), r$yeas)
  expect_equal(as.integer(rc[, 4]), r$nays)
  expect_equal(as.integer(rc[, 5]), r$errors)
  expect_equal(ifelse(rc[, 9] == "1", 1L, -1L), r$polarity)  # the code above the cut
  expect_equal(rc[, 10], f3(r$pre))
  expect_equal(rc[, 11], f3(r$cut))
  expect_equal(rc[, 12], f3(r$normal1D))
  expect_equal(rc[, 13], f3(r$normal2D))

  machine <- log_fields(dir, " MACHINE PREC.")
  expect_equal(as.numeric(machine[2:3]), unname(fit$fit[c("errors", "votes")]))
  expect_equal(machine[5:6], f5(fit$fit[c("correct", "apre")]))

  # The eigenvalue table of the detailed log.
  detail <- readLines(file.path(dir, "VELK23.DAT"))
  table <- detail[grep("^ PERFORMANCE INDEX", detail)[2] + 1:5]
  expect_equal(trimws(substr(table, 5, 14)), sprintf("%.4f", fit$eigenvalues[1:5]))

  # The same run read back from its folder by the library (a command given
  # as export, as before, is ignored with a warning).
  expect_warning(read <- velk_read(dir, export = program("VELK_EXPORT", "velk-export")),
                 "export is no longer used")
  expect_s3_class(read, "velk")
  expect_equal(names(read$legislators), setdiff(names(fit$legislators), c("party", "state", "icpsr")))
  expect_equal(names(read$rollcalls), names(fit$rollcalls))
  expect_equal(read$legislators$kept, fit$legislators$kept)
  expect_equal(read$legislators$errors, fit$legislators$errors)
  expect_equal(read$legislators$coord2D, round(fit$legislators$coord2D, 3), tolerance = 1e-9)
  expect_equal(read$rollcalls$errors, fit$rollcalls$errors)
  expect_equal(read$rollcalls$polarity, fit$rollcalls$polarity)
  expect_equal(read$fit[c("errors", "votes")], fit$fit[c("errors", "votes")])
  expect_equal(read$seed, 4242L)
  expect_equal(read$eigenvalues, round(fit$eigenvalues[seq_along(read$eigenvalues)], 4),
               tolerance = 1e-9)

  # Printed, the folder and the fit give the library's one-line summary alike.
  shown <- function(x) sub("^velk: ", "", trimws(grep("dimensions; ", capture.output(print(x)), value = TRUE)))
  expect_identical(shown(read), shown(fit))
  expect_match(shown(fit), sprintf(paste0("^2 dimensions; 102 of 102 legislators and %d of 645 roll calls kept; ",
                                          "%d errors in %d votes \\(%.1f%% correct, APRE %.3f\\); seed 4242; ",
                                          "oriented by row 42 \\(KENNEDY"),
                                   sum(fit$rollcalls$kept), fit$fit[["errors"]], fit$fit[["votes"]],
                                   100 * fit$fit[["correct"]], fit$fit[["apre"]]))
})

test_that("one dimension: the ranks, errors, cuts and fit of the command-line run", {
  dir <- command_line_run(1, 99)
  fit <- velk(senate109, dims = 1, polarity = "KENNEDY", seed = 99)
  blocks <- result_blocks(dir)
  expect_length(blocks, 4)  # legislators by rank and in input order, roll calls twice
  l <- fit$legislators[fit$legislators$kept, ]
  r <- fit$rollcalls[fit$rollcalls$kept, ]
  leg <- fields(blocks[[2]])
  expect_equal(as.integer(leg[, 1]), l$errors)
  expect_equal(as.integer(leg[, 2]), l$votes)
  expect_equal(leg[, 3], f3(l$correct))
  expect_equal(leg[, 4], f3(l$rank))

  rc <- fields(blocks[[3]])
  expect_equal(as.integer(rc[, 2]), which(fit$rollcalls$kept))
  expect_equal(as.integer(rc[, 5]), r$errors)
  expect_equal(rc[, 6], f3(r$pre))
  expect_equal(ifelse(rc[, 8] == "1", 1L, -1L), r$polarity)
  expect_equal(rc[, 9], f3(r$cut_rank))

  permutations <- log_fields(dir, " L-PERMUTATIONS")
  expect_equal(as.numeric(permutations[2:3]), unname(fit$fit[c("errors", "votes")]))
  expect_equal(permutations[5:6], f5(fit$fit[c("correct", "apre")]))

  read <- velk_read(dir)
  expect_equal(read$legislators$rank, fit$legislators$rank, tolerance = 1e-9)
  expect_true(all(is.na(read$legislators$coord1D)))  # the run's files give ranks only
  expect_equal(read$rollcalls$cut_rank, round(fit$rollcalls$cut_rank, 3), tolerance = 1e-9)
})

test_that("by default R orients the votes as velk-import does, with the library's defaults", {
  # The example's table with its party column, through velk-import and velk
  # (more than 20 votes, a cutoff of 0.025, the first kept Democrat on the
  # left), and the same votes and parties as senate109 through velk().
  dir <- scratch()
  import <- run_in(dir, program("VELK_IMPORT", "velk-import"),
                   c("matrix", example_file("s109.csv"), "--party-column", "party", "--state-column", "state",
                     "--id-column", "icpsr", "-o", "run"))
  expect_equal(import$status, 0L, info = paste(import$output, collapse = "\n"))
  run <- run_in(file.path(dir, "run"), program("VELK_BIN", "velk"), env = "VELK_SEED=5")
  expect_equal(run$status, 0L, info = paste(run$output, collapse = "\n"))
  read <- velk_read(file.path(dir, "run"))
  fit <- velk(senate109, seed = 5)
  first_democrat <- which(fit$legislators$kept & senate109$legis.data$party == "D")[1]
  expect_equal(fit$settings$polarity, c(first_democrat, first_democrat))
  expect_equal(fit$settings[c("minvotes", "lop")], list(minvotes = 20L, lop = 0.025), tolerance = 1e-7)
  expect_equal(unname(fit$fit["errors"]), unname(read$fit["errors"]))
  for (k in c("coord1D", "coord2D")) {
    expect_equal(is.na(fit$legislators[[k]]), is.na(read$legislators[[k]]))
    expect_lte(max(abs(fit$legislators[[k]] - read$legislators[[k]]), na.rm = TRUE), 0.0005 + 1e-6)
  }
  expect_lte(fit$legislators$coord1D[first_democrat], 0)
})
