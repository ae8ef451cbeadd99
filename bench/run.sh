#!/usr/bin/env bash
# Benchmark of mipview and mipwash against the I/O floor (bench_floor), and of
# mipcheck against its floor (bench_floor_check, which hashes with nettle), on
# generated packages kept in <build dir>/bench-data, and on many small maps
# with one process per map (and mipcheck over them all in one process, where
# its build takes several files). `make bench` runs the table on one package and
# the many-maps workload; `make bench-report` adds the scaling series, the
# console check and the plot, and writes REPORT.md into the results folder.
# This script only runs things: bench_timer times each program against the
# floor, and bench/report.py turns the records left in bench-data/records
# into the tables and the report.
#
# Usage: bench/run.sh <build dir> [report <results dir>]
# Sizes and counts come from the environment:
#   BENCH_MAPS, BENCH_TEXTURES   the package of the table (200 x 500)
#   BENCH_LUMP_BYTES             bytes of the other lumps of each of its maps,
#                                which mipcheck hashes (262144)
#   BENCH_RUNS, BENCH_WARMUP     timed runs of each program after warm-ups (21, 1)
#   BENCH_SERIES_RUNS            timed runs of each per round of the series (7)
#   BENCH_SERIES                 texture counts of the scaling series
#   BENCH_ROUNDS                 rounds over the whole series (3)
#   BENCH_SERIES_SIDE            texture side in the series (16: 1,000,000
#                                64x64 textures would not fit in 2 GiB)
#   BENCH_MAP_ROUNDS             rounds of the many-maps workload, each one
#                                process per map, alternating with the floor (21)
#   BENCH_MAP_COPIES             copies of each map in a round (8)
#   BENCH_REALDATA               the folder of real maps (../shared/realdata
#                                beside the source tree); where it is absent,
#                                maps of the same sizes are generated
#   BENCH_CPU                    processor that the timed runs are bound to with
#                                taskset ("auto": the last one that this
#                                process may run on; empty: none)
# strace, script and gnuplot are used when they are there; their parts are
# skipped with a message otherwise, and so is mipcheck without its floor
# (built only where nettle is installed), and the run of mipcheck over all the
# maps in one process with a build that takes one file at a time. Nothing here
# asserts a timing: the run fails only when a program fails or prints other
# text than the floor.
set -euo pipefail

build=${1:?usage: bench/run.sh <build dir> [report <results dir>]}
mode=${2:-table}
results=${3:-}
maps=${BENCH_MAPS:-200}
textures=${BENCH_TEXTURES:-500}
lump_bytes=${BENCH_LUMP_BYTES:-262144}
runs=${BENCH_RUNS:-21}
series_runs=${BENCH_SERIES_RUNS:-7}
warmup=${BENCH_WARMUP:-1}
rounds=${BENCH_ROUNDS:-3}
series=${BENCH_SERIES:-10000 100000 1000000}
series_side=${BENCH_SERIES_SIDE:-16}
cpu=${BENCH_CPU-auto}
map_rounds=${BENCH_MAP_ROUNDS:-21}
map_copies=${BENCH_MAP_COPIES:-8}

here=$(cd "$(dirname "$0")" && pwd)
realdata=${BENCH_REALDATA:-$here/../../shared/realdata}
bin=$(cd "$build/bin" && pwd)
data="$build/bench-data"
rec="$data/records"
rm -rf "$rec"
mkdir -p "$rec"
data=$(cd "$data" && pwd)
rec=$(cd "$rec" && pwd)
report_args=()
if [ "$mode" = report ]; then
	[ -n "$results" ] || { echo "report needs a results folder" >&2; exit 2; }
	mkdir -p "$results"
	results=$(cd "$results" && pwd)
	report_args=(--results "$results" --series-side "$series_side")
fi
have() { command -v "$1" >/dev/null 2>&1; }
# A run that the scheduler may start on any idle processor is slower and
# varies more on a loaded machine than one that stays on a processor kept busy.
pin=()
if [ "$cpu" = auto ]; then
	# The last of the processors allowed, so that a run under taskset
	# stays within its set.
	cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
fi
if [ -n "$cpu" ] && have taskset; then
	pin=(taskset -c "$cpu")
else
	cpu=
fi
printf 'y\n' >"$data/answer"
load_start=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)

# The programs measured. mipcheck needs its floor, which needs nettle.
tools=(view wash)
if [ ! -x "$bin/mipcheck" ]; then
	echo "bench: mipcheck left out: it is not built in $build"
elif [ ! -x "$bin/bench_floor_check" ]; then
	echo "bench: mipcheck left out: its floor is built only where nettle is installed" \
		"(Debian: nettle-dev)"
else
	tools+=(check)
fi

# The floor's command for a tool, into the array floor, and the timer's
# option for its statuses, into the array status: mipcheck's status tells
# whether cleaning changes the file, and its floor's must be the same.
floor_of() { # view|wash|check
	if [ "$1" = check ]; then
		floor=("$bin/bench_floor_check")
		status=(--same-status)
	else
		floor=("$bin/bench_floor" "$1")
		status=()
	fi
}

# Makes the package <maps> x <textures> of side <side> (with <lump bytes> of
# other lumps per map) unless it is there.
package() { # maps textures side [lump bytes] -> path
	local file="$data/pak-$1x$2-s$3${4:+-l$4}.pak"
	if [ ! -s "$file" ]; then
		"$bin/bench_generate" "$file.tmp" "$1" "$2" "$3" ${4:+"$4"}
		mv "$file.tmp" "$file"
	fi
	echo "$file"
}

# An strace -c summary of one run, when strace is there.
count_calls() { # summary stdin-file command...
	local summary=$1 in=$2
	shift 2
	if have strace; then
		strace -c -f -o "$summary" "$@" <"$in" >/dev/null || true
	fi
}

# Times one program against the floor on one package: the timer's figures go
# to <record>.timer, the program's output to <output>.out. mipwash works on
# the copy work.pak.
measure() { # record output view|wash|check package runs
	local record=$1 output=$2 tool=$3 file=$4 n=$5 floor status
	if [ "$tool" = wash ]; then
		cp "$file" "$data/work.pak"
		file="$data/work.pak"
	fi
	# Dirty pages of earlier runs and copies, written back while the clock
	# runs, would fall on whichever program happens to be running.
	sync
	floor_of "$tool"
	"${pin[@]}" "$bin/bench_timer" "$n" "$warmup" "$data/answer" "$rec/$output.out" \
		"$data/out-floor" "${status[@]}" -- "$bin/mip$tool" "$file" -- "${floor[@]}" "$file" \
		>"$rec/$record.timer"
	if ! cmp -s "$rec/$output.out" "$data/out-floor"; then
		echo "bench: mip$tool and the floor printed different text on $file" >&2
		exit 1
	fi
}

# ---- the table ---------------------------------------------------------------

pak=$(package "$maps" "$textures" 64 "$lump_bytes")
echo "== package: $maps maps x $textures textures of 64x64 and $lump_bytes bytes of other lumps" \
	"each, $(($(wc -c <"$pak") >> 20)) MiB; $runs runs of each after $warmup warm-up," \
	"alternating with the floor"
for tool in "${tools[@]}"; do
	measure "table-$tool" "table-$tool" "$tool" "$pak" "$runs"
	file=$pak
	if [ "$tool" = wash ]; then file="$data/work.pak"; fi
	floor_of "$tool"
	count_calls "$rec/table-$tool.calls" "$data/answer" "$bin/mip$tool" "$file"
	count_calls "$rec/table-$tool.floor-calls" "$data/answer" "${floor[@]}" "$file"
	count_calls "$rec/table-$tool.start-calls" "$data/answer" "$bin/mip$tool"
	if have strace; then
		# mipcheck's status is 1 here: cleaning changes the package.
		strace -c -f -e trace=write -o "$rec/table-$tool.writes" "$bin/mip$tool" "$file" \
			<"$data/answer" >/dev/null || [ "$tool" = check ]
	fi
done

# ---- many maps, one process per map ------------------------------------------

# The maps are the version-29 .bsp files of the real-data folder (the others
# are not maps that the programs read, and the floor does not report errors),
# or, without it, generated maps with the texture counts and file sizes of
# those. Each is copied map_copies times into bench-data/maps, and a round
# runs one process on every copy; mipwash cleans the copies, the warm-up
# round first, so that every timed round writes the same bytes as the floor's.
# mipcheck runs before it, on the maps as they came.
maps_dir="$data/maps"
rm -rf "$maps_dir"
mkdir -p "$maps_dir"
originals=()
if [ -d "$realdata" ]; then
	skipped=0
	while IFS= read -r -d '' f; do
		if [ "$(od -An -tx1 -N4 "$f" | tr -d ' ')" = 1d000000 ]; then
			originals+=("$f")
		else
			skipped=$((skipped + 1))
		fi
	done < <(find "$realdata" -type f -iname '*.bsp' -print0 | sort -z)
	source_text="the ${#originals[@]} version-29 maps of ${BENCH_REALDATA:-../shared/realdata}"
	source_text+=" ($skipped other .bsp files there left out)"
else
	# Texture entries and file size of each real map.
	for shape in 2:23548 5:70388 11:24884 25:879568 82:3233976 83:1520680 23:511556 6:323532 \
		2:12548 3:21776 1:1500 4:295576 64:600988 2:18284; do
		entries=${shape%%:*} size=${shape##*:}
		file="$data/generated-$entries-$size-lumps.bsp"
		[ -s "$file" ] || "$bin/bench_generate" "$file" "$entries" "$size" 16
		originals+=("$file")
	done
	source_text="${#originals[@]} generated maps of the real maps' sizes"
	source_text+=" (${BENCH_REALDATA:-../shared/realdata} is absent)"
fi
[ ${#originals[@]} -gt 0 ] || { echo "bench: no maps for the many-maps workload" >&2; exit 1; }
for ((copy = 1; copy <= map_copies; copy++)); do
	for f in "${originals[@]}"; do
		rel=${f#"$realdata/"}
		rel=${rel#"$data/"}
		dest="$maps_dir/c$copy-${rel//\//-}"
		cp "$f" "$dest"
		chmod u+w "$dest"
		echo "$dest"
	done
done >"$data/maps.list"
map_count=$(wc -l <"$data/maps.list")
copies="$map_copies copies"
[ "$map_copies" != 1 ] || copies="1 copy"
echo "$source_text, $copies of each: $map_count processes a round" >"$rec/maps.source"
echo "== many maps: $(cat "$rec/maps.source");" \
	"$map_rounds rounds of each after $warmup warm-up, alternating with the floor"
# mipcheck over all the maps in one process, against its floor doing the same
# in one process: the banner once, each file's text, the summary line. A
# build that takes one file only prints its usage for two, and is left out
# with a message in maps1-check.skipped.
one_process_check() {
	local listed floor status probe
	mapfile -t listed <"$data/maps.list"
	probe=$("$bin/mipcheck" "${listed[0]}" "${listed[-1]}" </dev/null 2>&1 || true)
	if grep -q '^Usage: ' <<<"$probe"; then
		echo "mipcheck in one process over the maps left out: this build prints its usage" \
			"for two files (it takes one at a time)" | tee "$rec/maps1-check.skipped"
		return
	fi
	floor_of check
	sync
	"${pin[@]}" "$bin/bench_timer" "$map_rounds" "$warmup" "$data/answer" "$rec/maps1-check.out" \
		"$data/out-floor" "${status[@]}" -- "$bin/mipcheck" "${listed[@]}" -- \
		"${floor[@]}" "${listed[@]}" >"$rec/maps1-check.timer"
	if ! cmp -s "$rec/maps1-check.out" "$data/out-floor"; then
		echo "bench: mipcheck and the floor printed different text on the many maps in one" \
			"process" >&2
		exit 1
	fi
	count_calls "$rec/maps1-check.calls" "$data/answer" "$bin/mipcheck" "${listed[@]}"
	count_calls "$rec/maps1-check.floor-calls" "$data/answer" "${floor[@]}" "${listed[@]}"
}

maps_tools=(view)
[ "${tools[2]-}" != check ] || maps_tools+=(check)
maps_tools+=(wash)
for tool in "${maps_tools[@]}"; do
	floor_of "$tool"
	sync
	"${pin[@]}" "$bin/bench_timer" "$map_rounds" "$warmup" "$data/answer" "$rec/maps-$tool.out" \
		"$data/out-floor" "${status[@]}" --each "$data/maps.list" -- "$bin/mip$tool" -- \
		"${floor[@]}" >"$rec/maps-$tool.timer"
	if ! cmp -s "$rec/maps-$tool.out" "$data/out-floor"; then
		echo "bench: mip$tool and the floor printed different text on the many maps" >&2
		exit 1
	fi
	one=$(head -n 1 "$data/maps.list")
	count_calls "$rec/maps-$tool.calls" "$data/answer" "$bin/mip$tool" "$one"
	count_calls "$rec/maps-$tool.floor-calls" "$data/answer" "${floor[@]}" "$one"
	# Before mipwash cleans the copies.
	[ "$tool" != check ] || one_process_check
done

# ---- the console check -------------------------------------------------------

# Writes to standard output when it is a terminal: one run of each program
# on a small package under `script`, traced with strace.
if have script && have strace; then
	small=$(package 3 40 8)
	cp "$small" "$data/console.pak"
	for prog in mipview mipwash; do
		file="$small"; [ "$prog" = mipwash ] && file="$data/console.pak"
		script -qec "strace -f -e trace=write -o '$rec/console-$prog.trace' '$bin/$prog' '$file' \
			<'$data/answer'" /dev/null </dev/null >"$rec/console-$prog.out" ||
			rm -f "$rec/console-$prog.trace"
	done
fi

# ---- the scaling series ------------------------------------------------------

if [ "$mode" = report ]; then
	echo "== scaling series: textures of ${series_side}x${series_side}, in one map and in maps" \
		"of 500; $rounds rounds over all sizes of $series_runs runs each"
	# The points: textures, layout, maps, textures per map. The start-up is a
	# run on a package of one map with one texture.
	configs=("1 start 1 1")
	for n in $series; do
		configs+=("$n one 1 $n")
		if [ "$n" -gt 500 ]; then configs+=("$n many $((n / 500)) 500"); fi
	done
	# Rounds over all sizes, so that a change in the machine's load while the
	# series runs falls on every size alike.
	for ((round = 1; round <= rounds; round++)); do
		for c in "${configs[@]}"; do
			read -r n layout m t <<<"$c"
			spak=$(package "$m" "$t" "$series_side")
			for tool in view wash; do
				point="series-$n-$layout-${m}x$t-$tool"
				measure "$point-r$round" "$point" "$tool" "$spak" "$series_runs"
			done
		done
		echo "   round $round done"
	done
	if have gnuplot; then report_args+=(--plot); fi
fi

python3 "$here/report.py" --records "$rec" --build "$build" --package "$pak" --maps "$maps" \
	--textures "$textures" --lump-bytes "$lump_bytes" --cpu "$cpu" --load "$load_start" \
	"${report_args[@]}"

if [ "$mode" = report ] && have gnuplot; then
	plot_vars="dat='$results/scaling.dat'; out='$results/scaling.png'; runs=$((rounds * series_runs))"
	gnuplot -e "$plot_vars" "$here/plot.gp"
	echo "plot: $results/scaling.png"
fi
