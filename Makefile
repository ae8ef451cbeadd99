# Convenience front end: short commands over CMake's presets
# (CMakePresets.json, CMake 3.25 or later) and CTest; every configuration
# that they name also runs by itself, as `cmake --workflow --preset NAME`.
#
# BUILD names the tree that build, test, demo and package use; a tree
# without a cache, or whose last configure failed, is configured by the
# default preset. CMAKE_FLAGS, when
# given (on the command line or in the environment), configure the tree
# afresh (cmake --fresh) with the preset's settings and then them; without
# CMAKE_FLAGS a configured tree keeps the settings it has.
BUILD ?= build
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The parallelism of the workflows (make coverage).
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)
export CTEST_PARALLEL_LEVEL ?= $(JOBS)

ifeq ($(strip $(BUILD)),)
$(error BUILD names no folder)
endif

# The make that CMake's build runs is a child of this one, and would
# announce every folder it enters.
MAKEFLAGS += --no-print-directory

FLAGS_GIVEN := $(filter command line environment,$(origin CMAKE_FLAGS))

# $(call configure,TREE,PRESET): configures the build tree TREE by PRESET,
# afresh with CMAKE_FLAGS when they are given, otherwise only if TREE has
# no cache yet or its last configure did not finish (a cache but no
# generated build system), which runs again with the settings in its cache.
# Older CMake would misread --preset, hence the version test.
define configure
	@if [ -n '$(FLAGS_GIVEN)' ] || [ ! -f '$(1)/CMakeCache.txt' ] || \
	    { [ ! -f '$(1)/Makefile' ] && [ ! -f '$(1)/build.ninja' ]; }; then \
	  v=$$(cmake --version | sed -n '1s/^cmake version //p'); \
	  if [ "$$(printf '%s\n' 3.25 "$$v" | sort -V | head -n 1)" != 3.25 ]; then \
	    echo "CMake $$v: the presets need CMake 3.25 (README.md, Building without make)" >&2; \
	    exit 1; \
	  fi; \
	  set -x; cmake --preset $(2) -B '$(1)' $(if $(FLAGS_GIVEN),--fresh $(CMAKE_FLAGS)); \
	fi
endef

.PHONY: all configure build programs test demo clean package coverage bench-build bench bench-report

all: build

configure:
	$(call configure,$(BUILD),default)

build: configure
	cmake --build $(BUILD) --parallel $(JOBS)

# CTest runs in the tree, as --test-dir needs CMake 3.20. CTEST_FLAGS are
# split into words as a shell splits them, quotes honoured, but nothing in
# them is a shell operator: `CTEST_FLAGS="-R 'RealData|engine'"` and
# `CTEST_FLAGS="-R RealData|engine"` both hand ctest the one pattern. After
# ctest's summary, each skipped test is named with its reason, from the run's
# JUnit report in the tree (CTest 3.21 or later); an --output-junit of
# CTEST_FLAGS moves the report, and the skipped tests go unnamed.
JUNIT := Testing/make-test-junit.xml
test: build
	@flags='$(subst ','\'',$(CTEST_FLAGS))'; \
	printf '%s\n' "$$flags" | xargs true || { echo "CTEST_FLAGS: unmatched quote" >&2; exit 2; }; \
	ctest="ctest --output-on-failure --parallel $(JOBS) --output-junit $(JUNIT)"; \
	printf '%s\n' "cd $(BUILD) && $$ctest $$flags"; \
	cd '$(BUILD)' || exit 2; \
	rm -f $(JUNIT); \
	status=0; printf '%s\n' "$$flags" | xargs $$ctest || status=$$?; \
	cmake -DJUNIT=$(JUNIT) -P '$(CURDIR)/cmake/skipped_tests.cmake'; \
	exit $$status

# The programs alone, which is all that the demo runs.
programs: configure
	cmake --build $(BUILD) --parallel $(JOBS) --target programs

demo: programs
	@sh examples/demo.sh $(BUILD)/bin

# Line and branch coverage of the programs' code (common/ and each program's
# folder, as cmake/project_info.cmake lists them; the list is read only when
# coverage is made) by the whole test suite, in the coverage preset's tree.
# The memory back end of the stream is left out, as the programs never link
# it. Branches that only exceptions take, and those the compiler proves
# unreachable, are not counted. The counts of earlier runs go first; the
# build's own runs of the test programs (listing their tests) reach no line of
# the programs that the tests do not. The counts are searched for in that tree
# alone (gcovr would otherwise walk the whole folder, wine prefixes and their
# link to / included).
PROGRAMS = $(shell cmake -P cmake/print_project.cmake programs)
coverage:
	[ ! -d build-coverage ] || find build-coverage -name '*.gcda' -delete
	cmake --workflow --preset coverage
	gcovr --root . --object-directory build-coverage \
	  $(foreach dir,common $(PROGRAMS),--filter '$(dir)/') --exclude 'common/stream_memory\.cpp' \
	  --exclude-throw-branches --exclude-unreachable-branches \
	  --txt - --print-summary --fail-under-line 95 --fail-under-branch 90 build-coverage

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
	$(call configure,$(BENCH_BUILD),bench)
	cmake --build $(BENCH_BUILD) --parallel $(JOBS) \
	  --target programs bench_generate bench_floor bench_floor_check bench_timer

bench: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD)

bench-report: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD) report $(BENCH_RESULTS)

# Every build tree of this Makefile and of .ci/run (all named build-*).
clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build build-*

# Packages of the build in $(BUILD): .tar.gz and .deb on Linux, .zip from a
# Windows (MinGW) build. Their members are dated by the last commit (or by
# SOURCE_DATE_EPOCH), so two builds of one commit give the same bytes.
package: build
	cmake --build $(BUILD) --target package
