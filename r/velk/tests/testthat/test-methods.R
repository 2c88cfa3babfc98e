# The methods of a velk object beside print, summary and plot: the fit
# prints as the run log gives it; coef() and as.data.frame() give the
# estimates and the tables; fitted() and residuals() say why there are none.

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
  expect_error(fitted(fit), "fitted: velk gives no predicted vote for each legislator and roll call",
               class = "velk_error")
  expect_error(residuals(fit), "residuals: velk gives no predicted vote", class = "velk_error")
})
