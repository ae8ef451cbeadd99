#!/usr/bin/env bash
# CI stage engine: the cleaned real maps in a real QuakeWorld server.
# Installs Debian's mvdsv and ktx where missing, builds the two programs in
# a tree of its own and runs the tests labelled engine. A skipped engine test
# fails the stage: here the server is installed, so a skip hides a fault.
# Reads no standard input.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Another apt or dpkg run may hold its lock for a while: wait for it.
apt_get() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    if apt-get -o DPkg::Lock::Timeout=120 "$@" </dev/null; then
      return 0
    fi
    echo "apt-get $* failed (try $try), retrying"
    sleep 15
  done
  return 1
}

packages=(mvdsv ktx python3 cmake make g++ libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -q
  apt_get install -y -q "${missing[@]}"
fi

build=build-ci-engine
cmake -S . -B "$build" -DMIPTOOLS_WERROR=ON </dev/null
cmake --build "$build" --parallel "$(nproc)" --target mipwash mipview </dev/null

log="$build/engine-ctest.log"
ctest --test-dir "$build" -L engine --output-on-failure </dev/null 2>&1 | tee "$log"
# Passed, not skipped: the runner's own line for the test.
if ! grep -Eq '^ *[0-9]+/[0-9]+ Test +#[0-9]+: engine \.+ +Passed' "$log"; then
  echo "the engine test did not pass (skipped, with mvdsv and ktx installed?)"
  sed -n '/engine test skipped/p' "$build/Testing/Temporary/LastTest.log"
  exit 1
fi
echo "== the maps in the server"
grep '^|' "$build/Testing/Temporary/LastTest.log"
