# velk(): one scaling in process, from R's votes to an object of class
# "velk" (see ?velk for its parts).

velk <- function(x, dims = 2, polarity = NULL, minvotes = 20, lop = 0.025, iterations = 10,
                 sharpen = 5, seed = NULL, threads = NULL) {
  call <- match.call()
  input <- velk_input(x, call)
  dims <- whole_number(dims, "dims", 1, 25, call)
  minvotes <- whole_number(minvotes, "minvotes", 0, .Machine$integer.max, call)
  iterations <- whole_number(iterations, "iterations", 0, .Machine$integer.max, call)
  sharpen <- whole_number(sharpen, "sharpen", 1, .Machine$integer.max, call)
  if (!is.numeric(lop) || length(lop) != 1 || !is.finite(lop) || lop < 0 || lop >= 0.5)
    stop_velk(paste0("lop: expected a minority share from 0 to below 0.5, got ", shown(lop)),
              call = call)
  seed <- if (is.null(seed)) NA_real_ else whole_number(seed, "seed", 1, 2147483646, call, double = TRUE)
  threads <- if (is.null(threads)) 0L else whole_number(threads, "threads", 1, 4096, call)

  kept <- screened_legislators(input$codes, minvotes)
  rows <- polarity_rows(polarity, input, kept, minvotes, call)

  out <- .velk_scale(input$codes, dims, iterations, minvotes, lop, sharpen,
                     rows[1] - 1L, rows[2] - 1L, seed, threads)
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  velk_object(out, input, call,
              settings = list(dims = dims, minvotes = minvotes, lop = lop, iterations = iterations,
                              sharpen = sharpen, polarity = rows))
}

shown <- function(v) {
  if (length(v) != 1) return(paste0("a value of length ", length(v)))
  if (is.character(v)) return(paste0('"', v, '"'))
  format(v)
}

# A single whole number from lo to hi, as an integer (or a double for seeds,
# whose range passes R's integers).
whole_number <- function(v, what, lo, hi, call, double = FALSE) {
  if (!is.numeric(v) || length(v) != 1 || !is.finite(v) || v != round(v) || v < lo || v > hi) {
    range <- if (hi >= .Machine$integer.max) paste0(format(lo), " or more")
             else paste0("from ", format(lo), " to ", format(hi, scientific = FALSE))
    stop_velk(paste0(what, ": expected a whole number ", range, ", got ", shown(v)), call = call)
  }
  if (double) as.numeric(v) else as.integer(v)
}

# The legislators the run keeps: more than minvotes yea and nay votes over
# all roll calls of the input, as velk's screening counts them. Used to
# choose and check the polarity legislators before the run; the library
# checks them again.
screened_legislators <- function(codes, minvotes) {
  rowSums(codes >= 1L & codes <= 6L) > minvotes
}

# The input rows (1-based) of the two polarity legislators.
polarity_rows <- function(polarity, input, kept, minvotes, call) {
  if (!any(kept)) return(c(0L, 0L))  # nothing is kept: the library says so
  if (is.null(polarity)) {
    row <- default_polarity(input$legis.data, kept)
    return(c(row, row))
  }
  if (!(is.numeric(polarity) || is.character(polarity)) || length(polarity) < 1 ||
      length(polarity) > 2)
    stop_velk("polarity: expected one or two legislator names or row numbers", call = call)
  rows <- vapply(seq_along(polarity), function(k) {
    polarity_row(polarity[[k]], input$legislators, call)
  }, 0L)
  for (row in rows)
    if (!kept[row])
      stop_velk(sprintf('polarity: legislator %d ("%s") was removed by screening (a legislator needs more than %d yea and nay votes)',
                        row, input$legislators[row], minvotes), call = call)
  if (length(rows) == 1) rows <- c(rows, rows)
  rows
}

polarity_row <- function(p, legislators, call) {
  n <- length(legislators)
  if (is.numeric(p)) {
    if (is.na(p) || p != round(p) || p < 1 || p > n)
      stop_velk(sprintf("polarity: expected a row number from 1 to %d, got %s", n, shown(p)),
                call = call)
    return(as.integer(p))
  }
  want <- trimws(p)
  if (is.na(want) || !nzchar(want))
    stop_velk("polarity: expected a legislator's name, got an empty one", call = call)
  names <- trimws(legislators)
  found <- which(tolower(names) == tolower(want))
  if (length(found) == 0) found <- which(grepl(tolower(want), tolower(names), fixed = TRUE))
  if (length(found) == 0)
    stop_velk(sprintf("polarity: no legislator's name contains '%s'", want), call = call)
  if (length(found) > 1) {
    list <- paste(head(names[found], 6), collapse = "; ")
    if (length(found) > 6) list <- paste0(list, "; ...")
    stop_velk(sprintf("polarity: '%s' names %d legislators (%s); give more of the name or a row number",
                      want, length(found), list), call = call)
  }
  found
}

# The first kept Democrat, so that Democrats lie on the left as is
# customary: a party column (any case) labelled D, Dem, Democrat or
# Democratic, or coded 100. Without one, the first kept legislator.
default_polarity <- function(legis.data, kept) {
  first <- which(kept)[1]
  if (is.null(legis.data)) return(first)
  column <- which(tolower(names(legis.data)) == "party")
  if (length(column) == 0) return(first)
  party <- tolower(trimws(as.character(legis.data[[column[1]]])))
  democrat <- party %in% c("d", "dem", "democrat", "democratic", "100")
  hit <- which(kept & democrat)
  if (length(hit) == 0) first else hit[1]
}
