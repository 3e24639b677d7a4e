# te_test(): surrogates, the statistics, reproducibility and the caller's
# random-number stream, the coupled pair.

pair <- coupled_pair()

test_that("p-value, effective TE and z-score follow their definitions", {
  cases <- list(
    # a surrogate equal to the observed value counts against it
    list(0.5, c(0.1, 0.5, 0.7, 0.3), list(p_value = 3 / 5, effective = 0.1,
                                          z_score = 0.1 / sqrt(0.2 / 3))),
    list(0.9, c(0.1, 0.5, 0.7, 0.3), list(p_value = 1 / 5, effective = 0.5,
                                          z_score = 0.5 / sqrt(0.2 / 3))),
    list(0.2, 0.4, list(p_value = 1, effective = -0.2, z_score = NA_real_)),
    list(0.2, c(0.1, 0.1), list(p_value = 1 / 3, effective = 0.1, z_score = NA_real_))
  )
  for (case in cases) {
    expect_equal(Orvane:::surrogate_stats(case[[1]], case[[2]]), case[[3]],
                 tolerance = 1e-12, info = deparse(case[1:2]))
  }
})

test_that("surrogates keep the source's values and break only what they should", {
  y <- as.double(1:40)
  set.seed(2)
  shifted <- replicate(300, Orvane:::make_surrogate(y, "shift", NULL), simplify = FALSE)
  offsets <- vapply(shifted, `[[`, numeric(1), 1) - 1  # a rotation starts at y[d + 1]
  expect_identical(shifted, lapply(offsets, function(d) c(y[-seq_len(d)], y[seq_len(d)])))
  # m = ceiling(40 / 20) = 2: offsets 2..38, both ends reached
  expect_identical(range(offsets), c(2, 38))

  shuffled <- Orvane:::make_surrogate(y, "shuffle", NULL)
  expect_identical(sort(shuffled), y)
  expect_false(identical(shuffled, y))

  blocks <- Orvane:::make_surrogate(y, "block", 7L)
  starts <- which(blocks %% 7 == 1)
  pieces <- unname(split(blocks, cumsum(seq_along(blocks) %in% starts)))
  expect_setequal(pieces, unname(split(y, (seq_along(y) - 1) %/% 7)))
  expect_false(identical(blocks, y))
})

test_that("y driving x gives a small p-value for y -> x and a large one for x -> y", {
  for (surrogate in c("shift", "shuffle", "block")) {
    forward <- te_test(pair$y, pair$x, n_surrogates = 99, surrogate = surrogate, seed = 1)
    backward <- te_test(pair$x, pair$y, n_surrogates = 99, surrogate = surrogate, seed = 1)
    expect_identical(forward$p_value, 0.01, label = surrogate)
    expect_gt(backward$p_value, 0.1)
    expect_gt(forward$effective, 0.3)
    expect_gt(forward$z_score, 5)
    expect_identical(forward$estimate, transfer_entropy(pair$y, pair$x)$estimate)
  }
})

test_that("the settings reach every estimate, surrogates included", {
  lagged <- te_test(pair$y, pair$x, lag = 2, embedding = 2, method = "Correlation",
                    n_surrogates = 9, surrogate = "block", block_length = 10, seed = 3)
  expect_identical(lagged$estimate, transfer_entropy(pair$y, pair$x, lag = 2, embedding = 2,
                                                     method = "Correlation")$estimate)
  expect_identical(lagged[c("unit", "n_surrogates", "block_length", "seed")],
                   list(unit = "bits", n_surrogates = 9L, block_length = 10L, seed = 3L))
  expect_identical(lagged$te$lag, 2L)
  expect_length(lagged$surrogates, 9)
})

test_that("a seed reproduces the surrogates and leaves the caller's stream as it was", {
  set.seed(5)
  before <- rng_state()
  first <- te_test(pair$y, pair$x, n_surrogates = 19, seed = 42)
  expect_identical(rng_state(), before)
  expect_identical(te_test(pair$y, pair$x, n_surrogates = 19, seed = 42), first)
  expect_false(identical(te_test(pair$y, pair$x, n_surrogates = 19, seed = 43)$surrogates,
                         first$surrogates))

  # Another generator kind does not change what a seed gives, and stays chosen.
  old <- RNGkind("L'Ecuyer-CMRG")
  set.seed(5)
  before <- rng_state()
  expect_identical(te_test(pair$y, pair$x, n_surrogates = 19, seed = 42), first)
  expect_identical(rng_state(), before)
  expect_identical(RNGkind()[[1]], "L'Ecuyer-CMRG")
  RNGkind(old[[1]])

  # With no state yet, none is left behind.
  rm(".Random.seed", envir = globalenv())
  expect_identical(te_test(pair$y, pair$x, n_surrogates = 19, seed = 42), first)
  expect_null(rng_state())
})

test_that("surrogates come from the noised source, standardised again", {
  settings <- Orvane:::resolve_conditions(Orvane:::te_settings(method = "MI_diff"), list())
  prepared <- cbind(Orvane:::prepare_series(pair$y, settings),
                    Orvane:::prepare_series(pair$x, settings))
  series <- list(y = list(prepared[, 1]), x = list(prepared[, 2]))
  test <- Orvane:::test_settings(nrow(prepared), 3, "shuffle")
  set.seed(8)
  order <- sample.int(nrow(prepared))
  task <- list(pairs = 1L, replicates = c(0L, 2L), orders = list(NULL, list(order)))
  values <- Orvane:::estimate_task(task, series, rbind(c(1L, 2L)), list(integer(0)), settings,
                                   test, c("y", "x"), "y -> x", 3L, 1L, NULL)
  shuffled <- prepared[order, 1]
  expect_identical(values[[2]], native(prepared[, 2], (shuffled - mean(shuffled)) / sd(shuffled)))
  # The observed estimate of the test is that of transfer_entropy().
  expect_identical(values[[1]], transfer_entropy(pair$y, pair$x, method = "MI_diff")$estimate)
  RNGkind("default")
})

test_that("without a seed the surrogates come from the caller's stream, of its kind", {
  set.seed(9)
  first <- te_test(pair$y, pair$x, n_surrogates = 9)
  after <- rng_state()
  set.seed(9)
  expect_identical(te_test(pair$y, pair$x, n_surrogates = 9), first)
  expect_false(identical(after, {
    set.seed(9)
    rng_state()
  }))
  # A caller who has drawn nothing yet keeps the default generator.
  kind <- RNGkind()
  rm(".Random.seed", envir = globalenv())
  te_test(pair$y, pair$x, n_surrogates = 2)
  expect_identical(RNGkind(), kind)
})

test_that("progress is reported once per estimate inside with_progress()", {
  skip_if_not_installed("progressr")
  types <- character()
  messages <- character()
  progressr::with_progress(
    withCallingHandlers(
      te_test(pair$y, pair$x, n_surrogates = 9, seed = 1),
      progression = function(condition) {
        types <<- c(types, condition$type)
        if (condition$type == "update") messages <<- c(messages, condition$message)
      }
    ),
    handlers = progressr::handler_void(), enable = TRUE
  )
  expect_identical(sum(types == "update"), 10L)
  expect_identical(utils::tail(messages, 2), c("pair$y -> pair$x, surrogate 8/9",
                                               "pair$y -> pair$x, surrogate 9/9"))
  expect_identical(messages[[1]], "pair$y -> pair$x")
})
