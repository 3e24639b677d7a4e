# Checkpoints of te_network() and te_pairwise(): a directory that keeps each
# finished part of a run (a target of te_network(), the pairs of a source of
# te_pairwise()), so that a run that dies (a lost node, a closed session) is
# resumed where it stopped. The directory holds
#   * "run.rds", written first: the function, the settings that change a
#     part's result, the fingerprint of the data and the random streams;
#   * "target-<j>.rds" (or "source-<j>.rds") for each finished part, of the
#     j-th series: its result (of network_target(), or the estimates of the
#     source's pairs), serialized, with the MD5 checksum of those bytes.
# Every file is written to a temporary name in the directory and then renamed,
# so that a crash leaves either the whole file or none under its name. A
# part's result depends on its own streams, the data and the settings alone
# (not on the other parts, the plan or the threads), so a resumed run is the
# uninterrupted one.

# The version of the files' layout; a checkpoint of another one is refused.
checkpoint_format <- 1L

# Opens (or starts) the checkpoint in `dir` for a run of the function `call`
# with `settings` (a named list, compared value by value) on data of
# fingerprint `data`, drawing from `streams`. A new checkpoint records them;
# an existing one must match, and its streams are those of the run (with
# `seed` NULL they cannot be drawn again). Its parts are each of a `unit`
# ("target" or "source"). list(dir, unit, streams).
checkpoint_open <- function(dir, call, settings, data, streams, unit = "target") {
  if (!is.character(dir) || length(dir) != 1 || is.na(dir) || !nzchar(dir)) {
    abort("`checkpoint` must be NULL or the path of a directory, not ", describe(dir), ".")
  }
  if (file.exists(dir) && !dir.exists(dir)) {
    abort("`checkpoint` must be a directory, but \"", dir, "\" is a file.")
  }
  if (!dir.exists(dir) && !dir.create(dir, recursive = TRUE, showWarnings = FALSE)) {
    abort("The checkpoint directory \"", dir, "\" could not be created.")
  }
  # Workers write to the directory by its absolute path: theirs may differ
  # from this session's working directory (a cluster's host, a job).
  path_of <- normalizePath(dir, mustWork = TRUE)
  run <- list(format = checkpoint_format, call = call, settings = settings, data = data,
              streams = streams)
  path <- file.path(path_of, "run.rds")
  if (!file.exists(path)) {
    write_atomically(run, path)
    return(list(dir = path_of, unit = unit, streams = streams))
  }
  old <- tryCatch(read_quietly(path), error = function(e) NULL)
  if (!is.list(old) || !identical(old$format, checkpoint_format) || !is.list(old$settings) ||
      !is.character(old$call) || !is.character(old$data) || is.null(old$streams)) {
    abort("The checkpoint \"", dir, "\" cannot be resumed: its file run.rds is damaged or of ",
          "another version of Orvane. Give another directory, or delete this one.")
  }
  if (!identical(old$call, call)) {
    abort("The checkpoint \"", dir, "\" is of ", old$call, "(), not of ", call, "(). Give ",
          "another directory.")
  }
  differ <- checkpoint_differences(old$settings, settings)
  if (length(differ)) {
    abort("The checkpoint \"", dir, "\" is of a run with other settings: ",
          paste(differ, collapse = "; "), ". Give the settings of that run to resume it, ",
          "or another directory.")
  }
  if (!identical(old$data, data)) {
    abort("The checkpoint \"", dir, "\" is of a run on other data: the data differ (their ",
          "values, series names or trials). Give the data of that run to resume it, or ",
          "another directory.")
  }
  list(dir = path_of, unit = unit, streams = old$streams)
}

# The settings whose values differ, as text: "`alpha` was 0.01, now 0.05".
checkpoint_differences <- function(old, new) {
  names <- union(names(old), names(new))
  differ <- names[!vapply(names, function(s) identical(old[[s]], new[[s]]), logical(1))]
  vapply(differ, function(s) {
    what <- if (s == "Orvane") "the Orvane version" else paste0("`", s, "`")
    paste0(what, " was ", checkpoint_value(old[[s]]), ", now ", checkpoint_value(new[[s]]))
  }, character(1), USE.NAMES = FALSE)
}

checkpoint_value <- function(value) {
  if (is.atomic(value) && length(value) > 1) return(paste(value, collapse = ", "))
  describe(value)
}

# The fingerprint of data (a list of trials, numeric matrices with column
# names): the MD5 checksum of the bits of every value, the trials' shapes
# and the series' names.
data_fingerprint <- function(trials) {
  path <- tempfile("orvane-data-")
  on.exit(unlink(path))
  con <- file(path, "wb")
  writeBin(length(trials), con)
  for (m in trials) {
    writeBin(dim(m), con)
    writeBin(as.double(m), con)
    writeBin(colnames(m), con)
  }
  close(con)
  unname(tools::md5sum(path))
}

# The MD5 checksum of raw bytes.
bytes_md5 <- function(bytes) {
  path <- tempfile("orvane-bytes-")
  on.exit(unlink(path))
  writeBin(bytes, path)
  unname(tools::md5sum(path))
}

part_file <- function(checkpoint, part) {
  file.path(checkpoint$dir, paste0(checkpoint$unit, "-", part, ".rds"))
}

# Saves `value` under `path` by a temporary file in the same directory (so on
# the same file system) renamed to it.
write_atomically <- function(value, path) {
  tmp <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path))
  on.exit(if (file.exists(tmp)) unlink(tmp))
  saveRDS(value, tmp)
  if (!file.rename(tmp, path)) {
    abort("The checkpoint file \"", path, "\" could not be written.")
  }
  invisible(path)
}

# readRDS(), with its warnings (a truncated file gives some) as errors.
read_quietly <- function(path) {
  withCallingHandlers(readRDS(path), warning = function(w) stop(conditionMessage(w)))
}

# Writes the result of part `part` (the series named `name`).
checkpoint_write <- function(checkpoint, part, name, result) {
  payload <- serialize(result, NULL)
  write_atomically(list(format = checkpoint_format, series = name, md5 = bytes_md5(payload),
                        payload = payload),
                   part_file(checkpoint, part))
}

# The result of part `part` (the series named `name`) from the checkpoint, or
# NULL when it has none. A file that cannot be read, whose checksum fails or
# whose content is not such a result (`valid(result)` FALSE) is reported by a
# warning and removed: its part is computed again.
checkpoint_read <- function(checkpoint, part, name, valid = is_target_result) {
  unit <- checkpoint$unit
  path <- part_file(checkpoint, part)
  if (!file.exists(path)) return(NULL)
  why <- NULL
  result <- tryCatch({
    saved <- read_quietly(path)
    if (!is.list(saved) || !identical(saved$format, checkpoint_format) ||
        !is.raw(saved$payload) || !is.character(saved$md5)) {
      stop("it is not a ", unit, "'s checkpoint")
    }
    if (!identical(saved$md5, bytes_md5(saved$payload))) stop("its checksum does not match")
    if (!identical(saved$series, name)) stop("it is of another ", unit)
    value <- unserialize(saved$payload)
    if (!valid(value)) stop("it is not a ", unit, "'s result")
    value
  }, error = function(e) {
    why <<- conditionMessage(e)
    NULL
  })
  if (is.null(why)) return(result)
  warning_once("The checkpoint file \"", path, "\" is damaged (", why, "); ", unit, " ",
               name, " is computed again.")
  unlink(path)
  NULL
}

# Whether `value` has the shape of network_target()'s result.
is_target_result <- function(value) {
  fields <- c("z", "te", "effective", "p", "passed", "omnibus_te", "omnibus_p")
  is.list(value) && identical(names(value), fields) && is.data.frame(value$z) &&
    identical(names(value$z), c("series", "lag", "kind"))
}

# The settings of te_network() that a target's result depends on, as the
# checkpoint records them (`fdr`, `targets` and `threads` change no target's
# result).
network_run_settings <- function(settings, plan, seed) {
  # Every setting of the estimates (the method and its own settings among
  # them), so that a setting added later cannot be missed here.
  c(list(Orvane = as.character(utils::packageVersion("Orvane")), max_lag = plan$max_lag,
         min_lag = plan$min_lag,
         target_embedding = if (plan$auto) "auto" else plan$target_embedding,
         n_surrogates = plan$n_surrogates, surrogate = plan$surrogate, alpha = plan$alpha,
         null = plan$null, seed = seed),
    settings[setdiff(names(settings), c("local", "lag"))])
}

# The estimates of te_pairwise(test = TRUE) with a fixed number of
# surrogates (as run_estimates() returns them: per pair its observed estimate
# and its surrogates) through the checkpoint in `dir`, one file per source:
# the pairs of a source are one run, whose surrogates of the source are made
# once for all its targets. Every pair draws surrogate r from the r-th stream
# of the call, whichever pairs run with it, so the estimates of a source do
# not depend on which sources were computed before. `trials` are the data as
# given, for their fingerprint.
pairwise_checkpointed <- function(dir, trials, series, pairs, conditions, settings, test, names,
                                  threads) {
  n <- as.integer(test$n_surrogates)
  run_settings <- c(list(Orvane = as.character(utils::packageVersion("Orvane"))),
                    settings[setdiff(names(settings), "local")],
                    test[c("n_surrogates", "surrogate", "block_length", "seed")])
  start <- with_seed(test$seed, new_streams())$state
  saved <- checkpoint_open(dir, "te_pairwise", run_settings, data_fingerprint(trials), start,
                           unit = "source")
  sources <- unique(pairs[, 1])
  rows_of <- lapply(sources, function(s) which(pairs[, 1] == s))
  values <- vector("list", nrow(pairs))
  done <- vapply(seq_along(sources), function(i) {
    rows <- rows_of[[i]]
    valid <- function(v) {
      is.list(v) && length(v) == length(rows) &&
        all(vapply(v, function(x) is.double(x) && length(x) == n + 1L, logical(1)))
    }
    got <- checkpoint_read(saved, sources[[i]], names(series)[sources[[i]]], valid)
    if (!is.null(got)) values[rows] <<- got
    !is.null(got)
  }, logical(1))
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = length(unlist(rows_of[!done])) * (1 + n))
  }
  for (i in which(!done)) {
    rows <- rows_of[[i]]
    # The streams from their start for each source: they only move forward.
    streams <- new.env(parent = emptyenv())
    streams$state <- saved$streams
    streams$index <- 1
    got <- run_replicates(series, pairs[rows, , drop = FALSE], conditions[rows], settings, test,
                          names, threads, 0L, n, streams, progress, total = n)
    got <- lapply(seq_along(rows), function(j) got[j, ])
    checkpoint_write(saved, sources[[i]], names(series)[sources[[i]]], got)
    values[rows] <- got
  }
  values
}
