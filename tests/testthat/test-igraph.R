# The igraph export of a network: which pairs become edges, and what they carry.
skip_if_not_installed("igraph")

pair <- coupled_pair(n = 200)
series <- cbind(a = pair$y, b = pair$x, c = rev(pair$x))
network <- quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 19, seed = 1))

edge_table <- function(g) igraph::as_data_frame(g, what = "edges")

test_that("the edges are the finite pairs, or the significant ones after a test", {
  holed <- te_pairwise(series)
  holed$te["c", "a"] <- NA
  fake <- network
  fake$p_adjusted <- NULL
  fake$p_value[] <- 0.5
  fake$p_value["a", "b"] <- 0.01
  fake$p_value["c", "b"] <- 0.04
  with_adjusted <- fake
  with_adjusted$p_adjusted <- fake$p_value
  with_adjusted$p_adjusted["c", "b"] <- 0.1
  cases <- list(
    list(graph = as_igraph(holed), edges = c("a b", "a c", "b a", "b c", "c b")),
    list(graph = as_igraph(fake), edges = c("a b", "c b")),
    list(graph = as_igraph(fake, alpha = 0.01), edges = "a b"),
    list(graph = as_igraph(with_adjusted), edges = "a b"),
    list(graph = as_igraph(with_adjusted, alpha = 0.1), edges = c("a b", "c b")),
    list(graph = as_igraph(fake, all = TRUE), edges = c("a b", "a c", "b a", "b c", "c a",
                                                         "c b")))
  for (i in seq_along(cases)) {
    g <- cases[[i]]$graph
    expect_true(igraph::is_directed(g))
    expect_identical(igraph::V(g)$name, c("a", "b", "c"))
    edges <- edge_table(g)
    expect_identical(paste(edges$from, edges$to), cases[[i]]$edges, info = i)
  }
})

test_that("the edges carry the estimates and the test results of their pair", {
  g <- as_igraph(network, all = TRUE)
  edges <- edge_table(g)
  at <- cbind(match(edges$from, network$series), match(edges$to, network$series))
  for (field in c("te", "effective", "z_score", "p_value", "p_adjusted")) {
    expect_identical(edges[[field]], network[[field]][at], info = field)
  }
  expect_null(edges$weight)
  expect_identical(igraph::graph_attr(g), list(unit = network$unit, method = network$method))
  unadjusted <- network
  unadjusted$p_adjusted <- NULL
  expect_named(edge_table(as_igraph(unadjusted, all = TRUE)),
               c("from", "to", "te", "effective", "z_score", "p_value"))
  expect_named(edge_table(as_igraph(te_pairwise(series))), c("from", "to", "te"))
})

test_that("bad settings are refused", {
  expect_snapshot(error = TRUE, {
    as_igraph(network, alpha = 2)
    as_igraph(network, all = NA)
  })
})
