# Convenience front end: everything is delegated to CMake and CTest.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo clean package

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

demo: build
	sh examples/demo.sh $(BUILD)/bin

clean:
	rm -rf $(BUILD)

# Packages of the build in $(BUILD): .tar.gz and .deb on Linux, .zip from a
# Windows (MinGW) build.
package: build
	cmake --build $(BUILD) --target package
