# Long data frames and Matrix sparse matrices into velk(): each form of the
# same votes gives the scaling of the matrix of those votes, in both
# arithmetics; a bad entry is one velk_input_error naming it.

# The bundled Senate's first 150 roll calls with five legislators not yet
# members of the first 40, and its cast votes (no 0) as a long table, each
# legislator's roll calls backwards (roll calls are sorted).
long_fixture <- function() {
  dense <- senate109$votes[, 1:150]
  dense[1:5, 1:40] <- 0L
  dense <- dense[rowSums(dense != 0) > 0, ]
  cells <- which(dense != 0, arr.ind = TRUE)
  cells <- cells[order(cells[, 1], -cells[, 2]), ]
  long <- data.frame(icpsr = 1000L + cells[, 1], bioname = rownames(dense)[cells[, 1]],
                     party = ifelse(cells[, 1] %% 2 == 0, "D", "R"), congress = 109L,
                     rollnumber = cells[, 2], cast_code = dense[cells], stringsAsFactors = FALSE)
  list(dense = dense, long = long)
}

test_that("long tables and sparse matrices give the scaling of the matrix of the same votes", {
  skip_if_not_installed("Matrix")
  f <- long_fixture()
  dense <- f$dense
  words <- c(`1` = "Yea", `6` = "Nay", `9` = "Not Voting")
  plain <- data.frame(Legislator = factor(f$long$bioname, levels = rownames(dense)), RollCall = f$long$rollnumber,
                      Vote = unname(words[as.character(f$long$cast_code)]))
  forms <- list(voteview = f$long, words = plain,
                dgC = Matrix::Matrix(dense, sparse = TRUE),
                dgT = methods::as(Matrix::Matrix(dense, sparse = TRUE), "TsparseMatrix"),
                dgR = methods::as(Matrix::Matrix(dense, sparse = TRUE), "RsparseMatrix"))
  for (arithmetic in c("literal", "members")) {
    expected <- velk(dense, iterations = 2, polarity = 42, seed = 29, arithmetic = arithmetic)
    for (form in names(forms)) {
      ours <- velk(forms[[form]], iterations = 2, polarity = 42, seed = 29, arithmetic = arithmetic)
      info <- paste(form, arithmetic)
      expect_equal(unclass(ours$fit), unclass(expected$fit), info = info)
      expect_equal(ours$legislators$name, rownames(dense), info = info)
      results <- setdiff(names(expected$legislators), "name")
      expect_equal(ours$legislators[results], expected$legislators[results], ignore_attr = TRUE, info = info)
      results <- setdiff(names(expected$rollcalls), "name")
      expect_equal(ours$rollcalls[results], expected$rollcalls[results], ignore_attr = TRUE, info = info)
    }
  }
  # The legislators' own columns come along; the party orients the run as
  # a rollcall object's does.
  ours <- velk(f$long, dims = 1, seed = 3)
  expect_equal(ours$legislators$icpsr, 1000L + seq_len(nrow(dense)))
  expect_equal(ours$settings$polarity, c(2L, 2L))
  expect_equal(ours$rollcalls$name[1:2], c("109-1", "109-2"))
})

test_that("bad entries of a long table or a sparse matrix are one error naming them", {
  skip_if_not_installed("Matrix")
  small <- data.frame(legislator = c("a", "a", "b", "b"), rollcall = c(1, 2, 1, 2), vote = c(1, 6, 6, 1))
  cases <- list(
    list(transform(small, vote = c("1", "6", "maybe", "1")), 'x\\[3, "vote"\\]: expected a digit 0-9'),
    list(transform(small, vote = c(1, 6, 12, 1)), 'x\\[3, "vote"\\]: expected a vote code from 0 to 9, got 12'),
    list(rbind(small, small[4, ]), "entry 4 \\(legislator 1, roll call 1\\): the cell is given twice"),
    list(transform(small, legislator = c("a", NA, "b", "b")), 'x\\[2, "legislator"\\]: expected a value, got NA'),
    list(transform(small, Vote = 1), "columns vote and Vote both name the vote; keep one"),
    list(Matrix::sparseMatrix(i = c(1, 2), j = c(1, 2), x = c(1, 12)), "x\\[2, 2\\].*got 12"),
    list(Matrix::sparseMatrix(i = c(1, 2), j = c(1, 2), x = c(TRUE, FALSE)), "expected a sparse matrix of vote codes"))
  for (case in cases)
    expect_error(velk(case[[1]], min_votes = 0), case[[2]], class = "velk_input_error")
  expect_error(velk_bootstrap(small, replicates = 2), "a long table or a sparse matrix is scaled by velk",
               class = "velk_input_error")
})

test_that("the bootstrap and restarts pass the arithmetic to every run", {
  # The Senate has abstentions, so the two arithmetics fit other planes;
  # the kept run of one restart is velk()'s run with the master seed.
  for (arithmetic in c("literal", "members")) {
    alone <- velk(senate109, iterations = 2, polarity = 42, seed = 41, arithmetic = arithmetic)
    for (fit in list(velk_restarts(senate109, n = 1, iterations = 2, polarity = 42, seed = 41,
                                   arithmetic = arithmetic),
                     velk_bootstrap(senate109, replicates = 2, method = "rollcalls", iterations = 2, polarity = 42,
                                    seed = 41, arithmetic = arithmetic))) {
      expect_identical(fit$settings$arithmetic, arithmetic)
      expect_equal(unclass(fit$fit), unclass(alone$fit))
      expect_equal(fit$legislators$coord2D, alone$legislators$coord2D)
    }
  }
  literal <- velk_bootstrap(senate109, replicates = 2, method = "rollcalls", iterations = 2, polarity = 42, seed = 41)
  expect_false(isTRUE(all.equal(fit$legislators$se2, literal$legislators$se2)))
})
