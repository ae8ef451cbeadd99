#!/usr/bin/env bash
# Lint stage: the manual pages (mandoc, warnings are failures), clang-tidy
# with the compile commands of a clang build of the programs, and cppcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make clang clang-tidy cppcheck mandoc

echo "== manual pages (mandoc -Tlint, warnings are failures)"
mandoc -Tlint -Wwarning doc/mipwash.1 doc/mipview.1 doc/mipcheck.1

echo "== clang-tidy"
rm -rf build-lint
cmake -S . -B build-lint -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DBUILD_TESTING=OFF >/dev/null
ls common/*.cpp mipwash/*.cpp mipview/*.cpp mipcheck/*.cpp | xargs -P "$(nproc)" -n 1 clang-tidy -p build-lint --quiet

echo "== cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ --inline-suppr \
  --error-exitcode=1 -q -j "$(nproc)" -I . common mipwash mipview mipcheck
