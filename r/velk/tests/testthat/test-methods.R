# The methods of a velk object beside print, summary and plot: the fit
# prints as the run log gives it; coef() and as.data.frame() give the
# estimates and the tables; fitted() and residuals() the predicted votes and
# their misses.

test_that("the fit prints whole counts and shares, not scientific notation", {
  fit <- velk(senate109, iterations = 1, seed = 1)
  shown <- capture.output(print(fit$fit))
  expect_false(any(grepl("e[+-]", shown)))
  expect_match(shown[2], sprintf("^ *%d +%d +%.5f +%.5f *$", fit$fit[["errors"]], fit$fit[["votes"]],
                                 fit$fit[["correct"]], fit$fit[["apre"]]))
  expect_equal(unname(fit$fit[["votes"]]), 50884)
  unfitted <- velk(senate109, iterations = 0)
  expect_match(capture.output(print(unfitted$fit))[2], "^ *NA +NA +NA +NA *$")
})

test_that("print() shows the library's one-line summary, fitted or not", {
  cases <- list(
    list(velk(senate109, iterations = 1, seed = 1),
         "^velk: .*\n  2 dimensions; 102 of 102 legislators and [0-9]+ of 645 roll calls kept; [0-9]+ errors in 50884 votes \\([0-9.]+% correct, APRE 0\\.[0-9]{3}\\); seed 1; oriented by row [0-9]+ \\("),
    list(velk(senate109, iterations = 0, seed = 2),
         "\n  2 dimensions; 102 of 102 legislators and [0-9]+ of 645 roll calls kept; not fitted \\(no iteration was run\\); seed 2;"),
    list(velk(small_votes(), dims = 1, min_votes = 5, seed = 3, polarity = "adams"),
         "^velk: 1 dimension; 9 of 10 legislators and [0-9]+ of 14 roll calls kept; [0-9]+ errors in [0-9]+ votes .*; seed 3; oriented by row 1 \\(ADAMS\\)\n"))
  for (case in cases) {
    out <- paste(capture.output(print(case[[1]])), collapse = "\n")
    expect_match(out, case[[2]])
    expect_false(grepl("correct, APRE .*correct, APRE", out))  # the fit is given once
  }
})

test_that("coef() and as.data.frame() give the estimates and the tables", {
  for (dims in 1:2) {
    fit <- velk(small_votes(), dims = dims, min_votes = 5, lopsided_cutoff = 0.05, seed = 3)
    l <- fit$legislators
    r <- fit$rollcalls
    points <- coef(fit)
    expect_equal(dim(points), c(10L, dims))
    expect_equal(dimnames(points), list(rownames(l), paste0("coord", seq_len(dims), "D")))
    expect_equal(unname(points[, 1]), l$coord1D)
    expect_true(all(is.na(points["JONES", ])))  # screened out
    planes <- coef(fit, what = "rollcalls")
    expect_equal(colnames(planes), if (dims == 1) "cut_rank" else c("cut", "normal1D", "normal2D"))
    expect_equal(rownames(planes), r$name)
    expect_identical(as.data.frame(fit), l)
    expect_identical(as.data.frame(fit, what = "rollcalls"), r)
  }
  expect_error(coef(fit, what = "votes"), 'what: expected "legislators" or "rollcalls", got "votes"',
               class = "velk_input_error")
})

test_that("fitted() gives the predicted votes, and residuals() misses that are the errors", {
  for (dims in 1:2) {
    fit <- velk(senate109, dims = dims, seed = 7)
    l <- fit$legislators
    r <- fit$rollcalls
    predicted <- fitted(fit)
    expect_equal(dimnames(predicted), list(rownames(l), rownames(r)))
    expect_true(all(predicted %in% c(0L, 1L, NA)))
    expect_true(all(is.na(predicted[, !r$kept])))
    misses <- residuals(fit, senate109)
    expect_true(all(misses %in% c(-1L, 0L, 1L, NA)))
    # Every kept roll call's misses are its errors; in one dimension its cut
    # on the coordinates (cut1D) gives them.
    expect_equal(unname(colSums(misses != 0, na.rm = TRUE)[r$kept]), r$errors[r$kept])
    expect_equal(sum(misses != 0, na.rm = TRUE), unname(fit$fit[["errors"]]))
  }
  expect_error(residuals(fit), "residuals: give the votes the fit was made from", class = "velk_input_error")
  expect_error(residuals(fit, small_votes()), "votes: expected 102 legislators and 645 roll calls",
               class = "velk_input_error")
})

test_that("the members arithmetic is one argument, the library's, recorded in the settings", {
  ours <- velk(senate109, iterations = 2, seed = 5, arithmetic = "members")
  literal <- velk(senate109, iterations = 2, seed = 5)
  expect_identical(ours$settings$arithmetic, "members")
  expect_identical(literal$settings$arithmetic, "literal")
  # The 109th Senate has abstentions: the planes are fitted to other legislators.
  expect_false(identical(ours$legislators$coord2D, literal$legislators$coord2D))
  for (bad in list("fast", 1, c("members", "literal")))
    expect_error(velk(senate109, arithmetic = bad), "arithmetic", class = "velk_error")
})
