# The words a vote may be written in: a cell of text is read by the
# library's one word table (velk::voteCode), as velk-import reads a cell of
# a matrix and the Python package reads text. Blanks around it and the case
# do not matter; a digit 0-9 (also written 1.0) is that code; yea/yes/aye/y
# (and the other languages' and clerks' words, see velk-import --help) is
# yea, nay/no/n nay, present/abstain/nv/absent not voting; blank, NA, NaN,
# "." and null are missing, as R's NA is.

vote_words_expected <- paste0("a digit 0-9, a vote word (yea, nay, not voting, paired yea, absent, abstain, ...: ",
                              "velk-import --help lists them), or a missing value")

# The digit code of every cell of text, -1 where it is no vote; NA stays NA.
text_codes <- function(x) .velk_vote_codes(enc2utf8(as.character(x)))
