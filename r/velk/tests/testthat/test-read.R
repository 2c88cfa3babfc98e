# velk_read without the export command: the tables in the folder are read,
# and tables of another run than the folder's are refused.

test_that("a run's tables are read as they are, and stale ones refused", {
  tables <- system.file("extdata", "s109-run", package = "velk")
  fit <- velk_read(tables, export = "")
  expect_s3_class(fit, "velk")
  expect_equal(nrow(fit$legislators), 102)
  expect_equal(nrow(fit$rollcalls), 645)
  expect_equal(sum(fit$rollcalls$kept), 520)
  expect_equal(fit$legislators$party[1:2], c("R", "R"))
  expect_equal(fit$eigenvalues[1:2], c(11.8427, 0.4201))
  expect_equal(unname(fit$fit["errors"]), 3589)

  dir <- scratch()
  file.copy(list.files(tables, full.names = TRUE), dir)
  writeLines(" 1 JANUARY  2027  09.00.00.00.", file.path(dir, "VELK25.DAT"))
  expect_error(velk_read(dir, export = ""), "fit.csv is of the run of .*, VELK25.DAT of the run of 1 JANUARY  2027",
               class = "velk_input_error")
  unlink(file.path(dir, "fit.csv"))
  expect_error(velk_read(dir, export = ""), "no fit.csv; run velk-export on the folder first",
               class = "velk_input_error")
})

test_that("the library reads a run's folder: its settings by name, its faults by file and line", {
  dir <- command_line_run(2, 4242)
  read <- velk_read(dir)
  expect_equal(read$settings[c("min_votes", "lopsided_cutoff", "sharpening_passes", "iterations")],
               list(min_votes = 20L, lopsided_cutoff = 0.025, sharpening_passes = 5L, iterations = 10L))
  expect_equal(read$settings$polarity, c(42L, 42L))
  # The older names read the same settings, also of an object stored with them.
  expect_equal(read$settings[c("minvotes", "lop", "sharpen")], list(minvotes = 20L, lop = 0.025, sharpen = 5L))
  stored <- read
  stored$settings <- list(dims = 2L, minvotes = 20L, lop = 0.025, iterations = 10L, sharpen = 5L)
  expect_equal(summary(stored)[c("min_votes", "lopsided_cutoff")], list(min_votes = 20L, lopsided_cutoff = 0.025))
  # The values as the result file prints them, to the digit.
  expect_equal(read$legislators$coord1D, round(read$legislators$coord1D, 3))
  expect_equal(read$eigenvalues, round(read$eigenvalues, 4))

  faults <- list(
    list(file = "VELK25.DAT", change = function(t) c(" 21 DECEMBER  2026  10.17.42.00.", t[-1]), says = "VELK25.DAT:1: the result file is of another run"),
    list(file = "VELKSTRT_2006.DAT", change = function(t) sub("   10   36", "    9   36", t),
         says = "VELKSTRT_2006.DAT:3: nIterations \\(columns 11-15\\) is '9'"),
    list(file = "VELK21.DAT", change = function(t) t[seq_len(8)], says = "VELK21.DAT: has no closing records"))
  for (f in faults) {
    bad <- scratch()
    file.copy(list.files(dir, full.names = TRUE), bad)
    path <- file.path(bad, f$file)
    writeLines(f$change(readLines(path)), path)
    expect_error(velk_read(bad), f$says, class = "velk_input_error", info = f$file)
  }
})
