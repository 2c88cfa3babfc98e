# velk_read(): a finished run of the command-line program as a velk object.
#
# The library reads the run's folder (velk::readRun) and checks that its
# files belong to one complete run; the values are those of the run's files
# (three decimals), the folder's members.csv and rollcall_labels.csv beside
# them. A folder of velk-export's tables alone (legislators.csv,
# rollcalls.csv, fit.csv, no run) is read from the tables, refused if the
# run beside them is newer than they are.

velk_read <- function(dir, export = NULL) {
  call <- match.call()
  if (!is.character(dir) || length(dir) != 1 || !dir.exists(dir))
    stop_velk(paste0("dir: expected the folder of a finished velk run, got ", shown(dir)),
              call = call)
  if (is.character(export) && length(export) == 1 && !is.na(export) && nzchar(export))
    warning("velk_read(): export is no longer used (the package reads the run's folder itself)",
            call. = FALSE)
  if (!file.exists(file.path(dir, "VELKSTRT_2006.DAT")) && any(file.exists(file.path(dir, exported))))
    return(read_exported(dir, call))
  out <- .velk_read_run(path.expand(dir), "")
  if (!is.null(out$condition)) stop_velk(out$message, out$condition, call)
  for (w in out$warnings) warning(w, call. = FALSE)
  d <- out$dimensions

  l <- out$legislators
  member <- lapply(out$member_columns, function(column) {
    k <- match(column, out$member_columns)
    type.convert(vapply(out$members, function(cells) if (length(cells)) cells[k] else NA_character_, ""),
                 as.is = TRUE, na.strings = "NA")
  })
  names(member) <- out$member_columns
  name <- out$names
  if (!is.null(member$name)) name <- ifelse(is.na(member$name), name, as.character(member$name))
  legislators <- data.frame(name = name, kept = l$kept, stringsAsFactors = FALSE)
  for (k in seq_len(d))
    legislators[[paste0("coord", k, "D")]] <- if (d == 1) NA_real_ else l$coordinates[, k]
  legislators$errors <- l$errors
  legislators$votes <- l$votes
  legislators$correct <- l$correct
  if (d == 1) legislators$rank <- l$rank else legislators$distance <- l$distance
  own <- as.data.frame(member[setdiff(names(member), c("row", "kept_row", "name"))],
                       stringsAsFactors = FALSE, optional = TRUE)
  iv <- out$intervals
  if (length(iv$kept) == nrow(legislators)) {
    intervals <- interval_table(iv, d)
    own <- if (ncol(own)) cbind(own, intervals) else intervals
  }
  legislators <- beside(legislators, own)

  r <- out$rollcalls
  labels <- lapply(seq_along(out$label_columns), function(k)
    type.convert(vapply(out$rollcall_labels, function(cells) if (length(cells)) cells[k] else NA_character_, ""),
                 as.is = TRUE, na.strings = "NA"))
  names(labels) <- out$label_columns
  rname <- if (length(labels)) do.call(paste, c(lapply(labels, as.character), sep = ":"))
           else as.character(seq_along(r$kept))
  rollcalls <- data.frame(name = rname, kept = r$kept, yeas = r$yeas, nays = r$nays, errors = r$errors,
                          pre = r$pre, polarity = r$polarity, stringsAsFactors = FALSE)
  if (d == 1) {
    # The folder holds the final ranks and no coordinates: the cut on them
    # that gives each roll call's errors, without a coordinate.
    rollcalls$cut_rank <- r$cutRank
    rollcalls$cut1D <- NA_real_
    rollcalls$cut1D_rank <- r$cut1DRank
  } else {
    rollcalls$cut <- r$cutPoint
    for (k in seq_len(d)) rollcalls[[paste0("normal", k, "D")]] <- r$normal[, k]
  }
  rollcalls <- beside(rollcalls, as.data.frame(labels, stringsAsFactors = FALSE, optional = TRUE))

  f <- out$fit
  fits <- c(errors = f$errors, votes = f$votes, correct = f$correct, apre = f$apre)
  if (!out$fitted) {
    fits[] <- NA_real_
    legislators[c("errors", "votes", "correct")] <- NA
    rollcalls[c("errors", "pre", "polarity", "cut", coordinate_names("normal", d))] <- NA
  }
  new_velk(legislators, rollcalls, fits, out$eigenvalues, as.integer(out$seed), out$settings,
           phases = NULL, call = call, title = out$title, source = dir)
}

exported <- c("legislators.csv", "rollcalls.csv", "fit.csv")

# A folder of velk-export's tables without the run: the tables as they are.
read_exported <- function(tables, call) {
  have <- file.exists(file.path(tables, exported))
  if (!all(have))
    stop_velk(paste0(tables, ": no ", paste(exported[!have], collapse = ", "),
                     "; run velk-export on the folder first"), call = call)
  fit <- read_table(file.path(tables, "fit.csv"), call)
  if (nrow(fit) != 1)
    stop_velk(paste0(file.path(tables, "fit.csv"), ": expected one row, got ", nrow(fit)),
              call = call)
  stale_check(tables, fit, call)
  d <- as.integer(fit$dims)

  l <- read_table(file.path(tables, "legislators.csv"), call)
  require_columns(l, c("name", "errors", "votes", "correct", "input_row", "kept",
                       if (d == 1) "rank" else c("distance", paste0("dim", seq_len(d)))),
                  file.path(tables, "legislators.csv"), call)
  name <- if ("full_name" %in% names(l)) ifelse(is.na(l$full_name), l$name, l$full_name) else l$name
  legislators <- data.frame(name = name, kept = as.logical(l$kept), stringsAsFactors = FALSE)
  for (k in seq_len(d))
    legislators[[paste0("coord", k, "D")]] <- if (d == 1) NA_real_ else l[[paste0("dim", k)]]
  legislators$errors <- as.integer(l$errors)
  legislators$votes <- as.integer(l$votes)
  legislators$correct <- l$correct
  if (d == 1) legislators$rank <- l$rank else legislators$distance <- l$distance
  result <- c("row", "name", "errors", "votes", "correct", "rank", "distance",
              paste0("dim", seq_len(d)), "input_row", "kept", "full_name")
  legislators <- beside(legislators, l[setdiff(names(l), result)])

  r <- read_table(file.path(tables, "rollcalls.csv"), call)
  require_columns(r, c("position", "yeas", "nays", "errors", "pre", "polarity", "kept",
                       if (d == 1) "cut_rank" else c("cut", paste0("normal", seq_len(d)))),
                  file.path(tables, "rollcalls.csv"), call)
  labels <- setdiff(names(r), c("row", "position", "yeas", "nays", "errors", "pre", "polarity",
                                "cut_rank", "cut1D", "cut1D_rank", "cut", paste0("normal", seq_len(d)),
                                "legislators_below", "legislators_above", "kept"))
  rname <- if (length(labels)) do.call(paste, c(lapply(r[labels], as.character), sep = ":"))
           else as.character(r$position)
  rollcalls <- data.frame(name = rname, kept = as.logical(r$kept), yeas = as.integer(r$yeas),
                          nays = as.integer(r$nays), errors = as.integer(r$errors), pre = r$pre,
                          polarity = as.integer(r$polarity), stringsAsFactors = FALSE)
  if (d == 1) {
    rollcalls$cut_rank <- r$cut_rank
    rollcalls$cut1D <- NA_real_
    rollcalls$cut1D_rank <- if (is.null(r$cut1D_rank)) NA_real_ else r$cut1D_rank
  } else {
    rollcalls$cut <- r$cut
    for (k in seq_len(d)) rollcalls[[paste0("normal", k, "D")]] <- r[[paste0("normal", k)]]
  }
  rollcalls <- beside(rollcalls, r[labels])

  fitted <- isTRUE(as.logical(fit$fitted))
  fits <- c(errors = fit$errors, votes = fit$votes, correct = fit$correct, apre = fit$apre)
  if (!fitted) fits[] <- NA_real_
  settings <- list(dims = d, min_votes = fit$min_votes, lopsided_cutoff = fit$cutoff,
                   iterations = fit$iterations, sharpening_passes = fit$sharpen_passes,
                   polarity = c(fit$polarity1, fit$polarity2))
  new_velk(legislators, rollcalls, fits, eigenvalues(tables), as.integer(fit$seed), settings,
           phases = NULL, call = call, title = as.character(fit$title), source = tables)
}

read_table <- function(file, call) {
  tryCatch(read.csv(file, stringsAsFactors = FALSE, check.names = FALSE, na.strings = "NA"),
           error = function(e) stop_velk(paste0(file, ": cannot be read: ", conditionMessage(e)),
                                         call = call))
}

require_columns <- function(d, columns, file, call) {
  missing <- setdiff(columns, names(d))
  if (length(missing))
    stop_velk(paste0(file, ": expected the column", if (length(missing) > 1) "s", " ",
                     paste(missing, collapse = ", "), " (a table of velk-export)"), call = call)
}

# Tables older than the run describe another run: the run's date-and-time
# header, which every file of the run starts with, must be fit.csv's.
stale_check <- function(dir, fit, call) {
  result <- file.path(dir, "VELK25.DAT")
  if (!file.exists(result)) return(invisible())
  header <- trimws(readLines(result, n = 1, warn = FALSE))
  if (length(header) == 1 && !identical(header, trimws(as.character(fit$run_date))))
    stop_velk(paste0(dir, ": fit.csv is of the run of ", trimws(fit$run_date),
                     ", VELK25.DAT of the run of ", header,
                     "; run velk-export on the folder again"), call = call)
}

# The eigen start's leading eigenvalues, as the detailed log's table prints
# them (four decimals; at most 20): the rows numbered 1, 2, ... after the
# second solver record.
eigenvalues <- function(dir) {
  log <- file.path(dir, "VELK23.DAT")
  if (!file.exists(log)) return(numeric(0))
  lines <- readLines(log, warn = FALSE)
  solver <- grep("^ PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=", lines)
  if (length(solver) < 2) return(numeric(0))
  values <- numeric(0)
  for (line in lines[seq.int(solver[2] + 1, length.out = min(20, length(lines) - solver[2]))]) {
    k <- suppressWarnings(as.integer(substr(line, 1, 4)))
    v <- suppressWarnings(as.numeric(substr(line, 5, 14)))
    if (is.na(k) || k != length(values) + 1 || is.na(v)) break
    values <- c(values, v)
  }
  values
}
