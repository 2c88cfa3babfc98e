# plot() of a velk object in base graphics: two dimensions in the unit
# circle with the cutting lines of chosen roll calls, or the ranks of a
# one-dimensional run, the legislators coloured by a column of the input;
# with the bootstrap's 95% intervals when the object has them.

# Okabe and Ito's palette, which stays distinct for colour-blind readers;
# blue and vermillion go to the two large US parties, as is customary, and
# the other colours to the other groups in the order of their names.
palette_of <- function(groups) {
  okabe_ito <- c(blue = "#0072B2", vermillion = "#D55E00", orange = "#E69F00",
                 green = "#009E73", purple = "#CC79A7", sky = "#56B4E9", black = "#000000",
                 yellow = "#F0E442")
  colours <- setNames(rep(NA_character_, length(groups)), groups)
  kind <- party_kind(groups)
  colours[kind == "D"] <- okabe_ito[["blue"]]
  colours[kind == "R"] <- okabe_ito[["vermillion"]]
  free <- setdiff(unname(okabe_ito), colours)
  open <- sort(groups[is.na(colours)], method = "radix")
  colours[open] <- free[seq_along(open)]
  colours
}

# The symbol of every group, by its name: a filled circle for the
# Democrats (and for the legislators of a picture without groups) and a
# filled triangle for the Republicans, the others' symbols in the order of
# their names, a cross for "other"; so a group keeps its symbol from one
# picture to the next whatever the groups' sizes.
shapes_of <- function(groups, other) {
  shapes <- setNames(rep(NA_real_, length(groups)), groups)
  kind <- party_kind(groups)
  if (identical(groups, "legislators")) kind <- "D"
  shapes[kind == "D"] <- 16
  shapes[kind == "R"] <- 17
  shapes[groups == other] <- 4
  open <- sort(groups[is.na(shapes)], method = "radix")
  shapes[open] <- c(15, 18, 1, 2, 0, 5, 6, 8)[seq_along(open)]
  shapes
}

# "D" for a group the library puts on the left (the Democrats), "R" for
# one it puts on the right, "" else: the library's rule of the default
# orientation, so that the colours follow the sides the run is oriented by.
party_kind <- function(groups) .velk_group_side(as.character(groups))

# A user's col or pch over the groups' defaults: one value for all, values
# named by group, or values in the legend's order.
chosen_style <- function(defaults, choice, what, call) {
  if (is.null(choice)) return(defaults)
  if (length(choice) == 0 || anyNA(choice))
    stop_velk(paste0(what, ": expected one value, one per group or values named by group"), call = call)
  if (is.null(names(choice))) return(setNames(rep_len(choice, length(defaults)), names(defaults)))
  unknown <- setdiff(names(choice), names(defaults))
  if (length(unknown))
    stop_velk(sprintf("%s: '%s' is no group of the picture (%s)", what, unknown[1],
                      paste(names(defaults), collapse = ", ")), call = call)
  out <- as.list(defaults)
  out[names(choice)] <- as.list(choice)
  setNames(unlist(out, use.names = FALSE), names(defaults))
}

# Group labels and their legend: the largest groups keep a colour of their
# own, the rest share grey as "other".
grouping <- function(legislators, group, col = NULL, pch = NULL, call = NULL) {
  if (is.null(group) || is.na(group) || !(group %in% names(legislators))) {
    g <- rep("legislators", nrow(legislators))
  } else {
    g <- as.character(legislators[[group]])
    g[is.na(g) | !nzchar(g)] <- "(none)"
  }
  sizes <- sort(table(g[legislators$kept]), decreasing = TRUE)
  top <- utils::head(names(sizes), 7)
  if (length(sizes) == 8) top <- names(sizes)
  rest <- setdiff(names(sizes), top)
  other <- sprintf("other, %d groups", length(rest))
  label <- ifelse(g %in% top, g, other)
  levels <- c(top, if (length(rest)) other)
  colours <- c(palette_of(top), if (length(rest)) setNames("#999999", other))[levels]
  colours <- chosen_style(colours, col, "col", call)
  if (!is.null(pch) && !is.numeric(pch))
    stop_velk("pch: expected symbol numbers (one, one per group, or named by group)", call = call)
  shapes <- chosen_style(shapes_of(levels, other), pch, "pch", call)
  counts <- as.vector(table(factor(label[legislators$kept], levels = levels)))
  list(label = label, levels = levels, colours = colours, shapes = shapes,
       legend = sprintf("%s (%d)", levels, counts))
}

# The kept legislators whose names are written beside their points: TRUE
# for all, else names (as in $legislators$name) or row numbers.
labelled <- function(legislators, labels, call) {
  n <- nrow(legislators)
  if (is.null(labels) || identical(labels, FALSE)) return(rep(FALSE, n))
  if (isTRUE(labels)) return(legislators$kept)
  if (is.numeric(labels)) {
    bad <- labels[is.na(labels) | labels != round(labels) | labels < 1 | labels > n]
    if (length(bad))
      stop_velk(sprintf("labels: expected row numbers from 1 to %d, got %s", n, format(bad[1])), call = call)
    rows <- as.integer(labels)
  } else if (is.character(labels)) {
    rows <- match(labels, legislators$name)
    if (anyNA(rows))
      stop_velk(sprintf("labels: '%s' is no legislator's name", labels[is.na(rows)][1]), call = call)
  } else {
    stop_velk("labels: expected TRUE, legislators' names or row numbers", call = call)
  }
  seq_len(n) %in% rows & legislators$kept
}

axis_range <- function(v, what, call) {
  if (is.null(v)) return(NULL)
  if (!is.numeric(v) || length(v) != 2 || anyNA(v) || !all(is.finite(v)) || v[1] == v[2])
    stop_velk(paste0(what, ": expected two different finite numbers"), call = call)
  v
}

# Roll calls chosen by name or input position, or the n closest votes.
chosen_rollcalls <- function(x, rollcalls, closest, call) {
  r <- x$rollcalls
  rows <- integer(0)
  if (!is.null(rollcalls)) {
    rows <- vapply(rollcalls, function(p) {
      if (is.numeric(p)) {
        if (p != round(p) || p < 1 || p > nrow(r))
          stop_velk(sprintf("rollcalls: expected a roll-call number from 1 to %d, got %s",
                            nrow(r), format(p)), call = call)
        return(as.integer(p))
      }
      hit <- which(r$name == p)
      if (length(hit) != 1)
        stop_velk(sprintf("rollcalls: '%s' names %s", p,
                          if (length(hit) == 0) "no roll call" else "several roll calls"),
                  call = call)
      hit
    }, 0L)
    removed <- rows[!r$kept[rows]]
    if (length(removed))
      stop_velk(sprintf("rollcalls: roll call '%s' was removed by screening and has no cut",
                        r$name[removed[1]]), call = call)
  }
  if (closest > 0) {
    kept <- which(r$kept & !is.na(r$errors))
    margin <- abs(r$yeas[kept] - r$nays[kept])
    rows <- c(rows, utils::head(kept[order(margin, kept)], closest))
  }
  unique(rows)
}

plot.velk <- function(x, dims = c(1, 2), group = "party", rollcalls = NULL, closest = 0,
                      main = NULL, legend = TRUE, labels = NULL, col = NULL, pch = NULL, cex = 1.3,
                      xlim = NULL, ylim = NULL, ...) {
  call <- match.call()
  if (!is.numeric(closest) || length(closest) != 1 || is.na(closest) || closest < 0)
    stop_velk("closest: expected a count of 0 or more", call = call)
  if (!is.numeric(cex) || length(cex) != 1 || !is.finite(cex) || cex <= 0)
    stop_velk("cex: expected a positive number", call = call)
  xlim <- axis_range(xlim, "xlim", call)
  ylim <- axis_range(ylim, "ylim", call)
  g <- grouping(x$legislators, group, col, pch, call)
  g$labelled <- labelled(x$legislators, labels, call)
  g$cex <- cex
  chosen <- chosen_rollcalls(x, rollcalls, closest, call)
  if (is.null(main)) main <- if (is.null(x$title)) "velk" else x$title
  sub <- paste0(sum(x$legislators$kept), " legislators, ", sum(x$rollcalls$kept),
                " roll calls; ", fit_line(x$fit))
  # A run read back through velk-export has the intervals' columns, not
  # the replicates' table.
  replicates <- if (!is.null(x$replicates)) nrow(x$replicates)
                else if ("replicates" %in% names(x$legislators)) max(x$legislators$replicates, na.rm = TRUE)
  if (!is.null(replicates))
    sub <- paste0(sub, "; lines: 95% intervals of ", replicates, " bootstrap replicates")
  if (x$dims == 1) {
    if (!is.null(ylim))
      stop_velk("ylim: a one-dimensional picture has lanes of groups, not a second axis; give xlim only",
                call = call)
    plot_ranks(x, g, chosen, main, sub, legend, xlim, ...)
  } else {
    if (!is.numeric(dims) || length(dims) != 2 || anyNA(dims) || any(dims < 1) ||
        any(dims > x$dims) || dims[1] == dims[2])
      stop_velk(sprintf("dims: expected two different dimensions from 1 to %d", x$dims),
                call = call)
    plot_circle(x, as.integer(dims), g, chosen, main, sub, legend, xlim, ylim, ...)
  }
  invisible(x)
}

# The names of the labelled legislators beside their points, those whose
# points lie inside the frame.
point_labels <- function(px, py, names) {
  u <- par("usr")
  inside <- px >= min(u[1:2]) & px <= max(u[1:2]) & py >= min(u[3:4]) & py <= max(u[3:4])
  if (any(inside))
    text(px[inside], py[inside], names[inside], pos = 3, offset = 0.4, cex = 0.75, col = "grey15", xpd = TRUE)
}

plot_circle <- function(x, dims, g, chosen, main, sub, show_legend, xlim, ylim, ...) {
  l <- x$legislators
  kept <- l$kept & !is.na(l[[paste0("coord", dims[1], "D")]])
  px <- l[[paste0("coord", dims[1], "D")]][kept]
  py <- l[[paste0("coord", dims[2], "D")]][kept]
  label <- g$label[kept]

  old <- par(mar = c(4.5, 4.5, 4, 1) + 0.1)
  on.exit(par(old))
  plot.new()
  # Room on the right of the circle for the legend.
  plot.window(xlim = if (is.null(xlim)) c(-1.05, if (show_legend) 1.75 else 1.05) else xlim,
              ylim = if (is.null(ylim)) c(-1.05, 1.05) else ylim, asp = 1)
  t <- seq(0, 2 * pi, length.out = 361)
  lines(cos(t), sin(t), col = "grey60")
  segments(c(-1, 0), c(0, -1), c(1, 0), c(0, 1), col = "grey85", lty = 3)
  axis(1, at = if (is.null(xlim)) seq(-1, 1, 0.5) else pretty(xlim))
  axis(2, at = if (is.null(ylim)) seq(-1, 1, 0.5) else pretty(ylim), las = 1)
  title(main = main, xlab = paste("Dimension", dims[1]), ylab = paste("Dimension", dims[2]))
  mtext(sub, side = 3, line = 0.4, cex = 0.85)

  # The cutting lines first, so that the points stay readable over them.
  r <- x$rollcalls
  placed <- numeric(0)  # angles of the labels so far
  for (j in chosen) {
    n <- c(r[[paste0("normal", dims[1], "D")]][j], r[[paste0("normal", dims[2], "D")]][j])
    cut <- r$cut[j]
    len <- sqrt(sum(n^2))
    if (anyNA(c(n, cut)) || len == 0 || abs(cut) / len >= 1) next
    u <- n / len
    at <- u * cut / len                 # the line's point nearest the centre
    half <- sqrt(1 - (cut / len)^2)
    along <- c(-u[2], u[1])
    ends <- rbind(at - half * along, at + half * along)
    lines(ends[, 1], ends[, 2], col = "grey25", lwd = 1.5)
    # The label at the end whose place is freer, pushed outwards while it
    # is too near another one.
    angles <- atan2(ends[, 2], ends[, 1])
    gap <- function(a) if (length(placed)) min(abs(atan2(sin(a - placed), cos(a - placed)))) else pi
    e <- if (gap(angles[1]) > gap(angles[2])) 1 else 2
    radius <- 1.07
    while (gap(angles[e]) < 0.12 && radius < 1.3) {
      placed <- placed[abs(atan2(sin(angles[e] - placed), cos(angles[e] - placed))) >= 0.12]
      radius <- radius + 0.08
    }
    placed <- c(placed, angles[e])
    end <- ends[e, ]
    text(end[1] * radius, end[2] * radius, r$name[j], cex = 0.85, col = "grey15",
         adj = c(if (end[1] < -0.2) 1 else if (end[1] > 0.2) 0 else 0.5, 0.5), xpd = TRUE)
    # The arrow to the yea side near the labelled end, where it is not
    # crowded by the other lines crossing the middle.
    side <- if (!is.na(r$polarity[j]) && r$polarity[j] < 0) -u else u
    from <- at + 0.7 * half * (end - at) / max(half, 1e-9)
    tip <- from + 0.12 * side
    arrows(from[1], from[2], tip[1], tip[2], length = 0.07, col = "grey25", lwd = 1.5)
    text(tip[1] + 0.06 * side[1], tip[2] + 0.06 * side[2], "yea", cex = 0.7, col = "grey25")
  }

  # The intervals under the points: a crosshair from the 2.5% to the 97.5%
  # of each dimension drawn.
  ends <- paste0(c("lo", "hi"), rep(dims, each = 2))
  if (all(ends %in% names(l))) {
    col <- adjustcolor(g$colours[label], alpha.f = 0.45)
    segments(l[[ends[1]]][kept], py, l[[ends[2]]][kept], py, col = col, lwd = 1.2)
    segments(px, l[[ends[3]]][kept], px, l[[ends[4]]][kept], col = col, lwd = 1.2)
  }
  points(px, py, col = g$colours[label], pch = g$shapes[label], cex = g$cex, ...)
  named <- g$labelled[kept]
  point_labels(px[named], py[named], l$name[kept][named])
  if (show_legend) {
    at <- if (is.null(xlim)) c(1.1, 1.05) else {
      width <- legend(0, 0, legend = g$legend, pch = g$shapes, cex = 0.85, plot = FALSE)$rect$w
      c(par("usr")[2] - width, par("usr")[4])
    }
    legend(at[1], at[2], legend = g$legend, col = g$colours, pch = g$shapes, bty = "n", cex = 0.85,
           xpd = TRUE)
  }
  box()
}

# Where a one-dimensional cut is drawn: the place on the final ranks that
# gives the roll call's errors (cut1D_rank), or the result file's cut rank,
# that of the starting refinement, where there is none.
cut_places <- function(r) {
  if (is.null(r$cut1D_rank)) return(r$cut_rank)
  ifelse(is.na(r$cut1D_rank), r$cut_rank, r$cut1D_rank)
}

plot_ranks <- function(x, g, chosen, main, sub, show_legend, xlim, ...) {
  l <- x$legislators
  kept <- l$kept & !is.na(l$rank)
  rank <- l$rank[kept]
  label <- g$label[kept]
  lane <- match(label, g$levels)
  lanes <- length(g$levels)
  n <- sum(kept)
  if (is.null(xlim)) xlim <- c(0.5, n + 0.5)
  r <- x$rollcalls
  places <- cut_places(r)
  cuts <- chosen[!is.na(places[chosen])]
  texts <- vapply(cuts, function(j) {
    if (!is.na(r$polarity[j]) && r$polarity[j] < 0) paste("\u2190 yea", r$name[j])
    else paste(r$name[j], "yea \u2192")
  }, "")

  # Lanes named on the left, cut labels in rows above the frame.
  names <- if (show_legend) g$legend else g$levels
  left <- if (lanes > 1 || show_legend) max(strwidth(names, "inches", cex = 0.85)) / par("csi") + 1.5 else 1
  old <- par(mar = c(4, left, 4.5 + 0.9 * label_rows(x, cuts, texts, xlim), 1) + 0.1)
  on.exit(par(old))
  plot.new()
  plot.window(xlim = xlim, ylim = c(lanes + 0.6, 0.4))
  abline(h = seq_len(lanes), col = "grey90")
  axis(1)
  if (lanes > 1 || show_legend)
    mtext(names, side = 2, at = seq_len(lanes), las = 1, line = 0.5, cex = 0.85,
          col = g$colours)
  title(xlab = "Rank on dimension 1", line = 2.5)
  rows <- label_rows(x, cuts, texts, xlim, rows = TRUE)
  top <- if (length(rows)) max(rows) else 0
  title(main = main, line = 2.6 + 0.9 * top)
  mtext(sub, side = 3, line = 1.4 + 0.9 * top, cex = 0.85)
  for (k in seq_along(cuts)) {
    at <- places[cuts[k]]
    abline(v = at, lty = 2, col = "grey30")
    mtext(texts[k], side = 3, at = at, line = 0.2 + 0.9 * (rows[k] - 1), cex = 0.75, xpd = TRUE)
  }
  if (all(c("rank_lo", "rank_hi") %in% names(l))) {
    # The rank intervals as bars, one line each: a lane's legislators in
    # the order of their ranks from the top of the lane to its bottom, so
    # that a group reads as one band and no bar hides another.
    order_in_lane <- stats::ave(seq_along(rank), lane,
                                FUN = function(k) base::rank(rank[k], ties.method = "first"))
    size <- stats::ave(seq_along(rank), lane, FUN = length)
    lane <- lane - 0.35 + 0.7 * ifelse(size > 1, (order_in_lane - 1) / pmax(size - 1, 1), 0.5)
    segments(l$rank_lo[kept], lane, l$rank_hi[kept], lane, lwd = 2,
             col = adjustcolor(g$colours[label], alpha.f = 0.45))
  }
  points(rank, lane, col = g$colours[label], pch = g$shapes[label], cex = g$cex, ...)
  named <- g$labelled[kept]
  point_labels(rank[named], lane[named], l$name[kept][named])
  box()
}

# The row above the frame of each cut's label: the lowest one where it
# overlaps no label placed before it. With rows = FALSE, the rows needed.
label_rows <- function(x, cuts, texts, xlim, rows = FALSE) {
  if (!length(cuts)) return(if (rows) integer(0) else 0)
  at <- cut_places(x$rollcalls)[cuts]
  # Widths in the units of the rank axis, as the frame will be drawn.
  plot_width <- par("pin")[1]
  half <- strwidth(texts, "inches", cex = 0.75) / plot_width * abs(diff(xlim)) / 2 * 1.1
  row <- integer(length(cuts))
  ends <- list()
  for (k in order(at)) {
    lo <- at[k] - half[k]
    hi <- at[k] + half[k]
    r <- 1L
    while (r <= length(ends) && any(lo < ends[[r]][, 2] & hi > ends[[r]][, 1])) r <- r + 1L
    if (r > length(ends)) ends[[r]] <- matrix(numeric(0), 0, 2)
    ends[[r]] <- rbind(ends[[r]], c(lo, hi))
    row[k] <- r
  }
  if (rows) row else max(row)
}
