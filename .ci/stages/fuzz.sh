#!/usr/bin/env bash
# Fuzz stage: every libFuzzer target that the build names (clang,
# AddressSanitizer and UBSan), 60 seconds each and side by side, from the seed
# corpus. Each target's executions and their rate are shown; a failure shows
# the end of the target's log, and a rate below the floor fails the stage too.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages nlohmann-json3-dev cmake make clang libclang-rt-14-dev

# When the targets wrote each input to a scratch file they ran at 1,400 to
# 4,500 runs a second each, two side by side on two processors, with the
# machine's load; 2,600 was typical. In memory each must reach ten times
# that, for its share of the processors. mipcheck's target came later, in
# memory from the start, and runs three tools per input: its rate is shown,
# with no earlier rate to hold it to.
old_rate=2600
floored=" mipview mipwash "

workflow fuzz >/dev/null
mapfile -t tools <build-fuzz/fuzz/targets
cpus=$(nproc)
shared=$(( cpus < ${#tools[@]} ? cpus : ${#tools[@]} ))
floor=$(( 10 * old_rate * shared / ${#tools[@]} ))

echo "== fuzzing ${tools[*]}: 60 seconds per target on $cpus processors, at least $floor runs a second for$floored"
export ASAN_OPTIONS=detect_leaks=1
pids=()
for tool in "${tools[@]}"; do
  rm -rf "build-fuzz/corpus-$tool" "build-fuzz/artifacts-$tool"
  mkdir -p "build-fuzz/corpus-$tool" "build-fuzz/artifacts-$tool"
  "build-fuzz/bin/fuzz_$tool" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts-$tool/" "build-fuzz/corpus-$tool" build-fuzz/fuzz/seeds \
    >"build-fuzz/fuzz-$tool.log" 2>&1 &
  pids+=($!)
done
fuzz_failed=0
total=0
for i in "${!tools[@]}"; do
  tool=${tools[$i]}
  log=build-fuzz/fuzz-$tool.log
  if ! wait "${pids[$i]}"; then
    echo "fuzz_$tool failed; reproducers in build-fuzz/artifacts-$tool/:"
    tail -n 60 "$log"
    fuzz_failed=1
    continue
  fi
  # libFuzzer's last words: "Done <runs> runs in <seconds> second(s)".
  runs='' seconds=''
  read -r runs seconds < <(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log") || true
  if [ -z "$runs" ] || [ "${seconds:-0}" -eq 0 ]; then
    echo "fuzz_$tool: no final count in $log"
    fuzz_failed=1
    continue
  fi
  rate=$(( runs / seconds ))
  total=$(( total + runs ))
  echo "fuzz_$tool: $runs runs in $seconds seconds, $rate a second"
  if [[ "$floored" == *" $tool "* ]] && [ "$rate" -lt "$floor" ]; then
    echo "fuzz_$tool: below $floor runs a second"
    fuzz_failed=1
  fi
done
echo "all targets: $total runs"
[ "$fuzz_failed" = 0 ]
