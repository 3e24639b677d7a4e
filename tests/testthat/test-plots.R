# The plots: which values they draw, the stars, missing cells, and the
# arguments passed through to the graphics functions.

# The arguments of every call to the graphics routine `routine` (for example
# "C_image" or "C_text") that drawing `expr` recorded on a null device.
drawn <- function(expr, routine) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  grDevices::dev.control("enable")
  force(expr)
  calls <- lapply(grDevices::recordPlot()[[1]], function(entry) as.list(entry[[2]]))
  lapply(Filter(function(call) identical(call[[1]]$name, routine), calls), `[`, -1)
}

# The number of pages that drawing `expr` starts.
pages <- function(expr) {
  count <- 0L
  hooks <- getHook("plot.new")
  setHook("plot.new", function() count <<- count + 1L)
  on.exit(setHook("plot.new", hooks, "replace"), add = TRUE)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  force(expr)
  count
}

# Every text drawn: in the plot, in the margins and the title.
drawn_labels <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  grDevices::dev.control("enable")
  force(expr)
  calls <- lapply(grDevices::recordPlot()[[1]], function(entry) as.list(entry[[2]]))
  text_of <- list(C_text = 3, C_mtext = 2, C_title = 2)
  unlist(lapply(calls, function(call) {
    at <- text_of[[call[[1]]$name %||% ""]]
    if (!is.null(at)) as.character(call[[at]])
  }))
}
`%||%` <- function(a, b) if (is.null(a)) b else a

pair <- coupled_pair(n = 200)
series <- cbind(alpha = pair$x, beta = pair$y, gamma = rev(pair$x))
network <- quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 19, seed = 1))
untested <- te_pairwise(series)

test_that("the heat map draws the effective TE after a test, the estimates otherwise", {
  # image() records the colour of each cell as its place in the palette of
  # 64 colours, from -max |value| to +max |value|.
  shown <- function(m) {
    limit <- max(abs(m), na.rm = TRUE)
    place <- findInterval(t(m)[, ncol(m):1], seq(-limit, limit, length.out = 65),
                          rightmost.closed = TRUE) - 1
    place
  }
  cases <- list(
    list(call = quote(plot(network)), matrix = network$effective),
    list(call = quote(plot(network, what = "te")), matrix = network$te),
    list(call = quote(plot(network, what = "effective")), matrix = network$effective),
    list(call = quote(plot(untested)), matrix = untested$te))
  for (case in cases) {
    images <- drawn(eval(case$call), "C_image")
    expect_length(images, 1)
    expect_identical(pages(eval(case$call)), 1L)
    expect_equal(unname(images[[1]][[3]]), unname(shown(case$matrix)), info = deparse(case$call))
  }
  expect_snapshot(error = TRUE, {
    plot(untested, what = "effective")
    plot(network, what = "z_score")
    plot(network, col = grDevices::gray(0:3 / 3), breaks = c(-1, 0, 1))
  })
})

test_that("the stars follow the adjusted p-values when there are any", {
  starred <- function(x) {
    labels <- drawn_labels(plot(x, what = "te"))
    sort(grep("^-?[0-9.]+[*]$", labels, value = TRUE))
  }
  fake <- network
  fake$p_adjusted <- NULL
  fake$p_value[] <- 0.5
  fake$p_value["alpha", "beta"] <- 0.01
  fake$p_value["beta", "gamma"] <- 0.04
  diag(fake$p_value) <- NA
  expect_length(starred(fake), 2)
  fake$p_adjusted <- fake$p_value
  fake$p_adjusted["beta", "gamma"] <- 0.08
  fake$test$p_adjust <- "BH"
  expect_identical(starred(fake), paste0(format(round(fake$te["alpha", "beta"], 2),
                                                nsmall = 2), "*"))
  expect_true("* adjusted p-value (BH) <= 0.05; 19 shift surrogates, seed 1" %in%
                drawn_labels(plot(fake)))
  expect_length(starred(untested), 0)
})

test_that("missing cells are named and hatched, apart from the grey diagonal", {
  holed <- untested
  holed$te["alpha", "gamma"] <- NA
  holed$te["gamma", "beta"] <- NaN
  texts <- lapply(drawn(plot(holed), "C_text"), `[[`, 2)
  cells <- Filter(function(labels) "NA" %in% labels, texts)[[1]]
  # The six pairs, the diagonal left blank.
  expect_setequal(cells, c("NA", "NaN", formatC(round(holed$te[c(2, 3, 4, 8)], 2),
                                                 format = "f", digits = 2)))
  expect_true(all(c("self", "missing") %in% drawn_labels(plot(holed))))
  expect_false("missing" %in% drawn_labels(plot(untested)))
  # No finite value at all leaves the scale without a range of its own.
  holed$te[] <- NA
  cells <- Filter(function(labels) "NA" %in% labels, lapply(drawn(plot(holed), "C_text"),
                                                            `[[`, 2))[[1]]
  expect_identical(cells, rep("NA", 6))
})

test_that("arguments in ... reach the graphics functions", {
  tested <- te_test(pair$y, pair$x, n_surrogates = 19, seed = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  calls <- list(
    quote(plot(tested, breaks = 5)),
    quote(plot(tested, col = "steelblue", xlim = c(-1, 2), ylim = c(0, 30))),
    quote(plot(tested, main = "a title", xlab = "bits", axes = FALSE)),
    quote(plot(network, breaks = seq(-1, 1, 0.25))),
    quote(plot(network, col = grDevices::gray(0:9 / 9), zlim = c(-0.1, 0.1))),
    quote(plot(network, breaks = c(-1, 0, 1), col = c("blue", "red"), xlim = c(0, 4))),
    quote(plot(network, main = "a title", xlab = "to", ylab = "from", alpha = 0.2)))
  for (call in calls) {
    object <- eval(call[[2]])
    expect_identical(withVisible(eval(call)), list(value = object, visible = FALSE),
                     info = deparse(call))
  }
})

test_that("the test plot shows the observed value on an axis that reaches it", {
  tested <- te_test(pair$y, pair$x, n_surrogates = 19, seed = 1)
  far <- tested
  far$estimate <- 10 * max(abs(tested$surrogates))
  low <- tested
  low$estimate <- min(tested$surrogates) - 0.5 * diff(range(tested$surrogates))
  for (x in list(tested, far, low)) {
    value <- format(x$estimate, digits = 3)
    labels <- drawn_labels(plot(x))
    expect_true(value %in% labels)
    observed <- paste("observed", value, x$unit)
    expect_true(observed %in% labels)
    axis <- drawn(plot(x), "C_axis")[[1]]
    expect_gte(max(axis[[2]]), x$estimate)
    expect_lte(min(axis[[2]]), x$estimate)
    # The legend's text begins in the half of the plot away from the line.
    legend <- Filter(function(call) observed %in% call[[2]], drawn(plot(x), "C_text"))[[1]]
    middle <- mean(drawn(plot(x), "C_plot_window")[[1]][[1]])
    expect_true(all(sign(legend[[1]]$x - middle) == -sign(x$estimate - middle)))
  }
  floor <- tested
  floor$p_value <- 1 / 20
  expect_match(drawn_labels(plot(floor))[[1]], "p-value <= 0.05", fixed = TRUE)
})

test_that("local values are drawn over time, with their running mean and the estimate", {
  set.seed(3)
  cause <- rnorm(300)
  effect <- c(0, 0.8 * cause[-300]) + rnorm(300, sd = 0.5)
  te <- transfer_entropy(cause, effect, method = "KSG", local = TRUE)
  expect_identical(pages(plot(te)), 1L)
  points <- drawn(plot(te), "C_plotXY")
  # The points at their times (the first value has none), then the running
  # mean of 15 points (a twentieth of 300) as one line.
  expect_identical(points[[1]][[1]]$x, as.double(1:300))
  expect_identical(points[[1]][[1]]$y, te$local)
  expect_equal(points[[2]][[1]]$y[150], mean(te$local[143:157]))
  labels <- drawn_labels(plot(te))
  expect_true(any(grepl("^estimate 0\\.[0-9]+ nats$", labels)))
  expect_true("running mean (15 points)" %in% labels)
  # Without a line (the legend's symbol is drawn as points too); trials one
  # after another, numbered.
  expect_length(points, 3)
  expect_length(drawn(plot(te, smooth = 0), "C_plotXY"), 2)
  trials <- transfer_entropy(list(cause[1:100], cause[101:300]),
                             list(effect[1:100], effect[101:300]), method = "MI_diff",
                             local = TRUE)
  expect_true(all(c("trial 1", "trial 2") %in% drawn_labels(plot(trials))))
  expect_identical(drawn(plot(trials), "C_plotXY")[[1]][[1]]$y, unlist(trials$local))
  # The running mean skips the missing values of its window.
  expect_equal(Orvane:::running_mean(c(1, NA, 3, 5, NA), 3), c(NA, 2, 4, 4, NA))
  expect_snapshot(error = TRUE, plot(te, smooth = -1))
})
