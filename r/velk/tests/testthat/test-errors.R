# Bad input and library refusals are R errors of class velk_input_error
# with one line that says what is wrong; the session goes on after them.

test_that("bad votes, options and polarity legislators are R errors naming the fault", {
  v <- small_votes()
  bad_code <- v
  bad_code[4, 7] <- 12
  cases <- list(
    list(quote(velk(bad_code)), 'x\\[4, 7\\] \\("DAVIS", roll call "rc7"\\): expected a vote code from 0 to 9, got 12'),
    list(quote(velk(list(1, 2))), "x: expected a pscl rollcall object or a numeric, logical or character matrix"),
    list(quote(velk(v, dims = 26)), "options: dimensions: expected 1 to 25, got 26"),
    list(quote(velk(v, dims = 1.5)), "dims: expected a whole number"),
    list(quote(velk(v, lopsided_cutoff = 0.5)),
         "options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got 0.5"),
    list(quote(velk(v, dims = "2")), 'dims: expected a number, got "2"'),
    list(quote(velk(v, seed = 0)), "options: seed: expected 1 to 2147483646, got 0"),
    list(quote(velk(v, seed = 2.5)), "seed: expected a whole number, got 2.5"),
    # The thread bound is the library's (velk::maxThreads), in its words;
    # R only asks for a whole number.
    list(quote(velk(v, threads = -1)), "options: threads: expected 0 \\(the default\\) or a thread count from 1 to [0-9]+, got -1"),
    list(quote(velk(v, threads = 1e6)), "options: threads: expected a thread count from 1 to [0-9]+ on this machine .*, got 1000000"),
    list(quote(velk(v, threads = 1.5)), "threads: expected a whole number, got 1.5"),
    list(quote(velk(v, min_votes = 5, polarity = "smith")), "polarity: no legislator's name contains 'smith'"),
    list(quote(velk(v, min_votes = 5, polarity = "a")),
         "polarity: 'a' names 7 legislators \\(ADAMS; BAKER; CLARK; DAVIS; EVANS; GRANT; \\.\\.\\.\\); give more"),
    list(quote(velk(v, min_votes = 5, polarity = 11)), "polarity: expected a row number from 1 to 10, got 11"),
    list(quote(velk(v, min_votes = 5, polarity = c("adams", "jones"))),
         'polarity: legislator 10 \\("JONES"\\) was removed by screening \\(a legislator needs more than 5 yea and nay votes\\)'),
    # The library's own refusal, as it words it.
    list(quote(velk(v, min_votes = 14)),
         "votes: screening kept no legislator \\(each needs more than 14 yea and nay votes\\); nothing to scale"),
    list(quote(velk(v, lopsided_cutoff = 0.45)), "nothing to scale")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = "velk_input_error", info = deparse(case[[1]]))
  expect_s3_class(velk(v, dims = 1, min_votes = 5), "velk")
  expect_s3_class(velk(v, dims = 1, min_votes = 5, threads = 0), "velk")  # 0: the library's default
})

test_that("a rollcall value that is none of its codes is named with its cell", {
  skip_if_not_installed("pscl")
  v <- small_votes()
  rc <- pscl::rollcall(v, yea = 1, nay = 6, missing = 9, notInLegis = 0,
                       legis.names = rownames(v), vote.names = colnames(v))
  rc$votes[2, 3] <- 5  # pscl's constructor would refuse it; a later edit may not
  expect_error(velk(rc), 'x\\$votes\\[2, 3\\] \\("BAKER", roll call "rc3"\\): 5 is none of the rollcall\'s codes \\(yea 1; nay 6; missing 9; notInLegis 0\\)',
               class = "velk_input_error")
})

test_that("the settings' defaults are the library's, and their older names still work with a warning", {
  used <- velk:::.velk_options(list())
  expect_equal(used[c("dims", "iterations", "min_votes", "sharpening_passes")],
               list(dims = 2L, iterations = 10L, min_votes = 20L, sharpening_passes = 5L))
  expect_equal(used$lopsided_cutoff, 0.025, tolerance = 1e-7)
  v <- small_votes()
  cases <- list(list(older = list(minvotes = 6), newer = list(min_votes = 6)),
                list(older = list(lop = 0.1), newer = list(lopsided_cutoff = 0.1)),
                list(older = list(sharpen = 2), newer = list(sharpening_passes = 2)))
  for (case in cases) {
    base <- list(dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
    newer <- do.call(velk, c(list(v), utils::modifyList(base, case$newer)))
    older_name <- names(case$older)
    expect_warning(older <- do.call(velk, c(list(v), base[setdiff(names(base), names(case$newer))], case$older)),
                   paste0(older_name, " is an older name of ", names(case$newer)))
    expect_equal(older$legislators, newer$legislators, info = older_name)
    expect_equal(older$settings, newer$settings, info = older_name)
  }
  expect_error(velk(v, min_votes = 5, minvotes = 5), "min_votes and minvotes: give one of them",
               class = "velk_input_error")
})
