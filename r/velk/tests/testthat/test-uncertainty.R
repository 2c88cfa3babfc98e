# velk_bootstrap() and velk_restarts() against velk-boot: the same master
# seed gives the summaries velk-boot run writes for a command-line run of
# the example, value for value; the thread count changes nothing; bad
# arguments are R errors.

# velk-boot on a command-line run of the example; its summary tables.
boot_tables <- function(dims, replicates, restarts, seed, method, env = parent.frame()) {
  dir <- command_line_run(dims, seed, env)
  boot <- program("VELK_BOOT", "velk-boot")
  plan <- run_in(dir, boot, c("plan", ".", "--method", method, "--chambers", 2, "--chamber-replicates", 2,
                              "--replicates", replicates, "--restarts", restarts,
                              "--seed", seed, "-o", "boot"))
  expect_equal(plan$status, 0L, info = paste(plan$output, collapse = "\n"))
  done <- run_in(dir, boot, c("run", "boot"))
  expect_equal(done$status, 0L, info = paste(done$output, collapse = "\n"))
  read <- function(name) read.csv(file.path(dir, "boot", name), stringsAsFactors = FALSE)
  list(dir = dir, intervals = read("intervals.csv"), restarts = read("restarts.csv"),
       replicates = read("replicates.csv"), spread = read("rollcall_spread.csv"))
}

test_that("the bootstrap of the example is velk-boot's, in one and two dimensions", {
  # The calibrated bootstrap on two planted chambers of two replicates.
  for (case in list(list(dims = 2, replicates = 3, restarts = 2, seed = 77, method = "rollcalls"),
                    list(dims = 1, replicates = 8, restarts = 1, seed = 5, method = "rollcalls"),
                    list(dims = 2, replicates = 3, restarts = 1, seed = 77, method = "calibrated"))) {
    d <- case$dims
    files <- boot_tables(d, case$replicates, case$restarts, case$seed, case$method)
    fit <- velk_bootstrap(senate109, replicates = case$replicates, restarts = case$restarts,
                          dims = d, polarity = 42, method = case$method, chambers = 2, chamber_replicates = 2,
                          seed = case$seed)
    expect_equal(fit$method, case$method)
    expect_s3_class(fit, "velk")
    expect_equal(fit$master_seed, case$seed)
    iv <- files$intervals
    l <- fit$legislators
    columns <- c("replicates", paste0(c("se", "lo", "hi"), rep(seq_len(d), each = 3)),
                 if (d == 1) c("rank_lo", "rank_hi"))
    after <- which(names(l) == if (d == 1) "rank" else "distance")
    expect_equal(names(l)[after + seq_along(columns)], columns)
    # Doubles are written as the shortest text that reads back to them.
    for (column in columns)
      expect_identical(as.numeric(l[[column]]), as.numeric(iv[[column]]), info = column)
    for (k in seq_len(d))  # the estimates are floats, written as such
      expect_equal(l[[paste0("coord", k, "D")]], iv[[paste0("dim", k)]], tolerance = 1e-7)

    r <- fit$restarts
    expect_equal(r$errors, files$restarts$errors)
    expect_identical(r$mean_distance, as.numeric(files$restarts$mean_distance))
    expect_equal(r$kept, files$restarts$kept)
    expect_equal(fit$seed, r$seed[r$kept])
    expect_equal(unname(fit$fit[["errors"]]), r$errors[r$kept])

    b <- fit$replicates
    expect_equal(names(b), names(files$replicates))
    for (column in c("seed", "errors", "votes", "placed", "shared", "reflected"))
      expect_equal(b[[column]], files$replicates[[column]], info = column)
    expect_identical(b$rms_distance, as.numeric(files$replicates$rms_distance))
    expect_equal(b$correct, files$replicates$correct, tolerance = 1e-7)

    spread <- fit$rollcalls[, names(files$spread)[-(1:2)]]
    for (column in names(spread))
      expect_identical(as.numeric(spread[[column]]), as.numeric(files$spread[[column]]), info = column)

    # A one-dimensional run draws no random number: the kept restart is the
    # run, so the intervals are beside it, and velk-export carries them, at
    # the three decimals of the run's own columns.
    if (d == 1) {
      read <- velk_read(files$dir)
      for (column in columns) {
        a <- as.numeric(read$legislators[[column]])
        b <- as.numeric(l[[column]])
        expect_identical(is.na(a), is.na(b), info = column)
        expect_true(all(abs(a - b) <= 5e-4 + 1e-12, na.rm = TRUE), info = column)
      }
    }
  }
})

test_that("the thread count changes nothing; restart 1 is the plain run with the seed", {
  v <- small_votes()
  a <- velk_bootstrap(v, replicates = 6, restarts = 3, min_votes = 5, lopsided_cutoff = 0.05, method = "rollcalls",
                      seed = 11, threads = 1)
  b <- velk_bootstrap(v, replicates = 6, restarts = 3, min_votes = 5, lopsided_cutoff = 0.05, method = "rollcalls",
                      seed = 11, threads = 3)
  a$call <- b$call <- NULL
  expect_identical(a, b)
  expect_true(all(is.na(a$legislators[10, c("replicates", "se1", "lo2", "hi2")])))  # JONES: screened out
  expect_false(anyNA(a$legislators[1:9, c("replicates", "se1", "lo2", "hi2")]))

  r1 <- velk_restarts(v, n = 4, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, seed = 11, threads = 1)
  r2 <- velk_restarts(v, n = 4, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, seed = 11, threads = 2)
  r1$call <- r2$call <- NULL
  expect_identical(r1, r2)
  plain <- velk(v, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, seed = 11)
  expect_equal(r1$restarts$seed[1], 11)
  expect_equal(r1$restarts$errors[1], unname(plain$fit[["errors"]]))
  expect_equal(names(r1$restarts), c("restart", "seed", "errors", "votes", "correct", "apre",
                                     "mean_distance", "max_distance", "kept"))
  expect_null(r1$replicates)
  expect_false("se1" %in% names(r1$legislators))
})

test_that("the calibrated bootstrap is the default, the same at any thread count, and holds the plain intervals", {
  calibrated <- function(threads)
    velk_bootstrap(senate109, replicates = 4, dims = 1, chambers = 2, chamber_replicates = 3, seed = 3,
                   threads = threads)
  a <- calibrated(1)
  b <- calibrated(3)
  a$call <- b$call <- NULL
  expect_identical(a, b)
  expect_equal(a$method, "calibrated")
  expect_equal(a$calibration$chambers, 2L)
  expect_gte(a$calibration$rank_factor, 1)
  plain <- velk_bootstrap(senate109, replicates = 4, dims = 1, method = "rollcalls", seed = 3, threads = 3)
  expect_equal(plain$method, "rollcalls")
  expect_null(plain$calibration)
  l <- a$legislators
  p <- plain$legislators
  expect_identical(l$rank, p$rank)
  expect_true(all(l$rank_lo <= p$rank_lo & l$rank_hi >= p$rank_hi, na.rm = TRUE))
  expect_true(any(l$rank_hi - l$rank_lo > p$rank_hi - p$rank_lo, na.rm = TRUE))
  expect_true(any(grepl("calibrated bootstrap: 4 replicates", capture.output(print(a)), fixed = TRUE)))
})

test_that("bad arguments are R errors naming the fault", {
  v <- small_votes()
  cases <- list(
    list(quote(velk_bootstrap(v, replicates = 0)), "replicates: expected a whole number 1 or more, got 0"),
    list(quote(velk_bootstrap(v, restarts = 1.5)), "restarts: expected a whole number 1 or more, got 1.5"),
    list(quote(velk_bootstrap(v, method = "plain")), "method: expected rollcalls or calibrated, got \"plain\""),
    list(quote(velk_bootstrap(v, method = 2)), "method: expected \"rollcalls\" or \"calibrated\""),
    list(quote(velk_bootstrap(v, chambers = 0)), "chambers: expected a whole number 1 or more, got 0"),
    list(quote(velk_bootstrap(v, chamber_replicates = 1)), "chamber_replicates: expected a whole number 2 or more"),
    list(quote(velk_restarts(v, n = -1)), "n: expected a whole number 1 or more, got -1"),
    list(quote(velk_restarts(v, n = 2, dimz = 2)),
         "...: 'dimz' is no setting of velk\\(\\); expected dims, polarity, min_votes, lopsided_cutoff, iterations, sharpening_passes"),
    list(quote(velk_bootstrap(v, 5, 1, 2)), "...: expected settings of velk\\(\\) by name"),
    list(quote(velk_bootstrap(v, replicates = 2, dims = 26)), "options: dimensions: expected 1 to 25, got 26"),
    list(quote(velk_bootstrap(v, replicates = 2, seed = 0)), "options: seed: expected 1 to 2147483646, got 0"),
    list(quote(velk_restarts(v, threads = -1)), "threads: expected a thread count from 1 to [0-9]+ on this machine, got -1"),
    list(quote(velk_bootstrap(v, threads = 1e6)), "threads: expected a thread count from 1 to [0-9]+ on this machine, got 1000000"),
    list(quote(velk_restarts("votes")), "x: expected a pscl rollcall object or a numeric, logical or character matrix"),
    list(quote(velk_bootstrap(v, replicates = 2, min_votes = 14)),
         "votes: screening kept no legislator")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = "velk_input_error", info = deparse(case[[1]]))
})
