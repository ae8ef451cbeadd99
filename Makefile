# Convenience front end: everything is delegated to CMake and CTest.
#
# CMAKE_FLAGS, when given (on the command line or in the environment), reach
# the build tree: if they differ from the flags of the tree's last configure
# (kept in <tree>/cmake-flags), the tree is configured afresh with them.
# Without CMAKE_FLAGS a configured tree keeps the flags it has.
BUILD ?= build
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(strip $(BUILD)),)
$(error BUILD names no folder)
endif

# The make that CMake's build runs is a child of this one, and would
# announce every folder it enters.
MAKEFLAGS += --no-print-directory

FLAGS_GIVEN := $(filter command line environment,$(origin CMAKE_FLAGS))

# $(call configure,TREE,FLAGS): configures the build tree TREE with FLAGS
# and then CMAKE_FLAGS, unless it is configured and CMAKE_FLAGS is not given
# or the same as at its last configure.
define configure
	@want='$(subst ','\'',$(strip $(2) $(CMAKE_FLAGS)))'; \
	if [ -f '$(1)/CMakeCache.txt' ] && \
	   { [ -z '$(FLAGS_GIVEN)' ] || [ "$$want" = "$$(cat '$(1)/cmake-flags' 2>/dev/null)" ]; }; then \
	  :; \
	else \
	  rm -rf '$(1)/CMakeCache.txt' '$(1)/CMakeFiles' && \
	  echo "cmake -S . -B $(1) $$want" && \
	  cmake -S . -B '$(1)' $(2) $(CMAKE_FLAGS) && \
	  printf '%s\n' "$$want" >'$(1)/cmake-flags'; \
	fi
endef

# The main tree reports one line per finished target, not one per file.
MAIN_FLAGS = -DCMAKE_RULE_MESSAGES=OFF

.PHONY: all configure build programs test demo clean package coverage bench-build bench bench-report

all: build

configure:
	$(call configure,$(BUILD),$(MAIN_FLAGS))

build: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# CTest runs in the tree, as --test-dir needs CMake 3.20. CTEST_FLAGS are
# split into words as a shell splits them, quotes honoured, but nothing in
# them is a shell operator: `CTEST_FLAGS="-R 'RealData|engine'"` and
# `CTEST_FLAGS="-R RealData|engine"` both hand ctest the one pattern. After
# ctest's summary, each skipped test is named with its reason.
test: build
	@flags='$(subst ','\'',$(CTEST_FLAGS))'; \
	printf '%s\n' "$$flags" | xargs true || { echo "CTEST_FLAGS: unmatched quote" >&2; exit 2; }; \
	printf '%s\n' "cd $(BUILD) && ctest --output-on-failure --parallel $(JOBS) $$flags"; \
	cd '$(BUILD)' || exit 2; \
	mkdir -p Testing && rm -f Testing/make-test-summary Testing/make-test-status; \
	{ printf '%s\n' "$$flags" | xargs ctest --output-on-failure --parallel $(JOBS); \
	  echo $$? >Testing/make-test-status; } | tee Testing/make-test-summary; \
	cmake -DSUMMARY=Testing/make-test-summary -DLOG=Testing/Temporary/LastTest.log \
	  -P '$(CURDIR)/cmake/skipped_tests.cmake'; \
	exit "$$(cat Testing/make-test-status)"

# The programs alone, which is all that the demo runs.
programs: configure
	cmake --build $(BUILD) --parallel $(JOBS) --target programs

demo: programs
	@sh examples/demo.sh $(BUILD)/bin

# Line and branch coverage of the programs' code by the whole test suite, in
# a build folder of its own. Branches that only exceptions take, and those
# the compiler proves unreachable, are not counted.
COVERAGE_BUILD ?= build-coverage
coverage:
	$(call configure,$(COVERAGE_BUILD),$(MAIN_FLAGS) -DMIPTOOLS_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(COVERAGE_BUILD) --parallel $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	cd '$(COVERAGE_BUILD)' && ctest --output-on-failure --parallel $(JOBS) $(CTEST_FLAGS)
	gcovr --root . --object-directory $(COVERAGE_BUILD) \
	  --filter 'common/' --filter 'mipwash/' --filter 'mipview/' --filter 'mipcheck/' \
	  --exclude-throw-branches --exclude-unreachable-branches \
	  --txt - --print-summary --fail-under-line 95 --fail-under-branch 90

# Benchmark against the I/O floors, in a Release build of its own (mipcheck's
# floor needs nettle: Debian's nettle-dev). At the default size the package
# is 574 MB, and mipwash's runs work on a copy of it: about 1.15 GB in
# $(BENCH_BUILD)/bench-data. The many-maps workload runs
# BENCH_MAP_ROUNDS rounds of one process per map over BENCH_MAP_COPIES copies
# of each real map (about 60 MB).
BENCH_BUILD ?= build-bench
BENCH_MAPS ?= 200
BENCH_TEXTURES ?= 500
BENCH_RUNS ?= 21
BENCH_SERIES ?= 10000 100000 1000000
BENCH_MAP_ROUNDS ?= 21
BENCH_MAP_COPIES ?= 8
BENCH_RESULTS ?= bench/results
BENCH_ENV = BENCH_MAPS=$(BENCH_MAPS) BENCH_TEXTURES=$(BENCH_TEXTURES) BENCH_RUNS=$(BENCH_RUNS) \
	BENCH_SERIES="$(BENCH_SERIES)" BENCH_MAP_ROUNDS=$(BENCH_MAP_ROUNDS) \
	BENCH_MAP_COPIES=$(BENCH_MAP_COPIES)

bench-build:
	$(call configure,$(BENCH_BUILD),$(MAIN_FLAGS) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMIPTOOLS_BENCH=ON)
	cmake --build $(BENCH_BUILD) --parallel $(JOBS) \
	  --target mipview mipwash mipcheck bench_generate bench_floor bench_floor_check bench_timer

bench: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD)

bench-report: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD) report $(BENCH_RESULTS)

# Every build tree of this Makefile and of .ci/run (all named build-*).
clean:
	rm -rf $(BUILD) $(COVERAGE_BUILD) $(BENCH_BUILD) build build-*

# Packages of the build in $(BUILD): .tar.gz and .deb on Linux, .zip from a
# Windows (MinGW) build. Their members are dated by the last commit (or by
# SOURCE_DATE_EPOCH), so two builds of one commit give the same bytes.
package: build
	cmake --build $(BUILD) --target package
