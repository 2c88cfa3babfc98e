# Screening: every row of the input is in the result, the removed ones
# marked and empty.

test_that("screened-out legislators and roll calls are present with NA results", {
  for (dims in 1:2) {
    fit <- velk(small_votes(), dims = dims, min_votes = 5, lopsided_cutoff = 0.05, seed = 3)
    l <- fit$legislators
    r <- fit$rollcalls
    expect_equal(nrow(l), 10)
    expect_equal(nrow(r), 14)
    expect_equal(l$kept, c(rep(TRUE, 9), FALSE))  # JONES has three votes
    expect_equal(r$kept, c(rep(TRUE, 13), FALSE))  # rc14 is unanimous
    results <- setdiff(names(l), c("name", "kept"))
    expect_true(all(is.na(l[10, results])))
    expect_false(anyNA(l[1:9, results]))
    results <- setdiff(names(r), c("name", "kept"))
    expect_true(all(is.na(r[14, results])))
    expect_false(anyNA(r[1:13, results]))
    expect_equal(sum(l$errors, na.rm = TRUE), fit$fit[["errors"]])
  }
})
