# The methods of a velk object: print(), summary(), coef(), as.data.frame(),
# fitted() (the predicted votes) and residuals(). The fit prints as the run
# log gives it.

percent <- function(x) if (is.na(x)) "NA" else sprintf("%.1f%%", 100 * x)

fit_line <- function(fit) {
  if (anyNA(fit[c("errors", "votes")])) return("not fitted (no iteration was run)")
  sprintf("%s correct, APRE %.3f, %s errors in %s votes", percent(fit[["correct"]]),
          fit[["apre"]], format(fit[["errors"]], big.mark = ","),
          format(fit[["votes"]], big.mark = ","))
}

dimension_words <- function(d) if (d == 1) "1 dimension" else paste(d, "dimensions")

# The library's one-line summary of the object (velk::summary), the same
# line the Python package's Result shows.
summary_line <- function(x) {
  l <- x$legislators
  .velk_summary(as.integer(x$dims), as.character(l$name), as.logical(l$kept), as.logical(x$rollcalls$kept),
                as.numeric(x$fit[c("errors", "votes", "correct", "apre")]), as.numeric(x$seed),
                orienting_row(x))
}

# The input row (1-based) of the legislator who oriented the run: velk()
# keeps it, a run folder gives his place among the kept legislators.
orienting_row <- function(x) {
  p <- suppressWarnings(as.integer(x$settings$polarity[1]))
  if (length(p) != 1 || is.na(p) || p < 1) return(NA_integer_)
  if (identical(x$source, "velk")) return(if (p <= nrow(x$legislators)) p else NA_integer_)
  kept <- which(as.logical(x$legislators$kept))
  if (p <= length(kept)) kept[p] else NA_integer_
}

print.velk <- function(x, ...) {
  cat("velk: ", if (!is.null(x$title) && nzchar(x$title)) paste0(x$title, "\n  ") else "", summary_line(x),
      "\n", sep = "")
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
                 min_votes = s$min_votes, lopsided_cutoff = s$lopsided_cutoff,
                 best = utils::head(best, n), worst = utils::head(worst, n),
                 eigenvalues = object$eigenvalues, uncertainty = uncertainty_lines(object)),
            class = "summary.velk")
}

settings_of <- function(object) {
  s <- object$settings
  if (is.null(s)) list(min_votes = NA, lopsided_cutoff = NA) else velk_settings(s)
}

print.summary.velk <- function(x, ...) {
  cat("velk: ", if (!is.null(x$title)) paste0(x$title, ", ") else "", dimension_words(x$dims),
      ", seed ", format(x$seed), "\n\n", sep = "")
  cat("Fit: ", fit_line(x$fit), "\n", sep = "")
  cat(sprintf("Screening: %d of %d legislators kept (more than %s yea and nay votes),\n",
              x$legislators[["kept"]], x$legislators[["read"]], format(x$min_votes)))
  cat(sprintf("           %d of %d roll calls kept (minority share above %s)\n",
              x$rollcalls[["kept"]], x$rollcalls[["read"]], format(x$lopsided_cutoff)))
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

# The vote the fit predicts in each cell, by the library's rule (the one that
# counts its errors): a matrix with a row per legislator and a column per
# roll call of the input, 1 for a predicted yea, 0 for a nay, NA for none (a
# row or column screening removed, a point on its cut, a plane never fitted,
# or in one dimension a run read from its folder, which holds ranks and no
# coordinates).
fitted.velk <- function(object, ...) {
  l <- object$legislators
  r <- object$rollcalls
  d <- object$dims
  coords <- as.matrix(l[coordinate_names("coord", d)])
  storage.mode(coords) <- "double"
  if (d == 1) {
    cut <- if (is.null(r$cut1D)) rep(NA_real_, nrow(r)) else r$cut1D
    normal <- matrix(1, nrow(r), 1)
  } else {
    cut <- r$cut
    normal <- as.matrix(r[coordinate_names("normal", d)])
  }
  storage.mode(normal) <- "double"
  codes <- .velk_predicted(as.integer(d), as.logical(l$kept), coords, as.logical(r$kept),
                           as.integer(r$polarity), as.double(cut), normal)
  out <- matrix(ifelse(codes == 1L, 1L, ifelse(codes == 6L, 0L, NA_integer_)), nrow(l), nrow(r),
                dimnames = list(rownames(l), rownames(r)))
  out
}

# The votes less the predictions: for each cell with a yea or nay (1 and 0)
# and a prediction, 0 where the fit classifies the vote correctly, 1 for a
# yea predicted nay, -1 for a nay predicted yea; NA elsewhere. The object
# does not keep the votes: give those the fit was made from.
residuals.velk <- function(object, votes, ...) {
  call <- match.call()
  if (missing(votes))
    stop_velk("residuals: give the votes the fit was made from, as residuals(fit, votes)", call = call)
  input <- velk_input(votes, call)
  predicted <- fitted(object)
  if (!identical(dim(input$codes), dim(predicted)))
    stop_velk(paste0("votes: expected ", nrow(predicted), " legislators and ", ncol(predicted),
                     " roll calls, as the fit has, got ", nrow(input$codes), " and ", ncol(input$codes)),
              call = call)
  codes <- input$codes
  observed <- ifelse(codes >= 1L & codes <= 3L, 1L, ifelse(codes >= 4L & codes <= 6L, 0L, NA_integer_))
  out <- matrix(observed - predicted, nrow(predicted), ncol(predicted), dimnames = dimnames(predicted))
  out
}
