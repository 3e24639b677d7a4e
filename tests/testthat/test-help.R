# The help pages as text: markdown in the sources turns a line that starts
# with "1)" or "- " into a list, which cuts the sentence (or the formula)
# before it in two.

# The paragraphs of a page's text that a list follows although they stop
# mid-sentence: with a parenthesis left open, or on an operator.
cut_sentences <- function(rd) {
  lines <- utils::capture.output(tools::Rd2txt(rd, options = list(underline_titles = FALSE)))
  marks <- grep("^\\s*(\u2022|[0-9]+\\.)(\\s|$)", lines)
  cut <- character(0)
  for (i in marks) {
    last <- i - 1
    while (last > 0 && !nzchar(trimws(lines[[last]]))) last <- last - 1
    if (last < 1) next
    first <- last
    while (first > 1 && nzchar(trimws(lines[[first - 1]])) && !(first %in% marks)) {
      first <- first - 1
    }
    before <- paste(trimws(lines[first:last]), collapse = " ")
    chars <- strsplit(before, "")[[1]]
    if (sum(chars == "(") != sum(chars == ")") || grepl("[-+*/=(,]$", before)) {
      cut <- c(cut, before)
    }
  }
  cut
}

test_that("no help page cuts a sentence or a formula into a list", {
  # The formula of "KSG" cut as it once was.
  garbled <- tools::parse_Rd(textConnection(c(
    "\\name{x}\\alias{x}\\title{x}\\description{",
    "\\itemize{\\item the local value is psi(k) - psi(n_fz +",
    "\\enumerate{\\item \\itemize{\\item psi(n_sz + 1) + psi(n_z + 1)}}}}")))
  expect_length(cut_sentences(garbled), 1)
  db <- tools::Rd_db("Orvane")
  expect_gt(length(db), 5)
  for (page in names(db)) {
    expect_identical(cut_sentences(db[[page]]), character(0), info = page)
  }
  # The formula of "KSG" in one piece.
  text <- paste(utils::capture.output(tools::Rd2txt(db[["transfer_entropy.Rd"]])), collapse = " ")
  expect_match(gsub("\\s+", " ", text), "psi(k) - psi(n_fz + 1) - psi(n_sz + 1) + psi(n_z + 1)",
               fixed = TRUE)
})
