# The "velk" object: one row per legislator and per roll call of the input,
# results beside the input's own columns. velk() and velk_read() both make
# it through new_velk(), so that the two agree column for column.

coordinate_names <- function(prefix, d) paste0(prefix, seq_len(d), "D")

# Binds the input's own columns after the results; a name the results use
# already gets the suffix ".input".
beside <- function(results, own) {
  if (is.null(own) || ncol(own) == 0) return(results)
  clash <- names(own) %in% names(results)
  names(own)[clash] <- paste0(names(own)[clash], ".input")
  cbind(results, own)
}

# Row names from names: a row without a name takes its number, and a name
# that two rows share is made unique (SMITH, SMITH.1).
row_names <- function(names) {
  names <- as.character(names)
  blank <- is.na(names) | !nzchar(names)
  names[blank] <- as.character(which(blank))
  make.unique(names)
}

# The parts every velk object has.
#   legislators, rollcalls  data frames, one row per input row, with the
#                           names as row names
#   fit                     c(errors, votes, correct, apre), of class velk_fit
#   settings                list(dims, min_votes, lopsided_cutoff, iterations,
#                           sharpening_passes, polarity), of class velk_settings
new_velk <- function(legislators, rollcalls, fit, eigenvalues, seed, settings, phases, call,
                     title = NULL, source = "velk") {
  rownames(legislators) <- row_names(legislators$name)
  rownames(rollcalls) <- row_names(rollcalls$name)
  fit <- structure(vapply(c("errors", "votes", "correct", "apre"), function(k) as.numeric(fit[[k]]), 0),
                   class = "velk_fit")
  structure(list(legislators = legislators, rollcalls = rollcalls, fit = fit,
                 eigenvalues = eigenvalues, seed = seed, dims = settings$dims,
                 settings = velk_settings(settings), phases = phases, title = title, source = source,
                 call = call),
            class = "velk")
}

# The object of a library result. legislator_columns and rollcall_columns,
# data frames with a row per input row, go after the results and before
# the input's own columns (the bootstrap's intervals and spread).
velk_object <- function(out, input, call, settings, legislator_columns = NULL,
                        rollcall_columns = NULL) {
  d <- out$dimensions
  l <- out$legislators
  coords <- as.data.frame(l$coordinates)
  names(coords) <- coordinate_names("coord", d)
  legislators <- data.frame(name = input$legislators, kept = l$kept, stringsAsFactors = FALSE)
  legislators <- cbind(legislators, coords)
  legislators$errors <- l$errors
  legislators$votes <- l$votes
  legislators$correct <- l$correct
  if (d == 1) legislators$rank <- l$rank else legislators$distance <- l$distance
  if (!is.null(legislator_columns)) legislators <- cbind(legislators, legislator_columns)
  legislators <- beside(legislators, input$legis.data)

  r <- out$rollcalls
  rollcalls <- data.frame(name = input$rollcalls, kept = r$kept, yeas = r$yeas, nays = r$nays,
                          errors = r$errors, pre = r$pre,
                          polarity = r$polarity, stringsAsFactors = FALSE)
  if (d == 1) {
    # The result file's cut rank (the starting refinement's), then the cut on
    # the coordinates that gives the roll call's errors and its place on the
    # ranks.
    rollcalls$cut_rank <- r$cutRank
    rollcalls$cut1D <- r$cut1D
    rollcalls$cut1D_rank <- r$cut1DRank
  } else {
    rollcalls$cut <- r$cutPoint
    normal <- as.data.frame(r$normal)
    names(normal) <- coordinate_names("normal", d)
    rollcalls <- cbind(rollcalls, normal)
  }
  if (!is.null(rollcall_columns)) rollcalls <- cbind(rollcalls, rollcall_columns)
  rollcalls <- beside(rollcalls, input$vote.data)

  f <- out$fit
  fit <- c(errors = f$errors, votes = f$votes, correct = f$correct, apre = f$apre)
  if (!isTRUE(out$fitted)) {
    # The eigen start as it is: its planes were never fitted, so there is no
    # error, PRE or cut to speak of.
    fit[] <- NA_real_
    legislators[c("errors", "votes", "correct")] <- NA
    rollcalls[c("errors", "pre", "polarity", "cut", coordinate_names("normal", d))] <- NA
  }
  phases <- as.data.frame(out$phases, stringsAsFactors = FALSE)
  new_velk(legislators, rollcalls, fit, out$eigenvalues, out$seed, settings, phases, call,
           title = input$desc)
}

# The settings of an object, by the library's names (min_votes,
# lopsided_cutoff, sharpening_passes). The older names (minvotes, lop,
# sharpen) still read them, and the new names read an object stored with
# the older ones.
velk_settings <- function(settings) {
  if (is.null(settings)) return(NULL)
  structure(unclass(settings), class = "velk_settings")
}

setting_key <- function(x, name) {
  if (!is.character(name) || length(name) != 1 || name %in% names(x)) return(name)
  newer <- velk_older_names[name]
  older <- names(velk_older_names)[velk_older_names == name]
  if (!is.na(newer) && newer %in% names(x)) return(unname(newer))
  if (length(older) && older %in% names(x)) return(older)
  name
}

`$.velk_settings` <- function(x, name) .subset2(x, setting_key(x, name))

`[[.velk_settings` <- function(x, i, ...) {
  if (is.character(i)) i <- setting_key(x, i)
  .subset2(x, i, ...)
}

`[.velk_settings` <- function(x, i, ...) {
  if (!is.character(i)) return(.subset(unclass(x), i, ...))
  out <- .subset(x, vapply(i, function(k) setting_key(x, k), ""))
  names(out) <- i
  out
}

print.velk_settings <- function(x, ...) {
  print(unclass(x), ...)
  invisible(x)
}
