# velk(): one scaling in process, from R's votes to an object of class
# "velk" (see ?velk for its parts).

velk <- function(x, dims = NULL, polarity = NULL, min_votes = NULL, lopsided_cutoff = NULL,
                 iterations = NULL, sharpening_passes = NULL, seed = NULL, threads = NULL,
                 arithmetic = NULL, start = NULL, minvotes = NULL, lop = NULL, sharpen = NULL) {
  call <- match.call()
  run <- velk_setup(x, call, dims, polarity, min_votes, lopsided_cutoff, iterations,
                    sharpening_passes, seed, threads, minvotes, lop, sharpen, arithmetic)
  out <- if (!is.null(run$input$entries)) {
    if (!is.null(start))
      stop_velk("start: a warm start takes a matrix of votes, not a long table or a sparse matrix", call = call)
    e <- run$input$entries
    a <- run$arguments
    .velk_scale_sparse(run$input$size[1], run$input$size[2], e$rows, e$columns, e$codes, a[[2]], a[[3]], a[[4]])
  } else if (is.null(start)) {
    do.call(.velk_scale, run$arguments)
  } else {
    a <- run$arguments
    .velk_scale_from(a[[1]], run$input$legislators, a[[2]], a[[3]], a[[4]], result_list(start, call))
  }
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  velk_object(out, run$input, call, settings_with_polarity(run$settings, out))
}

# The older names of three settings, which still work with a warning.
velk_older_names <- c(minvotes = "min_votes", lop = "lopsided_cutoff", sharpen = "sharpening_passes")

# The value of a setting given by its name or by an older one (not both).
renamed_setting <- function(value, older, older_name, call) {
  if (is.null(older)) return(value)
  name <- velk_older_names[[older_name]]
  if (!is.null(value))
    stop_velk(sprintf("%s and %s: give one of them (%s is the older name of %s)", name, older_name,
                      older_name, name), call = call)
  warning(sprintf("%s is an older name of %s; it still works, but use %s", older_name, name, name),
          call. = FALSE)
  older
}

# A setting for the library: a single number (its range is the library's
# to check), NULL when not given (the library's default).
setting_value <- function(v, what, call) {
  if (is.null(v)) return(NULL)
  if (!is.numeric(v) || length(v) != 1 || is.na(v))
    stop_velk(paste0(what, ": expected a number, got ", shown(v)), call = call)
  as.numeric(v)
}

# A setting given by name (its names are the library's to check), NULL when
# not given.
setting_name <- function(v, what, call) {
  if (is.null(v)) return(NULL)
  if (!is.character(v) || length(v) != 1 || is.na(v))
    stop_velk(paste0(what, ": expected a name in quotes, got ", shown(v)), call = call)
  v
}

# What every call of the library takes from R's arguments: the input, the
# settings as the object keeps them, and the arguments of the library's call
# (codes, the named settings, the groups of the default orientation, threads).
# The defaults and the ranges of the settings are the library's
# (velk::Options), which .velk_options() reports and checks.
velk_setup <- function(x, call, dims = NULL, polarity = NULL, min_votes = NULL, lopsided_cutoff = NULL,
                       iterations = NULL, sharpening_passes = NULL, seed = NULL, threads = NULL,
                       minvotes = NULL, lop = NULL, sharpen = NULL, arithmetic = NULL) {
  min_votes <- renamed_setting(min_votes, minvotes, "minvotes", call)
  lopsided_cutoff <- renamed_setting(lopsided_cutoff, lop, "lop", call)
  sharpening_passes <- renamed_setting(sharpening_passes, sharpen, "sharpen", call)
  input <- velk_input(x, call)
  given <- list(dims = setting_value(dims, "dims", call),
                iterations = setting_value(iterations, "iterations", call),
                min_votes = setting_value(min_votes, "min_votes", call),
                lopsided_cutoff = setting_value(lopsided_cutoff, "lopsided_cutoff", call),
                sharpening_passes = setting_value(sharpening_passes, "sharpening_passes", call),
                seed = setting_value(seed, "seed", call),
                arithmetic = setting_name(arithmetic, "arithmetic", call))
  given <- given[!vapply(given, is.null, TRUE)]
  used <- .velk_options(given)
  if (!is.null(used$condition)) stop_velk(used$message, used$condition, call)
  threads <- thread_count(threads, call)

  rows <- polarity_rows(polarity, input, used$min_votes, call)
  if (!is.null(rows)) given <- c(given, list(polarity1 = rows[1] - 1, polarity2 = rows[2] - 1))
  list(input = input,
       settings = list(dims = used$dims, min_votes = used$min_votes, lopsided_cutoff = used$lopsided_cutoff,
                       iterations = used$iterations, sharpening_passes = used$sharpening_passes,
                       arithmetic = used$arithmetic),
       arguments = list(input$codes, given, input_groups(input$legis.data), threads))
}

# The settings as the object keeps them, with the rows that oriented the run.
settings_with_polarity <- function(settings, out) {
  settings$polarity <- as.integer(out$polarity)
  settings
}

# The groups of the default orientation: a party column of the input's own
# columns (any case), as text; none without one.
input_groups <- function(legis.data) {
  if (is.null(legis.data)) return(character(0))
  column <- which(tolower(names(legis.data)) == "party")
  if (length(column) == 0) return(character(0))
  party <- as.character(legis.data[[column[1]]])
  party[is.na(party)] <- ""
  party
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

# A single whole number for the library to judge, which owns the range
# (a number beyond the binding's type is passed as its largest, which the
# library refuses all the same).
library_whole <- function(v, what, call, largest) {
  if (!is.numeric(v) || length(v) != 1 || is.na(v) || v != round(v))
    stop_velk(paste0(what, ": expected a whole number, got ", shown(v)), call = call)
  max(min(as.numeric(v), largest), -largest)
}

# A thread count: the library owns its bound (velk::maxThreads) and
# refuses a count beyond it; NULL gives 0, the library's default.
thread_count <- function(threads, call) {
  if (is.null(threads)) return(0L)
  as.integer(library_whole(threads, "threads", call, .Machine$integer.max))
}

# The input rows (1-based) of the two polarity legislators; NULL for the
# library's default (see velk::defaultPolarityRow).
polarity_rows <- function(polarity, input, min_votes, call) {
  if (is.null(polarity)) return(NULL)
  if (!(is.numeric(polarity) || is.character(polarity)) || length(polarity) < 1 ||
      length(polarity) > 2)
    stop_velk("polarity: expected one or two legislator names or row numbers", call = call)
  rows <- vapply(seq_along(polarity), function(k) {
    polarity_row(polarity[[k]], input$legislators, call)
  }, 0L)
  # (a long table's or sparse matrix's rows are checked by the library)
  kept <- if (is.null(input$codes)) logical(0) else .velk_kept(input$codes, min_votes)
  if (any(kept))
    for (row in rows)
      if (!kept[row])
        stop_velk(sprintf('polarity: legislator %d ("%s") was removed by screening (a legislator needs more than %d yea and nay votes)',
                          row, input$legislators[row], min_votes), call = call)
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
  if (is.na(p)) stop_velk("polarity: expected a legislator's name, got NA", call = call)
  found <- .velk_find_legislator(legislators, enc2utf8(p))
  if (!is.null(found$condition)) stop_velk(paste0("polarity: ", found$message), found$condition, call)
  found$row
}
