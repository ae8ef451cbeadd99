# Convenience front end: everything is delegated to CMake and CTest.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo clean package coverage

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

clean:
	rm -rf $(BUILD)

# Packages of the build in $(BUILD): .tar.gz and .deb on Linux, .zip from a
# Windows (MinGW) build.
package: build
	cmake --build $(BUILD) --target package
