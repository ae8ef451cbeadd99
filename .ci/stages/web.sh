#!/usr/bin/env bash
# Web stage: the page miptools.html built with emscripten (the web preset),
# then the browser tests of tests/web over it in headless Chromium, against
# native programs built here.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh

# ---- build: the module and the page (kept by web/'s module side) ----
# (the build section writes build-web/miptools.html)
# ---- end of build ----

# ---- browser tests (kept by the page side: tests/web, web/page) ----
need_packages chromium chromium-driver python3-selenium firefox-esr \
  cmake make g++ libgtest-dev nlohmann-json3-dev

echo "== native programs and fuzz seeds to compare the page with (build-web-native)"
cmake --preset default -B build-web-native --fresh </dev/null
cmake --build build-web-native --target programs fuzz_seeds </dev/null

[ -f build-web/miptools.html ] || { echo "no build-web/miptools.html: the build section makes it" >&2; exit 1; }
echo "== browser tests of build-web/miptools.html (headless Chromium, Firefox's screenshot)"
# Debian's python: python3-selenium is installed for it alone.
MIPTOOLS_PAGE=build-web/miptools.html MIPTOOLS_BIN=build-web-native/bin \
MIPTOOLS_SEEDS=build-web-native/fuzz/seeds \
  /usr/bin/python3 tests/web/test_page.py -v </dev/null
# ---- end of browser tests ----
