#!/usr/bin/env bash
# Compares what two build trees of miptools do, run for run: every byte
# printed on standard output and on standard error, every exit status and
# every byte of every file must be the same.
#
#   tests/compare/compare_builds.sh [--web OLD_WEB NEW_WEB] OLD_TREE NEW_TREE [CORPUS...]
#
# OLD_TREE and NEW_TREE are build folders of ordinary builds with the tests
# (BUILD_TESTING on, as the default preset has it), each built from the
# sources that its CMake cache names. The kinds of runs compared:
#
#  - In this process, by dump_runs (dump_runs.cpp beside this script),
#    over the fuzz seeds of both trees, each CORPUS (a folder of fuzz-format
#    inputs, or one such file) and fuzz/regressions: every tool on every
#    input, as the fuzz targets apply it, the checker as text and as JSON,
#    on the file alone and on its name given twice. dump_runs is compiled
#    here from this script's copy of dump_runs.cpp against each tree's own
#    headers and libraries (libtest_support.a and the rest), so a tree of a
#    commit that lacks tests/compare is compared by the same code as one
#    that has it.
#  - The programs of each tree (TREE/bin/mipview etc.) as processes, their
#    standard output and standard error kept apart, over every file in
#    examples/ and every file under the real-data folder (MIPTOOLS_REALDATA,
#    a relative one taken from the project folder; by default
#    ../shared/realdata beside it; left out when absent): mipview, mipcheck
#    and mipcheck --json on each file, mipwash answered "y" on a scratch
#    copy with the copy's sha256 after; mipcheck and mipcheck --json over
#    folders (examples/, the real data and each folder in it, a folder that
#    mixes maps, packages, other files, links, a FIFO and odd names, nested
#    folders, an empty one, one without maps) and over several paths at
#    once; every option and misspelt option of the command lines, --help and
#    --version of each program; each program with no argument and with two;
#    the cleaner's other answers; output to a full device (/dev/full); and,
#    where script(1) is installed, output to a terminal.
#  - With --web, the page's module under node by web/smoke.js, OLD_WEB and
#    NEW_WEB being emscripten builds (the web preset) of the two sources:
#    each tree's smoke test (its own web/smoke.js, which follows its own
#    module's interface) over the same files, with that tree's page against
#    that tree's programs, and again against the old tree's programs, so
#    that the new page is held to the old programs' output. Its summary of
#    each file and its failures are compared, but for the times and the
#    count of reads.
#
# Prints the differences, then "compared N runs: M differ"; exits 1 when any
# differ, 2 when the comparison could not be made. With MIPTOOLS_COMPARE_KEEP
# set, the scratch folder (each side's runs, outputs and listings) is kept. Needs a Linux host with
# sha256sum and the tree's compiler, and node for --web.
set -euo pipefail

usage() {
	echo "usage: $0 [--web OLD_WEB NEW_WEB] OLD_TREE NEW_TREE [CORPUS...]" >&2
	exit 2
}
fail() {
	echo "compare_builds: $*" >&2
	exit 2
}
web_old='' web_new=''
if [ "${1:-}" = --web ]; then
	[ $# -ge 3 ] || usage
	web_old=$(cd "$2" && pwd) || fail "no web build tree $2"
	web_new=$(cd "$3" && pwd) || fail "no web build tree $3"
	shift 3
fi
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
[ -n "$realdata" ] || echo "compare_builds: no real-data folder: the examples and fixtures only" >&2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
if [ -n "${MIPTOOLS_COMPARE_KEEP:-}" ]; then
	echo "compare_builds: the runs are kept in $scratch" >&2
else
	trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
fi
programs=(mipview mipwash mipcheck)
have_script=
if command -v script >/dev/null && command -v stty >/dev/null; then
	have_script=1
else
	echo "compare_builds: no script(1): the runs on a terminal are left out" >&2
fi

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

# ---- the fixtures of the process runs ---------------------------------------

# The folder that the process runs start in, the same for both sides:
# examples/ and realdata/ as links, and folders made here for the checker's
# walk. Nothing in it is written by a run; the cleaner works on copies.
fixtures=$scratch/fixtures
make_fixtures() {
	local ex=$source_dir/examples
	mkdir -p "$fixtures"
	ln -s "$ex" "$fixtures/examples"
	[ -n "$realdata" ] && ln -s "$realdata" "$fixtures/realdata"
	# Maps, packages and other files side by side; names in both cases,
	# with a byte outside ASCII and with a tab; a hidden map, a short one,
	# a package that is text; links to a file, to a folder (not followed
	# inside a walk) and to nothing; a FIFO (passed over); a folder whose
	# name is a map's; nested folders and an empty one. The FIFO is never
	# given as a word: opening it would wait for a writer.
	local mix=$fixtures/mix
	mkdir -p "$mix/sub/deeper" "$mix/folder.bsp" "$mix/sub/empty"
	cp "$ex/example.bsp" "$mix/a.bsp"
	cp "$ex/example.pak" "$mix/B.PAK"
	cp "$ex/example.pak" "$mix/c.Pak"
	cp "$ex/example.bsp" "$mix/.hidden.bsp"
	cp "$ex/example.bsp" "$mix/caf"$'\xe9'".bsp"
	cp "$ex/example.bsp" "$mix/tab"$'\t'"name.bsp"
	head -c 12 "$ex/example.bsp" >"$mix/short.bsp"
	printf 'not a package\n' >"$mix/text.pak"
	printf 'no map\n' >"$mix/readme.txt"
	cp "$ex/example.bsp" "$mix/a.bsp.txt"
	cp "$ex/example.bsp" "$mix/folder.bsp/inner.bsp"
	cp "$ex/example.pak" "$mix/sub/x.pak"
	cp "$ex/example.bsp" "$mix/sub/deeper/y.bsp"
	ln -s B.PAK "$mix/linked.pak"
	ln -s missing-target.bsp "$mix/dangling.bsp"
	ln -s ../nest "$mix/linked-folder.bsp"
	mkfifo "$mix/fifo.bsp"
	local nest=$fixtures/nest
	mkdir -p "$nest/a/b/c" "$nest/a/b/empty" "$nest/z"
	cp "$ex/example.bsp" "$nest/a/b/c/deep.bsp"
	cp "$ex/example.pak" "$nest/a/top.pak"
	cp "$ex/example.bsp" "$nest/z/last.bsp"
	cp "$ex/example.bsp" "$nest/first.bsp"
	mkdir "$fixtures/empty"
	mkdir -p "$fixtures/no-maps/sub"
	printf 'no map\n' >"$fixtures/no-maps/readme.txt"
	printf 'no map\n' >"$fixtures/no-maps/sub/notes.txt"
	ln -s examples "$fixtures/to-examples"
	chmod -R a-w "$mix" "$nest" "$fixtures/no-maps"
	# Folders that cannot be listed, given and found inside a walk; root
	# lists them all the same.
	if [ "$(id -u)" != 0 ]; then
		mkdir -p "$fixtures/locked" "$fixtures/part-locked/inside"
		cp "$ex/example.bsp" "$fixtures/locked/hidden.bsp"
		cp "$ex/example.bsp" "$fixtures/part-locked/a.bsp"
		cp "$ex/example.bsp" "$fixtures/part-locked/inside/b.bsp"
		chmod 000 "$fixtures/locked" "$fixtures/part-locked/inside"
	else
		echo "compare_builds: run as root: no folder that cannot be listed" >&2
	fi
}

# The sha256 of every regular file under the fixtures, in one line.
fixtures_hash() {
	(cd "$fixtures" && { find . -path ./examples -prune -o -path ./realdata -prune -o \
		-type f -print0 2>/dev/null || true; } | sort -z | xargs -0 -r sha256sum | sha256sum | cut -c1-64)
}

# ---- process runs -----------------------------------------------------------

# One run of a program of the tree $1 as a process: side $2, key $3, in the
# folder $4, standard input the text $5, output $6 (file: standard output
# and standard error to files of their own; full: standard output to
# /dev/full; tty: standard output to a terminal made by script(1), standard
# error to a file), then the program and its arguments. Standard output and
# standard error are kept in side/out/N.{out,err} for the differences shown
# at the end; the files named in $WATCH (relative to the folder) are hashed
# after the run.
run_count=0
process_run() {
	local tree=$1 side=$2 key=$3 dir=$4 input=$5 mode=$6 program=$7
	shift 7
	local out=$scratch/$side/out/$run_count status=0 line f
	printf '%s' "$input" >"$out.in"
	# argv[0] is the bare name in both builds; a run that hangs is ended.
	# shellcheck disable=SC2016 # the inner shell expands them
	local exec_it=(timeout 300 bash -c 'exec -a "$0" "$@"' "$program" "$tree/bin/$program" "$@")
	case $mode in
	file)
		(cd "$dir" && "${exec_it[@]}") <"$out.in" >"$out.out" 2>"$out.err" || status=$?
		;;
	full)
		(cd "$dir" && "${exec_it[@]}") <"$out.in" >/dev/full 2>"$out.err" || status=$?
		: >"$out.out"
		;;
	tty)
		# Echo off, so that nothing but the program's text reaches the
		# terminal; its standard input is the file, not the terminal.
		local command
		command="stty -echo; exec $(printf '%q ' "${exec_it[@]}") <$(printf '%q' "$out.in") 2>$(printf '%q' "$out.err")"
		(cd "$dir" && script -qec "$command" /dev/null) </dev/null >"$out.out" || status=$?
		;;
	esac
	line="status $status; stdout $(wc -c <"$out.out") bytes $(sha256sum <"$out.out" | cut -c1-64)"
	line+="; stderr $(wc -c <"$out.err") bytes $(sha256sum <"$out.err" | cut -c1-64)"
	for f in "${WATCH[@]}"; do
		line+="; $f $(sha256sum <"$dir/$f" | cut -c1-64)"
	done
	printf '%s\t%s\t%s\n' "$key" "$line" "$run_count" >>"$scratch/$side.runs"
	run_count=$((run_count + 1))
}

# The cleaner of the tree $1 (side $2, key $3) on a scratch copy of the file
# $5 of the folder $4, at the same relative name, answered $6, output $7;
# the copy's hash is compared.
wash_run() {
	local tree=$1 side=$2 key=$3 dir=$4 rel=$5 answer=$6 mode=$7
	local wash=$scratch/wash
	mkdir -p "$wash/$(dirname "$rel")"
	cp "$dir/$rel" "$wash/$rel"
	chmod u+w "$wash/$rel"
	WATCH=("$rel")
	process_run "$tree" "$side" "$key" "$wash" "$answer" "$mode" mipwash "$rel"
	WATCH=()
	rm -rf "$wash"
}

# Every process run of the tree $1, side $2.
process_side() {
	local tree=$1 side=$2 program dir rel f place
	mkdir -p "$scratch/$side/out"
	run_count=0
	WATCH=()
	for program in "${programs[@]}"; do
		[ -x "$tree/bin/$program" ] || fail "$tree has no bin/$program"
	done
	local before_fixtures
	before_fixtures=$(fixtures_hash)
	# The files: examples/ of this source folder, then the real data.
	local -a files=()
	while IFS= read -r -d '' f; do files+=("$f"); done \
		< <(cd "$source_dir" && find examples -type f -print0 | sort -z)
	if [ -n "$realdata" ]; then
		while IFS= read -r -d '' f; do files+=("$f"); done \
			< <(cd "$realdata" && find . -type f -print0 | sort -z)
	fi
	for rel in "${files[@]}"; do
		case $rel in
		examples/*) dir=$source_dir place=project ;;
		*) dir=$realdata rel=${rel#./} place=realdata ;;
		esac
		process_run "$tree" "$side" "mipview $place: $rel" "$dir" "" file mipview "$rel"
		process_run "$tree" "$side" "mipcheck $place: $rel" "$dir" "" file mipcheck "$rel"
		process_run "$tree" "$side" "mipcheck --json $place: $rel" "$dir" "" file \
			mipcheck --json "$rel"
		wash_run "$tree" "$side" "mipwash $place: $rel" "$dir" "$rel" $'y\n' file
		if [ -n "$have_script" ]; then
			process_run "$tree" "$side" "mipview on a terminal $place: $rel" "$dir" "" tty \
				mipview "$rel"
			process_run "$tree" "$side" "mipcheck on a terminal $place: $rel" "$dir" "" tty \
				mipcheck "$rel"
		fi
	done

	# Folders and several paths, as text and as JSON, from the fixtures.
	local -a words_all=()
	while IFS= read -r -d '' f; do words_all+=("$f"); done \
		< <(cd "$fixtures" && find -L examples realdata -type f -print0 2>/dev/null | sort -z)
	local -a walks=(examples examples/ ./examples mix mix/ mix/sub mix/linked-folder.bsp nest
		empty no-maps to-examples)
	[ -d "$fixtures/locked" ] && walks+=(locked part-locked)
	if [ -n "$realdata" ]; then
		walks+=(realdata)
		while IFS= read -r -d '' f; do walks+=("realdata/$f"); done \
			< <(cd "$realdata" && find . -mindepth 1 -maxdepth 1 -type d -printf '%P\0' | sort -z)
	fi
	local -a several=(
		"examples/example.bsp examples/example.pak"
		"examples/example.pak examples/example.pak"
		"examples/example.bsp mix empty missing.bsp no-maps examples/make_examples.cpp"
		"missing.pak"
		"mix/dangling.bsp mix/linked.pak mix/short.bsp mix/text.pak"
	)
	local walk set option
	for option in text --json; do
		local opt=()
		[ $option = --json ] && opt=(--json)
		for walk in "${walks[@]}"; do
			process_run "$tree" "$side" "mipcheck $option, folder $walk" "$fixtures" "" file \
				mipcheck "${opt[@]}" "$walk"
		done
		for set in "${several[@]}"; do
			# shellcheck disable=SC2086 # the words of a set are split
			process_run "$tree" "$side" "mipcheck $option, paths $set" "$fixtures" "" file \
				mipcheck "${opt[@]}" $set
		done
		process_run "$tree" "$side" "mipcheck $option, every file in one run" "$fixtures" "" \
			file mipcheck "${opt[@]}" "${words_all[@]}"
		process_run "$tree" "$side" "mipcheck $option, every folder in one run" "$fixtures" "" \
			file mipcheck "${opt[@]}" "${walks[@]}"
		process_run "$tree" "$side" "mipcheck $option, output full" "$fixtures" "" full \
			mipcheck "${opt[@]}" examples/example.pak
		process_run "$tree" "$side" "mipcheck $option, folders, output full" "$fixtures" "" full \
			mipcheck "${opt[@]}" mix examples empty
		if [ -n "$have_script" ]; then
			process_run "$tree" "$side" "mipcheck $option, folder on a terminal" "$fixtures" "" \
				tty mipcheck "${opt[@]}" mix
		fi
	done
	for program in mipview mipwash; do
		process_run "$tree" "$side" "$program, a folder" "$fixtures" $'y\n' file "$program" examples
		process_run "$tree" "$side" "$program, a missing file" "$fixtures" $'y\n' file "$program" \
			missing.bsp
	done

	# The command lines: options, misspelt options, words that look like
	# options, empty words.
	local -a lines_all=("--help" "--version" "--" "-" "" "--bogus" "-- examples/example.bsp"
		"--help examples/example.bsp" "examples/example.bsp --help")
	local -a lines_check=("--json" "--json --" "--json -- examples/example.bsp"
		"-- --json" "-- --help" "examples/example.bsp --json" "--help --version" "--version --help"
		"--json --help" "--bogus --help" "--help --bogus" "--bogus examples/example.bsp"
		"-x examples/example.bsp" "--JSON examples/example.bsp" "--json= examples/example.bsp"
		"-json examples/example.bsp" "--json --json examples/example.bsp" "--version --json"
		"- examples/example.bsp" "--json - examples/example.bsp" "--help=no" "--vers")
	local args
	for program in "${programs[@]}"; do
		local -a lines=("${lines_all[@]}")
		[ "$program" = mipcheck ] && lines+=("${lines_check[@]}")
		for args in "${lines[@]}"; do
			local -a words=()
			# shellcheck disable=SC2206 # the words of a line are split
			[ -n "$args" ] && words=($args)
			[ "$args" = "" ] && words=("")
			WATCH=(examples/example.bsp)
			process_run "$tree" "$side" "$program, command line [$args]" "$fixtures" $'y\n' file \
				"$program" "${words[@]}"
			WATCH=()
		done
		process_run "$tree" "$side" "$program --help, output full" "$fixtures" "" full \
			"$program" --help
		process_run "$tree" "$side" "$program --version, output full" "$fixtures" "" full \
			"$program" --version
		process_run "$tree" "$side" "$program, usage, output full" "$fixtures" "" full "$program"
	done

	# The lister and the cleaner to a full device and to a terminal; the
	# cleaner's other answers.
	process_run "$tree" "$side" "mipview, output full" "$fixtures" "" full mipview \
		examples/example.pak
	wash_run "$tree" "$side" "mipwash, output full" "$source_dir" examples/example.pak $'y\n' full
	local answer
	for answer in $'n\n' "" $'x\n\nN\n' "yes" $'\n\ty' "q"; do
		wash_run "$tree" "$side" "mipwash, answered $(printf '%q' "$answer")" "$source_dir" \
			examples/example.pak "$answer" file
	done
	if [ -n "$have_script" ]; then
		process_run "$tree" "$side" "mipcheck --json on a terminal" "$fixtures" "" tty \
			mipcheck --json examples/example.pak
		wash_run "$tree" "$side" "mipwash on a terminal" "$source_dir" examples/example.pak \
			$'y\n' tty
		process_run "$tree" "$side" "mipview, usage on a terminal" "$fixtures" "" tty mipview
	fi

	# No argument, and two (copies of the examples, which must stay as they
	# are).
	local wash=$scratch/wash
	mkdir -p "$wash"
	cp "$source_dir/examples/example.bsp" "$source_dir/examples/example.pak" "$wash/"
	for program in "${programs[@]}"; do
		WATCH=(example.bsp example.pak)
		process_run "$tree" "$side" "$program, no argument" "$wash" $'y\n' file "$program"
		process_run "$tree" "$side" "$program, two arguments" "$wash" $'y\n' file "$program" \
			example.bsp example.pak
	done
	WATCH=()
	rm -rf "$wash"
	# No run may have written to the fixtures.
	printf 'note: fixtures\t%s\n' "$([ "$(fixtures_hash)" = "$before_fixtures" ] && echo unchanged ||
		echo "written by $tree")" >>"$scratch/$side.runs"
}

# ---- the page's module ------------------------------------------------------

# The smoke test of the web tree $1 (side $2), its page against the programs
# of the tree $3, over the files $5..., its runs keyed by $4: one run per
# file (the smoke test's lines for it, less the times and the count of
# reads, which the module's caching changes), and the test's first line and
# status as notes.
smoke_runs() {
	local web=$1 side=$2 programs_tree=$3 label=$4 src status=0
	shift 4
	src=$(cache_value "$web" CMAKE_HOME_DIRECTORY)
	[ -f "$web/miptools.html" ] || fail "$web has no miptools.html"
	[ -f "$src/web/smoke.js" ] || fail "$web: no web/smoke.js in its sources ($src)"
	local log=$scratch/$side.smoke.$label
	NODE_PATH=${NODE_PATH:-/usr/share/nodejs} node "$src/web/smoke.js" "$web/miptools.html" \
		"$programs_tree/bin" "$@" </dev/null >"$log" 2>&1 || status=$?
	sed -E 's/, [0-9]+ ms//g; s/; [0-9]+ reads//' "$log" | awk -v label="$label" '
		function emit() { if (key != "") print key "\t" body; key = "" }
		NR == 1 { print "note: web " label ", first line\t" $0; next }
		/^  / { if (key != "") body = body "\037" $0; else print "note: web " label ", line " NR "\t" $0; next }
		/^smoke test passed$|^[0-9]+ failures$/ { emit(); print "note: web " label ", last line\t" $0; next }
		{ emit(); files++; key = "web " label " #" files ": " $0; body = $0 }
		END { emit() }' >>"$scratch/$side.runs"
	printf 'note: web %s, exit status\t%s\n' "$label" "$status" >>"$scratch/$side.runs"
}

# The page's runs of side $2: its web tree $1 against its own tree $3 and
# against the old tree.
web_side() {
	local web=$1 side=$2 tree=$3
	local -a files=("$source_dir/examples/example.bsp" "$source_dir/examples/example.pak")
	if [ -n "$realdata" ]; then
		while IFS= read -r -d '' f; do files+=("$f"); done \
			< <(find "$realdata" -type f -print0 | sort -z)
	fi
	smoke_runs "$web" "$side" "$tree" "own programs" "${files[@]}"
	# The old page against the old programs, the new page against them too:
	# a new module must answer as the old programs print.
	smoke_runs "$web" "$side" "$old" "the old programs" "${files[@]}"
}

make_fixtures
for side in old new; do
	tree=$old web=$web_old
	[ $side = new ] && tree=$new web=$web_new
	: >"$scratch/$side.runs"
	dump_side "$tree" $side
	process_side "$tree" $side
	[ -n "$web" ] && web_side "$web" $side "$tree"
done

# The runs side by side by key: the count, the ones that differ, and for a
# process run the two outputs' difference. The notes (an input too short for
# any run, dump_runs' exit status) are no runs, but they must agree too. A
# key given twice on one side would hide a run: the comparison fails.
awk -F '\t' -v scratch="$scratch" '
	FNR == NR {
		if ($1 in old) { print "compare_builds: two runs named " $1 > "/dev/stderr"; bad = 1; exit 2 }
		old[$1] = $2; old_out[$1] = $3; keys[++n] = $1; next
	}
	{
		if ($1 in seen) { print "compare_builds: two runs named " $1 > "/dev/stderr"; bad = 1; exit 2 }
		if (!($1 in old)) keys[++n] = $1
		new_val[$1] = $2; new_out[$1] = $3; seen[$1] = 1
	}
	function show(stream, k,    cmd, line) {
		cmd = "diff -a \"" scratch "/old/out/" old_out[k] "." stream "\" \"" scratch "/new/out/" new_out[k] "." stream "\" | head -n 20"
		while ((cmd | getline line) > 0) print "    " stream ": " line
		close(cmd)
	}
	END {
		if (bad) exit 2
		differ = 0
		runs = 0
		for (i = 1; i <= n; i++) {
			k = keys[i]
			note = k ~ /^note: /
			if (!note) runs++
			if ((k in old) && (k in seen) && old[k] == new_val[k]) continue
			if (note) runs++
			differ++
			kk = note ? "notes" : k ~ /^inprocess / ? "in this process" : k ~ /^web / ? "of the page" : "as processes"
			kind[kk]++
			# The first differences in full, and the first three of each
			# kind, then some more by name.
			full = differ <= 20 || kind[kk] <= 3
			if (differ > 220 && !full) continue
			print "differs: " k
			printed++
			if (!full) continue
			o = k in old ? old[k] : "(no such run)"
			w = k in seen ? new_val[k] : "(no such run)"
			gsub("\037", "\n    ", o); gsub("\037", "\n    ", w)
			print "  old: " o
			print "  new: " w
			if (old_out[k] != "" && new_out[k] != "") {
				show("out", k)
				show("err", k)
			}
		}
		if (differ > printed) print "and " differ - printed " more"
		if (differ > 0) {
			line = "differ by kind:"
			split("in this process,as processes,of the page,notes", kinds, ",")
			for (i = 1; i <= 4; i++) line = line " " kinds[i] " " (kinds[i] in kind ? kind[kinds[i]] : 0) (i < 4 ? "," : "")
			print line
		}
		print "compared " runs " runs: " differ " differ"
		exit (differ > 0 ? 1 : 0)
	}' "$scratch/old.runs" "$scratch/new.runs"
