#!/usr/bin/env bash
# Coverage stage: line and branch coverage of the programs' code by the
# whole test suite (make coverage: the coverage workflow, then gcovr), which
# fails below its thresholds.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages nlohmann-json3-dev cmake make g++ libgtest-dev gcovr

echo "== coverage"
rm -f build-coverage/junit.xml
make coverage </dev/null
no_package_skips build-coverage/junit.xml
