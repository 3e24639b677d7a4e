# The surrogates a seed gives are pinned by their bits, so that a change to
# how the random streams are made or spread over calls cannot move them.

pinned_pair <- local({
  set.seed(3)
  x <- rnorm(120)
  list(x = x, y = c(0, 0.5 * x[-120]) + rnorm(120))
})
unhex <- function(text) as.numeric(text)

test_that("a seed gives the surrogates it gave before, for each kind of test", {
  x <- pinned_pair$x
  y <- pinned_pair$y
  shift <- c("-0x1.c58885a0aae7p-7", "0x1.68ee94708961bp-6", "-0x1.a36479f14fa7bp-5",
             "-0x1.37a18128b2d82p-4", "0x1.afa244db406c2p-8")
  shuffle <- c("0x1.c4a1358c892e4p-7", "-0x1.523077bd3f55fp-6", "0x1.301d4b34d854dp-5",
               "-0x1.82ebaae69f561p-5", "0x1.1e31f2fd4128ep-6")
  expect_identical(te_test(x, y, method = "KSG", n_surrogates = 5, seed = 7)$surrogates,
                   unhex(shift))
  expect_identical(te_test(x, y, method = "KSG", surrogate = "shuffle", n_surrogates = 5,
                           seed = 7)$surrogates, unhex(shuffle))
  set.seed(4)
  w <- matrix(rnorm(300), 100, 3)
  w[-1, 2] <- w[-1, 2] + 0.8 * w[-100, 1]
  net <- te_network(w, max_lag = 2, n_surrogates = 19, seed = 5, threads = 2)
  expect_identical(net$links[c("source", "target", "lag", "p_value")],
                   data.frame(source = "V1", target = "V2", lag = 1L, p_value = 0.05))
  # Targets without sources have none.
  expect_identical(net$targets$omnibus_te, c(NA, unhex("0x1.c0664654838ccp-3"), NA))
})

test_that("each pair of a network draws the surrogates te_test() draws for it", {
  d <- cbind(x = pinned_pair$x, y = pinned_pair$y, z = {
    set.seed(3)
    rnorm(360)[241:360]
  })
  tested <- quiet_floor(te_pairwise(d, method = "KSG", test = TRUE, n_surrogates = 3, seed = 7))
  # The first three of the pinned shift surrogates of te_test() above.
  expect_identical(tested$surrogates["x", "y", ],
                   unhex(c("-0x1.c58885a0aae7p-7", "0x1.68ee94708961bp-6",
                           "-0x1.a36479f14fa7bp-5")))
  for (case in list(list(i = "z", j = "x", seed = 1, surrogate = "shift"),
                    list(i = "y", j = "z", seed = 2, surrogate = "shuffle"),
                    list(i = "x", j = "y", seed = 99, surrogate = "block"))) {
    net <- quiet_floor(te_pairwise(d, method = "MI_diff", test = TRUE, n_surrogates = 19,
                       seed = case$seed, surrogate = case$surrogate))
    alone <- te_test(d[, case$i], d[, case$j], method = "MI_diff", n_surrogates = 19,
                     seed = case$seed, surrogate = case$surrogate)
    expect_identical(net$surrogates[case$i, case$j, ], alone$surrogates, info = case$i)
    expect_identical(net$p_value[case$i, case$j], alone$p_value, info = case$i)
  }
})

test_that("the surrogates do not depend on how many are made at once", {
  d <- cbind(x = pinned_pair$x, y = pinned_pair$y)
  whole <- list(te_test(d[, 1], d[, 2], method = "KSG", n_surrogates = 7, seed = 3),
                quiet_floor(te_pairwise(d, method = "KSG", test = TRUE, n_surrogates = 7,
                                        seed = 3)))
  original <- Orvane:::chunk_replicates
  on.exit(assignInNamespace("chunk_replicates", original, "Orvane"))
  assignInNamespace("chunk_replicates", 3, "Orvane")
  expect_identical(list(te_test(d[, 1], d[, 2], method = "KSG", n_surrogates = 7, seed = 3),
                        quiet_floor(te_pairwise(d, method = "KSG", test = TRUE,
                                                n_surrogates = 7, seed = 3))), whole)
})

test_that("a seed gives the network it gave before, however its surrogates are chunked", {
  set.seed(11)
  make <- function(n) {
    w <- matrix(rnorm(3 * n), n, 3)
    w[-1, 2] <- w[-1, 2] + 0.25 * w[-n, 1]
    w[-(1:2), 3] <- w[-(1:2), 3] + 0.5 * w[-(n - 0:1), 2] + 0.5 * w[-(1:2), 1][seq_len(n - 2)]
    w
  }
  trials <- list(make(70), make(70))
  single <- make(150)
  pinned <- function(net) {
    c(net$links$te, net$links$effective, net$links$p_value, net$targets$omnibus_te,
      net$targets$omnibus_p)
  }
  # Shifted trials, whose early-stopped rounds fail for V1 and V2; permuted
  # single trials, with a p-value above the smallest.
  runs <- function() {
    list(pinned(te_network(trials, max_lag = 2, n_surrogates = 40, surrogate = "shift",
                           seed = 3, threads = 2)),
         pinned(te_network(single, max_lag = 2, n_surrogates = 60, seed = 9, threads = 2)))
  }
  expected <- list(
    unhex(c("0x1.0343dd0c18acdp-3", "0x1.c9a7160fde064p-4", "0x1.8f9c18f9c18fap-6",
            NA, NA, "0x1.0343dd0c18acdp-3", NA, NA, "0x1.8f9c18f9c18fap-6")),
    unhex(c("0x1.7ba519159e3d4p-4", "0x1.036afe5c49043p-3", "0x1.6576bfa1155f4p-4",
            "0x1.02c8322f04746p-3", "0x1.0c9714fbcda3bp-5", "0x1.0c9714fbcda3bp-6",
            NA, "0x1.7ba519159e3d4p-4", "0x1.036afe5c49043p-3", NA,
            "0x1.0c9714fbcda3bp-6", "0x1.0c9714fbcda3bp-6")))
  expect_identical(runs(), expected)
  # Chunks of 7 surrogates: rounds of 40 and 60 stop early within a chunk.
  original <- Orvane:::network_chunk
  on.exit(assignInNamespace("network_chunk", original, "Orvane"))
  assignInNamespace("network_chunk", function(versions, size) 7, "Orvane")
  expect_identical(runs(), expected)
})
