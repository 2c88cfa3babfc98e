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
