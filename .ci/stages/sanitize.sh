#!/usr/bin/env bash
# Sanitizer stage: a clang build with AddressSanitizer, LeakSanitizer and
# UBSan, and the whole test suite on it.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages nlohmann-json3-dev cmake make clang libclang-rt-14-dev libgtest-dev

echo "== clang build with AddressSanitizer, LeakSanitizer and UBSan, and tests"
tested_workflow sanitize
