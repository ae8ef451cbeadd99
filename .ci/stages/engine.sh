#!/usr/bin/env bash
# CI stage engine: the real maps, original and cleaned, in a real QuakeWorld
# server, which must quote the checksums that mipcheck prints. Installs
# Debian's mvdsv and ktx where missing, builds the programs in a tree of its
# own and runs the tests labelled engine. A skipped engine test fails the
# stage: here the server is installed, so a skip hides a fault. Reads no
# standard input.
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/lib.sh
need_packages nlohmann-json3-dev mvdsv ktx python3 cmake make g++ libgtest-dev

# The maps come from the real-data folder beside the project; without it the
# test can only skip, and says so.
if [ ! -d ../shared/realdata ]; then
  echo "== ../shared/realdata is absent: the engine test has no maps, stage skipped"
  exit 0
fi

# The engine workflow builds the programs alone and runs the tests labelled
# engine.
build=build-engine
log="$build/engine-ctest.log"
mkdir -p "$build"
workflow engine 2>&1 | tee "$log"
# Passed, not skipped: the runner's own line for the test.
if ! grep -Eq '^ *[0-9]+/[0-9]+ Test +#[0-9]+: engine \.+ +Passed' "$log"; then
  echo "the engine test did not pass (skipped, with mvdsv and ktx installed?)"
  sed -n '/engine test skipped/p' "$build/Testing/Temporary/LastTest.log"
  exit 1
fi
echo "== the maps in the server: mipcheck's checksums and the server's, before and after cleaning"
grep -E '^(\||port taken:)' "$build/Testing/Temporary/LastTest.log"
