# The README's commands. Each one first installs what is missing (Debian packages).
SHELL := /bin/bash
R_LIB := $(CURDIR)/lib
BUILD := $(CURDIR)/build
CHECK_DIR := $(BUILD)/check
JOBS := $(shell nproc 2>/dev/null || echo 2)

# Building, the C++ tests and the R tests (future, future.apply and progressr
# for the parallel runs and progress the tests exercise, parallelly for the
# cores R may use; callr for the child R processes of the hostile-input, leak,
# out-of-memory and interrupt tests; igraph for the tests of the graph export).
DEB_PACKAGES := r-base-core r-cran-rcpp r-cran-bh r-cran-testthat \
                r-cran-future r-cran-future.apply r-cran-parallelly r-cran-progressr \
                r-cran-callr r-cran-igraph g++ make cmake libgtest-dev libboost-dev
# The vignette, which make install and make check build (lmtest for its
# Gaussian baseline against the Granger F test; the chunk is skipped without it).
CHECK_PACKAGES := r-cran-knitr r-cran-rmarkdown pandoc r-cran-lmtest
# future.batchtools for the test that te_test(), te_pairwise() and te_network()
# give the same results on batchtools' job files (batchtools_local, the jobs
# of a Slurm, SGE, PBS or LSF cluster run without a scheduler) as in one
# session; it brings brew, which renders the shipped Slurm template in the
# template's test.
DEB_PACKAGES += r-cran-future.batchtools
# Regenerating man/ and NAMESPACE from the roxygen2 comments in R/.
DOC_PACKAGES := r-cran-roxygen2
# make test-sanitize: clang, its sanitizer runtimes (libclang_rt.asan and the
# others: libclang-rt-14-dev on Debian 12) and llvm-symbolizer (llvm), which
# names the files and lines in a report. The unversioned names follow the
# default clang.
SANITIZE_PACKAGES := clang libclang-rt-dev llvm
# make test-clang: the package built by clang, the default compiler on macOS
# and one of CRAN's check flavours (Debian's default clang).
CLANG_PACKAGES := clang
# make check-cran: qpdf, which the check of the vignette's size needs.
CRAN_CHECK_PACKAGES := qpdf
# make site: pkgdown builds the website, and headless Chromium renders it for
# its check.
SITE_PACKAGES := r-cran-pkgdown chromium
# make bench: Google Benchmark, and what the Python peer needs.
BENCH_PACKAGES := libbenchmark-dev python3-numpy python3-scipy python3-sklearn

# make bench: which parts (ann: the library's Google Benchmark cases,
# estimators: the estimators end to end beside the peers, threads: the
# speed-up on more threads and the batched surrogate tests, network:
# te_network() on networks of known links, on independent series and its
# speed, auto: the target past and source lag chosen by embedding = "auto" and
# lag = "auto", the false-positive rate of te_test(lag = "auto") and their
# cost, analytic: the "Gaussian" estimator's analytic null on independent
# series, its speed and its agreement with lm.fit, discrete: method "discrete"
# with quantile bins at 10^5 and 10^6 values beside the binned R package's
# stored figure) and on what.
BENCH_PARTS ?= ann estimators threads network auto analytic discrete
BENCH_N ?= 1e3 1e4 1e5 1e6
BENCH_DISCRETE_N ?= 1e5 1e6
BENCH_DISCRETE_THREADS ?= 1 15
BENCH_EMBEDDING ?= 1 3 5
BENCH_METHODS ?= MI_diff Correlation KSG
# MI_diff and Correlation through Rcpp_ComputeTE and, with "general", through
# Rcpp_EstimateTE at unit settings too, beside each other.
BENCH_ENTRIES ?= compute general
# The KSG cases, embedding:source embedding:number of conditions (each of
# these one value, delay and lag 1); they take the place of BENCH_EMBEDDING.
BENCH_KSG_CASES ?= 3:1:0 5:3:0 3:1:2
BENCH_IMPLS ?= ckdtree sklearn mixed
BENCH_TIMEOUT ?= 900
# Runs of each estimate for N up to 10^5, the fastest counted; a run longer
# than BENCH_REP_LIMIT seconds is not repeated.
BENCH_REPS ?= 3
BENCH_REP_LIMIT ?= 60
# The threads part: the thread counts of the curve and its sizes, the
# te_test() case, the te_pairwise(test = TRUE) cases (series:points:surrogates,
# "sequential" for the default test)
# and the commit of the package before threads, whose te_pairwise() under
# plan(multisession, workers = 4) the first case is timed against.
BENCH_THREADS ?= 1 2 4 8 15
BENCH_THREADS_N ?= 1e5 1e6
BENCH_TEST_N ?= 1e5
BENCH_PAIRWISE ?= 10:2000:99 100:1000:sequential 100:1000:199
BENCH_BASELINE ?= 62930f3
# The network part: its sections, the realisations of the known networks and
# of the independent series, the AR(1) coefficients, Theiler windows and surrogates of
# those, and the speed
# cases (a number of series, or series:t to time the first t targets and
# extrapolate to all), each run with the targets on each number of workers
# of BENCH_NETWORK_WORKERS and killed after BENCH_NETWORK_TIMEOUT seconds.
BENCH_NETWORK_SECTIONS ?= truth null permutation speed
BENCH_NETWORK_REPS ?= 20
BENCH_NETWORK_NULL_REPS ?= 50
BENCH_NETWORK_NULL_PHI ?= 0.5 0.9
BENCH_NETWORK_NULL_THEILER ?= 0
BENCH_NETWORK_NULL_SURROGATE ?= permute shift
BENCH_NETWORK_CASES ?= 10 100
BENCH_NETWORK_WORKERS ?= 3 1
BENCH_NETWORK_TIMEOUT ?= 7200
# The auto part: its sections, the realisations and length of the known
# processes, the repetitions, length and surrogates of the false-positive
# rate, the length of the cost case and the threads of all.
BENCH_AUTO_SECTIONS ?= accuracy calibration cost
BENCH_AUTO_REPS ?= 50
BENCH_AUTO_N ?= 2000
BENCH_AUTO_CALIB_REPS ?= 200
BENCH_AUTO_CALIB_N ?= 500
BENCH_AUTO_CALIB_SURROGATES ?= 99
BENCH_AUTO_COST_N ?= 1e6
BENCH_AUTO_COST_TEST_N ?= 1e5
BENCH_AUTO_THREADS ?= 4
# The analytic part: the repetitions and lengths of the false-positive rate,
# the lengths and threads of the speed rows.
BENCH_ANALYTIC_SECTIONS ?= calibration symbols speed agreement
BENCH_ANALYTIC_REPS ?= 500
BENCH_ANALYTIC_CALIB_N ?= 50 500
BENCH_ANALYTIC_SPEED_N ?= 1e6 1e7
BENCH_ANALYTIC_THREADS ?= 1 15
BENCH_ANN_SIZES ?= 1e3,1e4,1e5,1e6
BENCH_ANN_DIMS ?= 1,2,3,4,5,6
BENCH_BRUTE_MAX ?= 1e5
BENCH_MIN_TIME ?= 0.5
# Threads of the bucket tree's build and all-points queries in the ann part
# (timed by the clock then); everything else runs on one.
BENCH_ANN_THREADS ?= 1
# BENCH_QUICK=1: small sizes and one run of each, for a check of the pipeline
# in a minute or two.
ifeq ($(BENCH_QUICK),1)
BENCH_THREADS_N := 1e4
BENCH_TEST_N := 1e4
BENCH_PAIRWISE := 4:500:19 4:500:sequential
BENCH_NETWORK_REPS := 2
BENCH_NETWORK_NULL_REPS := 2
BENCH_NETWORK_CASES := 10:2
BENCH_AUTO_REPS := 3
BENCH_AUTO_CALIB_REPS := 5
BENCH_AUTO_CALIB_SURROGATES := 19
BENCH_AUTO_COST_N := 1e4
BENCH_AUTO_COST_TEST_N := 1e4
BENCH_ANALYTIC_REPS := 20
BENCH_ANALYTIC_SPEED_N := 1e5
BENCH_N := 1e3 1e4
BENCH_EMBEDDING := 1 3
BENCH_REPS := 1
BENCH_ANN_SIZES := 1e3,1e4
BENCH_MIN_TIME := 0.05
endif
# The Python peers, beside the repository (relative paths from the repository
# root): MI_diff and Correlation, and KSG.
PEER ?= ../shared/peers/scipy_te.py
PEER_KSG ?= ../shared/peers/scipy_ksg.py
BENCH_DIR := $(BUILD)/bench
SANITIZE_DIR := $(BUILD)/sanitize
TSAN_DIR := $(BUILD)/tsan
# Any report fails its test: the first error ends the process with a failing
# status (UBSan's checks are built not to recover), and LeakSanitizer checks at
# exit. Beyond the defaults: use of a stack frame after its return, and the
# order of the globals' initialization.
SANITIZE_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# ThreadSanitizer: the first report (a data race, a lock taken in two orders,
# ...) ends the process with a failing status, and a report found at exit
# fails it too.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=1

.PHONY: all deps check-deps doc-deps bench-deps sanitize-deps clang-deps cran-check-deps install cpp-test \
        test-sanitize test-clang r-test test check check-cran demo doc bench clean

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

bench-deps: deps
	$(call install-missing,$(BENCH_PACKAGES))

sanitize-deps: deps
	$(call install-missing,$(SANITIZE_PACKAGES))

clang-deps: deps
	$(call install-missing,$(CLANG_PACKAGES))

cran-check-deps: check-deps
	$(call install-missing,$(CRAN_CHECK_PACKAGES))

site-deps: check-deps
	$(call install-missing,$(SITE_PACKAGES))

# Builds the package's tarball and installs that into ./lib. R CMD build knits
# the vignette (on an installation of its own), and only a built package
# installs it where vignette("getting-started", package = "Orvane") finds it.
INSTALL_DIR := $(BUILD)/install
install: check-deps
	@mkdir -p $(R_LIB) $(INSTALL_DIR)
	rm -f $(INSTALL_DIR)/Orvane_*.tar.gz
	cd $(INSTALL_DIR) && MAKEFLAGS=-j$(JOBS) R CMD build --no-manual $(CURDIR)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch -l $(R_LIB) $(INSTALL_DIR)/Orvane_*.tar.gz

cpp-test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The C++ tests built by clang with AddressSanitizer (LeakSanitizer included)
# and UndefinedBehaviorSanitizer, then once more with ThreadSanitizer in a
# build of their own, which runs the tests of the passes spread over threads
# (the suites named Threads*); fails on any report.
test-sanitize: sanitize-deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DORVANE_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DORVANE_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '^Threads' \
	  --no-tests=error

# The package built by clang++ in place of R's compiler (R's flags otherwise:
# CXX17 set in a Makevars of its own, which R reads instead of ~/.R/Makevars)
# into a library of its own, from a tarball so that no object file is left in
# src/; then the rounding cases against it, which hold the bits of the g++
# builds. Fails unless the shared library was built by clang.
CLANG_DIR := $(BUILD)/clang
CLANG_LIB := $(CLANG_DIR)/lib
CLANG_ROUNDING_TEST := testthat::test_file("tests/testthat/test-rounding.R", package = "Orvane", \
                       load_package = "installed", stop_on_failure = TRUE)
test-clang: clang-deps
	rm -rf $(CLANG_DIR) && mkdir -p $(CLANG_LIB)
	printf 'CXX17 = clang++\n' > $(CLANG_DIR)/Makevars
	cd $(CLANG_DIR) && R CMD build --no-build-vignettes --no-manual $(CURDIR)
	R_MAKEVARS_USER=$(CLANG_DIR)/Makevars MAKEFLAGS=-j$(JOBS) \
	  R CMD INSTALL --no-multiarch -l $(CLANG_LIB) $(CLANG_DIR)/Orvane_*.tar.gz
	@readelf -p .comment $(CLANG_LIB)/Orvane/libs/Orvane.so | grep -q 'clang version' || \
	  { echo "make test-clang: Orvane.so was not built by clang"; exit 1; }
	R_LIBS=$(CLANG_LIB) Rscript -e '$(CLANG_ROUNDING_TEST)'

# R_LIBS also reaches the worker processes that the parallel tests start.
r-test: install
	R_LIBS=$(R_LIB) Rscript tools/run_r_tests.R tests/testthat

test: cpp-test r-test

# R CMD check of the built package; fails on an ERROR or a WARNING (NOTEs are
# listed in the log). The clock check would need the network. As on CRAN, at
# most 2 cores: the default number of threads honours _R_CHECK_LIMIT_CORES_,
# so the examples, tests and vignette run on 2 threads at most.
check: check-deps
	rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	cd $(CHECK_DIR) && MAKEFLAGS=-j$(JOBS) R CMD build $(CURDIR)
	cd $(CHECK_DIR) && MAKEFLAGS=-j$(JOBS) NOT_CRAN=true _R_CHECK_SYSTEM_CLOCK_=0 \
	  _R_CHECK_LIMIT_CORES_=true R CMD check --no-manual Orvane_*.tar.gz
	@if grep -qE '^Status:.*(ERROR|WARNING)' $(CHECK_DIR)/Orvane.Rcheck/00check.log; then \
	  echo "R CMD check: errors or warnings (see above)"; exit 1; fi

# R CMD check --as-cran of the built package, as CRAN checks it (NOT_CRAN
# unset, at most 2 cores), without the network: the incoming checks that ask
# CRAN (its package database, the URLs of the documentation) are skipped
# (_R_CHECK_CRAN_INCOMING_REMOTE_=false), the file timestamps are checked
# against the local clock rather than a time server (_R_CHECK_SYSTEM_CLOCK_=0),
# and the check of dependency cycles reads an empty local repository in place
# of CRAN's (the option repos, set in a profile of this check's own). Without
# the manual, which would need LaTeX. Fails on an ERROR or a WARNING; the NOTEs
# left are explained in cran-comments.md.
CRAN_CHECK_DIR := $(BUILD)/check-cran
check-cran: cran-check-deps
	rm -rf $(CRAN_CHECK_DIR) && mkdir -p $(CRAN_CHECK_DIR)/repo/src/contrib
	: > $(CRAN_CHECK_DIR)/repo/src/contrib/PACKAGES
	printf 'options(repos = c(CRAN = "file://%s/repo"))\n' $(CRAN_CHECK_DIR) > $(CRAN_CHECK_DIR)/Rprofile
	cd $(CRAN_CHECK_DIR) && MAKEFLAGS=-j$(JOBS) R CMD build $(CURDIR)
	cd $(CRAN_CHECK_DIR) && MAKEFLAGS=-j$(JOBS) R_PROFILE_USER=$(CRAN_CHECK_DIR)/Rprofile \
	  _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=0 _R_CHECK_LIMIT_CORES_=true \
	  R CMD check --as-cran --no-manual Orvane_*.tar.gz
	@if grep -qE '^Status:.*(ERROR|WARNING)' $(CRAN_CHECK_DIR)/Orvane.Rcheck/00check.log; then \
	  echo "R CMD check --as-cran: errors or warnings (see above)"; exit 1; fi

# The tested network of the four EuStockMarkets return series, and its heat map.
demo: install
	R_LIBS=$(R_LIB) Rscript demo/eu_stock_network.R figures/eu_stock_network.png

# Benchmarks, not tests (make test and CI do not run them): one thread
# everywhere but in the threads part (and the library's bucket-tree cases on
# BENCH_ANN_THREADS and the network part, on all cores, and the auto part,
# on BENCH_AUTO_THREADS, and the analytic part's speed rows, on
# BENCH_ANALYTIC_THREADS), the library built with -O2 as R builds it. Results
# also go to $(BENCH_DIR)/ann_bench.txt, $(BENCH_DIR)/estimators.md,
# $(BENCH_DIR)/threads.md, $(BENCH_DIR)/network.md, $(BENCH_DIR)/auto.md and
# $(BENCH_DIR)/analytic.md.
bench: bench-deps install
	@mkdir -p $(BENCH_DIR)
ifneq ($(filter ann,$(BENCH_PARTS)),)
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DORVANE_BENCH=ON
	cmake --build $(BENCH_DIR) --target orvane_ann_bench -j $(JOBS)
	set -o pipefail; $(BENCH_DIR)/orvane_ann_bench --sizes=$(BENCH_ANN_SIZES) \
	  --dims=$(BENCH_ANN_DIMS) --brute-max=$(BENCH_BRUTE_MAX) --threads=$(BENCH_ANN_THREADS) \
	  --benchmark_min_time=$(BENCH_MIN_TIME) | tee $(BENCH_DIR)/ann_bench.txt
endif
ifneq ($(filter estimators,$(BENCH_PARTS)),)
	OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/estimators.R \
	  --n="$(BENCH_N)" --embedding="$(BENCH_EMBEDDING)" --method="$(BENCH_METHODS)" \
	  --impls="$(BENCH_IMPLS)" --entries="$(BENCH_ENTRIES)" --ksg="$(BENCH_KSG_CASES)" \
	  --peer="$(PEER)" --peer_ksg="$(PEER_KSG)" --timeout=$(BENCH_TIMEOUT) --reps=$(BENCH_REPS) \
	  --rep_limit=$(BENCH_REP_LIMIT) \
	  --dir=$(BENCH_DIR) --markdown=$(BENCH_DIR)/estimators.md
endif
ifneq ($(filter threads,$(BENCH_PARTS)),)
	rm -rf $(BENCH_DIR)/baseline-src $(BENCH_DIR)/baseline-lib
	mkdir -p $(BENCH_DIR)/baseline-src $(BENCH_DIR)/baseline-lib
	git archive $(BENCH_BASELINE) | tar -x -C $(BENCH_DIR)/baseline-src
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch -l $(BENCH_DIR)/baseline-lib \
	  $(BENCH_DIR)/baseline-src > $(BENCH_DIR)/baseline-install.log 2>&1
	OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/threads.R \
	  --n="$(BENCH_THREADS_N)" --threads="$(BENCH_THREADS)" --test_n=$(BENCH_TEST_N) \
	  --pairwise="$(BENCH_PAIRWISE)" --baseline_lib=$(BENCH_DIR)/baseline-lib \
	  --peer="$(PEER)" --peer_ksg="$(PEER_KSG)" --timeout=$(BENCH_TIMEOUT) \
	  --dir=$(BENCH_DIR) --markdown=$(BENCH_DIR)/threads.md
endif
ifneq ($(filter network,$(BENCH_PARTS)),)
	OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/network.R \
	  --sections="$(BENCH_NETWORK_SECTIONS)" --reps=$(BENCH_NETWORK_REPS) \
	  --null_reps=$(BENCH_NETWORK_NULL_REPS) --null_phi="$(BENCH_NETWORK_NULL_PHI)" \
	  --null_theiler="$(BENCH_NETWORK_NULL_THEILER)" \
	  --null_surrogate="$(BENCH_NETWORK_NULL_SURROGATE)" \
	  --speed_cases="$(BENCH_NETWORK_CASES)" --speed_workers="$(BENCH_NETWORK_WORKERS)" \
	  --timeout=$(BENCH_NETWORK_TIMEOUT) \
	  --dir=$(BENCH_DIR) --markdown=$(BENCH_DIR)/network.md
endif
ifneq ($(filter auto,$(BENCH_PARTS)),)
	OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/auto.R \
	  --sections="$(BENCH_AUTO_SECTIONS)" --reps=$(BENCH_AUTO_REPS) --n=$(BENCH_AUTO_N) \
	  --calib_reps=$(BENCH_AUTO_CALIB_REPS) --calib_n=$(BENCH_AUTO_CALIB_N) \
	  --calib_surrogates=$(BENCH_AUTO_CALIB_SURROGATES) --cost_n=$(BENCH_AUTO_COST_N) \
	  --cost_test_n=$(BENCH_AUTO_COST_TEST_N) \
	  --threads=$(BENCH_AUTO_THREADS) --dir=$(BENCH_DIR) --markdown=$(BENCH_DIR)/auto.md
endif
ifneq ($(filter analytic,$(BENCH_PARTS)),)
	OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/analytic.R \
	  --sections="$(BENCH_ANALYTIC_SECTIONS)" --reps=$(BENCH_ANALYTIC_REPS) \
	  --calib_n="$(BENCH_ANALYTIC_CALIB_N)" --speed_n="$(BENCH_ANALYTIC_SPEED_N)" \
	  --threads="$(BENCH_ANALYTIC_THREADS)" --dir=$(BENCH_DIR) \
	  --markdown=$(BENCH_DIR)/analytic.md
endif
ifneq ($(filter discrete,$(BENCH_PARTS)),)
	OPENBLAS_NUM_THREADS=1 R_LIBS=$(R_LIB) Rscript bench/discrete.R \
	  --n="$(BENCH_DISCRETE_N)" --threads="$(BENCH_DISCRETE_THREADS)" \
	  --dir=$(BENCH_DIR) --markdown=$(BENCH_DIR)/discrete.md
endif

# make fuzz: the libFuzzer targets in fuzz/ (the estimation driver and the dump
# reader of both tree kinds), built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer. Each first runs its committed inputs in
# fuzz/corpus/ once, then fuzzes for FUZZ_SECONDS; a crash, leak, timeout or
# memory exhaustion fails make and leaves the input under $(FUZZ_DIR)/artifacts.
# make fuzz-seeds rewrites the seed inputs after a change of an input format.
FUZZ_DIR := $(BUILD)/fuzz
FUZZ_TARGETS ?= compute_te dump_reader
FUZZ_SECONDS ?= 60

.PHONY: fuzz-deps fuzz-build fuzz fuzz-seeds

fuzz-deps: sanitize-deps

fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORVANE_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))

# Every target runs even when an earlier one fails, so that one run shows all.
fuzz: fuzz-build
	@failed=""; \
	for t in $(FUZZ_TARGETS); do \
	  bash fuzz/run.sh $(FUZZ_DIR) $$t $(FUZZ_SECONDS) || failed="$$failed $$t"; \
	done; \
	if [ -n "$$failed" ]; then echo "make fuzz: failed:$$failed"; exit 1; fi

fuzz-seeds: fuzz-build
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target orvane_fuzz_seeds
	$(FUZZ_DIR)/orvane_fuzz_seeds fuzz/corpus

# make site: the pkgdown website of the installed package in docs/ (kept out
# of git), built without the network (tools/site_build.R): the README as its
# home page, the reference by group (_pkgdown.yml, where every exported topic
# must be listed, or the build fails) and the vignette as an article.
# make site-test: the site rendered by headless Chromium, offline, each page
# checked for its headings, links and images (tools/site_check.sh), with
# screenshots in build/site-shots.
.PHONY: site-deps site site-test
site: site-deps install
	rm -rf docs
	R_LIBS=$(R_LIB) Rscript tools/site_build.R

site-test: site
	tools/site_check.sh docs $(BUILD)/site-shots

doc: doc-deps
	Rscript -e 'roxygen2::roxygenise()'

clean:
	rm -rf $(BUILD) $(R_LIB) src/*.o src/*.so src/ann/*.o
