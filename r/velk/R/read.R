# velk_read(): a finished run of the command-line program as a velk object.
#
# The run's tables come from velk-export (legislators.csv, rollcalls.csv,
# fit.csv), which checks that the folder's files belong to one complete run.
# When the command is at hand it is run into a scratch folder, so the
# tables are always the run's current ones; otherwise the tables already in
# the folder are read, and refused if the run is newer than they are. The
# leading eigenvalues come from the detailed log's table.

velk_read <- function(dir, export = Sys.which("velk-export")) {
  call <- match.call()
  if (!is.character(dir) || length(dir) != 1 || !dir.exists(dir))
    stop_velk(paste0("dir: expected the folder of a finished velk run, got ", shown(dir)),
              call = call)
  tables <- export_tables(dir, export, call)
  if (!identical(tables, dir)) on.exit(unlink(tables, recursive = TRUE), add = TRUE)
  fit <- read_table(file.path(tables, "fit.csv"), call)
  if (nrow(fit) != 1)
    stop_velk(paste0(file.path(tables, "fit.csv"), ": expected one row, got ", nrow(fit)),
              call = call)
  stale_check(dir, fit, call)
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
    # The folder holds the final ranks and no coordinates: the cut on them
    # that gives each roll call's errors, without a coordinate.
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
  settings <- list(dims = d, minvotes = fit$min_votes, lop = fit$cutoff,
                   iterations = fit$iterations, sharpen = fit$sharpen_passes,
                   polarity = c(fit$polarity1, fit$polarity2))
  new_velk(legislators, rollcalls, fits, eigenvalues(dir), as.integer(fit$seed), settings,
           phases = NULL, call = call, title = as.character(fit$title), source = dir)
}

# The folder holding the run's three tables.
export_tables <- function(dir, export, call) {
  have <- file.exists(file.path(dir, c("legislators.csv", "rollcalls.csv", "fit.csv")))
  if (is.character(export) && length(export) == 1 && !is.na(export) && nzchar(export)) {
    out <- tempfile("velk-read-")
    dir.create(out)
    text <- suppressWarnings(system2(export, c(shQuote(dir), "-o", shQuote(out)),
                                     stdout = TRUE, stderr = TRUE))
    status <- attr(text, "status")
    if (!is.null(status) && status != 0)
      stop_velk(paste0(dir, ": velk-export refused the run: ",
                       paste(text[nzchar(text)], collapse = "; ")), call = call)
    return(out)
  }
  if (!all(have))
    stop_velk(paste0(dir, ": no ", paste(c("legislators.csv", "rollcalls.csv", "fit.csv")[!have],
                                         collapse = ", "),
                     "; run velk-export on the folder first, or give the command as export ="),
              call = call)
  dir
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
