# plot() of a velk object in base graphics: two dimensions in the unit
# circle with the cutting lines of chosen roll calls, or the ranks of a
# one-dimensional run, the legislators coloured by a column of the input.

# Okabe and Ito's palette, which stays distinct for colour-blind readers;
# blue and vermillion go to the two large US parties, as is customary.
palette_of <- function(groups) {
  okabe_ito <- c(blue = "#0072B2", vermillion = "#D55E00", orange = "#E69F00",
                 green = "#009E73", purple = "#CC79A7", sky = "#56B4E9", black = "#000000",
                 yellow = "#F0E442")
  colours <- setNames(rep(NA_character_, length(groups)), groups)
  key <- toupper(groups)
  colours[key %in% c("D", "DEM", "DEMOCRAT", "DEMOCRATIC", "100")] <- okabe_ito[["blue"]]
  colours[key %in% c("R", "REP", "REPUBLICAN", "200")] <- okabe_ito[["vermillion"]]
  free <- setdiff(unname(okabe_ito), colours)
  open <- which(is.na(colours))
  colours[open] <- free[seq_along(open)]
  colours
}

# Group labels and their legend: the largest groups keep a colour of their
# own, the rest share grey as "other".
grouping <- function(legislators, group) {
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
  label <- ifelse(g %in% top, g, sprintf("other, %d groups", length(rest)))
  levels <- c(top, if (length(rest)) sprintf("other, %d groups", length(rest)))
  colours <- c(palette_of(top), if (length(rest)) c(other = "#999999"))
  names(colours) <- levels
  shapes <- setNames(c(16, 17, 15, 18, 1, 2, 0, 5)[seq_along(levels)], levels)
  counts <- as.vector(table(factor(label[legislators$kept], levels = levels)))
  list(label = label, levels = levels, colours = colours, shapes = shapes,
       legend = sprintf("%s (%d)", levels, counts))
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
                      main = NULL, legend = TRUE, ...) {
  call <- match.call()
  if (!is.numeric(closest) || length(closest) != 1 || is.na(closest) || closest < 0)
    stop_velk("closest: expected a count of 0 or more", call = call)
  g <- grouping(x$legislators, group)
  chosen <- chosen_rollcalls(x, rollcalls, closest, call)
  if (is.null(main)) main <- if (is.null(x$title)) "velk" else x$title
  sub <- paste0(sum(x$legislators$kept), " legislators, ", sum(x$rollcalls$kept),
                " roll calls; ", fit_line(x$fit))
  if (x$dims == 1) {
    plot_ranks(x, g, chosen, main, sub, legend, ...)
  } else {
    if (!is.numeric(dims) || length(dims) != 2 || anyNA(dims) || any(dims < 1) ||
        any(dims > x$dims) || dims[1] == dims[2])
      stop_velk(sprintf("dims: expected two different dimensions from 1 to %d", x$dims),
                call = call)
    plot_circle(x, as.integer(dims), g, chosen, main, sub, legend, ...)
  }
  invisible(x)
}

plot_circle <- function(x, dims, g, chosen, main, sub, show_legend, ...) {
  l <- x$legislators
  kept <- l$kept & !is.na(l[[paste0("coord", dims[1], "D")]])
  px <- l[[paste0("coord", dims[1], "D")]][kept]
  py <- l[[paste0("coord", dims[2], "D")]][kept]
  label <- g$label[kept]

  old <- par(mar = c(4.5, 4.5, 4, 1) + 0.1)
  on.exit(par(old))
  plot.new()
  # Room on the right of the circle for the legend.
  plot.window(xlim = c(-1.05, if (show_legend) 1.75 else 1.05), ylim = c(-1.05, 1.05), asp = 1)
  t <- seq(0, 2 * pi, length.out = 361)
  lines(cos(t), sin(t), col = "grey60")
  segments(c(-1, 0), c(0, -1), c(1, 0), c(0, 1), col = "grey85", lty = 3)
  axis(1, at = seq(-1, 1, 0.5))
  axis(2, at = seq(-1, 1, 0.5), las = 1)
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

  points(px, py, col = g$colours[label], pch = g$shapes[label], cex = 1.3)
  if (show_legend)
    legend(1.1, 1.05, legend = g$legend, col = g$colours, pch = g$shapes, bty = "n", cex = 0.85,
           xpd = TRUE)
  box()
}

plot_ranks <- function(x, g, chosen, main, sub, show_legend, ...) {
  l <- x$legislators
  kept <- l$kept & !is.na(l$rank)
  rank <- l$rank[kept]
  label <- g$label[kept]
  lane <- match(label, g$levels)
  lanes <- length(g$levels)
  n <- sum(kept)
  r <- x$rollcalls
  cuts <- chosen[!is.na(r$cut_rank[chosen])]
  texts <- vapply(cuts, function(j) {
    if (!is.na(r$polarity[j]) && r$polarity[j] < 0) paste("\u2190 yea", r$name[j])
    else paste(r$name[j], "yea \u2192")
  }, "")

  # Lanes named on the left, cut labels in rows above the frame.
  names <- if (show_legend) g$legend else g$levels
  left <- if (lanes > 1 || show_legend) max(strwidth(names, "inches", cex = 0.85)) / par("csi") + 1.5 else 1
  old <- par(mar = c(4, left, 4.5 + 0.9 * label_rows(x, cuts, texts, n), 1) + 0.1)
  on.exit(par(old))
  plot.new()
  plot.window(xlim = c(0.5, n + 0.5), ylim = c(lanes + 0.6, 0.4))
  abline(h = seq_len(lanes), col = "grey90")
  axis(1)
  if (lanes > 1 || show_legend)
    mtext(names, side = 2, at = seq_len(lanes), las = 1, line = 0.5, cex = 0.85,
          col = g$colours)
  title(xlab = "Rank on dimension 1", line = 2.5)
  rows <- label_rows(x, cuts, texts, n, rows = TRUE)
  top <- if (length(rows)) max(rows) else 0
  title(main = main, line = 2.6 + 0.9 * top)
  mtext(sub, side = 3, line = 1.4 + 0.9 * top, cex = 0.85)
  for (k in seq_along(cuts)) {
    at <- r$cut_rank[cuts[k]]
    abline(v = at, lty = 2, col = "grey30")
    mtext(texts[k], side = 3, at = at, line = 0.2 + 0.9 * (rows[k] - 1), cex = 0.75)
  }
  points(rank, lane, col = g$colours[label], pch = g$shapes[label], cex = 1.3)
  box()
}

# The row above the frame of each cut's label: the lowest one where it
# overlaps no label placed before it. With rows = FALSE, the rows needed.
label_rows <- function(x, cuts, texts, n, rows = FALSE) {
  if (!length(cuts)) return(if (rows) integer(0) else 0)
  at <- x$rollcalls$cut_rank[cuts]
  # Widths in the units of the rank axis, as the frame will be drawn.
  plot_width <- par("pin")[1]
  half <- strwidth(texts, "inches", cex = 0.75) / plot_width * n / 2 * 1.1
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
