# velk_place_rollcalls(), velk_place_legislators() and velk_turn(): the
# run's own roll calls and legislators placed against it do as well as its
# records, a known turn is found again, and bad input is an R error.

test_that("the run's own roll calls and legislators do as well as its records", {
  fit <- velk(senate109, polarity = 42, seed = 4711, threads = 2)
  placed <- velk_place_rollcalls(fit, senate109, threads = 2)
  kept <- fit$rollcalls$kept
  expect_true(all(placed$placed[kept]))
  expect_true(all(placed$errors[kept] <= fit$rollcalls$errors[kept]))
  expect_lte(sum(placed$errors[kept]), sum(fit$rollcalls$errors[kept]))
  expect_equal(unname(attr(placed, "fit")["errors"]), sum(placed$errors, na.rm = TRUE))

  members <- velk_place_legislators(fit, senate109, threads = 2)
  expect_true(all(members$placed))
  expect_lte(sum(members$errors), sum(fit$legislators$errors))
})

test_that("a known turn is found again and changes no count", {
  fit <- velk(senate109, polarity = 42, seed = 4711, threads = 2)
  reference <- data.frame(name = fit$legislators$name, a = fit$legislators$coord2D, b = fit$legislators$coord1D)
  turned <- velk_turn(fit, reference)
  turn <- attr(turned, "turn")
  expect_true(turn$reflected)
  expect_equal(turn$shared, 102L)
  expect_equal(unname(turn$rotation), matrix(c(0, 1, 1, 0), 2), tolerance = 1e-6)
  expect_gt(min(turn$correlation), 0.99999)
  expect_equal(turned$legislators$coord1D, fit$legislators$coord2D, tolerance = 1e-6)
  expect_equal(turned$rollcalls$errors, fit$rollcalls$errors)
  expect_true(all(turned$rollcalls$normal1D >= 0, na.rm = TRUE))
})

test_that("bad input is an R error of the library's class", {
  fit <- velk(senate109, polarity = 42, seed = 4711, threads = 2)
  strangers <- senate109
  names <- if (is.null(senate109$legis.names)) rownames(senate109$votes) else senate109$legis.names
  strangers$legis.names <- paste0("Z", names)
  expect_error(velk_place_rollcalls(fit, strangers), "no row of the votes is a legislator",
               class = "velk_input_error")
  expect_error(velk_turn(fit, data.frame(name = fit$legislators$name, a = fit$legislators$coord1D)),
               "2 dimensions and the reference 1", class = "velk_input_error")
  expect_error(velk_turn(fit, "nothing"), "expected a \"velk\" object or a data frame", class = "velk_input_error")
  # The seed's range and the thread bound are the library's, in its words.
  for (case in list(list(quote(velk_place_rollcalls(fit, senate109, seed = 0)), "options: seed: expected 1 to 2147483646, got 0"),
                    list(quote(velk_place_legislators(fit, senate109, seed = 2^31)), "options: seed: expected 1 to 2147483646, got 2147483648"),
                    list(quote(velk_place_rollcalls(fit, senate109, threads = 1e6)), "threads: expected a thread count from 1 to [0-9]+ on this machine"),
                    list(quote(velk_place_legislators(fit, senate109, seed = 1.5)), "seed: expected a whole number, got 1.5")))
    expect_error(eval(case[[1]]), case[[2]], class = "velk_input_error", info = deparse(case[[1]]))
})

test_that("a warm start goes on from the fit on any thread count", {
  earlier <- velk(senate109, iterations = 3, seed = 5, threads = 2)
  cold <- velk(senate109, iterations = 6, seed = 5, threads = 2)
  warm1 <- velk(senate109, iterations = 3, seed = 5, threads = 1, start = earlier)
  warm3 <- velk(senate109, iterations = 3, seed = 5, threads = 3, start = earlier)
  expect_identical(warm1$legislators, warm3$legislators)
  expect_identical(warm1$rollcalls, warm3$rollcalls)
  # Three more iterations from three fit about as well as six from the eigen start.
  expect_lte(warm1$fit[["errors"]], cold$fit[["errors"]] * 1.01)
  expect_false(identical(warm1$legislators$coord1D, cold$legislators$coord1D))
  expect_error(velk(senate109, start = "earlier.csv"), "velk", class = "velk_error")
})
