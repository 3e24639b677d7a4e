# The installed package against rounding_cases.csv, bit for bit. The file holds
# the estimates of the C++ test build (tests/cpp/engine_rounding_test.cpp, which
# compares itself with it too), so a build that rounds one operation otherwise
# fails here or there, whichever of the two it is.

test_that("the generator is std::minstd_rand", {
  # The standard fixes its 10000th draw from the default seed 1.
  expect_identical(minstd_draws(1, 10000)[10000], 399268537)
})

test_that("every estimate has the bits that the C++ build gives", {
  cases <- utils::read.csv(test_path("rounding_cases.csv"), colClasses = "character")
  expect_gt(nrow(cases), 100)
  expect_setequal(unique(cases$method), c("MI_diff", "Correlation"))
  numbers <- c("embedding", "k", "radius", "levels", "n", "seed", "lag")
  cases[numbers] <- lapply(cases[numbers], as.numeric)

  mismatches <- character()
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    s <- rounding_series(case)
    te <- native(s$X, s$Y, case$embedding, case$k, case$method, case$radius)
    if (!identical(double_bits(te), case$bits)) {
      mismatches <- c(mismatches, sprintf("line %d (%s): %s %.17g, expected %s %s", i + 1,
                                          paste(case[1:9], collapse = ","), double_bits(te), te,
                                          case$bits, case$value))
    }
  }
  expect(length(mismatches) == 0,
         paste0(length(mismatches), " of ", nrow(cases), " estimates differ:\n",
                paste(utils::head(mismatches, 20), collapse = "\n")))
})
