# The README's commands. Each one first installs what is missing (Debian packages).
SHELL := /bin/bash
R_LIB := $(CURDIR)/lib
BUILD := $(CURDIR)/build
JOBS := $(shell nproc 2>/dev/null || echo 2)

DEB_PACKAGES := r-base-core r-cran-rcpp r-cran-bh r-cran-testthat \
                g++ make cmake libgtest-dev libboost-dev

.PHONY: all deps install cpp-test r-test test demo clean

all: install

# Installs only the packages that are missing, so a warm machine stays fast.
# Recommended packages are left out on purpose: they would pull in unrelated R
# packages.
deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" -ne 0 ] && sudo=sudo; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Builds and installs the package into ./lib.
install: deps
	@mkdir -p $(R_LIB)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --preclean --no-multiarch -l $(R_LIB) .

cpp-test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

r-test: install
	R_LIBS=$(R_LIB) Rscript tools/run_r_tests.R tests/testthat

test: cpp-test r-test

demo: install
	R_LIBS=$(R_LIB) Rscript demo/coupled_pair.R

clean:
	rm -rf $(BUILD) $(R_LIB) src/*.o src/*.so src/ann/*.o
