#!/bin/sh
# Shows both tools at work on the bundled examples: mipview lists the example
# package, then mipwash cleans copies of the example map and package in a
# scratch folder (answered with y), and mipview lists the cleaned copies.
# The committed files are never changed. Usage: sh examples/demo.sh BIN_DIR
# (the folder that holds the built mipview and mipwash); `make demo` runs it.
# Ends with a non-zero status when a tool ends with a status other than 0.
set -u

if [ $# -ne 1 ]; then
	echo "usage: sh examples/demo.sh BIN_DIR" >&2
	exit 2
fi
bin=$(cd "$1" && pwd) || exit 2
cd "$(dirname "$0")/.." || exit 2
root=$(pwd)
for tool in mipview mipwash; do
	if [ ! -x "$bin/$tool" ]; then
		echo "demo: $bin/$tool not found; build first (make build)" >&2
		exit 2
	fi
done

scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' HUP INT TERM

failed=0

# check STATUS WHAT: reports and remembers a status other than 0.
check() {
	if [ "$1" -ne 0 ]; then
		echo "demo: $2 ended with status $1, expected 0" >&2
		failed=1
	fi
}

step() {
	printf '\n==== %s\n\n' "$1"
}

step "mipview examples/example.pak"
"$bin/mipview" examples/example.pak
check $? "mipview examples/example.pak"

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

if [ "$failed" -ne 0 ]; then
	echo "demo: FAILED" >&2
	exit 1
fi
printf '\nDemo finished: every tool ended with status 0.\n'
