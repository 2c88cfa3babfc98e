# velk(..., start = fit) against the library: the example's warm start gives,
# value for value, the library's own reference in tests/data/warm-start-s109
# (which the library's tests keep equal to what
# velk::scale(votes, options, start) gives), so R, Python and C++ agree.

reference_table <- function(name) {
  root <- Sys.getenv("VELK_SOURCE_DIR")
  path <- file.path(root, "tests", "data", "warm-start-s109", name)
  need(nzchar(root) && file.exists(path), paste0("tests/data/warm-start-s109/", name, " (VELK_SOURCE_DIR)"))
  utils::read.csv(path, stringsAsFactors = FALSE, na.strings = "")
}

# The same single-precision number: the library's values are floats, and
# two floats differ by at least one part in 2^24 of their size.
expect_same_floats <- function(ours, theirs, what) {
  expect_identical(is.na(ours), is.na(theirs), label = what)
  apart <- abs(ours - theirs) > 2^-26 * abs(theirs)
  expect_false(any(apart, na.rm = TRUE), label = paste(what, "differs at row", which(apart)[1]))
}

test_that("a warm start gives the library's numbers on any thread count", {
  earlier <- velk(senate109, iterations = 3, seed = 4321, polarity = 42, threads = 2)
  legislators <- reference_table("legislators.csv")
  rollcalls <- reference_table("rollcalls.csv")
  fit <- reference_table("fit.csv")
  kept <- rollcalls$kept == 1
  for (threads in c(1, 3)) {
    warm <- velk(senate109, iterations = 3, seed = 4321, polarity = 42, threads = threads, start = earlier)
    l <- warm$legislators
    expect_identical(l$name, legislators$name)
    expect_identical(l$kept, legislators$kept == 1)
    expect_same_floats(l$coord1D, legislators$dim1, "coord1D")
    expect_same_floats(l$coord2D, legislators$dim2, "coord2D")
    expect_equal(l$errors, legislators$errors)
    r <- warm$rollcalls
    expect_identical(r$kept, kept)
    expect_same_floats(r$normal1D[kept], rollcalls$normal1[kept], "normal1D")
    expect_same_floats(r$normal2D[kept], rollcalls$normal2[kept], "normal2D")
    expect_same_floats(r$cut[kept], rollcalls$cut[kept], "cut")
    expect_equal(r$errors[kept], rollcalls$errors[kept])
    expect_equal(unname(warm$fit[c("errors", "votes")]), c(fit$errors, fit$votes))
    expect_same_floats(unname(warm$fit[c("correct", "apre")]), c(fit$correct, fit$apre), "fit")
  }
})
