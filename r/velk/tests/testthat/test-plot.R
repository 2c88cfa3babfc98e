# plot(): the pictures are written (scripts/test-r.sh keeps them in
# VELK_PLOT_DIR to be looked at); a roll call that has no cut is refused.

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
  fit2 <- velk(s109, seed = 12345)
  fit1 <- velk(s109, dims = 1)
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
  expect_error(plot(fit2, rollcalls = "1"), "roll call '1' was removed by screening",
               class = "velk_input_error")
  expect_error(plot(fit2, dims = c(1, 3)), "dims: expected two different dimensions from 1 to 2")
})
