# velk_restarts() and velk_bootstrap(): many scalings of the same votes in
# process, for the best of several seeds and for the uncertainty of the
# points (see ?velk_bootstrap). Both return the "velk" object of the kept
# run with the summaries added.

velk_restarts <- function(x, n = 10, ..., seed = NULL, threads = NULL) {
  call <- match.call()
  run <- uncertainty_setup(x, call, list(...), seed, threads)
  n <- library_count(n, "n", call)
  out <- do.call(.velk_restarts, c(run$arguments, list(n)))
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  object <- velk_object(out$result, run$input, call, settings_with_polarity(run$settings, out$result))
  object$restarts <- as.data.frame(out$restarts)
  object$master_seed <- out$masterSeed
  object
}

velk_bootstrap <- function(x, replicates = 100, restarts = 1, ..., method = "calibrated", chambers = 4,
                           chamber_replicates = 30, seed = NULL, threads = NULL) {
  call <- match.call()
  run <- uncertainty_setup(x, call, list(...), seed, threads)
  # The counts' ranges are the library's (velk::BootstrapOptions), which
  # refuses them in its own words; here they are made whole numbers only.
  replicates <- library_count(replicates, "replicates", call)
  restarts <- library_count(restarts, "restarts", call)
  if (!is.character(method) || length(method) != 1 || is.na(method))
    stop_velk("method: expected \"rollcalls\" or \"calibrated\"", call = call)
  chambers <- library_count(chambers, "chambers", call)
  chamber_replicates <- library_count(chamber_replicates, "chamber_replicates", call)
  out <- do.call(.velk_bootstrap, c(run$arguments, list(replicates, restarts, method, chambers, chamber_replicates)))
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  d <- out$result$dimensions
  iv <- out$intervals
  intervals <- interval_table(iv, d)
  spread <- as.data.frame(out$spread)
  # The direction of the normal and its interval are of two dimensions only.
  if (d != 2) spread <- spread[c("replicates", "rms_angle", "angle95")]
  object <- velk_object(out$result, run$input, call, settings_with_polarity(run$settings, out$result),
                        intervals, spread)
  object$restarts <- as.data.frame(out$restarts)
  object$replicates <- as.data.frame(out$replicates)
  object$master_seed <- out$masterSeed
  object$method <- out$method
  object$calibration <- out$calibration
  object
}

# velk_setup() with the settings of `...`, which must be velk()'s.
uncertainty_setup <- function(x, call, settings, seed, threads) {
  known <- c("dims", "polarity", "min_votes", "lopsided_cutoff", "iterations", "sharpening_passes", "arithmetic")
  given <- names(settings)
  if (length(settings) && (is.null(given) || any(!nzchar(given))))
    stop_velk(paste0("...: expected settings of velk() by name (", paste(known, collapse = ", "), ")"),
              call = call)
  unknown <- setdiff(given, c(known, names(velk_older_names)))
  if (length(unknown))
    stop_velk(sprintf("...: '%s' is no setting of velk(); expected %s", unknown[1],
                      paste(known, collapse = ", ")), call = call)
  run <- do.call(velk_setup, c(list(x, call), settings, list(seed = seed, threads = threads)), quote = TRUE)
  if (is.null(run$input$codes))
    stop_velk("x: restarts and the bootstrap take a matrix of votes; a long table or a sparse matrix is scaled by velk()",
              call = call)
  run
}

# What print() and summary() say of the restarts and the bootstrap.
uncertainty_lines <- function(x) {
  lines <- character(0)
  r <- x$restarts
  if (!is.null(r) && nrow(r) > 1)
    lines <- c(lines, sprintf("restarts: %d (master seed %s), %s to %s errors; restart %d kept; $restarts",
                              nrow(r), format(x$master_seed, scientific = FALSE),
                              format(min(r$errors)), format(max(r$errors)), r$restart[r$kept][1]))
  b <- x$replicates
  if (!is.null(b)) {
    l <- x$legislators
    se <- vapply(seq_len(x$dims), function(k) stats::median(l[[paste0("se", k)]], na.rm = TRUE), 0)
    kind <- if (identical(x$method, "calibrated")) "calibrated bootstrap" else "bootstrap"
    lines <- c(lines, sprintf("%s: %d replicates over roll calls (master seed %s); median standard error %s; $replicates",
                              kind, nrow(b), format(x$master_seed, scientific = FALSE),
                              paste(sprintf("%.3f", se), collapse = ", ")))
  }
  lines
}

# The per-legislator interval columns of the library's intervals (replicates,
# se/lo/hi by dimension, and the rank interval in one dimension), for a
# bootstrap's result and a run folder read back alike.
interval_table <- function(iv, d) {
  intervals <- data.frame(replicates = iv$replicates)
  for (k in seq_len(d)) {
    intervals[[paste0("se", k)]] <- iv$se[, k]
    intervals[[paste0("lo", k)]] <- iv$lo[, k]
    intervals[[paste0("hi", k)]] <- iv$hi[, k]
  }
  if (d == 1) {
    intervals$rank_lo <- iv$rank_lo
    intervals$rank_hi <- iv$rank_hi
  }
  intervals
}
