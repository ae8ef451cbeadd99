#!/usr/bin/env bash
# Native stage: the README's test command, warnings as errors, with gcc,
# with clang and with the stdio file stream (as on Windows); then the
# benchmark at a tiny size, which proves that it runs (no timing is
# asserted).
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make g++ clang libgtest-dev nettle-dev

echo "== gcc build and tests"
make test BUILD=build-gcc CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON -DCMAKE_CXX_COMPILER=g++" \
  CTEST_FLAGS="$NO_ENGINE"

echo "== clang build and tests"
make test BUILD=build-clang CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON -DCMAKE_CXX_COMPILER=clang++" \
  CTEST_FLAGS="$NO_ENGINE"

echo "== build with the stdio file stream (as on Windows), and tests"
make test BUILD=build-stdio \
  CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON -DCMAKE_CXX_COMPILER=g++ -DMIPTOOLS_STDIO_STREAM=ON" \
  CTEST_FLAGS="$NO_ENGINE"

echo "== benchmark at a tiny size"
bench=(BENCH_BUILD=build-bench-ci BENCH_MAPS=3 BENCH_TEXTURES=40 BENCH_RUNS=5 BENCH_MAP_ROUNDS=3
       BENCH_MAP_COPIES=1)
make bench "${bench[@]}"
make bench-report "${bench[@]}" BENCH_SERIES="200 1000" BENCH_RESULTS=build-bench-ci/results
