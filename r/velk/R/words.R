# The words a vote may be written in, and the digit code of each: a cell of
# text is read as velk-import reads a cell of a matrix. Blanks around it and
# the case do not matter; a digit 0-9 (also written 1.0) is that code;
# yea/yes/aye/y is 1 (yea), nay/no/n is 6 (nay), present/abstain/nv is 9
# (not voting); blank, NA, NaN, "." and null are missing (0). The Python
# package reads text by the same table (python/src/velk/_words.py; a test
# holds the two alike).

vote_words <- list(yea = c("yea", "yes", "aye", "y"), nay = c("nay", "no", "n"),
                   not_voting = c("present", "abstain", "nv"),
                   missing = c("", "na", "nan", ".", "null"))
vote_word_codes <- c(yea = 1L, nay = 6L, not_voting = 9L, missing = 0L)
vote_words_expected <- "a digit 0-9, yea/yes/aye/y, nay/no/n, present/abstain/nv, or a missing value"

# The digit code of every cell of text, -1 where it is no vote; NA stays NA.
text_codes <- function(x) {
  cell <- tolower(trimws(as.character(x), whitespace = "[\\h\\v]"))
  out <- rep(-1L, length(cell))
  digit <- grepl("^[0-9]$", cell) | grepl("^[0-9]\\.0+$", cell)
  out[digit] <- as.integer(substr(cell[digit], 1, 1))
  for (kind in names(vote_words)) out[cell %in% vote_words[[kind]]] <- vote_word_codes[[kind]]
  out[is.na(x)] <- NA_integer_
  out
}
