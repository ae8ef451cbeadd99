#!/usr/bin/env bash
# Release stage: the packages (.tar.gz and .deb from a Linux build, .zip from
# a Windows build), made twice, here and later from a copy of the tree in
# another folder, which must give the same bytes; lintian on the .deb, and
# the installed files of `cmake --install`, of the .deb and of the .zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make g++ dpkg-dev lintian g++-mingw-w64-x86-64-posix mandoc zip \
  wine wine64

version=$(package_version)
[ -n "$version" ] || { echo "no version found in CMakeLists.txt"; exit 1; }
linux_flags="-DMIPTOOLS_WERROR=ON -DBUILD_TESTING=OFF"
win_flags="$linux_flags -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake"
tgz=build-release/miptools-$version-Linux.tar.gz
deb=build-release/miptools_${version}_$(dpkg --print-architecture).deb
zip=build-release-win/miptools-$version-win64.zip
win=miptools-$version-win64

# make_packages DIR: the three packages from the source tree in DIR, each
# build tree made afresh.
make_packages() {
  (cd "$1" && rm -rf build-release build-release-win &&
   make package BUILD=build-release CMAKE_FLAGS="$linux_flags" &&
   make package BUILD=build-release-win CMAKE_FLAGS="$win_flags") </dev/null
}

echo "== packages, built in $PWD at $(date -u +%T)"
make_packages .
for f in "$tgz" "$deb" "$zip"; do
  [ -f "$f" ] || { echo "$f was not made"; exit 1; }
done

# The copy holds the files of the work tree that git tracks or would track,
# and no history, so its package date comes from SOURCE_DATE_EPOCH: the
# last commit's time, from which the first build took it by itself.
copy=build-release-copy/src
rm -rf build-release-copy && mkdir -p "$copy"
git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
echo "== the same packages, built in $PWD/$copy at $(date -u +%T)"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) make_packages "$copy"

echo "== reproducible: both builds gave the same bytes"
for f in "$tgz" "$deb" "$zip"; do
  cmp "$f" "$copy/$f"
  echo "$(basename "$f"): identical, $(wc -c <"$f") bytes"
done

echo "== lintian on the .deb (errors and warnings are failures)"
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no error, no warning"

echo "== install, .tar.gz and .deb"
rm -rf build-release/stage
cmake --install build-release --prefix "$PWD/build-release/stage"
test -x build-release/stage/bin/mipwash && test -x build-release/stage/bin/mipview
gzip -t build-release/stage/share/man/man1/mipwash.1.gz build-release/stage/share/man/man1/mipview.1.gz
# Each listing is taken whole before it is searched: grep -q stops reading at
# the first match, and under pipefail the writer's SIGPIPE would fail the run.
contents=$(tar tzf "$tgz")
grep -qx "miptools-$version-Linux/bin/mipwash" <<<"$contents"
LC_ALL=C sort -c <<<"$contents"
dpkg -i "$deb"
status=0
/usr/bin/mipwash </dev/null >/dev/null || status=$?
[ "$status" = 2 ] || { echo "installed mipwash: usage status $status, not 2"; exit 1; }
out=$(/usr/bin/mipview </dev/null)
grep -qx 'Usage: MipView <bsp or pak file>' <<<"$out"
out=$(echo n | /usr/bin/mipwash none.bsp)
grep -q 'Do you wish to proceed? \[Y/N\]' <<<"$out"
contents=$(dpkg -L miptools)
grep -qx /usr/share/man/man1/mipwash.1.gz <<<"$contents"
grep -qx /usr/share/doc/miptools/copyright <<<"$contents"
dpkg -r miptools
[ ! -e /usr/bin/mipwash ] || { echo "dpkg -r left /usr/bin/mipwash"; exit 1; }

echo "== Windows .zip"
listing=$(cmake -E tar tf "$zip")
for f in mipwash.exe mipview.exe README.md LICENSE mipwash.txt mipview.txt; do
  grep -qx "$win/$f" <<<"$listing" || { echo "$zip lacks $f"; exit 1; }
done
LC_ALL=C sort -c <<<"$listing"
rm -rf build-release-win/unzipped && mkdir build-release-win/unzipped
(cd build-release-win/unzipped && cmake -E tar xf "../$(basename "$zip")")
if grep -q $'\b' build-release-win/unzipped/$win/*.txt; then
  echo "plain-text manual pages hold overstrike sequences"; exit 1
fi
wine_prefix build-release-win/wineprefix
out=$(wine "build-release-win/unzipped/$win/mipview.exe" </dev/null | tr -d '\r')
grep -q '^Usage: MipView <bsp or pak file>$' <<<"$out" || { echo "packaged mipview.exe failed"; exit 1; }
wineserver -w
echo "== release checks passed"
