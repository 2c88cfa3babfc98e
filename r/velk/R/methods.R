# The methods of a velk object: print(), summary(), coef() and as.data.frame();
# fitted() and residuals() say why there are none. The fit prints as the run
# log gives it.

percent <- function(x) if (is.na(x)) "NA" else sprintf("%.1f%%", 100 * x)

fit_line <- function(fit) {
  if (anyNA(fit[c("errors", "votes")])) return("not fitted (no iteration was run)")
  sprintf("%s correct, APRE %.3f, %s errors in %s votes", percent(fit[["correct"]]),
          fit[["apre"]], format(fit[["errors"]], big.mark = ","),
          format(fit[["votes"]], big.mark = ","))
}

dimension_words <- function(d) if (d == 1) "1 dimension" else paste(d, "dimensions")

print.velk <- function(x, ...) {
  l <- x$legislators
  r <- x$rollcalls
  cat("velk: ", if (!is.null(x$title)) paste0(x$title, ", ") else "", dimension_words(x$dims),
      "\n", sep = "")
  cat("  ", fit_line(x$fit), "\n", sep = "")
  cat(sprintf("  %d of %d legislators and %d of %d roll calls kept; seed %s\n",
              sum(l$kept), nrow(l), sum(r$kept), nrow(r), format(x$seed)))
  for (line in uncertainty_lines(x)) cat("  ", line, "\n", sep = "")
  cat("  $legislators, $rollcalls: data frames; summary() and plot() for more\n")
  invisible(x)
}

summary.velk <- function(object, n = 5, ...) {
  l <- object$legislators
  r <- object$rollcalls
  kept <- l[l$kept & !is.na(l$correct), , drop = FALSE]
  columns <- intersect(c("name", "party", "state", "correct", "errors", "votes"), names(kept))
  best <- kept[order(-kept$correct, kept$errors), columns, drop = FALSE]
  worst <- kept[order(kept$correct, -kept$errors), columns, drop = FALSE]
  s <- settings_of(object)
  structure(list(title = object$title, dims = object$dims, fit = object$fit, seed = object$seed,
                 legislators = c(read = nrow(l), kept = sum(l$kept)),
                 rollcalls = c(read = nrow(r), kept = sum(r$kept)),
                 minvotes = s$minvotes, lop = s$lop,
                 best = utils::head(best, n), worst = utils::head(worst, n),
                 eigenvalues = object$eigenvalues, uncertainty = uncertainty_lines(object)),
            class = "summary.velk")
}

settings_of <- function(object) {
  s <- object$settings
  if (is.null(s)) list(minvotes = NA, lop = NA) else s
}

print.summary.velk <- function(x, ...) {
  cat("velk: ", if (!is.null(x$title)) paste0(x$title, ", ") else "", dimension_words(x$dims),
      ", seed ", format(x$seed), "\n\n", sep = "")
  cat("Fit: ", fit_line(x$fit), "\n", sep = "")
  cat(sprintf("Screening: %d of %d legislators kept (more than %s yea and nay votes),\n",
              x$legislators[["kept"]], x$legislators[["read"]], format(x$minvotes)))
  cat(sprintf("           %d of %d roll calls kept (minority share above %s)\n",
              x$rollcalls[["kept"]], x$rollcalls[["read"]], format(x$lop)))
  if (length(x$eigenvalues) >= 2) {
    e <- x$eigenvalues
    # Shares as the detailed log gives them: of the sum of absolute values
    # (the double-centred matrix has negative eigenvalues too).
    share <- 100 * abs(e) / sum(abs(e))
    cat(sprintf("Eigenvalues of the start: %s, ... (%.1f%%, %.1f%% of the total)\n",
                paste(trimws(format(round(utils::head(e, 3), 3), nsmall = 3)), collapse = ", "),
                share[1], share[2]))
  }
  for (line in x$uncertainty) cat(toupper(substr(line, 1, 1)), substring(line, 2), "\n", sep = "")
  show <- function(d) {
    d$correct <- sprintf("%.3f", d$correct)
    rownames(d) <- NULL
    print(d, right = FALSE, row.names = FALSE)
  }
  if (nrow(x$best) > 0) {
    cat("\nBest fitted legislators:\n")
    show(x$best)
    cat("\nWorst fitted legislators:\n")
    show(x$worst)
  }
  invisible(x)
}

# The fit as the run log gives it: whole counts, shares to five decimals.
format.velk_fit <- function(x, ...) {
  v <- unclass(x)
  count <- function(k) if (is.na(v[[k]])) "NA" else format(v[[k]], scientific = FALSE)
  share <- function(k) if (is.na(v[[k]])) "NA" else sprintf("%.5f", v[[k]])
  c(errors = count("errors"), votes = count("votes"), correct = share("correct"), apre = share("apre"))
}

print.velk_fit <- function(x, ...) {
  print(noquote(format(x)), right = TRUE)
  invisible(x)
}

# The tables of a velk object by what they describe.
velk_table <- function(x, what, call) {
  if (!is.character(what) || length(what) != 1 || !(what %in% c("legislators", "rollcalls")))
    stop_velk(paste0('what: expected "legislators" or "rollcalls", got ', shown(what)), call = call)
  x[[what]]
}

# The estimates as a matrix with a row per legislator of the input (NA for
# one screening removed): his coordinates; or with what = "rollcalls" a row
# per roll call: its cut and normal vector, in one dimension its cut rank.
coef.velk <- function(object, what = "legislators", ...) {
  t <- velk_table(object, what, match.call())
  d <- object$dims
  columns <- if (what == "legislators") coordinate_names("coord", d)
             else if (d == 1) "cut_rank" else c("cut", coordinate_names("normal", d))
  m <- as.matrix(t[columns])
  rownames(m) <- rownames(t)
  m
}

# A table of the object as a data frame: the legislators' (by default) or
# the roll calls', as $legislators and $rollcalls hold them.
as.data.frame.velk <- function(x, row.names = NULL, optional = FALSE, what = "legislators", ...) {
  t <- velk_table(x, what, match.call())
  if (!is.null(row.names)) rownames(t) <- row.names
  t
}

# velk predicts no vote cell by cell: the errors are counted per legislator
# and per roll call. fitted() and residuals() say so rather than return NULL.
no_cells <- function(what, call) {
  stop_velk(paste0(what, ": velk gives no predicted vote for each legislator and roll call; its errors are ",
                   "counted per legislator ($legislators$errors) and per roll call ($rollcalls$errors), ",
                   "and coef() gives the estimates"), class = "velk_error", call = call)
}

fitted.velk <- function(object, ...) no_cells("fitted", match.call())

residuals.velk <- function(object, ...) no_cells("residuals", match.call())
