# Argument checks of the user functions. Each one stops with a message that
# names the argument and says what is wrong, before anything reaches the native
# code; the messages are pinned by snapshot tests.

abort <- function(...) stop(paste0(...), call. = FALSE)

# A short description of a value for messages: the value itself when it is one
# number, string or logical, its kind otherwise.
describe <- function(value) {
  if (is.null(value)) return("NULL")
  if (is.atomic(value) && length(value) == 1 && is.null(dim(value)) && !is.factor(value)) {
    if (is.character(value)) return(if (is.na(value)) "NA" else encodeString(value, quote = "\""))
    if (is.complex(value)) return(paste("the complex number", format(value)))
    if (is.raw(value)) return(paste("the raw byte", format(value)))
    return(format(value, digits = 15))
  }
  if (is.data.frame(value)) return("a data frame")
  if (is.matrix(value)) return(paste0("a ", typeof(value), " matrix"))
  if (!is.null(dim(value))) return(paste0("a ", typeof(value), " array"))
  if (is.factor(value)) return("a factor")
  if (is.function(value)) return("a function")
  if (is.list(value)) return(paste0("a list of length ", length(value)))
  if (is.atomic(value)) return(paste0("a ", typeof(value), " vector of length ", length(value)))
  paste0("an object of type ", typeof(value))
}

is_number <- function(value) {
  is.numeric(value) && length(value) == 1 && is.null(dim(value)) && !is.na(value)
}

check_whole <- function(value, name) {
  if (!is_number(value) || !is.finite(value) || value < 1 || value != round(value)) {
    abort("`", name, "` must be a positive whole number, not ", describe(value), ".")
  }
  if (value > .Machine$integer.max) {
    abort("`", name, "` must be at most ", .Machine$integer.max, ", not ", describe(value), ".")
  }
  as.integer(value)
}

check_flag <- function(value, name) {
  if (!is.logical(value) || length(value) != 1 || is.na(value)) {
    abort("`", name, "` must be TRUE or FALSE, not ", describe(value), ".")
  }
  value
}

# The first of `choices` when `value` is the default vector itself, as
# match.arg() does, but with a message that names the argument. `aliases`
# maps further accepted spellings to their choice.
check_choice <- function(value, choices, name, aliases = character()) {
  if (identical(value, choices)) return(choices[[1]])
  accepted <- c(choices, names(aliases))
  if (is.character(value) && length(value) == 1 && !is.na(value) && value %in% accepted) {
    return(if (value %in% choices) value else aliases[[value]])
  }
  abort("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
        "; not ", describe(value), ".")
}

check_seed <- function(value) {
  if (is.null(value)) return(NULL)
  if (!is_number(value) || !is.finite(value) || value != round(value) ||
      abs(value) > .Machine$integer.max) {
    abort("`seed` must be NULL or one whole number, not ", describe(value), ".")
  }
  as.integer(value)
}

# A series: a plain numeric vector (a univariate ts is one).
check_numeric <- function(value, name) {
  if (!is.numeric(value) || !is.null(dim(value))) {
    abort("`", name, "` must be a numeric vector, not ", describe(value), ".")
  }
  as.double(value)
}

check_finite <- function(value, what) {
  bad <- which(!is.finite(value))
  if (length(bad)) {
    first <- if (is.matrix(value)) {
      at <- arrayInd(bad[[1]], dim(value))
      paste0("row ", at[[1]], ", column ", at[[2]])
    } else {
      paste("position", bad[[1]])
    }
    abort(what, " must not contain NA, NaN or Inf values; found ", length(bad),
          ", the first at ", first, ".")
  }
}
