# make site: the pkgdown site of the installed package (R_LIBS) in docs/,
# built without the network. pkgdown would otherwise ask CRAN and
# Bioconductor whether they carry the package, for a link on the home page.
options(pkgdown.internet = FALSE)
# downlit, which links the code of the pages to the help of other packages,
# would download the pkgdown.yml of each such package from the URL of its
# DESCRIPTION (and CRAN's list of packages for one not installed) to find its
# website: here those links go to rdrr.io, as they do offline, and a package's
# own URL comes from its installed DESCRIPTION alone.
utils::assignInNamespace("remote_metadata_slow", function(package) NULL, "downlit")
utils::assignInNamespace("package_urls", function(package, repos = NULL) {
  path <- if (nzchar(package)) system.file("DESCRIPTION", package = package) else ""
  if (!nzchar(path)) return(character())
  downlit:::parse_urls(read.dcf(path, fields = "URL")[[1]])
}, "downlit")

# pkgdown records each plot of the examples on a device of R's default size,
# 480 x 480 pixels at 72 dpi, and replays it into a PNG file of the site's
# figure size (7.3 x 4.5 inches): a legend, laid out in lines for the square,
# then overlaps itself. Its function that runs the examples, as in pkgdown
# 2.0.7 but for the recording device, which takes the figure size here (and a
# temporary file, where pkgdown left Rplot001.png and the like in the site).
highlight_examples <- function(code, topic, env = globalenv()) {
  fig <- fig_settings()
  bg <- if (is.null(fig$bg)) NA else fig$bg
  height <- if (is.null(fig$fig.height)) fig$fig.width * fig$fig.asp else fig$fig.height
  withr::local_options(list(
    device = function(...) {
      ragg::agg_png(tempfile(fileext = ".png"), width = fig$fig.width, height = height,
                    units = "in", res = fig$dpi, bg = bg)
    },
    rlang_interactive = FALSE, cli.num_colors = 256, cli.dynamic = FALSE))
  withr::local_envvar(RSTUDIO = NA)
  withr::local_collate("C")
  fig_save_topic <- function(plot, id) {
    name <- paste0(topic, "-", id)
    do.call(fig_save, c(list(plot, name), fig_settings()))
  }
  out <- downlit::evaluate_and_highlight(
    code, fig_save = fig_save_topic, env = child_env(env),
    output_handler = evaluate::new_output_handler(value = pkgdown_print))
  structure(sourceCode(pre(out, r_code = TRUE)), dependencies = attr(out, "dependencies"))
}
if (packageVersion("pkgdown") == "2.0.7") {
  environment(highlight_examples) <- asNamespace("pkgdown")
  utils::assignInNamespace("highlight_examples", highlight_examples, "pkgdown")
} else {
  message("pkgdown ", packageVersion("pkgdown"), ": its own recording device for the examples")
}

# The figures that README.md shows from figures/ are copied into the site
# below, so pkgdown's warning that it does not copy them is muffled; any other
# warning is raised as usual.
withCallingHandlers(
  pkgdown::build_site(install = FALSE, new_process = FALSE, preview = FALSE),
  warning = function(w) {
    if (grepl("Missing images in 'README.md'", conditionMessage(w), fixed = TRUE))
      invokeRestart("muffleWarning")
  }
)

pkg <- pkgdown::as_pkgdown(".")
dir.create(file.path(pkg$dst_path, "figures"), showWarnings = FALSE)
readme <- readLines("README.md")
figures <- unique(regmatches(readme, regexpr("figures/[A-Za-z0-9_.-]+\\.png", readme)))
stopifnot(all(file.copy(figures, file.path(pkg$dst_path, figures), overwrite = TRUE)))

# README.md links to src/README.md, the C++ core's guide: a page of the site
# too, in its layout.
dir.create(file.path(pkg$dst_path, "src"), showWarnings = FALSE)
body <- pkgdown:::markdown_body(normalizePath("src/README.md"), strip_header = TRUE)
invisible(pkgdown:::render_page(pkg, "title-body",
                                data = list(pagetitle = attr(body, "title"), body = body),
                                path = "src/README.html"))

# pkgdown 2.0.7 writes an <img> of an empty source for the logo of a package
# that has none, on every page but the home page.
for (page in list.files(pkg$dst_path, "\\.html$", recursive = TRUE, full.names = TRUE)) {
  html <- readLines(page, warn = FALSE)
  fixed <- gsub('<img src="" class="logo" alt="" *>', "", html)
  if (!identical(fixed, html)) writeLines(fixed, page)
}
