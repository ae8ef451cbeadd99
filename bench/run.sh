#!/usr/bin/env bash
# Benchmark of mipview and mipwash against the I/O floor (bench_floor), on
# generated packages kept in <build dir>/bench-data. `make bench` runs the
# table on one package; `make bench-report` adds the scaling series, the
# console check and the plot, and writes REPORT.md into the results folder.
#
# Usage: bench/run.sh <build dir> [report <results dir>]
# Sizes and counts come from the environment:
#   BENCH_MAPS, BENCH_TEXTURES   the package of the table (200 x 500)
#   BENCH_RUNS, BENCH_WARMUP     timed runs of each program after warm-ups (21, 1)
#   BENCH_SERIES_RUNS            timed runs of each per round of the series (7)
#   BENCH_SERIES                 texture counts of the scaling series
#   BENCH_ROUNDS                 rounds over the whole series (3)
#   BENCH_SERIES_SIDE            texture side in the series (16: 1,000,000
#                                64x64 textures would not fit in 2 GiB)
#   BENCH_CPU                    processor that the timed runs are bound to with
#                                taskset ("auto": the last one; empty: none)
# strace, script and gnuplot are used when they are there; their parts are
# skipped with a message otherwise. Nothing here asserts a timing: the run
# fails only when a program fails or prints other text than the floor.
set -euo pipefail

build=${1:?usage: bench/run.sh <build dir> [report <results dir>]}
mode=${2:-table}
results=${3:-}
maps=${BENCH_MAPS:-200}
textures=${BENCH_TEXTURES:-500}
runs=${BENCH_RUNS:-21}
series_runs=${BENCH_SERIES_RUNS:-7}
warmup=${BENCH_WARMUP:-1}
rounds=${BENCH_ROUNDS:-3}
series=${BENCH_SERIES:-10000 100000 1000000}
series_side=${BENCH_SERIES_SIDE:-16}
cpu=${BENCH_CPU-auto}

bin=$(cd "$build/bin" && pwd)
data="$build/bench-data"
mkdir -p "$data"
data=$(cd "$data" && pwd)
if [ "$mode" = report ]; then
	[ -n "$results" ] || { echo "report needs a results folder" >&2; exit 2; }
	mkdir -p "$results"
	results=$(cd "$results" && pwd)
fi
have() { command -v "$1" >/dev/null 2>&1; }
# A run that the scheduler may start on any idle processor is slower and
# varies more on a loaded machine than one that stays on a processor kept busy.
pin=()
if [ "$cpu" = auto ]; then
	cpu=$(($(nproc) - 1))
fi
if [ -n "$cpu" ] && have taskset; then
	pin=(taskset -c "$cpu")
else
	cpu=
fi
printf 'y\n' >"$data/answer"

pixel_bytes() { # side
	local s=$1 n=0 k
	for k in 1 2 3 4; do n=$((n + s * s)); s=$((s / 2)); done
	echo "$n"
}

# Makes the package <maps> x <textures> of side <side> unless it is there.
package() { # maps textures side -> path
	local file="$data/pak-$1x$2-s$3.pak"
	if [ ! -s "$file" ]; then
		local need=$(( ($1 * $2 * (40 + $(pixel_bytes "$3")) + 4096 * $1) * 2 ))
		local avail
		avail=$(df -Pk "$data" | awk 'NR==2 {printf "%.0f", $4 * 1024}')
		if awk -v a="$avail" -v n="$need" 'BEGIN {exit !(a < n + 2^30)}'; then
			echo "bench: $((need >> 20)) MiB needed in $data, only $((avail >> 20)) MiB free" >&2
			exit 1
		fi
		"$bin/bench_generate" "$file.tmp" "$1" "$2" "$3"
		mv "$file.tmp" "$file"
	fi
	echo "$file"
}

# Total system calls of one run, or "-" without strace.
syscalls() { # stdin-file command...
	local in=$1; shift
	if ! have strace; then echo -; return; fi
	strace -c -f -o "$data/strace.txt" "$@" <"$in" >/dev/null || true
	awk '$NF == "total" {print $4}' "$data/strace.txt"
}

# Times one program against the floor on one package and sets the m_*
# variables: medians, ratio, peak memory, present textures, system calls.
measure() { # view|wash package count|nocount [runs]
	local tool=$1 file=$2 n=${4:-$runs} prog
	if [ "$tool" = view ]; then
		prog=mipview
	else
		prog=mipwash
		cp "$file" "$data/work.pak"
		file="$data/work.pak"
	fi
	# Dirty pages of earlier runs and copies, written back while the clock
	# runs, would fall on whichever program happens to be running.
	sync
	local out
	out=$("${pin[@]}" "$bin/bench_timer" "$n" "$warmup" "$data/answer" "$data/out-a" "$data/out-b" \
		-- "$bin/$prog" "$file" -- "$bin/bench_floor" "$tool" "$file")
	if ! cmp -s "$data/out-a" "$data/out-b"; then
		echo "bench: $prog and the floor printed different text on $file" >&2
		exit 1
	fi
	m_prog=$(awk '$1 == "a_median" {print $2}' <<<"$out")
	m_floor=$(awk '$1 == "b_median" {print $2}' <<<"$out")
	m_ratio=$(awk '$1 == "ratio_median" {print $2}' <<<"$out")
	m_cpu_ratio=$(awk '$1 == "cpu_ratio_median" {print $2}' <<<"$out")
	m_rss=$(awk '$1 == "a_rss_kib" {print $2}' <<<"$out")
	m_floor_rss=$(awk '$1 == "b_rss_kib" {print $2}' <<<"$out")
	m_times=$(awk '$1 == "a_times" {$1 = ""; print}' <<<"$out")
	m_floor_times=$(awk '$1 == "b_times" {$1 = ""; print}' <<<"$out")
	if [ "$tool" = view ]; then
		m_present=$(grep -o 'with [0-9]* textures' "$data/out-a" | awk '{n += $2} END {print n + 0}')
	else
		m_present=$(grep -o '([0-9]* textures)' "$data/out-a" | tr -d '(' | awk '{n += $1} END {print n + 0}')
	fi
	m_out_bytes=$(wc -c <"$data/out-a")
	if [ "$3" = count ]; then
		m_calls=$(syscalls "$data/answer" "$bin/$prog" "$file")
		m_floor_calls=$(syscalls "$data/answer" "$bin/bench_floor" "$tool" "$file")
		m_writes=-
		if have strace; then
			strace -c -f -e trace=write -o "$data/strace.txt" "$bin/$prog" "$file" \
				<"$data/answer" >/dev/null
			m_writes=$(awk '$NF == "total" {print $4}' "$data/strace.txt")
		fi
	fi
}

fmt() { awk -v x="$1" -v f="$2" 'BEGIN {printf f, x}'; }
ms() { awk -v x="$1" 'BEGIN {printf "%.2f", x * 1e3}'; }

# ---- the table ---------------------------------------------------------------

load_start=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
pak=$(package "$maps" "$textures" 64)
echo "== package: $maps maps x $textures textures of 64x64, $(($(wc -c <"$pak") >> 20)) MiB;" \
	"$runs runs of each after $warmup warm-up, alternating with the floor"
rss_limit=$(( 4096 + (44 * textures + 1023) / 1024 ))
table_header="| program | median | floor median | median of ratios | of processor-time ratios | system calls | per present texture | beyond 1 (view) or 2 (wash) per texture and the start-up, per map | stdout writes | peak RSS | RSS limit |"
table_rows=()
verdicts=()
for tool in view wash; do
	measure "$tool" "$pak" count
	k=1; [ "$tool" = wash ] && k=2
	prog=mip$tool
	per=- beyond=-
	if [ "$m_calls" != - ]; then
		per=$(awk -v c="$m_calls" -v p="$m_present" 'BEGIN {printf "%.4f", c / p}')
		start=$(syscalls "$data/answer" "$bin/$prog")
		beyond=$(awk -v c="$m_calls" -v s="$start" -v p="$m_present" -v k="$k" -v m="$maps" \
			'BEGIN {printf "%.2f", (c - s - k * p) / m}')
	fi
	writes=-
	[ "$m_writes" != - ] && writes="$m_writes ($(awk -v b="$m_out_bytes" -v w="$m_writes" \
		'BEGIN {printf "%.0f", b / w}') B each)"
	table_rows+=("| $prog | $(fmt "$m_prog" "%.4f") s | $(fmt "$m_floor" "%.4f") s | $m_ratio | $m_cpu_ratio | $m_calls (floor $m_floor_calls) | $per | $beyond | $writes | $m_rss KiB (floor $m_floor_rss) | $rss_limit KiB |")
	ok_time=$(awk -v r="$m_ratio" 'BEGIN {print (r <= 1.10) ? "met" : "MISSED"}')
	ok_calls=-
	[ "$m_calls" != - ] && ok_calls=$(awk -v b="$beyond" 'BEGIN {print (b <= 10) ? "met" : "MISSED"}')
	ok_rss=$(awk -v r="$m_rss" -v l="$rss_limit" 'BEGIN {print (r <= l) ? "met" : "MISSED"}')
	verdicts+=("- $prog: time ratio <= 1.10: $ok_time; <= $k system calls per present texture plus at most 10 per map: $ok_calls; peak RSS <= $rss_limit KiB: $ok_rss")
	echo "   $prog times: $m_times"
	echo "   floor times: $m_floor_times"
done
echo "$table_header"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table_rows[@]}"
printf '%s\n' "${verdicts[@]}"
[ "$m_calls" = - ] && echo "(strace is not installed: system calls not counted)"

# ---- the console check -------------------------------------------------------

# Writes to standard output when it is a terminal: one run of each program
# on a small package under `script`, traced with strace.
console_lines=()
if have script && have strace; then
	small=$(package 3 40 8)
	cp "$small" "$data/console.pak"
	for prog in mipview mipwash; do
		file="$small"; [ "$prog" = mipwash ] && file="$data/console.pak"
		if ! script -qec "strace -f -e trace=write -o '$data/console.txt' '$bin/$prog' '$file' \
			<'$data/answer'" /dev/null </dev/null >"$data/console.out"; then
			console_lines+=("- $prog: could not be run under script (no terminal to be had?)")
			continue
		fi
		lines=$(tr -d '\r' <"$data/console.out" | wc -l)
		bytes=$(tr -d '\r' <"$data/console.out" | wc -c)
		writes=$(grep -c '^[0-9]* *write(1,' "$data/console.txt" || true)
		single=$(grep -c '^[0-9]* *write(1, "\\n", 1)' "$data/console.txt" || true)
		console_lines+=("- $prog on a terminal (3 maps x 40 textures): $lines lines, $bytes bytes, $writes writes, of which $single write only a line end")
	done
else
	console_lines+=("- console check skipped: needs script and strace")
fi
printf '%s\n' "${console_lines[@]}"

[ "$mode" = report ] || exit 0

# ---- the scaling series ------------------------------------------------------

echo "== scaling series: textures of ${series_side}x${series_side}, in one map and in maps of 500;" \
	"$rounds rounds over all sizes of $series_runs runs each"
median() {
	tr ' ' '\n' | awk NF | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio_median() { # times-a times-b
	paste <(tr ' ' '\n' <<<"$1" | awk NF) <(tr ' ' '\n' <<<"$2" | awk NF) | awk '{print $1 / $2}' | tr '\n' ' ' | median
}
# The configurations: textures, layout, maps, textures per map. The start-up
# is a run on a package of one map with one texture, subtracted in the net
# columns.
configs=("1 start 1 1")
for n in $series; do
	configs+=("$n one 1 $n")
	if [ "$n" -gt 500 ]; then configs+=("$n many $((n / 500)) 500"); fi
done
declare -A acc_prog acc_floor acc_present acc_rss
# Rounds over all sizes, so that a change in the machine's load while the
# series runs falls on every size alike.
for ((round = 1; round <= rounds; round++)); do
	for c in "${configs[@]}"; do
		read -r n layout m t <<<"$c"
		spak=$(package "$m" "$t" "$series_side")
		for tool in view wash; do
			measure "$tool" "$spak" nocount "$series_runs"
			key="$n $layout $tool"
			acc_prog[$key]+=" $m_times"
			acc_floor[$key]+=" $m_floor_times"
			acc_present[$key]=$m_present
			if [ "${acc_rss[$key]:-0}" -lt "$m_rss" ]; then acc_rss[$key]=$m_rss; fi
		done
	done
	echo "   round $round done"
done
dat="$results/scaling.dat"
echo "# textures layout tool present program_s floor_s ratio program_ns_per_texture floor_ns_per_texture program_net_ns floor_net_ns peak_rss_kib" >"$dat"
series_rows=()
for tool in view wash; do
	start_prog=$(median <<<"${acc_prog[1 start $tool]}")
	start_floor=$(median <<<"${acc_floor[1 start $tool]}")
	echo "start-up of mip$tool: $(fmt "$start_prog" "%.6f") s, of its floor: $(fmt "$start_floor" "%.6f") s"
	series_rows+=("| 1 | 1 x 1 (start-up) | mip$tool | $(ms "$start_prog") ms a run | | $(ms "$start_floor") ms a run | | | | |")
done
for c in "${configs[@]}"; do
	read -r n layout m t <<<"$c"
	[ "$layout" = start ] && continue
	for tool in view wash; do
		key="$n $layout $tool"
		p=${acc_present[$key]}
		prog=$(median <<<"${acc_prog[$key]}")
		floor=$(median <<<"${acc_floor[$key]}")
		ratio=$(fmt "$(ratio_median "${acc_prog[$key]}" "${acc_floor[$key]}")" "%.4f")
		sp=$(median <<<"${acc_prog[1 start $tool]}")
		sf=$(median <<<"${acc_floor[1 start $tool]}")
		ns=$(awk -v s="$prog" -v p="$p" 'BEGIN {printf "%.1f", s * 1e9 / p}')
		fns=$(awk -v s="$floor" -v p="$p" 'BEGIN {printf "%.1f", s * 1e9 / p}')
		net=$(awk -v s="$prog" -v z="$sp" -v p="$p" 'BEGIN {printf "%.1f", (s - z) * 1e9 / p}')
		fnet=$(awk -v s="$floor" -v z="$sf" -v p="$p" 'BEGIN {printf "%.1f", (s - z) * 1e9 / p}')
		echo "$n $layout $tool $p $prog $floor $ratio $ns $fns $net $fnet ${acc_rss[$key]}" >>"$dat"
		limit=$(( 4096 + (44 * t + 1023) / 1024 ))
		series_rows+=("| $n | $m x $t | mip$tool | $ns ns | $net ns | $fns ns | $fnet ns | $ratio | ${acc_rss[$key]} KiB | $limit KiB |")
	done
done
series_header="| textures | maps x textures | program | per present texture | net of start-up | floor per texture | floor net | median of ratios | peak RSS | RSS limit |"
echo "$series_header"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${series_rows[@]}"

# Spread of the program's time per texture over the series, per tool and layout.
spread=$(awk '!/^#/ {k = $3 " " $2; v = $8; w = $10
	if (!(k in lo) || v < lo[k]) lo[k] = v
	if (!(k in hi) || v > hi[k]) hi[k] = v
	if (!(k in nlo) || w < nlo[k]) nlo[k] = w
	if (!(k in nhi) || w > nhi[k]) nhi[k] = w}
	END {split("view one,view many,wash one,wash many", keys, ",")
		for (i = 1; i <= 4; i++) {
			k = keys[i]
			if (!(k in lo)) continue
			split(k, part, " ")
			raw = 100 * (hi[k] - lo[k]) / (hi[k] + lo[k])
			net = 100 * (nhi[k] - nlo[k]) / (nhi[k] + nlo[k])
			printf "- mip%s, %s: %.1f to %.1f ns per texture (%.1f%% either side of the middle);", part[1],
				part[2] == "one" ? "one map" : "maps of 500", lo[k], hi[k], raw
			printf " net of start-up %.1f to %.1f ns (%.1f%%); within 20%%: %s, net %s\n", nlo[k], nhi[k], net,
				raw <= 20 ? "met" : "MISSED", net <= 20 ? "met" : "MISSED"
		}}' "$dat")
echo "$spread"

plot_line="(gnuplot is not installed: no plot)"
if have gnuplot; then
	gnuplot -e "dat='$dat'; out='$results/scaling.png'; runs=$((rounds * series_runs))" \
		"$(dirname "$0")/plot.gp"
	plot_line="![time per texture](scaling.png)"
	echo "plot: $results/scaling.png"
else
	echo "$plot_line"
fi

# ---- the report --------------------------------------------------------------

cpu_model=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || echo unknown)
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ {print $2}' "$build/CMakeCache.txt")
{
	echo "# Benchmark: mipview and mipwash against the I/O floor"
	echo
	echo "Run of \`make bench-report\` on $(date -u '+%Y-%m-%d %H:%M UTC'):"
	echo "$(nproc) processors, $cpu_model, Linux $(uname -r), $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) of memory;"
	echo "$("$compiler" --version | head -1), Release build; load average $load_start at the start;"
	if [ -n "$cpu" ]; then echo "timed runs bound to processor $cpu."; else echo "timed runs not bound to a processor."; fi
	echo
	echo "## The package of $maps maps x $textures textures"
	echo
	echo "64x64 mip chains (5,440 pixel bytes behind each 40-byte header), one missing entry"
	echo "in twenty, other entries between the maps; $(($(wc -c <"$pak") >> 20)) MiB. Each program runs"
	echo "$runs times after $warmup warm-up, alternating with the floor; times are wall-clock,"
	echo "process start included; standard output goes to a file. mipwash answers y and"
	echo "works on one copy, which the warm-up has cleaned, so every timed run makes the"
	echo "same writes as the floor's."
	echo
	echo "$table_header"
	echo "|---|---|---|---|---|---|---|---|---|---|---|"
	printf '%s\n' "${table_rows[@]}"
	echo
	printf '%s\n' "${verdicts[@]}"
	echo
	echo "## Standard output on a terminal"
	echo
	printf '%s\n' "${console_lines[@]}"
	echo
	echo "## Scaling series"
	echo
	echo "Textures of ${series_side}x${series_side} ($(pixel_bytes "$series_side") pixel bytes), so that"
	echo "1,000,000 of them fit in a package (64x64 ones would take 5.5 GB, past the"
	echo "format's 2 GiB); in one map, and in maps of 500. Time per present texture is the"
	echo "median run time divided by the present textures; the series ran $rounds times over all"
	echo "sizes, $series_runs runs of each program and of the floor per round, and the medians are"
	echo "taken over all rounds. Data: [scaling.dat](scaling.dat)."
	echo
	echo "$series_header"
	echo "|---|---|---|---|---|---|---|---|---|---|"
	printf '%s\n' "${series_rows[@]}"
	echo
	echo "$spread"
	echo
	echo "$plot_line"
	if [ -f "$(dirname "$0")/notes.md" ]; then
		echo
		cat "$(dirname "$0")/notes.md"
	fi
} >"$results/REPORT.md"
echo "report: $results/REPORT.md"
