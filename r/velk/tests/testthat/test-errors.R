# Bad input and library refusals are R errors of class velk_input_error
# with one line that says what is wrong; the session goes on after them.

test_that("bad votes, options and polarity legislators are R errors naming the fault", {
  v <- small_votes()
  bad_code <- v
  bad_code[4, 7] <- 12
  cases <- list(
    list(quote(velk(bad_code)), 'x\\[4, 7\\] \\("DAVIS", roll call "rc7"\\): expected a vote code from 0 to 9, got 12'),
    list(quote(velk(list(1, 2))), "x: expected a pscl rollcall object or a numeric, logical or character matrix"),
    list(quote(velk(v, dims = 26)), "dims: expected a whole number from 1 to 25, got 26"),
    list(quote(velk(v, dims = 1.5)), "dims: expected a whole number"),
    list(quote(velk(v, lop = 0.5)), "lop: expected a minority share from 0 to below 0.5"),
    list(quote(velk(v, seed = 0)), "seed: expected a whole number from 1 to 2147483646, got 0"),
    list(quote(velk(v, threads = 0)), "threads: expected a whole number from 1"),
    list(quote(velk(v, minvotes = 5, polarity = "smith")), "polarity: no legislator's name contains 'smith'"),
    list(quote(velk(v, minvotes = 5, polarity = "a")),
         "polarity: 'a' names 7 legislators \\(ADAMS; BAKER; CLARK; DAVIS; EVANS; GRANT; \\.\\.\\.\\); give more"),
    list(quote(velk(v, minvotes = 5, polarity = 11)), "polarity: expected a row number from 1 to 10, got 11"),
    list(quote(velk(v, minvotes = 5, polarity = c("adams", "jones"))),
         'polarity: legislator 10 \\("JONES"\\) was removed by screening \\(a legislator needs more than 5 yea and nay votes\\)'),
    # The library's own refusal, as it words it.
    list(quote(velk(v, minvotes = 14)),
         "votes: screening kept no legislator \\(each needs more than 14 yea and nay votes\\); nothing to scale"),
    list(quote(velk(v, lop = 0.45)), "nothing to scale")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = "velk_input_error", info = deparse(case[[1]]))
  expect_s3_class(velk(v, dims = 1, minvotes = 5), "velk")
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
