# The README's lines that install the package build the library first, and
# without the C++ tests and benchmarks, which R does not need.

test_that("the README builds the library without the C++ tests before installing it", {
  root <- Sys.getenv("VELK_SOURCE_DIR")
  readme <- file.path(root, "README.md")
  need(nzchar(root) && file.exists(readme), "README.md (VELK_SOURCE_DIR)")
  text <- paste(readLines(readme), collapse = "\n")
  section <- strsplit(strsplit(text, "\n## R\n", fixed = TRUE)[[1]][2], "\n## ", fixed = TRUE)[[1]][1]
  blocks <- vapply(strsplit(section, "```sh\n", fixed = TRUE)[[1]][-1],
                   function(b) strsplit(b, "```", fixed = TRUE)[[1]][1], "")
  lines <- strsplit(blocks[grepl("R CMD INSTALL", blocks, fixed = TRUE)], "\n", fixed = TRUE)[[1]]
  install <- grep("cmake --install", lines, fixed = TRUE)[1]
  expect_false(is.na(install))
  before <- lines[seq_len(install)]
  configure <- grep("cmake -S", before, fixed = TRUE, value = TRUE)
  expect_gt(length(configure), 0)
  expect_true(all(grepl("-DVELK_TESTS=OFF", configure, fixed = TRUE) &
                    grepl("-DVELK_BENCH=OFF", configure, fixed = TRUE)))
  expect_true(any(grepl("cmake --build", before, fixed = TRUE)))
})
