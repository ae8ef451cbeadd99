#!/bin/sh
# Shows the tools at work on the bundled examples: mipview lists the example
# package and mipcheck tells what cleaning would change in both examples, as
# text and as JSON Lines, then mipwash cleans copies of the example map and
# package in a scratch folder (answered with y), mipview looks at the cleaned
# copies and mipcheck checks both of them in one run.
# The committed files are never changed. Usage: sh examples/demo.sh BIN_DIR
# (the folder that holds the built programs); `make demo` runs it. Ends with
# a non-zero status when a tool ends with another status than expected.
set -u

if [ $# -ne 1 ]; then
	echo "usage: sh examples/demo.sh BIN_DIR" >&2
	exit 2
fi
bin=$(cd "$1" && pwd) || exit 2
cd "$(dirname "$0")/.." || exit 2
root=$(pwd)
for tool in mipview mipwash mipcheck; do
	if [ ! -x "$bin/$tool" ]; then
		echo "demo: $bin/$tool not found; build first (make build)" >&2
		exit 2
	fi
done

scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' HUP INT TERM

failed=0

# check STATUS WHAT [EXPECTED]: reports and remembers a status other than
# EXPECTED (0 unless given).
check() {
	if [ "$1" -ne "${3:-0}" ]; then
		echo "demo: $2 ended with status $1, expected ${3:-0}" >&2
		failed=1
	fi
}

step() {
	printf '\n==== %s\n\n' "$1"
}

step "mipview examples/example.pak"
"$bin/mipview" examples/example.pak
check $? "mipview examples/example.pak"

step "mipcheck examples/example.bsp examples/example.pak    (status 1: cleaning would change bytes)"
"$bin/mipcheck" examples/example.bsp examples/example.pak
check $? "mipcheck examples/example.bsp examples/example.pak" 1

step "mipcheck --json examples    (a folder: every map and package under it, one JSON object a line)"
"$bin/mipcheck" --json examples
check $? "mipcheck --json examples" 1

cp examples/example.bsp examples/example.pak "$scratch/" || exit 2
cd "$scratch" || exit 2

for file in example.bsp example.pak; do
	step "printf 'y\\n' | mipwash $file    (a copy in a scratch folder)"
	printf 'y\n' | "$bin/mipwash" "$file"
	check $? "mipwash $file"
	echo
	echo "(mipwash changed $(cmp -l "$root/examples/$file" "$file" | wc -l | tr -d ' ') bytes of $file)"

	step "mipview $file    (the cleaned copy)"
	"$bin/mipview" "$file"
	check $? "mipview $file"
done

step "mipcheck example.bsp example.pak    (the cleaned copies; status 0: nothing left to change)"
"$bin/mipcheck" example.bsp example.pak
check $? "mipcheck example.bsp example.pak"

if [ "$failed" -ne 0 ]; then
	echo "demo: FAILED" >&2
	exit 1
fi
printf '\nDemo finished: every tool ended with the status expected.\n'
