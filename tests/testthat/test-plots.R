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

# A network of te_network()'s shape, for drawing: the links as given, each
# effective value `shift` above its estimate.
drawn_network <- function(series, links) {
  p <- length(series)
  lags <- matrix("", p, p, dimnames = list(source = series, target = series))
  for (i in seq_len(nrow(links))) {
    now <- lags[links$source[[i]], links$target[[i]]]
    lags[links$source[[i]], links$target[[i]]] <- paste(c(if (nzchar(now)) now, links$lag[[i]]),
                                                        collapse = ", ")
  }
  structure(list(links = links, lags = lags, adjacency = lags != "", series = series,
                 targets = data.frame(target = series), unit = "nats"),
            class = "orvane_network")
}

long_names <- c("co2", "sunspot.month", "lynx", "nottem", "airmiles", "LakeHuron", "Nile",
                "precip.annual", "treering", "discoveries", "uspop", "WWWusage", "austres",
                "BJsales", "EuStockDAX", "EuStockCAC", "JohnsonJohnson", "LynxCanada",
                "UKDriverDeaths", "USAccDeaths", "WWWusage.lag", "nhtemp", "fdeaths.monthly",
                "mdeaths")

# Links of every series to both neighbours on the circle, both ways, and to
# the series opposite.
ring_links <- function(series) {
  p <- length(series)
  to <- c(seq_len(p) %% p + 1, (seq_len(p) - 2) %% p + 1, (seq_len(p) + p %/% 2 - 1) %% p + 1)
  links <- data.frame(source = rep(series, 3), target = series[to], lag = rep(1:3, each = p))
  links <- links[links$source != links$target, ]
  links <- links[!duplicated(links[c("source", "target")]), ]
  links$te <- seq(0.2, -0.01, length.out = nrow(links))
  links$effective <- rev(links$te) + 0.02
  links$p_value <- 0.01
  links
}

test_that("the network plot keeps boxes apart, arrows visible and lags readable", {
  for (p in c(5, 13, 24)) for (size in c(5, 7)) {
    grDevices::pdf(NULL, width = size, height = size)
    series <- long_names[seq_len(p)]
    x <- drawn_network(series, ring_links(series))
    pin <- graphics::par("pin")
    nodes <- Orvane:::network_layout(series, pin[1], pin[2])
    edges <- Orvane:::network_edges(x, nodes)
    grDevices::dev.off()
    info <- paste(p, "series on", size, "inches")
    expect_false(Orvane:::boxes_overlap(nodes), info = info)
    expect_true(all(abs(nodes$x) + nodes$w / 2 <= pin[1] / 2 &
                      abs(nodes$y) + nodes$h / 2 <= pin[2] / 2), info = info)
    # Each arrow, neighbours' included, shows at least 0.45 inches of curve
    # outside the boxes, and its lags are drawn where they cover no box.
    shown <- vapply(edges$paths, function(path) sum(sqrt(rowSums(diff(path)^2))), 0)
    expect_true(all(shown >= 0.45), info = info)
    expect_gte(edges$label_cex, 0.65)
    labels <- edges$labels
    for (i in seq_len(nrow(labels))) {
      expect_false(any(abs(nodes$x - labels$x[[i]]) < (nodes$w + labels$w[[i]]) / 2 &
                         abs(nodes$y - labels$y[[i]]) < (nodes$h + labels$h[[i]]) / 2),
                   info = paste(info, "label", i))
    }
    if (p <= 13) expect_false(Orvane:::boxes_overlap(labels), info = info)
    # The widths follow the effective values, which run against the estimates.
    expect_identical(order(edges$lwd), order(x$links$effective))
  }
})

test_that("co2 -> sunspot.month, neighbours of 13, is drawn with its lag", {
  series <- long_names[1:13]
  links <- data.frame(source = c("co2", "lynx"), target = c("sunspot.month", "co2"),
                      lag = c(2L, 1L), te = c(-0.005, 0.3), effective = c(0.4, 0.1),
                      p_value = 0.005)
  x <- drawn_network(series, links)
  arrows <- drawn(plot(x), "C_arrows")
  expect_length(arrows, 2)
  # The wider arrow is the one with the larger effective value, though its
  # estimate is below 0.
  expect_gt(arrows[[1]]$lwd, arrows[[2]]$lwd)
  expect_true(all(c("2", "1", "sunspot.month", "co2") %in% drawn_labels(plot(x))))
  empty <- drawn_network(series, links[0, ])
  expect_length(drawn(plot(empty), "C_arrows"), 0)
  expect_error(plot(x, cex = 0), "`cex` must be NULL or a positive number, not 0.")
})

test_that("the heat map labels every row and column of 20 and 40 series", {
  for (p in c(20, 40)) for (long in c(FALSE, TRUE)) {
    series <- paste0(if (long) rep(long_names, 2)[seq_len(p)] else "S", "_", seq_len(p))
    grDevices::pdf(NULL, width = 7, height = 7)
    layout <- Orvane:::heat_map_layout(series, p, TRUE)
    widest <- max(graphics::strwidth(series, units = "inches", cex = layout$cex))
    gap <- graphics::strwidth("m", units = "inches", cex = layout$cex)
    height <- graphics::par("csi") * layout$cex
    cell <- (graphics::par("fin") - c(sum(layout$mai[c(2, 4)]), sum(layout$mai[c(1, 3)]))) / p
    grDevices::dev.off()
    info <- paste(p, series[[1]])
    # Side by side, the column labels keep an "m" apart; upright, and in the
    # rows, each fits its line.
    if (layout$rotate) {
      expect_lte(height, cell[[1]], label = info)
    } else {
      expect_lte(widest + gap, cell[[1]], label = info)
    }
    expect_lte(height, cell[[2]], label = info)
    expect_gte(layout$cex, 0.4, label = info)
  }
})

test_that("the labels of 30 trials of local values fit their stretches", {
  set.seed(3)
  cause <- lapply(1:30, function(r) rnorm(60))
  effect <- lapply(cause, function(v) c(0, 0.8 * v[-60]) + rnorm(60, sd = 0.5))
  te <- transfer_entropy(cause, effect, method = "KSG", local = TRUE)
  for (size in c(5, 7, 10)) {
    grDevices::pdf(NULL, width = size, height = 5)
    grDevices::dev.control("enable")
    plot(te)
    calls <- lapply(grDevices::recordPlot()[[1]], function(entry) as.list(entry[[2]]))
    inch <- graphics::par("pin")[1] / diff(graphics::par("usr")[1:2])
    numbers <- Filter(function(call) {
      identical(call[[1]]$name, "C_mtext") && length(call[[2]]) == 30
    }, calls)[[1]]
    text <- numbers[[2]]
    cex <- numbers[[9]]
    upright <- identical(numbers$las, 2)
    room <- 60 * inch
    needed <- if (upright) {
      graphics::strheight("0", units = "inches", cex = cex)
    } else {
      max(graphics::strwidth(text, units = "inches", cex = cex))
    }
    grDevices::dev.off()
    expect_identical(text, as.character(1:30))
    expect_lt(needed, room, label = paste(size, "inches"))
    expect_gte(cex, 0.5)
  }
})
