# An interrupt during a long call stops it without harm to the session: R
# is sent SIGINT while velk() runs, and again while velk_bootstrap() runs
# many scalings side by side; each call ends with an interrupt condition
# long before its runs would, and the same session scales again.

test_that("an interrupt stops a running scaling or bootstrap and the session goes on", {
  skip_on_os("windows")
  dir <- scratch()
  pid <- file.path(dir, "pid")
  out <- file.path(dir, "out")
  boot <- file.path(dir, "boot")
  script <- file.path(dir, "run.R")
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "library(velk)",
    "set.seed(1)",
    "n <- 400; m <- 3000",
    "x <- matrix(runif(2 * n, -1, 1), n)",
    "s <- x %*% matrix(rnorm(2 * m), 2) - matrix(runif(m, -0.5, 0.5), n, m, byrow = TRUE)",
    "v <- ifelse(s + rnorm(n * m, sd = 0.3) > 0, 1, 6)",
    sprintf("writeLines(as.character(Sys.getpid()), '%s')", pid),
    "r <- tryCatch({ velk(v, seed = 5, threads = 2); 'finished' },",
    "              interrupt = function(e) 'interrupted')",
    sprintf("writeLines(r, '%s')", boot),
    "b <- tryCatch({ velk_bootstrap(v, replicates = 3, seed = 5, threads = 2); 'finished' },",
    "              interrupt = function(e) 'interrupted')",
    "small <- velk(senate109, dims = 1, seed = 1)",
    sprintf("writeLines(c(r, b, format(small$fit[['errors']])), '%s')", out)
  ), script)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE,
          stdout = file.path(dir, "log"), stderr = file.path(dir, "log"))
  wait_for <- function(file, seconds) {
    end <- Sys.time() + seconds
    while (!file.exists(file) && Sys.time() < end) Sys.sleep(0.1)
    file.exists(file)
  }
  expect_true(wait_for(pid, 60))
  Sys.sleep(1.5)  # well into the run, which takes minutes
  tools::pskill(as.integer(readLines(pid)), tools::SIGINT)
  expect_true(wait_for(boot, 60), info = paste(readLines(file.path(dir, "log")), collapse = "\n"))
  Sys.sleep(1.5)
  tools::pskill(as.integer(readLines(pid)), tools::SIGINT)
  expect_true(wait_for(out, 60), info = paste(readLines(file.path(dir, "log")), collapse = "\n"))
  Sys.sleep(0.2)
  expect_equal(readLines(out), c("interrupted", "interrupted", "4228"))
})
