#!/usr/bin/env bash
# CI stage engine: the real maps, original and cleaned, in a real QuakeWorld
# server, which must quote the checksums that mipcheck prints. Installs
# Debian's mvdsv and ktx where missing, builds the programs in a tree of its
# own and runs the tests labelled engine. The verdict comes from CTest's
# JUnit report (the engine test preset's outputJUnitFile) and its exit
# status; the table of checksums from the file that the engine test writes.
# A skipped engine test fails the stage: here the server is installed, so a
# skip hides a fault. Reads no standard input.
set -euo pipefail
cd "$(dirname "$0")/../.."

. .ci/lib.sh
need_packages nlohmann-json3-dev mvdsv ktx python3 cmake make g++ libgtest-dev

# The maps come from the real-data folder beside the project; without it the
# test can only skip, and says so.
if [ ! -d ../shared/realdata ]; then
  echo "== ../shared/realdata is absent: the engine test has no maps, stage skipped"
  exit 0
fi

build="build-engine"
report=$build/junit.xml
table=$build/tests/engine/checksums.md
# Neither file of an earlier run may stand in for this run's.
rm -f "$report" "$table"
status=0
workflow engine || status=$?

if [ -f "$table" ]; then
  echo "== the engine test's table: mipcheck's checksums and the server's, before and after cleaning"
  cat "$table"
else
  echo "== the engine test wrote no table ($table)"
fi

# Every test labelled engine must have run and passed: none failed, none
# skipped, none missing from the report.
verdict=0
python3 - "$report" <<'EOF' || verdict=1
import sys
import xml.etree.ElementTree as ET

try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError) as e:
    sys.exit("no readable test report %s: %s" % (sys.argv[1], e))
results = {}
for case in cases:
    if case.find("failure") is not None or case.get("status") == "fail":
        results[case.get("name")] = "failed"
    elif case.find("skipped") is not None or case.get("status") != "run":
        out = (case.findtext("system-out") or "").strip().splitlines()
        results[case.get("name")] = "skipped: " + (out[-1] if out else "no output")
    else:
        results[case.get("name")] = "passed"
bad = False
for name in ("engine_md4", "engine"):
    result = results.get(name, "absent from the report")
    print("== test %s: %s" % (name, result))
    bad = bad or result != "passed"
sys.exit(1 if bad else 0)
EOF
if [ "$status" -ne 0 ] || [ "$verdict" -ne 0 ]; then
  echo "the engine tests did not all pass (ctest's status $status; a skip with mvdsv and ktx installed fails too)"
  exit 1
fi
