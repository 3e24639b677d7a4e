# The native routine Rcpp_ComputeTE as the tests call it, and the messages of
# its failures.

# The one .Call of the routine in the tests: the seven arguments in their
# order, and the whole result (a list holding TE). Its environment is the
# global one, so that it can be handed to a child R process as it is; the
# children of helper-child.R have it already.
native_call <- local(function(X, Y, embedding = 1, k = 4, method = "MI_diff", eps = -1,
                              check = FALSE)
  .Call("Rcpp_ComputeTE", X, Y, embedding, k, method, eps, check, PACKAGE = "Orvane"),
  globalenv())

# The estimate alone, as the wrapper gets it.
native <- function(x, y, embedding = 1, k = 4, method = "MI_diff", radius = -1, check = FALSE) {
  native_call(x, y, embedding, k, method, radius, check)$TE
}

# The .Call itself with the given argument values written in, for a script
# that must make the call at its top level.
native_call_expr <- function(...) {
  given <- as.list(match.call(native_call, as.call(c(quote(native_call), list(...)))))[-1]
  values <- as.list(formals(native_call))
  values[names(given)] <- given
  do.call(substitute, list(body(native_call), values))
}

# The messages of the routine's failures: its argument conversion first, then
# the engine's checks and estimators. The duplicate-point check names the space.
native_messages <- list(
  not_compatible = "not compatible with requested type",
  single_value = "expecting a single value",
  not_string = "expecting a string",
  bad_method = paste0("Method not specified correctly. Please choose one of the following. ",
                      "(\"MI_diff\", \"Correlation\")"),
  embedding_below_1 = "embedding must be at least 1",
  embedding_too_large = "embedding too large",
  k_below_1 = "k must be at least 1",
  fewer_than_k = paste("Fewer than k neighbours at a positive distance.",
                       "Please use a smaller k or run the program with safety check."),
  problem_in_data = "There is a problem in the data. Please run the program with safety check.",
  bad_alloc = "std::bad_alloc"
)
duplicate_message <- function(space) {
  paste0("Points with same coordinates in the ", space, " tree (add noise).")
}
