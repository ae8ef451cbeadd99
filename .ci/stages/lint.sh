#!/usr/bin/env bash
# Lint stage: the manual pages (mandoc, warnings are failures, and the
# version they show is the project's), the relative links of the Markdown
# documents, that the README links every document of doc/ and that they
# name the packages by the project's version, clang-tidy on the programs'
# code as the lint preset builds it, and cppcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages cmake make clang clang-tidy cppcheck mandoc python3
read -ra programs <<<"$(programs)"

echo "== manual pages (mandoc -Tlint, warnings are failures)"
mandoc -Tlint -Wwarning doc/*.1

echo "== manual pages show the version of cmake/project_info.cmake"
version=$(package_version)
[ -n "$version" ] || { echo "no version from cmake/print_project.cmake"; exit 1; }
for page in doc/*.1; do
  shown=$(sed -n 's/^\.Os miptools \(.*\)$/\1/p' "$page")
  [ "$shown" = "$version" ] ||
    { echo "$page: .Os shows '${shown:-nothing}', cmake/project_info.cmake sets $version"; exit 1; }
done
echo "every page shows $version"

echo "== relative links of README.md and doc/*.md"
shopt -s nullglob
python3 .ci/check_links.py README.md doc/*.md

echo "== every doc/*.md is linked from README.md"
for doc in doc/*.md; do
  grep -qF "]($doc)" README.md || { echo "$doc: no link from README.md"; exit 1; }
done

echo "== package names in README.md and doc/*.md show $version"
stale=$(grep -noE 'miptools[-_][0-9]+\.[0-9]+\.[0-9]+' README.md doc/*.md |
  grep -vE "miptools[-_]$version\$" || true)
[ -z "$stale" ] || { echo "$stale"; echo "(cmake/project_info.cmake sets $version)"; exit 1; }

echo "== clang-tidy"
# clang-tidy runs as each file is compiled: a tree made anew checks them all.
rm -rf build-lint
workflow lint

echo "== cppcheck"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ --inline-suppr \
  --error-exitcode=1 -q -j "$(nproc)" -I . common "${programs[@]}"
