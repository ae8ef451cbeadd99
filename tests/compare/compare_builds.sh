#!/usr/bin/env bash
# Compares what two build trees of miptools do, run for run: every byte
# printed, every exit status and every byte of every file must be the same.
#
#   tests/compare/compare_builds.sh OLD_TREE NEW_TREE [CORPUS...]
#
# OLD_TREE and NEW_TREE are build folders of ordinary builds with the tests
# (BUILD_TESTING on, as the default preset has it), each built from the
# sources that its CMake cache names. Two kinds of runs are compared:
#
#  - In this process, by dump_runs (dump_runs.cpp beside this script),
#    over the fuzz seeds of both trees, each CORPUS (a folder of fuzz-format
#    inputs, or one such file) and fuzz/regressions: every tool on every
#    input, as the fuzz targets apply it. dump_runs is compiled here from
#    this script's copy of dump_runs.cpp against each tree's own headers and
#    libraries (libtest_support.a and the rest), so a tree of a commit that
#    lacks tests/compare is compared by the same code as one that has it.
#  - The programs of each tree (TREE/bin/mipview etc.) as processes, over
#    every file in examples/ and every file under the real-data folder
#    (MIPTOOLS_REALDATA, a relative one taken from the project folder; by
#    default ../shared/realdata beside it; skipped when absent): mipview and
#    mipcheck with their output and status, mipwash answered "y" on a scratch
#    copy with the copy's sha256 after, and each program with no argument and
#    with two.
#
# Prints the differences, then "compared N runs: M differ"; exits 1 when any
# differ, 2 when the comparison could not be made. Needs a Linux host with
# sha256sum and the tree's compiler.
set -euo pipefail

usage() {
	echo "usage: $0 OLD_TREE NEW_TREE [CORPUS...]" >&2
	exit 2
}
fail() {
	echo "compare_builds: $*" >&2
	exit 2
}
[ $# -ge 2 ] || usage

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
old=$(cd "$1" && pwd) || fail "no build tree $1"
new=$(cd "$2" && pwd) || fail "no build tree $2"
shift 2
corpora=()
for c in "$@"; do
	[ -e "$c" ] || fail "no corpus $c"
	corpora+=("$(cd "$(dirname "$c")" && pwd)/$(basename "$c")")
done

realdata=${MIPTOOLS_REALDATA:-../shared/realdata}
realdata=$(cd "$source_dir" && cd "$realdata" 2>/dev/null && pwd) || realdata=

scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
programs=(mipview mipwash mipcheck)

# The value of a setting in a tree's CMake cache.
cache_value() {
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

# Compiles dump_runs for the tree $1 into $2, with the tree's compiler, its
# sources' headers, its libraries and the settings that change what its
# headers declare or how its code was instrumented.
build_dump_runs() {
	local tree=$1 out=$2
	[ -f "$tree/CMakeCache.txt" ] || fail "$tree is no CMake build tree"
	local src cxx
	src=$(cache_value "$tree" CMAKE_HOME_DIRECTORY)
	cxx=$(cache_value "$tree" CMAKE_CXX_COMPILER)
	[ -f "$src/fuzz/fuzz_input.h" ] || fail "$tree: no fuzz/fuzz_input.h in its sources ($src)"
	local flags=(-std=c++20 -O1 -D_FILE_OFFSET_BITS=64 -I"$src" -I"$src/tests/support" -I"$src/fuzz")
	[ "$(cache_value "$tree" MIPTOOLS_STDIO_STREAM)" = ON ] && flags+=(-DMIPTOOLS_STDIO_STREAM)
	if [ "$(cache_value "$tree" MIPTOOLS_SANITIZE)" = ON ] || [ "$(cache_value "$tree" MIPTOOLS_FUZZ)" = ON ]; then
		flags+=("-fsanitize=address,undefined")
	fi
	[ "$(cache_value "$tree" MIPTOOLS_COVERAGE)" = ON ] && flags+=(--coverage)
	# Every static library of the tree, in a group: the link takes what it
	# needs, however the libraries are split.
	local libs=()
	while IFS= read -r -d '' lib; do
		libs+=("$lib")
	done < <(find "$tree" -name 'lib*.a' -not -path '*/CMakeFiles/*' -print0)
	local lib_names=" ${libs[*]##*/} "
	[[ $lib_names == *" libtest_support.a "* ]] ||
		fail "$tree has no libtest_support.a: build it with the tests"
	local gtest=()
	[[ $lib_names == *" libgtest.a "* ]] || gtest=(-lgtest)
	"$cxx" "${flags[@]}" "$here/dump_runs.cpp" "$source_dir/fuzz/memory_bound.cpp" -o "$out" \
		-Wl,--wrap=malloc -Wl,--start-group "${libs[@]}" -Wl,--end-group "${gtest[@]}" -pthread ||
		fail "dump_runs does not build against $tree"
}

# The fuzz-format inputs, under one folder with the same names for both
# builds, so that their listings name each input alike. A folder with the
# same files as one already taken is left out.
inputs=$scratch/inputs
mkdir "$inputs"
input_dirs=()
add_inputs() {
	local label=$1 path=$2 taken
	[ -e "$path" ] || return 0
	for taken in "${input_dirs[@]}"; do
		diff -rq "$inputs/$taken" "$path" >/dev/null 2>&1 && return 0
	done
	ln -s "$path" "$inputs/$label"
	input_dirs+=("$label")
}
add_inputs seeds "$old/fuzz/seeds"
add_inputs seeds-new "$new/fuzz/seeds"
add_inputs regressions "$source_dir/fuzz/regressions"
add_inputs regressions-old "$(cache_value "$old" CMAKE_HOME_DIRECTORY)/fuzz/regressions"
add_inputs regressions-new "$(cache_value "$new" CMAKE_HOME_DIRECTORY)/fuzz/regressions"
n=0
for c in "${corpora[@]}"; do
	n=$((n + 1))
	add_inputs "corpus$n-$(basename "$c")" "$c"
done

# One line per run, "KEY<tab>WHAT IT DID", from dump_runs' listing: a run is
# its "---" line and the lines after it up to the next run or input.
flatten_listing() {
	awk '
		function emit() { if (key != "") print key "\t" body; key = "" }
		/^=== / { emit(); input = substr($0, 5); next }
		/^--- / { emit(); key = "inprocess " input " " $2; body = $0; next }
		{ if (key != "") body = body "\037" $0; else print "note: " input "\t" $0 }
		END { emit() }'
}

# The in-process runs of the tree $1 (side $2: old or new).
dump_side() {
	local tree=$1 side=$2 status=0
	build_dump_runs "$tree" "$scratch/dump_runs-$side"
	(cd "$inputs" && "$scratch/dump_runs-$side" "${input_dirs[@]}") >"$scratch/$side.listing" ||
		status=$?
	flatten_listing <"$scratch/$side.listing" >"$scratch/$side.runs"
	printf 'note: dump_runs\texit status %s\n' "$status" >>"$scratch/$side.runs"
}

# One run of a program of the tree $1 as a process: side $2, key $3, in the
# folder $4, standard input $5, then the program and its arguments. Its
# output is kept in side/out/N for the differences shown at the end; the
# files named in $WATCH (relative to the folder) are hashed after the run.
run_count=0
process_run() {
	local tree=$1 side=$2 key=$3 dir=$4 input=$5 program=$6
	shift 6
	local out=$scratch/$side/out/$run_count status=0 line f
	# argv[0] is the bare name in both builds; a run that hangs is ended.
	# shellcheck disable=SC2016 # the inner shell expands them
	(cd "$dir" && printf '%s' "$input" |
		timeout 300 bash -c 'exec -a "$0" "$@"' "$program" "$tree/bin/$program" "$@") \
		>"$out" 2>/dev/null || status=$?
	line="status $status, $(wc -c <"$out") bytes of output $(sha256sum <"$out" | cut -c1-64)"
	for f in "${WATCH[@]}"; do
		line+=", $f $(sha256sum <"$dir/$f" | cut -c1-64)"
	done
	printf '%s\t%s\t%s\n' "$key" "$line" "$run_count" >>"$scratch/$side.runs"
	run_count=$((run_count + 1))
}

# Every process run of the tree $1, side $2.
process_side() {
	local tree=$1 side=$2 program dir rel f
	mkdir -p "$scratch/$side/out"
	run_count=0
	for program in "${programs[@]}"; do
		[ -x "$tree/bin/$program" ] || fail "$tree has no bin/$program"
	done
	# The files: examples/ of this source folder, then the real data.
	local -a files=()
	while IFS= read -r -d '' f; do files+=("$f"); done \
		< <(cd "$source_dir" && find examples -type f -print0 | sort -z)
	if [ -n "$realdata" ]; then
		while IFS= read -r -d '' f; do files+=("$f"); done \
			< <(cd "$realdata" && find . -type f -print0 | sort -z)
	fi
	local wash=$scratch/wash
	for rel in "${files[@]}"; do
		local place
		case $rel in
		examples/*) dir=$source_dir place=project ;;
		*) dir=$realdata rel=${rel#./} place=realdata ;;
		esac
		WATCH=()
		process_run "$tree" "$side" "mipview $place: $rel" "$dir" "" mipview "$rel"
		process_run "$tree" "$side" "mipcheck $place: $rel" "$dir" "" mipcheck "$rel"
		# The cleaner on a copy at the same relative name, removed after.
		mkdir -p "$wash/$(dirname "$rel")"
		cp "$dir/$rel" "$wash/$rel"
		chmod u+w "$wash/$rel"
		WATCH=("$rel")
		process_run "$tree" "$side" "mipwash $place: $rel" "$wash" $'y\n' mipwash "$rel"
		rm -rf "$wash"
	done
	# No argument, and two (copies of the examples, which must stay as they
	# are).
	mkdir -p "$wash"
	cp "$source_dir/examples/example.bsp" "$source_dir/examples/example.pak" "$wash/"
	for program in "${programs[@]}"; do
		WATCH=(example.bsp example.pak)
		process_run "$tree" "$side" "$program, no argument" "$wash" $'y\n' "$program"
		process_run "$tree" "$side" "$program, two arguments" "$wash" $'y\n' "$program" \
			example.bsp example.pak
	done
	rm -rf "$wash"
}

for side in old new; do
	tree=$old
	[ $side = new ] && tree=$new
	: >"$scratch/$side.runs"
	dump_side "$tree" $side
	process_side "$tree" $side
done

# The runs side by side by key: the count, the ones that differ, and for a
# process run the two outputs' difference. The notes (an input too short for
# any run, dump_runs' exit status) are no runs, but they must agree too.
awk -F '\t' -v scratch="$scratch" '
	FNR == NR { old[$1] = $2; old_out[$1] = $3; keys[++n] = $1; next }
	{
		if (!($1 in old)) keys[++n] = $1
		new_val[$1] = $2; new_out[$1] = $3; seen[$1] = 1
	}
	END {
		differ = 0
		runs = 0
		for (i = 1; i <= n; i++) {
			k = keys[i]
			note = k ~ /^note: /
			if (!note) runs++
			if ((k in old) && (k in seen) && old[k] == new_val[k]) continue
			if (note) runs++
			differ++
			# The first differences in full, then some more by name.
			if (differ > 220) continue
			print "differs: " k
			if (differ > 20) continue
			o = k in old ? old[k] : "(no such run)"
			w = k in seen ? new_val[k] : "(no such run)"
			gsub("\037", "\n    ", o); gsub("\037", "\n    ", w)
			print "  old: " o
			print "  new: " w
			if (old_out[k] != "" && new_out[k] != "") {
				cmd = "diff -a \"" scratch "/old/out/" old_out[k] "\" \"" scratch "/new/out/" new_out[k] "\" | head -n 20"
				while ((cmd | getline line) > 0) print "    " line
				close(cmd)
			}
		}
		if (differ > 220) print "and " differ - 220 " more"
		print "compared " runs " runs: " differ " differ"
		exit (differ > 0 ? 1 : 0)
	}' "$scratch/old.runs" "$scratch/new.runs"
