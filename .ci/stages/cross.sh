#!/usr/bin/env bash
# Cross stage: the Windows build and its test suite under wine (once more as
# an unprivileged user for the read-only check), the big-endian s390x build
# and its suite under qemu-user, and the real maps and packages, which must
# give the same listing and the same cleaned bytes with the native, s390x
# and Windows programs. Nothing here reads standard input.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make g++ libgtest-dev g++-mingw-w64-x86-64-posix wine wine64 mandoc \
  qemu-user g++-s390x-linux-gnu

echo "== Windows build and tests under wine"
wine_prefix build-win/wineprefix
make test BUILD=build-win CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake" </dev/null
wineserver -w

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
  out=$(cd build-win/tests && "${as_nobody[@]}" wine ../bin/windows_test.exe \
        --gtest_filter=WindowsOpen.ReadOnlyFileIsDeniedToTheCleanerOnly </dev/null | tr -d '\r')
  "${as_nobody[@]}" wineserver -w
  rm -rf "$home"
  grep -q '^\[  PASSED  \] 1 test' <<<"$out" && ! grep -q SKIPPED <<<"$out" ||
    { echo "$out"; echo "read-only check failed or skipped"; exit 1; }
  echo "passed"
fi

echo "== s390x (big-endian) build and tests under qemu-user"
make test BUILD=build-s390x CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake" </dev/null
# ELF byte 5 is 2 for a big-endian program: the suite above really ran on one.
[ "$(od -An -tx1 -j5 -N1 build-s390x/bin/mipwash | tr -d ' ')" = 02 ]

# The real maps and packages give the same listing and, once cleaned, the same
# bytes with every build: x86-64, s390x (big-endian) and Windows.
realdata=../shared/realdata
if [ -d "$realdata" ]; then
  echo "== real maps: native, s390x and Windows builds agree"
  make programs BUILD=build-cross-native CMAKE_FLAGS="-DMIPTOOLS_WERROR=ON -DBUILD_TESTING=OFF"
  native=build-cross-native/bin
  work=$(mktemp -d)
  count=0 changed=0
  while IFS= read -r -d '' f; do
    for b in native s390x win; do cp "$f" "$work/$b.${f##*.}"; done
    ext=${f##*.}
    view_native=$("$native/mipview" "$work/native.$ext" | sed "s#$work/native#X#")
    view_s390x=$(qemu-s390x build-s390x/bin/mipview "$work/s390x.$ext" | sed "s#$work/s390x#X#")
    view_win=$(wine build-win/bin/mipview.exe "$work/win.$ext" </dev/null | tr -d '\r' |
               sed "s#$work/win#X#")
    [ "$view_native" = "$view_s390x" ] && [ "$view_native" = "$view_win" ] ||
      { echo "listings of $f differ"; exit 1; }
    st_native=0 st_s390x=0 st_win=0
    echo y | "$native/mipwash" "$work/native.$ext" >/dev/null || st_native=$?
    echo y | qemu-s390x build-s390x/bin/mipwash "$work/s390x.$ext" >/dev/null || st_s390x=$?
    echo y | wine build-win/bin/mipwash.exe "$work/win.$ext" >/dev/null || st_win=$?
    [ "$st_native" = "$st_s390x" ] && [ "$st_native" = "$st_win" ] ||
      { echo "mipwash exit statuses on $f differ: $st_native $st_s390x $st_win"; exit 1; }
    cmp "$work/native.$ext" "$work/s390x.$ext" && cmp "$work/native.$ext" "$work/win.$ext" ||
      { echo "cleaned copies of $f differ"; exit 1; }
    cmp -s "$f" "$work/native.$ext" || changed=$((changed + 1))
    count=$((count + 1))
  done < <(find "$realdata" -type f \( -iname '*.bsp' -o -iname '*.pak' \) -print0)
  rm -rf "$work"
  wineserver -w
  echo "$count files agree, $changed of them changed by cleaning"
  [ "$changed" -gt 0 ] || { echo "no real file was changed by cleaning"; exit 1; }
else
  echo "== real maps: $realdata is absent, comparison skipped"
fi
