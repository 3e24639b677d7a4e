# Plots: the surrogate distribution of a test, and the heat map of a network.

#' Plot a surrogate test or a transfer-entropy network
#'
#' For a test ([te_test()]), a histogram of the surrogate estimates with the
#' observed estimate marked by a vertical line and its value printed above
#' it; the axis reaches the observed value and the legend sits on the side
#' away from it. For a network ([te_pairwise()]), a heat map with the sources
#' in rows and the targets in columns, a colour key, every cell labelled with
#' its value and, when the network was tested, a star where the p-value is at
#' most `alpha`.
#'
#' In the heat map the stars follow the adjusted p-values (`p_adjusted`) of a
#' tested network, or the raw p-values of an object without them. A tested
#' network shows the effective transfer entropy by default: raw
#' nearest-neighbour estimates carry a bias that depends on the target, which
#' paints a whole column in one colour and looks like a hub; the effective
#' value subtracts the surrogate mean of each pair and so removes it. The
#' diagonal is grey; a pair without an estimate (`NA`, for example after a
#' failed estimate) is hatched, so that it is not taken for the diagonal or
#' for a zero. The colour scale is centred on 0, values beyond `zlim` (or
#' beyond the `breaks`) take the end colours, and the margins grow with the
#' labels. Every row and column is labelled: the labels shrink to fit their
#' rows and columns, and the column labels turn upright where they would not
#' fit side by side. The numbers in the cells shrink with the cells and are left out
#' (stars remain) when they would be too small to read.
#'
#' @param x An `"orvane_te_test"` or `"orvane_te_matrix"` object.
#' @param what For a network: `"effective"` (the estimates less their
#'   surrogate means; the default for a tested network) or `"te"` (the
#'   estimates; the default otherwise).
#' @param alpha For a tested network: cells with a (adjusted) p-value at most
#'   `alpha` are starred.
#' @param main,xlab,ylab The title and the axis labels; `NULL` chooses them.
#' @param digits For a network: significant digits of the numbers in the
#'   cells.
#' @param breaks For a test: the `breaks` of [graphics::hist()]. For a
#'   network: the breaks between the colours, as in [graphics::image()].
#' @param ... Passed on to [graphics::plot.histogram()] for a test (for
#'   example `col`, `xlim`, `ylim`) and to [graphics::image()] for a network
#'   (for example `col`, `zlim`, `xlim`).
#' @return `x`, invisibly.
#' @seealso [Orvane-package] for choosing the settings of a test.
#' @examples
#' returns <- diff(log(EuStockMarkets))[1:300, 1:3]
#' network <- te_pairwise(returns, method = "Correlation", test = TRUE,
#'                        n_surrogates = 19, seed = 1)
#' plot(network)
#' plot(network, what = "te", col = grDevices::hcl.colors(9, "Purple-Green"))
#' plot(te_test(returns[, "DAX"], returns[, "SMI"], method = "Correlation",
#'              n_surrogates = 49, seed = 1))
#' @name plot.orvane
NULL

#' @rdname plot.orvane
#' @export
plot.orvane_te_test <- function(x, main = NULL, xlab = NULL, breaks = 20, ...) {
  if (is_analytic(x)) return(plot_analytic(x, main = main, xlab = xlab, ...))
  observed <- x$estimate
  if (is.null(main)) {
    main <- paste0(x$te$source, " -> ", x$te$target, ": p-value ",
                   trimws(format_p(x$p_value, x$n_surrogates)))
  }
  if (is.null(xlab)) xlab <- paste0("transfer entropy (", x$unit, ")")
  counts <- graphics::hist(x$surrogates, breaks = breaks, plot = FALSE)
  args <- utils::modifyList(
    list(x = counts, main = main, xlab = xlab, col = "grey85", border = "grey50",
         xlim = range(pretty(c(counts$breaks, observed))),
         # Head room above the bars for the legend.
         ylim = c(0, 1.3 * max(counts$counts))),
    list(...))
  # The axes are drawn here, so that the horizontal one runs out to the
  # observed value even when that lies far beyond every surrogate.
  axes <- if (is.null(args$axes)) TRUE else args$axes
  args$axes <- FALSE
  do.call(graphics::plot, args)
  if (isTRUE(axes)) {
    graphics::axis(1, at = pretty(args$xlim))
    graphics::axis(2)
  }
  colour <- "firebrick"
  graphics::abline(v = observed, col = colour, lwd = 2)
  value <- format(observed, digits = 3)
  graphics::mtext(value, side = 3, at = observed, line = 0.1, col = colour, cex = 0.8)
  usr <- graphics::par("usr")
  right_half <- observed > mean(usr[1:2])
  graphics::legend(if (right_half) "topleft" else "topright",
                   c(paste0(x$n_surrogates, " ", surrogate_kind(x$surrogate), " surrogates"),
                     paste0("observed ", value, " ", x$unit)),
                   fill = c(args$col[[1]], NA), border = c(args$border[[1]], NA),
                   lty = c(NA, 1), lwd = c(NA, 2), col = c(NA, colour), bty = "n",
                   inset = 0.02)
  invisible(x)
}

#' @rdname plot.orvane
#' @export
plot.orvane_te_matrix <- function(x, what = c("effective", "te"), alpha = 0.05, main = NULL,
                                  xlab = "target", ylab = "source", digits = 2,
                                  breaks = NULL, ...) {
  tested <- !is.null(x$test)
  what <- if (missing(what)) {
    if (tested) "effective" else "te"
  } else {
    check_choice(what, c("effective", "te"), "what")
  }
  if (what == "effective" && !tested) {
    abort("`what` \"effective\" needs a tested network (te_pairwise() with test = TRUE).")
  }
  m <- x[[what]]
  p <- length(x$series)
  if (is.null(main)) {
    given <- if (identical(x[["condition"]], "others")) ", given the others" else ""
    main <- paste0(if (what == "te") "Transfer entropy" else "Effective transfer entropy",
                   " (", x$unit, ", ", x$method, given, ")")
  }
  dots <- list(...)
  scale <- colour_scale(m, breaks, dots$col, dots$zlim)
  dots$col <- dots$zlim <- NULL

  old <- graphics::par(c("mai", "xpd"))
  on.exit(graphics::par(old), add = TRUE)
  # The labels are measured in inches, which needs no plot yet: image() opens
  # the one page.
  layout <- heat_map_layout(x$series, p, tested)
  graphics::par(mai = layout$mai)

  # image() puts z[i, j] at (i, j): targets run left to right, sources top
  # down. Values beyond the scale are drawn in its end colours instead of not
  # at all, which would make them look missing.
  z <- t(m)[, p:1, drop = FALSE]
  z[] <- pmin(pmax(z, min(scale$breaks)), max(scale$breaks))
  do.call(graphics::image,
          utils::modifyList(list(x = seq_len(p), y = seq_len(p), z = z, col = scale$col,
                                 breaks = scale$breaks, axes = FALSE, xlab = "", ylab = ""),
                            dots))
  rows <- rep(seq_len(p), times = p)   # source of each cell, in the order of m
  cols <- rep(seq_len(p), each = p)    # target
  cx <- cols
  cy <- p + 1 - rows
  diagonal <- rows == cols
  missing_cell <- !diagonal & !is.finite(m)
  graphics::rect(cx[diagonal] - 0.5, cy[diagonal] - 0.5, cx[diagonal] + 0.5,
                 cy[diagonal] + 0.5, col = "grey80", border = NA)
  hatch(cx[missing_cell] - 0.5, cy[missing_cell] - 0.5, cx[missing_cell] + 0.5,
        cy[missing_cell] + 0.5)
  graphics::box()
  # The layout leaves room for every label, so axis() must drop none (it
  # would drop those less than an "m" apart).
  graphics::axis(2, seq_len(p), rev(x$series), tick = FALSE, las = 1, cex.axis = layout$cex,
                 line = -0.4, gap.axis = -1)
  graphics::axis(1, seq_len(p), x$series, tick = FALSE, las = if (layout$rotate) 2 else 1,
                 cex.axis = layout$cex, line = -0.4, gap.axis = -1)
  graphics::mtext(ylab, side = 2, line = layout$ylab_line)
  graphics::mtext(xlab, side = 1, line = layout$xlab_line)
  figure_title(main, line = if (tested) 1.6 else 1)

  cells <- cell_labels(x, m, scale, alpha, digits)
  significant <- cells$significant
  labels <- cells$labels
  if (tested) {
    note <- star_note(x, alpha)
    graphics::mtext(note, side = 3, line = 0.3,
                    cex = min(0.8, 0.95 * graphics::par("pin")[1] /
                                graphics::strwidth(note, units = "inches")))
  }
  shown <- !diagonal
  cell_cex <- cell_text_size(labels[shown], graphics::par("pin"), p)
  ink <- ifelse(dark_colour(value_colours(m, scale)), "white", "black")
  ink[missing_cell] <- "black"
  if (cell_cex > 0) {
    graphics::text(cx[shown], cy[shown], labels[shown], cex = cell_cex, col = ink[shown])
  } else {
    star <- shown & significant
    if (any(star)) graphics::text(cx[star], cy[star], "*", cex = 1, col = ink[star])
  }
  colour_key(scale, x$unit, any(missing_cell))
  invisible(x)
}

# The colours of the heat map and the breaks between them. The default scale
# is centred on 0 (estimates can be negative) and reaches the largest
# absolute finite value; a user's `col`, `zlim` or `breaks` replace parts of
# it as they do in image().
colour_scale <- function(m, breaks, col, zlim) {
  if (is.null(breaks)) {
    if (is.null(zlim)) {
      finite <- m[is.finite(m)]
      limit <- if (length(finite)) max(abs(finite)) else 1
      if (limit == 0) limit <- 1
      zlim <- c(-limit, limit)
    }
    if (is.null(col)) col <- grDevices::hcl.colors(64, "Blue-Red 3")
    breaks <- seq(zlim[[1]], zlim[[2]], length.out = length(col) + 1)
  } else if (is.null(col)) {
    col <- grDevices::hcl.colors(length(breaks) - 1, "Blue-Red 3")
  }
  if (length(breaks) != length(col) + 1) {
    abort("`breaks` must have one more element than `col` (", length(breaks), " breaks, ",
          length(col), " colours).")
  }
  list(col = col, breaks = breaks)
}

# The text of every cell of `m` (the diagonal blank, a missing value named),
# and which cells are starred: those whose p-value, adjusted when the network
# has adjusted ones, is at most `alpha`.
cell_labels <- function(x, m, scale, alpha, digits) {
  labels <- cell_numbers(m, scale, digits)
  off_diagonal <- row(m) != col(m)
  missing_cell <- off_diagonal & !is.finite(m)
  labels[missing_cell] <- ifelse(is.nan(m[missing_cell]), "NaN",
                                 ifelse(is.na(m[missing_cell]), "NA",
                                        format(m[missing_cell])))
  significant <- matrix(FALSE, nrow(m), ncol(m))
  if (!is.null(x$test)) {
    p_values <- if (is.null(x$p_adjusted)) x$p_value else x$p_adjusted
    significant <- off_diagonal & !is.na(p_values) & p_values <= alpha
  }
  labels[significant] <- paste0(labels[significant], "*")
  labels[!off_diagonal] <- ""
  list(labels = labels, significant = significant)
}

# The numbers of the cells, all with the same decimals: `digits`
# significant digits at the end of the scale, so that tiny values read as 0
# and not as a long run of zeros.
cell_numbers <- function(m, scale, digits) {
  limit <- max(abs(scale$breaks))
  if (!(limit > 0 && is.finite(limit))) limit <- 1
  decimals <- max(0, digits - 1 - floor(log10(limit)))
  rounded <- round(m, decimals)
  rounded[!is.na(rounded) & rounded == 0] <- 0   # no "-0.00"
  out <- formatC(rounded, format = "f", digits = decimals)
  out[is.na(m)] <- ""
  out
}

# The colour of each value as image() draws it (NA for a missing value).
value_colours <- function(m, scale) {
  clamped <- pmin(pmax(as.vector(m), min(scale$breaks)), max(scale$breaks))
  scale$col[findInterval(clamped, scale$breaks, rightmost.closed = TRUE, all.inside = TRUE)]
}

# Whether white text reads better than black on each colour.
dark_colour <- function(colours) {
  dark <- rep(FALSE, length(colours))
  known <- !is.na(colours)
  rgb <- grDevices::col2rgb(colours[known]) / 255
  dark[known] <- colSums(rgb * c(0.299, 0.587, 0.114)) < 0.5
  dark
}

# The mark of a missing cell: grey hatching on white.
hatch <- function(x0, y0, x1, y1, border = NA) {
  if (!length(x0)) return(invisible())
  graphics::rect(x0, y0, x1, y1, col = "white", border = border)
  graphics::rect(x0, y0, x1, y1, col = "grey55", border = NA, density = 12, angle = 45)
}

# Margins (inches) wide enough for the labels at a size that lets each one
# fit its row or column, and room on the right for the colour key. The
# column labels turn upright once they are wider than their columns.
heat_map_layout <- function(series, p, tested) {
  fin <- graphics::par("fin")
  line <- graphics::par("csi")   # the height of a line of text, inches
  widest <- max(graphics::strwidth(series, units = "inches"))
  gap <- graphics::strwidth("m", units = "inches")
  key <- 0.5 + max(graphics::strwidth(c("-0.0000", "bits", "missing"), units = "inches"))
  top <- (if (tested) 3.2 else 2.4) * line
  # The labels begin 0.6 lines out from the plot; the axis title follows
  # them after a gap, and a line of its own.
  size <- function(cex, rotate) {
    labels <- widest * cex
    ylab_line <- 0.9 + labels / line
    xlab_line <- 0.9 + (if (rotate) labels / line else cex)
    left <- (ylab_line + 1.2) * line
    bottom <- (xlab_line + 1.2) * line
    c(bottom = bottom, left = left, top = top, right = key,
      width = max(fin[1] - left - key, 0.5), height = max(fin[2] - bottom - top, 0.5),
      ylab_line = ylab_line, xlab_line = xlab_line)
  }
  cex <- 1
  rotate <- FALSE
  for (step in 1:3) {
    s <- size(cex, rotate)
    cell <- min(s[["width"]], s[["height"]]) / p
    cex <- min(1, 0.85 * cell / line)
    # Side by side, the labels need an "m" between them.
    rotate <- (widest + gap) * cex > 0.95 * s[["width"]] / p
  }
  s <- size(cex, rotate)
  list(mai = unname(s[c("bottom", "left", "top", "right")]), cex = cex, rotate = rotate,
       ylab_line = s[["ylab_line"]], xlab_line = s[["xlab_line"]])
}

# The text size at which every cell label fits its cell, 0 when that would be
# too small to read.
cell_text_size <- function(labels, pin, p) {
  if (!length(labels)) return(0)
  cell_width <- pin[1] / p
  cell_height <- pin[2] / p
  widest <- max(graphics::strwidth(labels, units = "inches"))
  cex <- min(0.9, 0.9 * cell_width / widest, 0.6 * cell_height / graphics::par("csi"))
  if (cex < 0.5) 0 else cex
}

# The title centred on the figure rather than on the plot, whose margins are
# uneven, and shrunk to the figure's width.
figure_title <- function(main, line) {
  usr <- graphics::par("usr")
  x_inch <- diff(usr[1:2]) / graphics::par("pin")[1]
  mai <- graphics::par("mai")
  fin <- graphics::par("fin")
  centre <- usr[1] + (fin[1] / 2 - mai[2]) * x_inch
  cex <- min(1.2, 0.95 * fin[1] / graphics::strwidth(main, units = "inches", font = 2))
  graphics::mtext(main, side = 3, line = line, at = centre, font = 2, cex = cex)
}

star_note <- function(x, alpha) {
  which_p <- if (is.null(x$p_adjusted)) {
    "p-value"
  } else if (is.null(x$test$p_adjust)) {
    "adjusted p-value"
  } else {
    paste0("adjusted p-value (", x$test$p_adjust, ")")
  }
  paste0("* ", which_p, " <= ", alpha, "; ", format_test(x$test))
}

# A vertical colour bar in the right margin, labelled with values of the
# scale, and below it the swatches of the diagonal and of missing cells.
colour_key <- function(scale, unit, missing_cells) {
  graphics::par(xpd = NA)
  usr <- graphics::par("usr")
  pin <- graphics::par("pin")
  x_inch <- diff(usr[1:2]) / pin[1]
  y_inch <- diff(usr[3:4]) / pin[2]
  left <- usr[2] + 0.15 * x_inch
  right <- left + 0.18 * x_inch
  label_at <- right + 0.07 * x_inch
  top <- usr[4] - 0.25 * y_inch
  bottom <- usr[3] + 0.35 * diff(usr[3:4])
  n <- length(scale$col)
  edges <- seq(bottom, top, length.out = n + 1)
  graphics::rect(left, edges[-(n + 1)], right, edges[-1], col = scale$col, border = NA)
  graphics::rect(left, bottom, right, top, border = "grey30")
  low <- min(scale$breaks)
  high <- max(scale$breaks)
  ticks <- pretty(c(low, high), n = 4)
  ticks <- ticks[ticks >= low & ticks <= high]
  at <- bottom + (ticks - low) / (high - low) * (top - bottom)
  graphics::segments(right, at, right + 0.05 * x_inch, at, col = "grey30")
  graphics::text(label_at, at, format(ticks), adj = 0, cex = 0.7)
  graphics::text(left, top + 0.12 * y_inch, unit, adj = 0, cex = 0.7)
  half <- 0.07 * y_inch
  y <- bottom - 0.3 * y_inch
  graphics::rect(left, y - half, right, y + half, col = "grey80", border = "grey30")
  graphics::text(label_at, y, "self", adj = 0, cex = 0.7)
  if (missing_cells) {
    y <- y - 0.25 * y_inch
    hatch(left, y - half, right, y + half, border = "grey30")
    graphics::text(label_at, y, "missing", adj = 0, cex = 0.7)
  }
}

#' Plot the local values of a transfer entropy
#'
#' For a result of [transfer_entropy()] with `local = TRUE`: the local value
#' of every embedded point against the time of the value it predicts, as
#' points, with their running mean as a line and the estimate (their mean) as
#' a dashed horizontal line. Times without a point (the first values, and
#' points left out for missing values) are gaps. Trials are drawn one after
#' another, separated by vertical lines and numbered at the top.
#'
#' @param x An `"orvane_te"` object with local values.
#' @param smooth The window of the running mean, in points: `NULL` for about a
#'   twentieth of the longest trial (at least 5), 0 or 1 for no line.
#' @param main,xlab,ylab The title and the axis labels; `NULL` chooses them.
#' @param ... Passed on to [graphics::plot.default()] (for example `ylim`,
#'   `col`, `cex`).
#' @return `x`, invisibly.
#' @examples
#' set.seed(1)
#' cause <- rnorm(600)
#' effect <- c(0, 0.8 * cause[-600]) + rnorm(600, sd = 0.5)
#' effect[301:600] <- rnorm(300)  # the coupling stops halfway
#' plot(transfer_entropy(cause, effect, method = "KSG", local = TRUE))
#' @export
plot.orvane_te <- function(x, smooth = NULL, main = NULL, xlab = NULL, ylab = NULL, ...) {
  if (is.null(x$local)) {
    abort("`x` has no local values; estimate with `local = TRUE` (methods \"KSG\" and ",
          "\"MI_diff\") to plot them.")
  }
  trials <- if (is.list(x$local)) x$local else list(x$local)
  n <- lengths(trials)
  if (is.null(smooth)) smooth <- max(5L, as.integer(round(max(n) / 20)))
  if (!is_number(smooth) || smooth < 0 || smooth != round(smooth)) {
    abort("`smooth` must be NULL or a non-negative whole number, not ", describe(smooth), ".")
  }
  offset <- cumsum(c(0, n))[seq_along(n)]
  time <- unlist(lapply(seq_along(n), function(r) offset[[r]] + seq_len(n[[r]])))
  value <- unlist(trials)
  given <- if (length(x$conditions)) paste0(" | ", paste(x$conditions, collapse = ", "))
  if (is.null(main)) main <- paste0("Local transfer entropy, ", x$source, " -> ", x$target, given)
  if (is.null(xlab)) xlab <- if (length(n) > 1) "time (trials one after another)" else "time"
  if (is.null(ylab)) ylab <- paste0("local value (", x$unit, ")")
  args <- utils::modifyList(list(x = time, y = value, main = main, xlab = xlab, ylab = ylab,
                                 pch = 16, cex = 0.6, col = grDevices::grey(0.5)),
                            list(...))
  do.call(graphics::plot, args)
  graphics::abline(h = 0, col = "grey30")
  if (length(n) > 1) {
    graphics::abline(v = offset[-1] + 0.5, col = "grey70", lty = 3)
    trial_labels(n, offset)
  }
  lines_shown <- smooth > 1
  if (lines_shown) {
    for (r in seq_along(n)) {
      graphics::lines(offset[[r]] + seq_len(n[[r]]), running_mean(trials[[r]], smooth),
                      col = "firebrick", lwd = 2)
    }
  }
  graphics::abline(h = x$estimate, col = "navy", lty = 2, lwd = 1.5)
  legend <- c("local values", if (lines_shown) paste0("running mean (", smooth, " points)"),
              paste0("estimate ", format(x$estimate, digits = 3), " ", x$unit))
  graphics::legend("topright", legend, pch = c(16, if (lines_shown) NA, NA),
                   lty = c(NA, if (lines_shown) 1, 2), lwd = c(NA, if (lines_shown) 2, 1.5),
                   col = c(grDevices::grey(0.5), if (lines_shown) "firebrick", "navy"),
                   box.col = "grey80", cex = 0.8, bg = "white", inset = 0.01)
  invisible(x)
}

# The trials' labels at the top, each over its own stretch of the axis:
# "trial r" where every one fits, otherwise the numbers alone (with "trial"
# before the first), smaller or upright until they fit.
trial_labels <- function(n, offset) {
  inch <- graphics::par("pin")[1] / diff(graphics::par("usr")[1:2])
  room <- 0.9 * n * inch
  at <- offset + n / 2
  width <- function(text, cex) graphics::strwidth(text, units = "inches", cex = cex)
  full <- paste("trial", seq_along(n))
  if (all(width(full, 0.7) <= room)) {
    graphics::mtext(full, side = 3, at = at, line = 0.1, cex = 0.7, col = "grey40")
    return(invisible())
  }
  numbers <- as.character(seq_along(n))
  cex <- min(0.7, max(0.5, 0.7 * min(room / width(numbers, 0.7))))
  upright <- any(width(numbers, cex) > room)
  if (upright) {
    height <- graphics::strheight("0", units = "inches", cex = 0.7) * 1.2
    cex <- min(0.7, 0.7 * min(room) / height)
  }
  graphics::mtext(numbers, side = 3, at = at, line = 0.1, cex = cex, col = "grey40",
                  las = if (upright) 2 else 0, adj = if (upright) 0 else NA)
  graphics::mtext("trial", side = 3, at = offset[[1]], line = 0.1, cex = 0.7, col = "grey40",
                  adj = 1)
}

# The centred mean of the values present in each window of `width` values; NA
# where the window holds none.
running_mean <- function(values, width) {
  present <- !is.na(values)
  kernel <- rep(1, width)
  sums <- stats::filter(ifelse(present, values, 0), kernel, sides = 2)
  counts <- stats::filter(as.double(present), kernel, sides = 2)
  out <- as.double(sums / counts)
  out[!is.finite(out)] <- NA_real_
  out
}

#' Plot an inferred transfer-entropy network
#'
#' Draws the network of [te_network()] as a directed graph: the series on an
#' ellipse that fills the plot, each in a box sized to its name, and a curved
#' arrow from source to target for each pair with a link, labelled with the
#' lags.
#'
#' An arrow's width grows with the pair's effective transfer entropy
#' (the sum over its lags of `effective`, the conditional transfer entropy
#' less the mean of its surrogates), which reads right also where the
#' conditional transfer entropy itself is small or negative (see
#' [te_network()]). Every arrow bends to its right, so the two arrows of
#' series that drive each other bow apart, and an arrow between neighbouring
#' series bends out far enough to be seen between their boxes. The names
#' shrink until no two boxes overlap; the lags keep a readable size and go,
#' where the arrow allows, clear of every box and of the lags placed before
#' them. Series that were not
#' analysed as targets are drawn grey.
#'
#' @param x An `"orvane_network"` object.
#' @param main The title; `NULL` chooses one.
#' @param cex The size of the series' names; `NULL` chooses the largest (up
#'   to 1) at which no two boxes overlap.
#' @param col The colour of the arrows.
#' @param ... Not used.
#' @return `x`, invisibly.
#' @examples
#' set.seed(1)
#' n <- 400
#' x <- rnorm(n); y <- rnorm(n); z <- rnorm(n)
#' for (t in 3:n) {
#'   y[t] <- 0.7 * x[t - 1] + 0.5 * rnorm(1)
#'   z[t] <- 0.7 * y[t - 2] + 0.5 * rnorm(1)
#' }
#' plot(te_network(cbind(x, y, z), max_lag = 2, n_surrogates = 19, seed = 1))
#' @export
plot.orvane_network <- function(x, main = NULL, cex = NULL, col = "#2166AC", ...) {
  if (is.null(main)) {
    main <- paste0("Transfer-entropy network (", if (is.null(x$method)) "KSG" else x$method, ")")
  }
  if (!is.null(cex) && (!is_number(cex) || !is.finite(cex) || cex <= 0)) {
    abort("`cex` must be NULL or a positive number, not ", describe(cex), ".")
  }
  old <- graphics::par(mar = c(0.5, 0.5, 3, 0.5), xpd = NA)
  on.exit(graphics::par(old))
  graphics::plot.new()
  # User units are inches, so that names, boxes and arrows are measured alike.
  pin <- graphics::par("pin")
  graphics::plot.window(xlim = c(-pin[1], pin[1]) / 2, ylim = c(-pin[2], pin[2]) / 2,
                        xaxs = "i", yaxs = "i")
  figure_title(main, 1)
  links <- x$links
  key <- if (nrow(links)) 0.6 else 0
  nodes <- network_layout(x$series, pin[1], pin[2] - key, cex)
  nodes$y <- nodes$y + key / 2
  edges <- network_edges(x, nodes)
  for (i in seq_len(nrow(edges$pairs))) {
    path <- edges$paths[[i]]
    m <- nrow(path)
    graphics::lines(path[-m, 1], path[-m, 2], lwd = edges$lwd[[i]], col = col)
    graphics::arrows(path[m - 1, 1], path[m - 1, 2], path[m, 1], path[m, 2],
                     lwd = edges$lwd[[i]], col = col, length = 0.07 + 0.01 * edges$lwd[[i]],
                     angle = 22)
  }
  analysed <- x$series %in% x$targets$target
  graphics::rect(nodes$x - nodes$w / 2, nodes$y - nodes$h / 2, nodes$x + nodes$w / 2,
                 nodes$y + nodes$h / 2, col = ifelse(analysed, "#F7F7F7", "#D9D9D9"),
                 border = "#404040")
  graphics::text(nodes$x, nodes$y, x$series, cex = nodes$cex,
                 col = ifelse(analysed, "black", "#737373"))
  # The lags on white, over the arrows, so that crossing arrows do not hide
  # them.
  spots <- edges$labels
  if (nrow(spots)) {
    graphics::rect(spots$x - spots$w / 2, spots$y - spots$h / 2, spots$x + spots$w / 2,
                   spots$y + spots$h / 2, col = "white", border = NA)
    graphics::text(spots$x, spots$y, spots$text, cex = edges$label_cex, col = "#08306B")
  }
  if (nrow(links)) {
    shown <- signif(edges$top * c(0.25, 1), 2)
    graphics::legend("bottom", legend = paste(format(shown), x$unit), horiz = TRUE,
                     lwd = network_width(shown, edges$top), col = col, bty = "n", cex = 0.8,
                     title = "effective TE (lags at the arrows)", inset = 0.01)
  }
  invisible(x)
}

# The arrow width of an effective transfer entropy, against the largest.
network_width <- function(effective, top) 1 + 5 * pmax(effective, 0) / top

# The boxes of the series (centres, widths and heights in inches, on an
# ellipse that fills a `width` by `height` plot) and the size of their
# names: `cex`, or the largest up to 1 at which no two boxes overlap.
network_layout <- function(series, width, height, cex = NULL) {
  p <- length(series)
  angle <- pi / 2 - 2 * pi * (seq_len(p) - 1) / p
  place <- function(size) {
    w <- graphics::strwidth(series, units = "inches", cex = size) + 0.12 * size + 0.04
    h <- graphics::strheight("Xg", units = "inches", cex = size) * 1.5 + 0.04
    rx <- max(width / 2 - max(w) / 2 - 0.05, 0.1)
    ry <- max(height / 2 - h / 2 - 0.05, 0.1)
    list(x = rx * cos(angle), y = ry * sin(angle), w = w, h = rep(h, p), cex = size)
  }
  if (!is.null(cex)) return(place(cex))
  size <- 1
  repeat {
    nodes <- place(size)
    if (!boxes_overlap(nodes, gap = 0.04) || size < 0.3) return(nodes)
    size <- size * 0.95
  }
}

# Whether any two boxes (centres x, y, widths w, heights h) are closer than
# `gap` along both axes.
boxes_overlap <- function(boxes, gap = 0) {
  n <- length(boxes$x)
  if (n < 2) return(FALSE)
  i <- rep(seq_len(n), each = n)
  j <- rep(seq_len(n), times = n)
  keep <- i < j
  i <- i[keep]
  j <- j[keep]
  any(abs(boxes$x[i] - boxes$x[j]) < (boxes$w[i] + boxes$w[j]) / 2 + gap &
        abs(boxes$y[i] - boxes$y[j]) < (boxes$h[i] + boxes$h[j]) / 2 + gap)
}

# The arrows of a network drawn on `nodes` (network_layout()): one per pair
# with a link, as a path of points (inches) from the edge of the source's box
# to the edge of the target's; their widths from the effective values; and
# the place of each lag label. An arrow is a quadratic curve that bends to
# the right of its direction, by a fifth of its chord and more where less
# than 0.45 inches of it would show between the boxes (neighbouring series).
network_edges <- function(x, nodes) {
  links <- x$links
  pairs <- unique(links[c("source", "target")])
  rownames(pairs) <- NULL
  effective <- vapply(seq_len(nrow(pairs)), function(i) {
    sum(links$effective[links$source == pairs$source[[i]] &
                          links$target == pairs$target[[i]]])
  }, numeric(1))
  top <- max(effective, .Machine$double.eps)
  label_cex <- max(0.65, 0.8 * nodes$cex)
  inside <- function(pt, k, pad) {
    abs(pt[, 1] - nodes$x[[k]]) <= nodes$w[[k]] / 2 + pad &
      abs(pt[, 2] - nodes$y[[k]]) <= nodes$h[[k]] / 2 + pad
  }
  t <- seq(0, 1, length.out = 201)
  paths <- vector("list", nrow(pairs))
  for (i in seq_len(nrow(pairs))) {
    from <- match(pairs$source[[i]], x$series)
    to <- match(pairs$target[[i]], x$series)
    p0 <- c(nodes$x[[from]], nodes$y[[from]])
    p2 <- c(nodes$x[[to]], nodes$y[[to]])
    chord <- p2 - p0
    span <- sqrt(sum(chord^2))
    right <- c(chord[[2]], -chord[[1]]) / span
    bend <- 0.2 * span
    repeat {
      p1 <- (p0 + p2) / 2 + right * bend
      curve <- outer((1 - t)^2, p0) + outer(2 * (1 - t) * t, p1) + outer(t^2, p2)
      out <- !inside(curve, from, 0.03) & !inside(curve, to, 0.05)
      first <- match(TRUE, out)
      last <- length(out) + 1L - match(TRUE, rev(out))
      # Boxes that cover the whole curve leave a stub through its middle.
      path <- if (is.na(first) || last == first) {
        curve[c(100, 102), ]
      } else {
        curve[first:last, , drop = FALSE]
      }
      shown <- if (is.na(first)) 0 else sum(sqrt(rowSums(diff(path)^2)))
      if (shown >= 0.45 || bend > 4 * span + 2) break
      bend <- bend * 1.3 + 0.05
    }
    paths[[i]] <- path
  }
  list(pairs = pairs, paths = paths, lwd = network_width(effective, top), top = top,
       label_cex = label_cex, labels = lag_spots(x, pairs, paths, nodes, label_cex))
}

# Where the lags of each arrow go: the first of several places along it
# (its middle, then further out) where the label covers no box and no label
# placed before it; the middle if there is none.
lag_spots <- function(x, pairs, paths, nodes, cex) {
  text <- vapply(seq_len(nrow(pairs)), function(i) {
    x$lags[pairs$source[[i]], pairs$target[[i]]]
  }, character(1))
  w <- graphics::strwidth(text, units = "inches", cex = cex) + 0.06
  h <- rep(graphics::strheight("1", units = "inches", cex = cex) + 0.06, length(text))
  spots <- data.frame(x = numeric(0), y = numeric(0), w = numeric(0), h = numeric(0))
  for (i in seq_along(text)) {
    path <- paths[[i]]
    tries <- c(0.5, 0.38, 0.62, 0.26, 0.74, 0.14, 0.86)
    chosen <- NULL
    for (f in tries) {
      at <- path[max(1L, round(1 + f * (nrow(path) - 1))), ]
      spot <- data.frame(x = at[[1]], y = at[[2]], w = w[[i]], h = h[[i]])
      if (is.null(chosen)) chosen <- spot
      others <- list(x = c(nodes$x, spots$x), y = c(nodes$y, spots$y),
                     w = c(nodes$w, spots$w), h = c(nodes$h, spots$h))
      clear <- !any(abs(others$x - spot$x) < (others$w + spot$w) / 2 &
                      abs(others$y - spot$y) < (others$h + spot$h) / 2)
      if (clear) {
        chosen <- spot
        break
      }
    }
    spots <- rbind(spots, chosen)
  }
  cbind(spots, text = text)
}
