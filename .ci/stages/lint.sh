#!/usr/bin/env bash
# Lint stage: the manual pages (mandoc, warnings are failures, and the
# version they show is the project's), the relative links of the Markdown
# documents, clang-tidy with the compile commands of a clang build of the
# programs, and cppcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make clang clang-tidy cppcheck mandoc python3

echo "== manual pages (mandoc -Tlint, warnings are failures)"
mandoc -Tlint -Wwarning doc/*.1

echo "== manual pages show the version of CMakeLists.txt"
version=$(package_version)
[ -n "$version" ] || { echo "no version in project() of CMakeLists.txt"; exit 1; }
for page in doc/*.1; do
  shown=$(sed -n 's/^\.Os miptools \(.*\)$/\1/p' "$page")
  [ "$shown" = "$version" ] ||
    { echo "$page: .Os shows '${shown:-nothing}', CMakeLists.txt declares $version"; exit 1; }
done
echo "every page shows $version"

echo "== relative links of README.md and doc/*.md"
shopt -s nullglob
python3 .ci/check_links.py README.md doc/*.md

echo "== clang-tidy"
rm -rf build-lint
cmake -S . -B build-lint -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DBUILD_TESTING=OFF >/dev/null
ls common/*.cpp mipwash/*.cpp mipview/*.cpp mipcheck/*.cpp | xargs -P "$(nproc)" -n 1 clang-tidy -p build-lint --quiet

echo "== cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ --inline-suppr \
  --error-exitcode=1 -q -j "$(nproc)" -I . common mipwash mipview mipcheck
