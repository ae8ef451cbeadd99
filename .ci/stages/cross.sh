#!/usr/bin/env bash
# Cross stage: the 64-bit and 32-bit Windows builds and their test suites
# under wine (the read-only check once more as an unprivileged user), the
# big-endian s390x build and its suite under qemu-user, the 32-bit i386
# Linux build and its suite, run by the x86-64 host itself, and the real maps
# and packages, which must give the same listing, check report, status and
# cleaned bytes with the native program and every other build, and once
# cleaned check clean as predicted. Nothing here reads standard input.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
# The i386 libraries and wine32 come from the host's i386 architecture; the
# i686 cross compiler stands in for g++-multilib, which conflicts with the
# s390x one.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
need_packages nlohmann-json3-dev cmake make g++ libgtest-dev g++-mingw-w64-x86-64-posix wine wine64 mandoc \
  qemu-user g++-s390x-linux-gnu g++-mingw-w64-i686-posix wine32:i386 \
  g++-i686-linux-gnu libgtest-dev:i386 libstdc++6:i386

# One wine server for all the stage's runs under wine: each program that
# starts one of its own waits about 3 s for it to end.
wine_prefix build-mingw/wineprefix
# The test runs that wine itself failed and that were made again (see
# cmake/wine-run.sh) are listed at the end of the stage.
export MIPTOOLS_WINE_RERUN_LOG=$PWD/build-mingw/wine-reruns.log
: >"$MIPTOOLS_WINE_RERUN_LOG"
wineserver -p
# wine's services (winedevice and the others) start with the first program
# and live as long as the server. Started here, they hold the null device,
# not the output pipe of the first test, which the build's test listing or
# CTest would wait on until its time limit.
wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== Windows build and tests under wine"
tested_workflow mingw

echo "== 32-bit Windows build and tests under wine"
tested_workflow mingw32
# The 32-bit programs get 4 GiB of address space, as the 64-bit ones more.
headers=$(objdump -p build-mingw32/bin/mipwash.exe)
grep -q 'large address aware' <<<"$headers" || { echo "mipwash.exe is not large-address-aware"; exit 1; }

# Under wine a read-only file is one without Unix write permission, which
# root passes, so that test skips above when CI runs as root; it runs here
# once more as an unprivileged user, with a wine prefix of that user's own.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  echo "== Windows read-only file, as an unprivileged user"
  home=$(mktemp -d)
  chown nobody "$home"
  as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups
             env HOME="$home" WINEPREFIX="$home/wine" WINEDEBUG=-all
             WINEDLLOVERRIDES="mscoree,mshtml=")
  "${as_nobody[@]}" wineboot -i </dev/null >/dev/null 2>&1
  # GoogleTest's report of the one test, in the user's own folder, named as
  # Windows names it (a path without a drive is relative to the test's).
  report=$home/readonly.xml
  windows_report=$("${as_nobody[@]}" winepath -w "$report" </dev/null)
  (cd build-mingw/tests && "${as_nobody[@]}" wine ../bin/windows_test.exe \
     --gtest_filter=WindowsOpen.ReadOnlyFileIsDeniedToTheCleanerOnly --gtest_output="xml:$windows_report" \
     </dev/null >"$home/out.txt" 2>&1) || true
  "${as_nobody[@]}" wineserver -w
  # In GoogleTest's report a test that ran to its end has result="completed",
  # a skipped one result="skipped"; a failure adds a <failure> element.
  ran="no report"
  [ ! -f "$report" ] ||
    ran=$(awk 'BEGIN { RS = "</testcase>|/>" } /<testcase / && /result="completed"/ { n++ }
               /<failure/ { f++ } END { printf "%d completed, %d failed\n", n, f }' "$report")
  [ "$ran" = "1 completed, 0 failed" ] ||
    { tr -d '\r' <"$home/out.txt"; echo "read-only check: $ran, not 1 completed and 0 failed"; exit 1; }
  rm -rf "$home"
  echo "passed"
fi

echo "== s390x (big-endian) build and tests under qemu-user"
tested_workflow s390x
# ELF byte 5 is 2 for a big-endian program: the suite above really ran on one.
[ "$(od -An -tx1 -j5 -N1 build-s390x/bin/mipwash | tr -d ' ')" = 02 ]

echo "== i386 (32-bit) Linux build and tests"
tested_workflow i386
# ELF byte 4 is 1 for a 32-bit program.
[ "$(od -An -tx1 -j4 -N1 build-i386/bin/mipwash | tr -d ' ')" = 01 ]

# The real maps and packages give the same listing, the same check report,
# the same exit statuses and, once cleaned, the same bytes with every build:
# x86-64, s390x (big-endian), i386, 64-bit and 32-bit Windows.
realdata=../shared/realdata
if [ -d "$realdata" ]; then
  echo "== real maps: native, s390x, i386, win64 and win32 builds agree"
  # The native programs, and check_prediction, which holds mipcheck's
  # prediction to what they do to a copy of each file (tests/support).
  cmake --preset gcc --fresh </dev/null >/dev/null
  cmake --build --preset gcc --target programs check_prediction >/dev/null
  # under_wine PROGRAM ARG: through the wine runner, which makes again a run
  # that wine itself failed, with the same standard input: cleaning a file
  # once more gives the same output, status and bytes.
  under_wine() {
    cat >"$work/input"
    sh cmake/wine-run.sh --input "$work/input" wine "$@" | tr -d '\r'
  }
  # run BUILD PROGRAM ARG: one program of one build, with its runner.
  run() {
    case $1 in
      native) build-gcc/bin/"$2" "$3" ;;
      s390x) qemu-s390x build-s390x/bin/"$2" "$3" ;;
      i386) build-i386/bin/"$2" "$3" ;;
      win64) under_wine build-mingw/bin/"$2".exe "$3" ;;
      win32) under_wine build-mingw32/bin/"$2".exe "$3" ;;
    esac
  }
  builds=(native s390x i386 win64 win32)
  work=$(mktemp -d)
  count=0 changed=0 predicted_files=0 predicted_changed=0 predicted_maps=0
  while IFS= read -r -d '' f; do
    ext=${f##*.}
    for b in "${builds[@]}"; do cp "$f" "$work/$b.$ext"; done
    # mipcheck, on the file before cleaning: the same report and status
    # with every build.
    check_native=$(run native mipcheck "$work/native.$ext" </dev/null | sed "s#$work/native#X#") &&
      check_status_native=0 || check_status_native=$?
    for b in "${builds[@]:1}"; do
      check=$(run "$b" mipcheck "$work/$b.$ext" </dev/null | sed "s#$work/$b#X#") &&
        status=0 || status=$?
      [ "$check" = "$check_native" ] || { echo "$b: mipcheck report on $f differs"; exit 1; }
      [ "$status" = "$check_status_native" ] ||
        { echo "$b: mipcheck exit status on $f is $status, native $check_status_native"; exit 1; }
    done
    view_native=$(run native mipview "$work/native.$ext" </dev/null | sed "s#$work/native#X#")
    status_native=0
    echo y | run native mipwash "$work/native.$ext" >/dev/null || status_native=$?
    for b in "${builds[@]:1}"; do
      view=$(run "$b" mipview "$work/$b.$ext" </dev/null | sed "s#$work/$b#X#")
      [ "$view" = "$view_native" ] || { echo "$b: listing of $f differs"; exit 1; }
      status=0
      echo y | run "$b" mipwash "$work/$b.$ext" >/dev/null || status=$?
      [ "$status" = "$status_native" ] ||
        { echo "$b: mipwash exit status on $f is $status, native $status_native"; exit 1; }
      cmp "$work/native.$ext" "$work/$b.$ext" || { echo "$b: cleaned copy of $f differs"; exit 1; }
    done
    cmp -s "$f" "$work/native.$ext" && cleaned=0 || { cleaned=1; changed=$((changed + 1)); }
    count=$((count + 1))
    # What mipcheck told for after cleaning is what it prints once mipwash
    # has run; where it answered 0 or 1, that told whether cleaning changes
    # bytes, and the cleaned file checks 0. The line: mipcheck's status, the
    # maps it told, whether cleaning changed the file.
    report=$(build-gcc/bin/check_prediction "$f" </dev/null) || { echo "$report"; exit 1; }
    read -r check_status told check_cleaned _ <<<"$report"
    [ "$check_status $check_cleaned" = "$check_status_native $cleaned" ] ||
      { echo "check_prediction on $f: mipcheck status $check_status, changed by cleaning $check_cleaned;" \
          "the runs above: $check_status_native and $cleaned"; exit 1; }
    if [ "$check_status" -le 1 ]; then
      predicted_files=$((predicted_files + 1))
      predicted_maps=$((predicted_maps + told))
      [ "$check_cleaned" = 0 ] || predicted_changed=$((predicted_changed + 1))
    fi
  done < <(find "$realdata" -type f \( -iname '*.bsp' -o -iname '*.pak' \) -print0)
  rm -rf "$work"
  echo "$count files agree, $changed of them changed by cleaning"
  [ "$changed" -gt 0 ] || { echo "no real file was changed by cleaning"; exit 1; }
  echo "mipcheck: $predicted_files files checked 0 or 1 ($predicted_maps maps), $predicted_changed of" \
    "them changed by cleaning, and all checked clean after it with the checksums predicted"
  [ "$predicted_changed" -gt 0 ] || { echo "no prediction of mipcheck was tested by a cleaning"; exit 1; }
else
  echo "== real maps: $realdata is absent, comparison skipped"
fi
wineserver -k
trap - EXIT
echo "== runs that wine itself failed and that were made again: $(wc -l <"$MIPTOOLS_WINE_RERUN_LOG")"
cat "$MIPTOOLS_WINE_RERUN_LOG"
