#!/usr/bin/env bash
# Lint stage: the manual pages (mandoc, warnings are failures), clang-tidy
# on the programs' code as the lint preset builds it, and cppcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make clang clang-tidy cppcheck mandoc
read -ra programs <<<"$(programs)"

echo "== manual pages (mandoc -Tlint, warnings are failures)"
pages=()
for p in "${programs[@]}"; do pages+=("doc/$p.1"); done
mandoc -Tlint -Wwarning "${pages[@]}"

echo "== clang-tidy"
# clang-tidy runs as each file is compiled: a tree made anew checks them all.
rm -rf build-lint
workflow lint

echo "== cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ --inline-suppr \
  --error-exitcode=1 -q -j "$(nproc)" -I . common "${programs[@]}"
