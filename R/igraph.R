# as_igraph(): a transfer-entropy network as a directed igraph graph, for
# users who draw or analyse graphs with igraph (a suggested package).

#' A transfer-entropy network as an igraph graph
#'
#' Turns a network of [te_pairwise()] into a directed [igraph][igraph::igraph]
#' graph with one vertex per series and an edge source -> target for each
#' pair kept.
#'
#' Which pairs become edges: for a network without a test, every pair with a
#' finite estimate. For a tested network, the pairs whose p-value is at most
#' `alpha`, where the p-value is the adjusted one (`p_adjusted`, see
#' [te_pairwise()]) when the network has adjusted p-values; `all = TRUE`
#' keeps every pair with a finite estimate instead. A pair without an
#' estimate (`NA`) never becomes an edge. Every series is a vertex, also one
#' without edges.
#'
#' The edges carry the attribute `te` (the estimate) and, for a tested
#' network, `effective`, `z_score`, `p_value` and, when present,
#' `p_adjusted`. No `weight` attribute is set, since estimates can be
#' negative and many igraph functions refuse negative weights; set one from
#' the attribute you want, for example
#' `igraph::E(g)$weight <- pmax(igraph::E(g)$effective, 0)`. The graph
#' attributes `unit` and `method` say what the values are.
#'
#' For a network of [te_network()], each link (a source value at one lag)
#' is an edge, with the attributes `lag`, `te`, `effective` and `p_value`:
#' two series linked at two lags are joined by two edges.
#'
#' @param x An `"orvane_te_matrix"` object, from [te_pairwise()], or an
#'   `"orvane_network"` object, from [te_network()].
#' @param alpha For a tested network: the largest (adjusted) p-value of an
#'   edge.
#' @param all `TRUE` to keep every pair with a finite estimate, whatever its
#'   p-value.
#' @param ... Not used.
#' @return An igraph graph.
#' @examples
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   returns <- diff(log(EuStockMarkets))[1:300, ]
#'   network <- te_pairwise(returns, method = "Correlation", test = TRUE,
#'                          n_surrogates = 19, seed = 1)
#'   # The pairs significant at 0.05 after the adjustment (few or none with
#'   # 19 surrogates per pair), and every pair.
#'   igraph::as_data_frame(as_igraph(network))
#'   g <- as_igraph(network, all = TRUE)
#'   plot(g, vertex.size = 30, edge.label = signif(igraph::E(g)$effective, 2))
#' }
#' @export
as_igraph <- function(x, ...) UseMethod("as_igraph")

#' @rdname as_igraph
#' @export
as_igraph.orvane_te_matrix <- function(x, alpha = 0.05, all = FALSE, ...) {
  if (!requireNamespace("igraph", quietly = TRUE)) {
    abort("as_igraph() needs the igraph package; install it first.")
  }
  if (!is_number(alpha) || alpha < 0 || alpha > 1) {
    abort("`alpha` must be one number from 0 to 1, not ", describe(alpha), ".")
  }
  all <- check_flag(all, "all")
  tested <- !is.null(x$test)
  keep <- row(x$te) != col(x$te) & is.finite(x$te)
  if (tested && !all) {
    p_values <- if (is.null(x$p_adjusted)) x$p_value else x$p_adjusted
    keep <- keep & !is.na(p_values) & p_values <= alpha
  }
  pairs <- which(keep, arr.ind = TRUE)
  pairs <- pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  fields <- c("te", if (tested) c("effective", "z_score", "p_value"),
              if (tested && !is.null(x$p_adjusted)) "p_adjusted")
  edges <- data.frame(from = x$series[pairs[, 1]], to = x$series[pairs[, 2]],
                      stringsAsFactors = FALSE)
  for (field in fields) edges[[field]] <- x[[field]][pairs]
  graph <- igraph::graph_from_data_frame(edges, directed = TRUE,
                                         vertices = data.frame(name = x$series))
  graph <- igraph::set_graph_attr(graph, "unit", x$unit)
  igraph::set_graph_attr(graph, "method", x$method)
}

#' @rdname as_igraph
#' @export
as_igraph.orvane_network <- function(x, ...) {
  if (!requireNamespace("igraph", quietly = TRUE)) {
    abort("as_igraph() needs the igraph package; install it first.")
  }
  edges <- data.frame(from = x$links$source, to = x$links$target, lag = x$links$lag,
                      te = x$links$te, effective = x$links$effective,
                      p_value = x$links$p_value, stringsAsFactors = FALSE)
  graph <- igraph::graph_from_data_frame(edges, directed = TRUE,
                                         vertices = data.frame(name = x$series))
  graph <- igraph::set_graph_attr(graph, "unit", x$unit)
  igraph::set_graph_attr(graph, "method", x$method)
}
