#!/usr/bin/env bash
# The pkgdown site in a real browser: headless Chromium renders the home page,
# a reference page, the reference index, the article and the C++ core's guide
# (src/README.md, which the home page links to), dumps each page's DOM
# after its scripts ran and takes a screenshot of it (in SHOTS). site_check.py
# then checks each DOM for its headings, its local links and its images. The
# browser reaches no network: every host name resolves to nothing, so the
# pages are seen as a reader offline would see them.
#
# Usage: tools/site_check.sh [DOCS [SHOTS]] (default docs and build/site-shots).
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(realpath "${1:-docs}")
shots=${2:-build/site-shots}
browser=${CHROMIUM:-chromium}
timeout_s=${SITE_CHECK_TIMEOUT:-120}

[ -f "$docs/index.html" ] || { echo "site_check: no site in $docs (make site)"; exit 1; }
mkdir -p "$shots"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

flags=(--headless --disable-gpu --disable-dev-shm-usage --no-first-run
       --user-data-dir="$profile" --hide-scrollbars --window-size=1280,1800
       --host-resolver-rules="MAP * ~NOTFOUND" --virtual-time-budget=10000
       --run-all-compositor-stages-before-draw)
# Chromium refuses to run as root inside its sandbox.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

# page | screenshot name | PNG images at least | headings, separated by ';'
pages=(
  "index.html|home|1|Orvane;Install;Example;Commands"
  "reference/index.html|reference-index|0|Function reference;Estimates;Tests;Measures;Networks;Plots"
  "reference/te_test.html|reference-te_test|1|Significance of a transfer entropy by surrogate data;Usage;Arguments;Value;Examples"
  "articles/getting-started.html|article|1|Getting started;A coupled pair;Is it significant?;A network: European stock indices"
  "src/README.html|src-readme|0|The fast paths;Files by job"
)

failed=0
for entry in "${pages[@]}"; do
  IFS='|' read -r page name min_png headings <<< "$entry"
  url="file://$docs/$page"
  dom="$shots/$name.dom.html"
  if ! timeout "$timeout_s" "$browser" "${flags[@]}" --dump-dom "$url" > "$dom" 2> "$shots/$name.log" \
     || [ ! -s "$dom" ]; then
    echo "site_check: $browser did not render $page (see $shots/$name.log)"; failed=1; continue
  fi
  if ! timeout "$timeout_s" "$browser" "${flags[@]}" --screenshot="$shots/$name.png" "$url" \
       >> "$shots/$name.log" 2>&1 || [ ! -s "$shots/$name.png" ]; then
    echo "site_check: $browser took no screenshot of $page (see $shots/$name.log)"; failed=1; continue
  fi
  IFS=';' read -r -a expected <<< "$headings"
  /usr/bin/python3 tools/site_check.py "$docs" "$page" "$dom" "$min_png" "${expected[@]}" || failed=1
done
[ "$failed" -eq 0 ] || { echo "site_check: faults above"; exit 1; }
echo "site_check: ${#pages[@]} pages ok; screenshots in $shots"
