#!/usr/bin/env bash
# Coverage stage: line and branch coverage of the programs' code by the
# whole test suite (make coverage), which fails below its thresholds.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make g++ libgtest-dev gcovr

echo "== coverage"
make coverage COVERAGE_BUILD=build-coverage CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=g++" \
  CTEST_FLAGS="$NO_ENGINE"
