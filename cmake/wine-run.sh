#!/bin/sh
# Runs a program of a Windows build under wine for CTest, the build's test
# listing and the cross stage's runs of the programs. Now and then wine
# itself fails a run, the more so under load: its loader dies of a signal as
# the process ends (after the tests have printed their result), or it cannot
# create the process at all ("ShellExecuteEx failed"). Such a run says
# nothing of the program, so it is made again, at most twice; each time is
# said on standard error and appended to the file named by
# MIPTOOLS_WINE_RERUN_LOG, if set. A failure of the program itself, which
# wine reports as its exit status, is never run again.
#
# Usage: wine-run.sh [--input FILE] WINE PROGRAM [ARGUMENT...]
# With --input, every attempt reads FILE as its standard input, so a
# program that reads an answer gets it again.
input=
if [ "$1" = --input ]; then
	input=$2
	shift 2
fi
wine=$1
shift
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
	status=0
	if [ -n "$input" ]; then
		"$wine" "$@" <"$input" >"$out" 2>"$err" || status=$?
	else
		"$wine" "$@" >"$out" 2>"$err" || status=$?
	fi
	why=
	if [ "$status" -gt 128 ]; then
		why="wine ended by signal $((status - 128))"
	elif [ "$status" -ne 0 ] && grep -q '^ShellExecuteEx failed' "$out" "$err"; then
		why="wine could not start the program"
	fi
	if [ -z "$why" ] || [ "$attempt" -ge 3 ]; then
		cat "$out"
		cat "$err" >&2
		exit "$status"
	fi
	note="$* (attempt $attempt): $why; run again"
	echo "$note" >&2
	[ -z "${MIPTOOLS_WINE_RERUN_LOG:-}" ] || echo "$note" >>"$MIPTOOLS_WINE_RERUN_LOG"
	attempt=$((attempt + 1))
done
