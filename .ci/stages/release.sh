#!/usr/bin/env bash
# Release stage: the packages (the .deb from a Linux build, the .tar.gz from
# a static Linux build, a .zip from each Windows build), each by its one
# workflow and carrying the page miptools.html that their builds make once
# in build-web, made twice, here and later from a copy of the tree in
# another folder, which must give the same bytes; the .deb's Depends, and
# lintian on it; the installed files of
# `cmake --install`, of the .deb and of the .zips. Then a minimal Debian 11
# (bullseye, glibc 2.31), made with debootstrap and kept in
# build-release-bullseye for later runs: the .tar.gz's programs run there on
# the examples and a real package and must give the host programs' output,
# status and cleaned bytes; and the copied source builds there with Debian
# 11's g++, CMake and GoogleTest and passes its test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
# wine32 (for the 32-bit .zip) comes from the host's i386 architecture.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
need_packages nlohmann-json3-dev cmake make g++ dpkg-dev lintian g++-mingw-w64-x86-64-posix mandoc zip \
  wine wine64 g++-mingw-w64-i686-posix wine32:i386 debootstrap emscripten nodejs

version=$(package_version)
[ -n "$version" ] || { echo "no version from cmake/print_project.cmake"; exit 1; }
tgz=build-release-tgz/miptools-$version-Linux.tar.gz
deb=build-release-deb/miptools_${version}_$(dpkg --print-architecture).deb
zip=build-release-win64/miptools-$version-win64.zip
zip32=build-release-win32/miptools-$version-win32.zip

# make_packages DIR: the four packages from the source tree in DIR, by
# their workflows alone, each build tree made anew; the first of them builds
# the page in build-web, which the others find up to date.
make_packages() {
  (cd "$1" && rm -rf build-web build-release-deb build-release-tgz build-release-win64 build-release-win32 &&
   for preset in release-deb release-tgz release-win64 release-win32; do
     workflow "$preset" || exit
   done)
}

echo "== packages, built in $PWD at $(date -u +%T)"
make_packages .
for f in "$tgz" "$deb" "$zip" "$zip32"; do
  [ -f "$f" ] || { echo "$f was not made"; exit 1; }
done
# Each tree makes its one kind of package only.
for d in build-release-deb build-release-tgz; do
  made=$(find "$d" -maxdepth 1 \( -name '*.deb' -o -name '*.tar.gz' \) | wc -l)
  [ "$made" = 1 ] || { echo "$d made $made Linux packages, not 1"; exit 1; }
done

# The copy holds the files of the work tree that git tracks or would track,
# and no history, so its package date comes from SOURCE_DATE_EPOCH: the
# last commit's time, from which the first build took it by itself.
copy=build-release-copy/src
rm -rf build-release-copy
source_copy "$copy"
echo "== the same packages, built in $PWD/$copy at $(date -u +%T)"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) make_packages "$copy"

echo "== reproducible: both builds gave the same bytes"
for f in build-web/miptools.html "$tgz" "$deb" "$zip" "$zip32"; do
  cmp "$f" "$copy/$f"
  echo "$(basename "$f"): identical, $(wc -c <"$f") bytes"
done

# The .deb's Depends is dpkg-shlibdeps' finding: the C library alone.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]] || { echo "the .deb's Depends is '$depends', not libc6 alone"; exit 1; }
echo "the .deb depends on $depends"

echo "== lintian on the .deb (errors and warnings are failures)"
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no error, no warning"

echo "== install and .deb"
rm -rf build-release-deb/stage
cmake --install build-release-deb --prefix "$PWD/build-release-deb/stage"
for p in $(programs); do
  test -x "build-release-deb/stage/bin/$p" || { echo "the install lacks bin/$p"; exit 1; }
  gzip -t "build-release-deb/stage/share/man/man1/$p.1.gz"
done
# mipcheck with no file: its usage and status 2, installed and packaged.
check_usage() {
  local out status=0
  out=$("$@" </dev/null | tr -d '\r') || status=$?
  grep -qx 'Usage: MipCheck \[--json\] <bsp or pak file or folder>\.\.\.' <<<"$out" && [ "$status" = 2 ] ||
    { echo "$*: no usage or status $status, not 2"; exit 1; }
}
check_usage build-release-deb/stage/bin/mipcheck
# The .deb's programs name the C library alone, no newer than the README
# promises (libc6 2.34): a piece of the C++ runtime's exception support
# brings the dynamic loader and newer symbols with it.
for p in $(programs); do
  bin=build-release-deb/stage/bin/$p
  needed=$(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || { echo "$p needs $needed, not libc.so.6 alone"; exit 1; }
  newest=$(objdump -T "$bin" | grep -o 'GLIBC_2\.[0-9]*' | sort -t. -k2 -n | tail -n 1)
  [ "${newest#GLIBC_2.}" -le 34 ] || { echo "$p needs $newest, newer than GLIBC_2.34"; exit 1; }
  echo "$p: libc.so.6 alone, symbols up to $newest"
done
cmp build-web/miptools.html build-release-deb/stage/share/miptools/miptools.html
dpkg -i "$deb"
status=0
/usr/bin/mipwash </dev/null >/dev/null || status=$?
[ "$status" = 2 ] || { echo "installed mipwash: usage status $status, not 2"; exit 1; }
out=$(/usr/bin/mipview </dev/null)
grep -qx 'Usage: MipView <bsp or pak file>' <<<"$out"
out=$(echo n | /usr/bin/mipwash none.bsp)
grep -q 'Do you wish to proceed? \[Y/N\]' <<<"$out"
# Each listing is taken whole before it is searched: grep -q stops reading at
# the first match, and under pipefail the writer's SIGPIPE would fail the run.
contents=$(dpkg -L miptools)
for p in $(programs); do
  for f in "/usr/bin/$p" "/usr/share/man/man1/$p.1.gz"; do
    grep -qx "$f" <<<"$contents" || { echo "the .deb lacks $f"; exit 1; }
  done
done
check_usage /usr/bin/mipcheck
grep -qx /usr/share/doc/miptools/copyright <<<"$contents"
grep -qx /usr/share/miptools/miptools.html <<<"$contents" || { echo "the .deb lacks the page"; exit 1; }
cmp build-web/miptools.html /usr/share/miptools/miptools.html
for doc in doc/*.md; do
  grep -qx "/usr/share/doc/miptools/$doc" <<<"$contents" || { echo "the .deb lacks $doc"; exit 1; }
done
dpkg -r miptools
for p in $(programs); do
  [ ! -e "/usr/bin/$p" ] || { echo "dpkg -r left /usr/bin/$p"; exit 1; }
done

echo "== .tar.gz: static programs"
top=miptools-$version-Linux
contents=$(tar tzf "$tgz")
for f in $(for p in $(programs); do echo "bin/$p share/man/man1/$p.1.gz"; done) \
         share/doc/miptools/copyright share/miptools/miptools.html; do
  grep -qx "$top/$f" <<<"$contents" || { echo "$tgz lacks $f"; exit 1; }
done
for doc in doc/*.md; do
  grep -qx "$top/share/doc/miptools/$doc" <<<"$contents" || { echo "$tgz lacks $doc"; exit 1; }
done
LC_ALL=C sort -c <<<"$contents"
unpacked=build-release-tgz/unpacked
rm -rf "$unpacked" && mkdir "$unpacked" && tar xzf "$tgz" -C "$unpacked"
for p in $(programs); do
  f=$unpacked/$top/bin/$p
  # A static program has no program interpreter and no dynamic section.
  headers=$(readelf -lW "$f")
  if grep -qE '^ *(INTERP|DYNAMIC) ' <<<"$headers"; then
    echo "$p of the .tar.gz is linked dynamically"; exit 1
  fi
  echo "$p: $(ldd "$f" 2>&1 | tr -s ' \t' ' '); objdump -T: $(objdump -T "$f" 2>&1 | grep -v '^$' |
    sed "s#^.*$f: *##" | tr '\n' ' ')"
done

echo "== Windows .zips"
for z in "$zip" "$zip32"; do
  name=$(basename "$z" .zip)
  dir=$(dirname "$z")
  listing=$(cmake -E tar tf "$z")
  for f in $(for p in $(programs); do echo "$p.exe $p.txt"; done) README.md LICENSE miptools.html \
           doc/*.md; do
    grep -qx "$name/$f" <<<"$listing" || { echo "$z lacks $f"; exit 1; }
  done
  LC_ALL=C sort -c <<<"$listing"
  rm -rf "$dir/unzipped" && mkdir "$dir/unzipped"
  (cd "$dir/unzipped" && cmake -E tar xf "../$(basename "$z")")
  cmp build-web/miptools.html "$dir/unzipped/$name/miptools.html"
  if grep -q $'\b' "$dir/unzipped/$name/"*.txt; then
    echo "plain-text manual pages of $z hold overstrike sequences"; exit 1
  fi
done
headers=$(objdump -p "build-release-win32/unzipped/miptools-$version-win32/mipwash.exe")
grep -q 'large address aware' <<<"$headers" || { echo "32-bit mipwash.exe is not large-address-aware"; exit 1; }
wine_prefix build-release-win64/wineprefix
for z in "$zip" "$zip32"; do
  name=$(basename "$z" .zip)
  out=$(wine "$(dirname "$z")/unzipped/$name/mipview.exe" </dev/null | tr -d '\r')
  grep -q '^Usage: MipView <bsp or pak file>$' <<<"$out" || { echo "$name: mipview.exe failed"; exit 1; }
  check_usage wine "$(dirname "$z")/unzipped/$name/mipcheck.exe"
done
wineserver -w

# ---- Debian 11 ---------------------------------------------------------------

# The tree is made once and kept (debian_tree); the mounts below are undone
# however the stage ends.
bullseye=build-release-bullseye
root=$PWD/$bullseye/root
trap unmount_all EXIT
echo "== Debian 11 (bullseye) tree in $bullseye"
debian_tree "$bullseye" bullseye
libc=$(in_tree "$root" ldd --version | first_line)
echo "its C library: $libc"
grep -q ' 2\.31$' <<<"$libc" || { echo "not Debian 11's glibc 2.31"; exit 1; }
tree_mounts "$root"

echo "== the .tar.gz's programs in Debian 11 against the host's (build-release-deb/bin)"
here=$PWD
rm -rf "$root/miptools" && mkdir -p "$root/miptools/host" "$root/miptools/tree"
tar xzf "$tgz" -C "$root/miptools"
files=(examples/example.bsp examples/example.pak)
realpak=../shared/realdata/Ademan-LibreQuake/librequake-maps.pak
if [ -f "$realpak" ]; then
  files+=("$realpak")
else
  echo "($realpak is absent: the examples only)"
fi
for f in "${files[@]}"; do
  name=$(basename "$f")
  cp "$f" "$root/miptools/host/$name" && cp "$f" "$root/miptools/tree/$name"
  host_view=$(cd "$root/miptools/host" && "$here/build-release-deb/bin/mipview" "$name")
  tree_view=$(in_tree "$root" sh -c 'cd /miptools/tree && "../$0/bin/mipview" "$1"' "$top" "$name")
  [ "$host_view" = "$tree_view" ] || { echo "mipview listings of $name differ"; exit 1; }
  # mipcheck before the cleaning, when it has changes to report.
  host_check_status=0 check_status=0
  host_check=$(cd "$root/miptools/host" && "$here/build-release-deb/bin/mipcheck" "$name") ||
    host_check_status=$?
  tree_check=$(in_tree "$root" sh -c 'cd /miptools/tree && "../$0/bin/mipcheck" "$1"' "$top" "$name") ||
    check_status=$?
  [ "$host_check" = "$tree_check" ] && [ "$host_check_status" = "$check_status" ] ||
    { echo "mipcheck on $name: output or status $check_status differs (host $host_check_status)"; exit 1; }
  host_status=0 tree_status=0
  host_wash=$(cd "$root/miptools/host" && echo y | "$here/build-release-deb/bin/mipwash" "$name") ||
    host_status=$?
  tree_wash=$(echo y | in_tree "$root" sh -c 'cd /miptools/tree && "../$0/bin/mipwash" "$1"' "$top" "$name") ||
    tree_status=$?
  [ "$host_wash" = "$tree_wash" ] && [ "$host_status" = "$tree_status" ] ||
    { echo "mipwash on $name: output or status $tree_status differs (host $host_status)"; exit 1; }
  cmp "$root/miptools/host/$name" "$root/miptools/tree/$name"
  cmp -s "$f" "$root/miptools/tree/$name" && what=unchanged || what=cleaned
  echo "$name: same listing ($(grep -c . <<<"$tree_view") lines), same check ($(grep -c . <<<"$tree_check")" \
    "lines, status $check_status), status $tree_status, same bytes ($what)"
done
# The .deb's dynamic programs, for comparison (not a failure either way).
cp build-release-deb/bin/mipview "$root/miptools/mipview-dynamic"
echo "the .deb's dynamic mipview there: $(in_tree "$root" /miptools/mipview-dynamic 2>&1 | first_line)"

echo "== the source built and tested in Debian 11"
tools=(g++ cmake make libgtest-dev nlohmann-json3-dev)
if ! in_tree "$root" dpkg -s "${tools[@]}" >/dev/null 2>&1; then
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_tree "$root" env DEBIAN_FRONTEND=noninteractive apt-get -q update >"$bullseye/apt.log" 2>&1 &&
  in_tree "$root" env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends \
    "${tools[@]}" >>"$bullseye/apt.log" 2>&1 || { tail -20 "$bullseye/apt.log"; exit 1; }
fi
echo "$(in_tree "$root" g++ --version | first_line); $(in_tree "$root" cmake --version | first_line);" \
  "GoogleTest $(in_tree "$root" dpkg-query -W -f '${Version}' libgtest-dev)"
# A clean copy of the source, beside ../shared as a checkout has it.
tree_source "$root"
start=$SECONDS
# CMake 3.18 knows no presets, no CMAKE_COMPILE_WARNING_AS_ERROR and no
# --output-junit: the plain commands of a user's build, warnings as errors
# through the flags; ctest's status tells whether the tests passed, and the
# report of its dashboard mode (-T Test) which of them skipped and why.
status=0
in_tree "$root" sh -xc 'cd /src/miptools && cmake -S . -B build -DCMAKE_CXX_FLAGS=-Werror &&
  cmake --build build --parallel "$1" && cd build && ctest -T Test --output-on-failure --parallel "$1" $0' \
  "$NO_ENGINE" "$(nproc)" </dev/null >"$bullseye/test.log" 2>&1 || status=$?
grep -E '^\+ |^[0-9]+% tests passed|\*\*\*|error:' "$bullseye/test.log" || true
[ "$status" = 0 ] || { tail -60 "$bullseye/test.log"; echo "build or tests failed in Debian 11 (status $status)"; exit 1; }
report=$(find "$root/src/miptools/build/Testing" -mindepth 2 -maxdepth 2 -name Test.xml)
[ "$(wc -l <<<"$report")" = 1 ] || { echo "not one report of ctest -T Test: $report"; exit 1; }
no_package_skips "$report"
echo "built and tested in $((SECONDS - start)) s"
unmount_all
trap - EXIT
echo "== release checks passed"
