# The votes as velk reads them: a matrix of the digit codes 0-9 (1-3 yea,
# 4-6 nay, 7-9 present or not voting, 0 not a member) with the legislators'
# and roll calls' names and the input's own columns, from a pscl rollcall
# object, a plain matrix (of codes, of 1/0 or logical votes, or of words), a
# long data frame or a sparse matrix.

# A condition of this package: class `class`, then velk_error, error.
velk_condition <- function(message, class = "velk_input_error", call = NULL) {
  classes <- unique(c(class, "velk_error", "error", "condition"))
  structure(class = classes, list(message = message, call = call))
}

stop_velk <- function(message, class = "velk_input_error", call = sys.call(-1)) {
  stop(velk_condition(message, class, call))
}

# The digit codes of x as an integer matrix with names, and the data frames
# of the input's own columns (NULL when it has none).
# A long table or a sparse matrix comes back with `entries` (its cast votes
# as list(rows, columns, codes), 0-based) and no `codes`: no matrix is laid
# out for it.
velk_input <- function(x, call = sys.call(-1)) {
  if (inherits(x, "rollcall")) return(rollcall_input(x, call))
  if (is.matrix(x) && (is.logical(x) || is.numeric(x) || is.character(x))) return(matrix_input(x, call))
  if (is.data.frame(x) && .velk_is_long_header(enc2utf8(names(x)))) return(long_input(x, call))
  if (inherits(x, "sparseMatrix")) return(sparse_input(x, call))
  stop_velk(paste0("x: expected a pscl rollcall object or a numeric, logical or character matrix (or a long data ",
                   "frame of legislator, rollcall and vote columns, or a Matrix sparse matrix), got ",
                   paste(class(x), collapse = "/")), call = call)
}

# The keys of a column (or of the pair congress, roll call) in their order:
# a factor's levels; otherwise sorted, or, for the legislators, in the order
# they first appear. Returns list(index, labels), index 1-based per row.
long_keys <- function(x, columns, sorted, call) {
  for (k in columns)
    if (anyNA(x[[k]])) {
      i <- which(is.na(x[[k]]))[1]
      stop_velk(sprintf('x[%d, "%s"]: expected a value, got NA', i, names(x)[k]), call = call)
    }
  if (length(columns) == 1 && is.factor(x[[columns]]))
    return(list(index = as.integer(x[[columns]]), labels = levels(x[[columns]])))
  if (length(columns) == 1) {
    v <- x[[columns]]
    keys <- unique(v)
    if (sorted) keys <- sort(keys)
    return(list(index = match(v, keys), labels = as.character(keys)))
  }
  a <- x[[columns[1]]]
  b <- x[[columns[2]]]
  first <- !duplicated(data.frame(a, b))
  ua <- a[first]
  ub <- b[first]
  o <- order(ua, ub)
  ua <- ua[o]
  ub <- ub[o]
  list(index = match(paste(a, b, sep = "\r"), paste(ua, ub, sep = "\r")), labels = paste(ua, ub, sep = "-"))
}

# The digit codes of a long table's vote column (or of a sparse matrix's
# stored values): numbers 0-9, TRUE and FALSE yea and nay, words by the
# library's table; NA stays NA (missing). `where(i)` names entry i.
entry_codes <- function(v, where, call) {
  if (is.factor(v)) v <- as.character(v)
  if (is.logical(v)) return(ifelse(v, 1L, 6L))
  if (is.character(v)) {
    codes <- text_codes(v)
    bad <- which(!is.na(codes) & codes < 0L)
    if (length(bad))
      stop_velk(paste0(where(bad[1]), ": expected ", vote_words_expected, ', got "', v[bad[1]], '"'), call = call)
    return(codes)
  }
  if (!is.numeric(v)) stop_velk(paste0(where(1), ": expected a vote code, got ", class(v)[1]), call = call)
  bad <- which(!is.na(v) & !(v %in% 0:9))
  if (length(bad))
    stop_velk(paste0(where(bad[1]), ": expected a vote code from 0 to 9, got ", format(v[bad[1]])), call = call)
  as.integer(v)
}

# A long table: one row per legislator and roll call, its columns found by
# the library's names (velk::longTableColumns, those velk-import long reads).
# The legislators' own columns (name, party, ...) are taken from each one's
# first row.
long_input <- function(x, call) {
  roles <- .velk_long_columns(enc2utf8(names(x)))
  if (!is.null(roles$condition)) stop_velk(roles$message, roles$condition, call)
  who <- long_keys(x, roles$legislator, FALSE, call)
  rollcall_columns <- if (roles$congress > 0) c(roles$congress, roles$rollcall) else roles$rollcall
  what <- long_keys(x, rollcall_columns, TRUE, call)
  vote_name <- names(x)[roles$vote]
  codes <- entry_codes(x[[roles$vote]], function(i) sprintf('x[%d, "%s"]', i, vote_name), call)
  n <- length(who$labels)
  first <- match(seq_len(n), who$index)
  own <- setdiff(seq_along(x), c(rollcall_columns, roles$vote))
  legis.data <- x[first, own, drop = FALSE]
  rownames(legis.data) <- NULL
  legislators <- if (roles$name > 0) names_or_numbers(x[[roles$name]][first], n) else who$labels
  legislators[is.na(first)] <- who$labels[is.na(first)]
  list(codes = NULL, entries = list(rows = who$index - 1L, columns = what$index - 1L, codes = codes),
       size = c(n, length(what$labels)), legislators = legislators, rollcalls = what$labels,
       legis.data = legis.data, vote.data = NULL, desc = NULL)
}

# A sparse matrix of the Matrix package (dgCMatrix, dgTMatrix, dgRMatrix,
# ...): legislators as rows, roll calls as columns of digit codes; a cell not
# stored is 0 (not a member), a stored NA missing.
sparse_input <- function(x, call) {
  if (!requireNamespace("Matrix", quietly = TRUE))
    stop_velk("x: a sparse matrix needs the Matrix package", call = call)
  if (!methods::is(x, "dMatrix") && !methods::is(x, "iMatrix"))
    stop_velk(paste0("x: expected a sparse matrix of vote codes (numbers), got ", class(x)[1]), call = call)
  t <- methods::as(x, "TsparseMatrix")
  n <- nrow(x)
  m <- ncol(x)
  legislators <- names_or_numbers(rownames(x), n)
  rollcalls <- names_or_numbers(colnames(x), m)
  codes <- entry_codes(t@x, function(e) cell_name("x", t@i[e] + 1L, t@j[e] + 1L, legislators, rollcalls), call)
  list(codes = NULL, entries = list(rows = t@i, columns = t@j, codes = codes), size = c(n, m),
       legislators = legislators, rollcalls = rollcalls, legis.data = NULL, vote.data = NULL, desc = NULL)
}

names_or_numbers <- function(names, n) {
  if (is.null(names)) return(as.character(seq_len(n)))
  names <- as.character(names)
  names[is.na(names)] <- ""
  names
}

# "x[3, 5] (\"SMITH\", \"12\")": a cell named for the message of a bad code.
cell_name <- function(what, i, j, legislators, rollcalls) {
  sprintf('%s[%d, %d] ("%s", roll call "%s")', what, i, j, legislators[i], rollcalls[j])
}

matrix_input <- function(x, call) {
  n <- nrow(x)
  m <- ncol(x)
  legislators <- names_or_numbers(rownames(x), n)
  rollcalls <- names_or_numbers(colnames(x), m)
  # NA stays NA: the library reads it as a missing vote (velk::kMissingVote),
  # as it reads a blank cell of text.
  if (is.logical(x)) {
    codes <- ifelse(x, 1L, 6L)
  } else if (is.character(x)) {
    codes <- matrix(text_codes(x), n, m)
    bad <- which(!is.na(codes) & codes < 0L, arr.ind = TRUE)
    if (nrow(bad) > 0) {
      b <- bad[order(bad[, 1], bad[, 2]), , drop = FALSE][1, ]
      stop_velk(paste0(cell_name("x", b[1], b[2], legislators, rollcalls), ": expected ",
                       vote_words_expected, ', got "', x[b[1], b[2]], '"'), call = call)
    }
  } else {
    values <- x[!is.na(x)]
    if (length(values) > 0 && all(values %in% c(0, 1))) {
      # A 0-1 matrix: 1 yea, 0 nay, NA missing.
      codes <- ifelse(x == 1, 1L, 6L)
    } else {
      bad <- which(!is.na(x) & !(x %in% 0:9), arr.ind = TRUE)
      if (nrow(bad) > 0) {
        b <- bad[order(bad[, 1], bad[, 2]), , drop = FALSE][1, ]
        stop_velk(paste0(cell_name("x", b[1], b[2], legislators, rollcalls),
                         ": expected a vote code from 0 to 9, got ", format(x[b[1], b[2]])),
                  call = call)
      }
      codes <- x
    }
  }
  storage.mode(codes) <- "integer"
  dim(codes) <- c(n, m)
  list(codes = codes, legislators = legislators, rollcalls = rollcalls,
       legis.data = NULL, vote.data = NULL, desc = NULL)
}

# A rollcall's votes in the digit codes: a value of the yea, nay, missing or
# notInLegis codes becomes 1, 6, 9 or 0, except that a digit that already
# means the same (2 among the yea codes, say) is kept. NA not among the codes
# is missing.
rollcall_input <- function(x, call) {
  votes <- x$votes
  if (!is.matrix(votes) || !(is.numeric(votes) || is.logical(votes)))
    stop_velk("x$votes: expected a numeric matrix of vote codes", call = call)
  codes <- x$codes
  n <- nrow(votes)
  m <- ncol(votes)
  legislators <- names_or_numbers(if (is.null(x$legis.names)) rownames(votes) else x$legis.names, n)
  rollcalls <- names_or_numbers(if (is.null(x$vote.names)) colnames(votes) else x$vote.names, m)
  kinds <- list(yea = c(1L, 1:3), nay = c(6L, 4:6), missing = c(9L, 7:9), notInLegis = 0L)
  out <- matrix(NA_integer_, n, m)
  for (kind in names(kinds)) {
    values <- codes[[kind]]
    if (is.null(values)) next
    hit <- votes %in% values
    if (anyNA(values)) hit <- hit | is.na(votes)
    hit <- hit & is.na(out)
    digits <- kinds[[kind]]
    keep <- hit & !is.na(votes) & votes %in% digits[-1]
    out[keep] <- as.integer(votes[keep])
    out[hit & !keep] <- digits[1]
  }
  out[is.na(out) & is.na(votes)] <- 9L
  if (anyNA(out)) {
    b <- which(is.na(out), arr.ind = TRUE)
    b <- b[order(b[, 1], b[, 2]), , drop = FALSE][1, ]
    shown <- vapply(names(kinds), function(k) {
      v <- codes[[k]]
      paste(k, if (length(v)) paste(format(v), collapse = " ") else "none")
    }, "")
    stop_velk(paste0(cell_name("x$votes", b[1], b[2], legislators, rollcalls), ": ",
                     format(votes[b[1], b[2]]), " is none of the rollcall's codes (",
                     paste(shown, collapse = "; "), ")"), call = call)
  }
  list(codes = out, legislators = legislators, rollcalls = rollcalls,
       legis.data = input_columns(x$legis.data, n, "x$legis.data", call),
       vote.data = input_columns(x$vote.data, m, "x$vote.data", call),
       desc = if (is.character(x$desc) && length(x$desc) == 1) x$desc else NULL)
}

input_columns <- function(d, n, what, call) {
  if (is.null(d)) return(NULL)
  d <- as.data.frame(d, stringsAsFactors = FALSE)
  if (nrow(d) != n)
    stop_velk(sprintf("%s: expected %d rows, one per %s, got %d", what, n,
                      if (what == "x$legis.data") "legislator" else "roll call", nrow(d)), call = call)
  rownames(d) <- NULL
  d
}
