# What the tests share: the command-line programs and the example's files
# (found through VELK_BIN, VELK_IMPORT, VELK_EXPORT, VELK_BOOT and VELK_SOURCE_DIR, which
# scripts/test-r.sh sets), scratch folders, and small vote matrices.

# A test that needs an outside program skips without it, unless
# VELK_TEST_STRICT=1 (the repository's test script) makes that a failure.
need <- function(found, what) {
  if (found) return(invisible(TRUE))
  if (identical(Sys.getenv("VELK_TEST_STRICT"), "1")) fail(paste(what, "not found"))
  skip(paste(what, "not found"))
}

program <- function(variable, name) {
  path <- Sys.getenv(variable)
  if (!nzchar(path)) path <- Sys.which(name)
  need(nzchar(path) && file.exists(path), paste0(name, " (", variable, ")"))
  normalizePath(path)
}

example_file <- function(name) {
  root <- Sys.getenv("VELK_SOURCE_DIR")
  path <- file.path(root, "examples", "s109", name)
  need(nzchar(root) && file.exists(path), paste0("examples/s109/", name, " (VELK_SOURCE_DIR)"))
  path
}

scratch <- function(env = parent.frame()) withr::local_tempdir("velk-test-", .local_envir = env)

# Runs velk with VELK_SEED in a scratch copy of the example; the folder.
command_line_run <- function(dims, seed, env = parent.frame()) {
  bin <- program("VELK_BIN", "velk")
  control <- example_file(if (dims == 1) "VELKSTRT_2006.1d.DAT" else "VELKSTRT_2006.DAT")
  dir <- scratch(env)
  file.copy(example_file("s109.vot"), dir)
  file.copy(control, file.path(dir, "VELKSTRT_2006.DAT"))
  run <- run_in(dir, bin, env = paste0("VELK_SEED=", seed))
  expect_equal(run$status, 0L, info = paste(run$output, collapse = "\n"))
  dir
}

# Runs a command in a folder with extra environment variables; its output
# and status.
run_in <- function(dir, command, args = character(0), env = character(0)) {
  old <- setwd(dir)
  on.exit(setwd(old))
  out <- suppressWarnings(system2(command, args, stdout = TRUE, stderr = TRUE, env = env))
  status <- attr(out, "status")
  list(output = out, status = if (is.null(status)) 0L else status)
}

# A small two-party chamber voting by a left-right line, with a centrist
# who breaks ranks, one legislator with only three votes and one unanimous
# roll call: 10 legislators x 14 roll calls of the digit codes.
small_votes <- function() {
  position <- c(-0.9, -0.7, -0.5, -0.3, -0.1, 0.1, 0.3, 0.5, 0.7, 0.9)
  cuts <- c(-0.8, -0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6, -0.65, -0.45, 0.05, 0.45, 0.65, 2)
  v <- outer(position, cuts, function(p, c) ifelse(p < c, 1L, 6L))
  v[5, c(3, 8, 11)] <- 7L - v[5, c(3, 8, 11)]  # the centrist breaks ranks (1 <-> 6)
  v[10, 4:14] <- c(9L, 0L, 9L, 9L, 0L, 9L, 9L, 0L, 9L, 9L, 0L)
  v[2, 6] <- 9L
  dimnames(v) <- list(c("ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOX", "GRANT", "HALL",
                        "IRWIN", "JONES"), paste0("rc", 1:14))
  v
}

# What a plot draws, from the graphics engine's display list: the first
# points drawn (x, y, pch, col, cex, one row per point), the text of every
# label, and the plot window (xlim, ylim).
drawing <- function(draw) {
  grDevices::pdf(NULL, width = 9, height = 7)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  draw()
  entries <- grDevices::recordPlot()[[1]]
  name <- function(e) { f <- e[[2]][[1]]; if (is.list(f)) f$name else "" }
  args <- lapply(entries, function(e) e[[2]][-1])
  kinds <- vapply(entries, name, "")
  xy <- args[kinds == "C_plotXY"]
  pts <- xy[vapply(xy, function(a) identical(a[[2]], "p"), NA)][[1]]
  n <- length(pts[[1]]$x)
  window <- args[kinds == "C_plot_window"][[1]]
  list(points = data.frame(x = pts[[1]]$x, y = pts[[1]]$y, pch = rep_len(pts[[3]], n),
                           col = rep_len(as.character(pts[[5]]), n), cex = rep_len(pts[[7]], n),
                           stringsAsFactors = FALSE),
       texts = unlist(lapply(args[kinds == "C_text"], function(a) as.character(a[[2]]))),
       xlim = window[[1]], ylim = window[[2]])
}
