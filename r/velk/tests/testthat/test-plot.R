# plot(): the pictures are written (scripts/test-r.sh keeps them in
# VELK_PLOT_DIR to be looked at), with the bootstrap's intervals when the
# object has them; a roll call that has no cut is refused. What is drawn
# follows the arguments (points, their symbols, colours and labels, the
# window), each group's symbol follows its name, and the package draws with
# only base R attached.

picture <- function(name, env = parent.frame()) {
  dir <- Sys.getenv("VELK_PLOT_DIR")
  if (!nzchar(dir)) dir <- scratch(env)
  file.path(dir, name)
}

expect_png <- function(file) {
  expect_true(file.exists(file))
  head <- readBin(file, "raw", 8)
  expect_equal(head, as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  expect_gt(file.size(file), 10000)
}

test_that("the configuration, its cutting lines and the 1D ranks are drawn", {
  fit2 <- velk(senate109, seed = 12345)
  fit1 <- velk(senate109, dims = 1)
  for (case in list(list(fit2, "s109-2d.png", 900, 800, list(closest = 3)),
                    list(fit2, "s109-2d-state.png", 900, 800,
                         list(group = "state", rollcalls = c("49", "53"))),
                    list(fit1, "s109-1d.png", 1000, 500, list(closest = 3)))) {
    file <- picture(case[[2]])
    grDevices::png(file, case[[3]], case[[4]])
    do.call(plot, c(list(case[[1]]), case[[5]]))
    grDevices::dev.off()
    expect_png(file)
  }
  # With the bootstrap's intervals: crosshairs, or bars along the ranks; the
  # same object without them draws another picture.
  boot2 <- velk_bootstrap(senate109, replicates = 8, method = "rollcalls", seed = 12345)
  boot1 <- velk_bootstrap(senate109, replicates = 20, dims = 1, method = "rollcalls", seed = 12345)
  for (case in list(list(boot2, "s109-2d-intervals.png", 900, 800),
                    list(boot1, "s109-1d-intervals.png", 1000, 500))) {
    files <- c(picture(case[[2]]), picture(paste0("without-", case[[2]])))
    bare <- case[[1]]
    bare$legislators <- bare$legislators[!grepl("^(se|lo|hi|rank_lo|rank_hi)", names(bare$legislators))]
    for (k in 1:2) {
      grDevices::png(files[k], case[[3]], case[[4]])
      plot(if (k == 1) case[[1]] else bare, closest = 1)
      grDevices::dev.off()
      expect_png(files[k])
    }
    expect_false(identical(readBin(files[1], "raw", 1e7), readBin(files[2], "raw", 1e7)))
  }
  expect_error(plot(fit2, rollcalls = "1"), "roll call '1' was removed by screening",
               class = "velk_input_error")
  expect_error(plot(fit2, dims = c(1, 3)), "dims: expected two different dimensions from 1 to 2")
})

test_that("plot() draws with the cex, col, pch, xlim, ylim and labels it is given", {
  fit2 <- velk(senate109, seed = 12345, iterations = 2)
  fit1 <- velk(senate109, dims = 1)
  named <- c("KENNEDY (D MA)", "FRIST (R TN)")
  for (case in list(list(fit2, list(xlim = c(-1.5, 1.5), ylim = c(-1.2, 1.3)), "s109-2d-styled.png"),
                    list(fit1, list(xlim = c(2, 80)), "s109-1d-styled.png"))) {
    arguments <- c(list(case[[1]], cex = 0.7, col = c(R = "black"), pch = c(D = 1), labels = named), case[[2]])
    d <- drawing(function() do.call(plot, arguments))
    party <- case[[1]]$legislators$party
    expect_equal(nrow(d$points), 102)
    expect_true(all(d$points$cex == 0.7))
    expect_true(all(d$points$col[party == "R"] == "black"))
    expect_true(all(d$points$col[party == "D"] == "#0072B2"))
    expect_equal(unique(d$points$pch[party == "D"]), 1)
    expect_equal(unique(d$points$pch[party == "R"]), 17)
    expect_equal(d$xlim, case[[2]]$xlim)
    if (!is.null(case[[2]]$ylim)) expect_equal(d$ylim, case[[2]]$ylim)
    expect_true(all(named %in% d$texts))
    expect_false("SESSIONS (R AL)" %in% d$texts)
    file <- picture(case[[3]])
    grDevices::png(file, 900, 700)
    do.call(plot, arguments)
    grDevices::dev.off()
    expect_png(file)
  }
  expect_true(all(fit1$legislators$name %in% drawing(function() plot(fit1, labels = TRUE))$texts))
  expect_error(plot(fit1, ylim = c(0, 1)), "ylim: a one-dimensional picture has lanes", class = "velk_input_error")
  expect_error(plot(fit2, labels = "NOBODY"), "labels: 'NOBODY' is no legislator's name", class = "velk_input_error")
  expect_error(plot(fit2, col = c(Green = "green")), "col: 'Green' is no group of the picture \\(R, D, Indep\\)",
               class = "velk_input_error")
  expect_error(plot(fit2, xlim = 1), "xlim: expected two different finite numbers", class = "velk_input_error")
})

test_that("a group's symbol and colour follow its name, not its size", {
  fit <- velk(senate109, dims = 1)
  swapped <- fit  # as many Democrats now as there were Republicans
  r <- which(swapped$legislators$party == "R")
  swapped$legislators$party[r[1:12]] <- "D"
  style <- function(x) {
    d <- drawing(function() plot(x))
    p <- x$legislators$party
    lapply(split(paste(d$points$pch, d$points$col), p), unique)
  }
  expect_equal(style(swapped), style(fit))
  expect_equal(style(fit)[["R"]], "17 #D55E00")
  expect_equal(style(fit)[["D"]], "16 #0072B2")
  # The parties' other spellings that orient a run (the library's rule)
  # take the same sides' styles.
  for (names in list(c(D = " Democrat", R = "rep"), c(D = "100", R = "REPUBLICAN"), c(D = "dem ", R = "200"))) {
    spelt <- fit
    p <- fit$legislators$party
    spelt$legislators$party[p == "D"] <- names[["D"]]
    spelt$legislators$party[p == "R"] <- names[["R"]]
    s <- style(spelt)
    expect_equal(s[[names[["D"]]]], "16 #0072B2", info = names[["D"]])
    expect_equal(s[[names[["R"]]]], "17 #D55E00", info = names[["R"]])
  }
})

test_that("with intervals, a lane's legislators go down the lane in the order of their ranks", {
  b <- velk_bootstrap(senate109, replicates = 4, dims = 1, method = "rollcalls", seed = 3)
  d <- drawing(function() plot(b))
  l <- b$legislators
  lane <- match(l$party, c("R", "D", "Indep"))  # the lanes by size
  for (k in 1:2) {
    y <- d$points$y[lane == k]
    expect_true(all(abs(y - k) <= 0.35 + 1e-9))
    expect_false(is.unsorted(y[order(l$rank[lane == k])], strictly = TRUE))
  }
})

test_that("plot(), print() and summary() need no package attached but base", {
  file <- picture("s109-base-only.png")
  code <- paste0("library(velk); grDevices::png(", deparse(file), ", 1000, 500); ",
                 "plot(velk(senate109, dims = 1), closest = 2, labels = 'KENNEDY (D MA)'); ",
                 "plot(velk(senate109, iterations = 1, seed = 1), closest = 2); invisible(grDevices::dev.off()); ",
                 "print(summary(velk(senate109, dims = 1))); print(search()); cat('finished\\n')")
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE,
                                  stderr = TRUE, env = c("R_DEFAULT_PACKAGES=NULL",
                                                         paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))))
  expect_true("finished" %in% out, info = paste(out, collapse = "\n"))
  expect_false(any(grepl("package:graphics", out)))
  expect_png(file)
})
