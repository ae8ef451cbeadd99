#!/usr/bin/env bash
# Web stage: the page miptools.html built with emscripten (the web preset),
# then the browser tests of tests/web over it in headless Chromium, against
# native programs built here (build-web-native, one tree for both).
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh

# ---- build: the module and the page (kept by web/'s module side) ----
# Debian's emscripten; its optimiser runs under node (web/CMakeLists.txt
# hands it Debian's node modules); the native programs to compare with
# build with the tests, which need GoogleTest and nlohmann/json.
need_packages emscripten nodejs cmake make g++ libgtest-dev nlohmann-json3-dev

echo "== the page: web preset (build-web/miptools.html)"
workflow web
page=build-web/miptools.html
[ -f "$page" ] || { echo "$page was not made"; exit 1; }
echo "$page: $(wc -c <"$page") bytes"
# One file that asks for nothing: no address of a network in a src or href,
# no fetch of the wasm (it is inlined as data).
if grep -Eo '(src|href)="(https?:)?//[^"]*"' "$page"; then
  echo "$page names a network address"; exit 1
fi

echo "== native programs and fuzz seeds to compare the page with (build-web-native)"
cmake --preset default -B build-web-native --fresh </dev/null
cmake --build build-web-native --target programs fuzz_seeds </dev/null

echo "== smoke test: the module under node against the native programs"
smoke=(examples/example.bsp examples/example.pak)
if [ -d ../shared/realdata ]; then
  while IFS= read -r -d '' f; do smoke+=("$f"); done < <(
    find ../shared/realdata -type f \( -iname '*.bsp' -o -iname '*.pak' \) -print0 | sort -z)
else
  echo "(../shared/realdata is absent: the examples only)"
fi
node web/smoke.js "$page" build-web-native/bin "${smoke[@]}" </dev/null
# ---- end of build ----

# ---- browser tests (kept by the page side: tests/web, web/page) ----
need_packages chromium chromium-driver python3-selenium firefox-esr \
  cmake make g++ libgtest-dev nlohmann-json3-dev
[ -x build-web-native/bin/mipview ] || { echo "no build-web-native/bin: the build section makes it" >&2; exit 1; }

[ -f build-web/miptools.html ] || { echo "no build-web/miptools.html: the build section makes it" >&2; exit 1; }
echo "== browser tests of build-web/miptools.html (headless Chromium, Firefox's screenshot)"
# Debian's python: python3-selenium is installed for it alone.
MIPTOOLS_PAGE=build-web/miptools.html MIPTOOLS_BIN=build-web-native/bin \
MIPTOOLS_SEEDS=build-web-native/fuzz/seeds \
  /usr/bin/python3 tests/web/test_page.py -v </dev/null
# ---- end of browser tests ----
