# The README's commands. Each one first installs what is missing (Debian packages).
SHELL := /bin/bash
R_LIB := $(CURDIR)/lib
BUILD := $(CURDIR)/build
CHECK_DIR := $(BUILD)/check
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Building, the C++ tests and the R tests (future, future.apply and progressr
# for the parallel runs and progress the tests exercise).
DEB_PACKAGES := r-base-core r-cran-rcpp r-cran-bh r-cran-testthat \
                r-cran-future r-cran-future.apply r-cran-progressr \
                g++ make cmake libgtest-dev libboost-dev
# R CMD build and check: the vignette.
CHECK_PACKAGES := r-cran-knitr r-cran-rmarkdown pandoc
# Regenerating man/ and NAMESPACE from the roxygen2 comments in R/.
DOC_PACKAGES := r-cran-roxygen2

.PHONY: all deps check-deps doc-deps install cpp-test r-test test check demo doc clean

all: install

# Installs only the packages of $(1) that are missing, so a warm machine stays
# fast. Recommended packages are left out on purpose: they would pull in
# unrelated R packages.
define install-missing
@missing=""; \
for p in $(1); do \
  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
done; \
if [ -n "$$missing" ]; then \
  sudo=""; [ "$$(id -u)" -ne 0 ] && sudo=sudo; \
  echo "Installing:$$missing"; \
  $$sudo apt-get update -qq && \
  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq --no-install-recommends $$missing; \
fi
endef

deps:
	$(call install-missing,$(DEB_PACKAGES))

check-deps: deps
	$(call install-missing,$(CHECK_PACKAGES))

doc-deps: deps
	$(call install-missing,$(DOC_PACKAGES))

# Builds and installs the package into ./lib.
install: deps
	@mkdir -p $(R_LIB)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --preclean --no-multiarch -l $(R_LIB) .

cpp-test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# R_LIBS also reaches the worker processes that the parallel tests start.
r-test: install
	R_LIBS=$(R_LIB) Rscript tools/run_r_tests.R tests/testthat

test: cpp-test r-test

# R CMD check of the built package; fails on an ERROR or a WARNING (NOTEs are
# listed in the log). The clock check would need the network.
check: check-deps
	rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	cd $(CHECK_DIR) && MAKEFLAGS=-j$(JOBS) R CMD build $(CURDIR)
	cd $(CHECK_DIR) && MAKEFLAGS=-j$(JOBS) NOT_CRAN=true _R_CHECK_SYSTEM_CLOCK_=0 \
	  R CMD check --no-manual Orvane_*.tar.gz
	@if grep -qE '^Status:.*(ERROR|WARNING)' $(CHECK_DIR)/Orvane.Rcheck/00check.log; then \
	  echo "R CMD check: errors or warnings (see above)"; exit 1; fi

# The tested network of the four EuStockMarkets return series, and its heat map.
demo: install
	R_LIBS=$(R_LIB) Rscript demo/eu_stock_network.R figures/eu_stock_network.png

doc: doc-deps
	Rscript -e 'roxygen2::roxygenise()'

clean:
	rm -rf $(BUILD) $(R_LIB) src/*.o src/*.so src/ann/*.o
