#!/bin/sh
# The Makefile configures again a tree whose last configure failed, with the
# settings in its cache:
#   recover_configure.sh SOURCE_DIR SCRATCH_DIR
# A configure that names a page not yet made fails; once the page exists,
# `make configure` in the same tree must finish it (a generated build
# system) and keep the setting.
set -eu
# The make that runs this test hands its own settings down (CMAKE_FLAGS
# among them would configure afresh); the test's make starts from none.
unset MAKEFLAGS MFLAGS MAKELEVEL CMAKE_FLAGS BUILD
src=$1
tree=$2/tree
page=$2/page.html
rm -rf "$2" && mkdir -p "$2"
if cmake -S "$src" -B "$tree" -DBUILD_TESTING=OFF -DMIPTOOLS_PAGE="$page" >"$2/first.log" 2>&1; then
  echo "the first configure should have failed (no page yet)"; exit 1
fi
[ -f "$tree/CMakeCache.txt" ] || { echo "the failed configure left no cache"; exit 1; }
: >"$page"
make -C "$src" BUILD="$tree" configure >"$2/second.log" 2>&1 ||
  { cat "$2/second.log"; echo "make configure did not recover the tree"; exit 1; }
[ -f "$tree/Makefile" ] || [ -f "$tree/build.ninja" ] ||
  { echo "make configure left no build system"; exit 1; }
grep -qx "MIPTOOLS_PAGE:FILEPATH=$page" "$tree/CMakeCache.txt" ||
  { echo "the setting was not kept"; exit 1; }
# A tree that is whole is left as it is.
make -C "$src" BUILD="$tree" configure >"$2/third.log" 2>&1
if grep -q 'cmake --preset' "$2/third.log"; then
  echo "a finished tree was configured again"; exit 1
fi
echo "recovered: configured again with its settings, then left alone"
