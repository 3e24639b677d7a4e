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
