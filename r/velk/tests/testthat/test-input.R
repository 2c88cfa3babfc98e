# The forms of input: a pscl rollcall object with its own codes, a digit
# matrix, a logical, a 0-1 and a character matrix of words all give the same
# scaling of the same votes, with the input's names and columns carried into
# the result; the words are Python's; the bundled Senate masks nothing of
# pscl's.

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

  fit <- velk(rc, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  plain <- velk(digits, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, polarity = 2)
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
  expect_equal(velk(digits, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)$settings$polarity, c(1L, 1L))
})

test_that("digit, logical, 0-1 and word matrices of the same votes scale alike", {
  digits <- small_votes()
  yea <- digits %in% 1:3
  nay <- digits %in% 4:6
  logical <- matrix(ifelse(yea, TRUE, ifelse(nay, FALSE, NA)), nrow(digits),
                    dimnames = dimnames(digits))
  zero_one <- logical + 0
  words <- matrix("", nrow(digits), ncol(digits), dimnames = dimnames(digits))
  spelt <- list("1" = c("Yea", " yes", "AYE", "1.0"), "6" = c("nay", "No ", "6", "N"),
                "9" = c("present", "NV", NA), "0" = c("", "NA", "."))
  for (code in names(spelt))
    words[digits == as.integer(code)] <- rep_len(spelt[[code]], sum(digits == as.integer(code)))
  expected <- velk(digits, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  for (x in list(logical, zero_one, words)) {
    got <- velk(x, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
    expect_equal(got$legislators, expected$legislators)
    expect_equal(got$rollcalls, expected$rollcalls)
  }
  # A matrix without names numbers its rows and columns.
  bare <- velk(unname(digits), dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  expect_equal(bare$legislators$name, as.character(1:10))
  expect_equal(bare$rollcalls$name, as.character(1:14))
})

test_that("a word that is no vote is named with its cell", {
  v <- matrix(c("yea", "nay", "Yea", "maybe"), 2, dimnames = list(c("A", "B"), c("v1", "v2")))
  expect_error(velk(v), 'x\\[2, 2\\] \\("B", roll call "v2"\\): expected a digit 0-9, a vote word \\(yea, nay, not voting, paired yea, absent, abstain, \\.\\.\\.: velk-import --help lists them\\), or a missing value, got "maybe"',
               class = "velk_input_error")
})

test_that("the words R reads are the library's one table, velk-import's and Python's", {
  # Every word of the table gives its digit, in capitals too (its ASCII words).
  table <- velk:::.velk_vote_words()
  expect_setequal(table$digit, c(1:6, 9L))
  for (k in seq_along(table$digit)) {
    words <- trimws(strsplit(table$words[k], ",")[[1]])
    ascii <- words[!grepl("[^ -~]", words)]
    expect_equal(velk:::text_codes(c(words, toupper(ascii))), rep(table$digit[k], length(words) + length(ascii)),
                 info = table$words[k])
  }
  probes <- c(" yes ", "AYE", "Not Voting", "N.V.", "paired-yea", "", "  ", "NA", "nan", ".", "NULL", NA, "0", "7",
              "1.0", "6.00", "\t6\t", "1.5", "10", "yeas", "maybe", "-1", "9.", "1.0.0")
  codes <- c(1L, 1L, 9L, 9L, 2L, 0L, 0L, 0L, 0L, 0L, 0L, NA, 0L, 7L,
             1L, 6L, 6L, -1L, -1L, -1L, -1L, -1L, -1L, -1L)
  expect_equal(velk:::text_codes(probes), codes)
  # A missing cell is a missing vote however it is written: R's NA, a blank.
  v <- small_votes()
  words <- matrix(as.character(v), nrow(v), dimnames = dimnames(v))
  words[v == 0] <- ""
  digits_na <- v
  digits_na[v == 0] <- NA
  expected <- velk(v, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  for (x in list(words, digits_na))
    expect_equal(velk(x, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)$legislators, expected$legislators)
})

test_that("attaching velk masks nothing of pscl's, whose s109 velk scales as well", {
  skip_if_not_installed("pscl")
  ours <- c(getNamespaceExports("velk"), utils::data(package = "velk")$results[, "Item"])
  theirs <- c(getNamespaceExports("pscl"), utils::data(package = "pscl")$results[, "Item"])
  expect_equal(intersect(ours, theirs), character(0))
  e <- new.env()
  utils::data("s109", package = "pscl", envir = e)
  fit <- velk(e$s109, dims = 1)
  expect_equal(sum(fit$rollcalls$kept), sum(velk(senate109, dims = 1)$rollcalls$kept))
})

test_that("the tables' row names are the names, made unique", {
  v <- small_votes()
  rownames(v)[c(2, 3)] <- c("ADAMS", "")
  fit <- velk(v, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  expect_equal(rownames(fit$legislators), c("ADAMS", "ADAMS.1", "3", rownames(v)[4:10]))
  expect_equal(rownames(fit$rollcalls), colnames(v))
  expect_equal(fit$legislators["DAVIS", "errors"], fit$legislators$errors[4])
  read <- velk_read(system.file("extdata", "s109-run", package = "velk"), export = "")
  expect_equal(rownames(read$legislators), read$legislators$name)
  expect_equal(rownames(read$rollcalls), read$rollcalls$name)
})

test_that("the seed alone fixes the result; set.seed and the thread count do not", {
  set.seed(1)
  a <- velk(senate109, iterations = 2, seed = 31, threads = 1)
  set.seed(2)
  b <- velk(senate109, iterations = 2, seed = 31, threads = 3)
  a$call <- b$call <- NULL
  expect_identical(a, b)
  # Without a seed one is drawn from the clock and reported; given back, it
  # gives the same result.
  c <- velk(senate109, iterations = 1)
  expect_true(c$seed >= 1 && c$seed <= 2147483646)
  d <- velk(senate109, iterations = 1, seed = c$seed)
  c$call <- d$call <- NULL
  expect_identical(c, d)
})

test_that("the shipped Senate is the project's example", {
  lines <- readLines(example_file("s109.vot"))
  expect_equal(rownames(senate109$votes), sub(" +$", "", substr(lines, 1, 36)))
  codes <- do.call(rbind, lapply(strsplit(substring(lines, 37), ""), as.integer))
  expect_equal(unname(senate109$votes), codes)
  members <- read.csv(example_file("members.csv"), stringsAsFactors = FALSE)
  expect_equal(senate109$legis.data$party, members$party)
})

test_that("the polarity legislators fix the orientation", {
  v <- small_votes()
  # EVANS, the centrist, is the one far off the first dimension: the sign of
  # his second coordinate shows the second polarity legislator at work.
  cases <- list(list(c("ADAMS", "evans"), c(1, 5)), list(c("irwin", "EVANS"), c(9, 5)),
                list("hall", 8))
  for (p in cases) {
    by_name <- velk(v, min_votes = 5, lopsided_cutoff = 0.05, seed = 7, polarity = p[[1]])
    by_row <- velk(v, min_votes = 5, lopsided_cutoff = 0.05, seed = 7, polarity = p[[2]])
    expect_equal(by_name$legislators, by_row$legislators)
    rows <- rep(p[[2]], length.out = 2)
    expect_equal(by_name$settings$polarity, as.integer(rows))
    expect_lte(by_name$legislators$coord1D[rows[1]], 0)
    # A point on the first dimension may end a rounding away from zero.
    expect_gte(by_name$legislators$coord2D[rows[2]], -1e-6)
  }
  left <- velk(v, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, polarity = "adams")$legislators$coord1D
  right <- velk(v, dims = 1, min_votes = 5, lopsided_cutoff = 0.05, polarity = "irwin")$legislators$coord1D
  expect_true(left[1] < left[9] && right[1] > right[9])
})

test_that("the parties' sides and the default orientation are the library's", {
  expect_equal(velk:::.velk_group_side(c("D", " republican", "100", "Dem", "I", NA, "200")),
               c("D", "R", "D", "D", "", "", "R"))
  # A party column orients by its first kept Democrat, whatever its case.
  skip_if_not_installed("pscl")
  v <- small_votes()
  party <- c("r", "Democrat", "D", "D", "D", "R", "R", "R", "R", "D")
  rc <- pscl::rollcall(v, yea = 1, nay = 6, missing = 9, notInLegis = 0, legis.names = rownames(v),
                       vote.names = colnames(v), legis.data = data.frame(party = party))
  fit <- velk(rc, dims = 1, min_votes = 5, lopsided_cutoff = 0.05)
  expect_equal(fit$settings$polarity, c(2L, 2L))
  expect_lte(fit$legislators$coord1D[2], 0)
})
