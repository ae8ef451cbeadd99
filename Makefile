# Convenience front end: everything is delegated to CMake and CTest.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo clean package coverage bench-build bench bench-report

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

demo: build
	sh examples/demo.sh $(BUILD)/bin

# Line and branch coverage of the programs' code by the whole test suite, in
# a build folder of its own. Branches that only exceptions take, and those
# the compiler proves unreachable, are not counted.
COVERAGE_BUILD ?= build-coverage
coverage:
	cmake -S . -B $(COVERAGE_BUILD) -DMIPTOOLS_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(COVERAGE_BUILD) --parallel $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	ctest --test-dir $(COVERAGE_BUILD) --output-on-failure --parallel $(JOBS)
	gcovr --root . --object-directory $(COVERAGE_BUILD) \
	  --filter 'common/' --filter 'mipwash/' --filter 'mipview/' \
	  --exclude-throw-branches --exclude-unreachable-branches \
	  --txt - --print-summary --fail-under-line 95 --fail-under-branch 90

# Benchmark against the I/O floor, in a Release build of its own; the data
# (about 1 GB at the default size) stays in $(BENCH_BUILD)/bench-data.
BENCH_BUILD ?= build-bench
BENCH_MAPS ?= 200
BENCH_TEXTURES ?= 500
BENCH_RUNS ?= 21
BENCH_SERIES ?= 10000 100000 1000000
BENCH_RESULTS ?= bench/results
BENCH_ENV = BENCH_MAPS=$(BENCH_MAPS) BENCH_TEXTURES=$(BENCH_TEXTURES) BENCH_RUNS=$(BENCH_RUNS) \
	BENCH_SERIES="$(BENCH_SERIES)"

bench-build:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --parallel $(JOBS) \
	  --target mipview mipwash bench_generate bench_floor bench_timer

bench: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD)

bench-report: bench-build
	$(BENCH_ENV) bash bench/run.sh $(BENCH_BUILD) report $(BENCH_RESULTS)

clean:
	rm -rf $(BUILD)

# Packages of the build in $(BUILD): .tar.gz and .deb on Linux, .zip from a
# Windows (MinGW) build.
package: build
	cmake --build $(BUILD) --target package
