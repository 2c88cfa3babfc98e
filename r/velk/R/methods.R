# print() and summary() of a velk object.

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
                 eigenvalues = object$eigenvalues),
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
