#!/usr/bin/env bash
# Fuzz stage: both libFuzzer targets (clang, AddressSanitizer and UBSan),
# 60 seconds each and side by side, from the seed corpus and the kept
# regressions; a failure shows the end of the target's log.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make clang libclang-rt-14-dev

echo "== fuzzing, 60 seconds per target"
workflow fuzz >/dev/null
# A buffer sized from an input larger than any input is refused, as on a
# machine short of memory: AddressSanitizer's bookkeeping of a 4 GiB buffer
# takes longer than a whole run. The programs never ask for more than 4 GiB,
# which -malloc_limit_mb states.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=1
pids=()
for tool in mipview mipwash; do
  rm -rf "build-fuzz/corpus-$tool" "build-fuzz/artifacts-$tool"
  mkdir -p "build-fuzz/corpus-$tool" "build-fuzz/artifacts-$tool"
  "build-fuzz/bin/fuzz_$tool" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=4096 \
    -artifact_prefix="build-fuzz/artifacts-$tool/" "build-fuzz/corpus-$tool" build-fuzz/fuzz/seeds \
    fuzz/regressions >"build-fuzz/fuzz-$tool.log" 2>&1 &
  pids+=($!)
done
fuzz_failed=0
for i in 0 1; do
  tool=$([ "$i" = 0 ] && echo mipview || echo mipwash)
  if wait "${pids[$i]}"; then
    grep -E '^Done|DONE' "build-fuzz/fuzz-$tool.log" | tail -n 2
  else
    echo "fuzz_$tool failed; reproducers in build-fuzz/artifacts-$tool/:"
    grep -v 'WARNING: AddressSanitizer failed to allocate' "build-fuzz/fuzz-$tool.log" | tail -n 60
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" = 0 ]
