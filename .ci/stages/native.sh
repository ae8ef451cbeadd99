#!/usr/bin/env bash
# Native stage: builds and test suites with gcc, with clang and with the
# stdio file stream (as on Windows), warnings as errors; the gcc one is the
# README's quick start, make test and make demo in a tree of the default
# preset, with warnings as errors and g++ named as the gcc preset has them;
# then the benchmark at a tiny size, which proves that it runs (no timing is
# asserted).
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages nlohmann-json3-dev cmake make g++ clang libgtest-dev nettle-dev

echo "== gcc build and tests: the quick start of the README, make test and make demo"
make test BUILD=build-demo CMAKE_FLAGS="-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_CXX_COMPILER=g++" \
  CTEST_FLAGS="$NO_ENGINE" </dev/null
no_package_skips build-demo/Testing/make-test-junit.xml
make demo BUILD=build-demo </dev/null

echo "== clang build and tests"
tested_workflow clang

echo "== build with the stdio file stream (as on Windows), and tests"
tested_workflow stdio

echo "== benchmark at a tiny size"
bench=(BENCH_BUILD=build-bench-ci BENCH_MAPS=3 BENCH_TEXTURES=40 BENCH_RUNS=5 BENCH_MAP_ROUNDS=3
       BENCH_MAP_COPIES=1)
make bench "${bench[@]}"
make bench-report "${bench[@]}" BENCH_SERIES="200 1000" BENCH_RESULTS=build-bench-ci/results
