# The forms of input: a pscl rollcall object with its own codes, a digit
# matrix, a logical and a 0-1 matrix all give the same scaling of the same
# votes, with the input's names and columns carried into the result.

test_that("a rollcall object with its own codes round-trips names, codes and its data", {
  skip_if_not_installed("pscl")
  digits <- small_votes()
  own <- digits
  own[digits %in% 1:3] <- 11   # yea
  own[digits %in% 4:6] <- 22   # nay
  own[digits == 9] <- NA       # missing
  own[digits == 0] <- 44       # not in the legislature
  legis <- data.frame(party = c("R", "D", "D", "D", "D", "R", "R", "R", "R", "R"),
                      seat = factor(letters[1:10]),
                      row.names = rownames(digits))
  votes <- data.frame(date = as.Date("2005-01-04") + 0:13, row.names = colnames(digits))
  rc <- pscl::rollcall(unname(own), yea = 11, nay = 22, missing = NA, notInLegis = 44,
                       legis.names = rownames(digits), vote.names = colnames(digits),
                       legis.data = legis, vote.data = votes, desc = "small chamber")

  fit <- velk(rc, dims = 1, minvotes = 5, lop = 0.05)
  plain <- velk(digits, dims = 1, minvotes = 5, lop = 0.05, polarity = 2)
  expect_equal(fit$legislators$name, rownames(digits))
  expect_equal(fit$rollcalls$name, colnames(digits))
  expect_equal(fit$legislators$party, legis$party)
  expect_equal(fit$legislators$seat, legis$seat)
  expect_equal(fit$rollcalls$date, votes$date)
  expect_equal(fit$title, "small chamber")
  # The codes meant the same votes: the same scaling, and yeas and nays
  # counted from the object's own codes among the kept legislators.
  expect_equal(fit$legislators[names(plain$legislators)], plain$legislators)
  expect_equal(fit$rollcalls[names(plain$rollcalls)], plain$rollcalls)
  kept <- fit$legislators$kept
  k <- fit$rollcalls$kept
  expect_equal(fit$rollcalls$yeas[k], unname(colSums(own[kept, k] == 11, na.rm = TRUE)))
  expect_equal(fit$rollcalls$nays[k], unname(colSums(own[kept, k] == 22, na.rm = TRUE)))
  # By default the first kept Democrat fixes the polarity, as velk-import
  # chooses; a matrix without a party column takes the first kept row.
  expect_equal(fit$settings$polarity, c(2L, 2L))
  expect_equal(velk(digits, dims = 1, minvotes = 5, lop = 0.05)$settings$polarity, c(1L, 1L))
})

test_that("digit, logical and 0-1 matrices of the same votes scale alike", {
  digits <- small_votes()
  yea <- digits %in% 1:3
  nay <- digits %in% 4:6
  logical <- matrix(ifelse(yea, TRUE, ifelse(nay, FALSE, NA)), nrow(digits),
                    dimnames = dimnames(digits))
  zero_one <- logical + 0
  expected <- velk(digits, dims = 1, minvotes = 5, lop = 0.05)
  for (x in list(logical, zero_one)) {
    got <- velk(x, dims = 1, minvotes = 5, lop = 0.05)
    expect_equal(got$legislators, expected$legislators)
    expect_equal(got$rollcalls, expected$rollcalls)
  }
  # A matrix without names numbers its rows and columns.
  bare <- velk(unname(digits), dims = 1, minvotes = 5, lop = 0.05)
  expect_equal(bare$legislators$name, as.character(1:10))
  expect_equal(bare$rollcalls$name, as.character(1:14))
})

test_that("the seed alone fixes the result; set.seed and the thread count do not", {
  set.seed(1)
  a <- velk(s109, iterations = 2, seed = 31, threads = 1)
  set.seed(2)
  b <- velk(s109, iterations = 2, seed = 31, threads = 3)
  a$call <- b$call <- NULL
  expect_identical(a, b)
  # Without a seed one is drawn from the clock and reported; given back, it
  # gives the same result.
  c <- velk(s109, iterations = 1)
  expect_true(c$seed >= 1 && c$seed <= 2147483646)
  d <- velk(s109, iterations = 1, seed = c$seed)
  c$call <- d$call <- NULL
  expect_identical(c, d)
})

test_that("the shipped Senate is the project's example", {
  lines <- readLines(example_file("s109.vot"))
  expect_equal(rownames(s109$votes), sub(" +$", "", substr(lines, 1, 36)))
  codes <- do.call(rbind, lapply(strsplit(substring(lines, 37), ""), as.integer))
  expect_equal(unname(s109$votes), codes)
  members <- read.csv(example_file("members.csv"), stringsAsFactors = FALSE)
  expect_equal(s109$legis.data$party, members$party)
})

test_that("the polarity legislators fix the orientation", {
  v <- small_votes()
  # EVANS, the centrist, is the one far off the first dimension: the sign of
  # his second coordinate shows the second polarity legislator at work.
  cases <- list(list(c("ADAMS", "evans"), c(1, 5)), list(c("irwin", "EVANS"), c(9, 5)),
                list("hall", 8))
  for (p in cases) {
    by_name <- velk(v, minvotes = 5, lop = 0.05, seed = 7, polarity = p[[1]])
    by_row <- velk(v, minvotes = 5, lop = 0.05, seed = 7, polarity = p[[2]])
    expect_equal(by_name$legislators, by_row$legislators)
    rows <- rep(p[[2]], length.out = 2)
    expect_equal(by_name$settings$polarity, as.integer(rows))
    expect_lte(by_name$legislators$coord1D[rows[1]], 0)
    # A point on the first dimension may end a rounding away from zero.
    expect_gte(by_name$legislators$coord2D[rows[2]], -1e-6)
  }
  left <- velk(v, dims = 1, minvotes = 5, lop = 0.05, polarity = "adams")$legislators$coord1D
  right <- velk(v, dims = 1, minvotes = 5, lop = 0.05, polarity = "irwin")$legislators$coord1D
  expect_true(left[1] < left[9] && right[1] > right[9])
})
