#!/usr/bin/env python3
"""Tables of the benchmark, from the records that bench/run.sh leaves.

Each timed measurement is a file <name>.timer (bench_timer's key-value
lines) with the program's output beside it in <name>.out. The package's
measurements are table-view, table-wash and, where mipcheck's floor could be
built, table-check, with strace -c summaries beside them (.calls,
.floor-calls, .start-calls, .writes) when strace was there. The many-maps
workload's rounds are maps-view, maps-wash and maps-check (.timer, .out, and
.calls and .floor-calls of one map), described by maps.source; maps1-check
is mipcheck over all those maps in one process (.timer, .out, .calls and
.floor-calls of one such run), or maps1-check.skipped with the reason why it
was left out.
The console check leaves console-<program>.out and .trace. The series'
measurements are named series-<textures>-<layout>-<maps>x<per map>-<tool>-r<round>.

Prints the package's table, its verdicts and the console lines; with
--results also the scaling series, and writes scaling.dat and REPORT.md
there. Standard library only.
"""

import argparse
import datetime
import os
import platform
import re
import statistics
import subprocess

TOOLS = ("view", "wash", "check")
SERIES_TOOLS = ("view", "wash")
TABLE = ["| program | median | floor median | median of ratios | of processor-time ratios"
         " | system calls | per present texture | beyond 1 (view, check) or 2 (wash) per texture"
         " and the start-up, per map | stdout writes | peak RSS | RSS limit |",
         "|---|---|---|---|---|---|---|---|---|---|---|"]
MAPS = ["| program | ms per map | floor ms per map | median of ratios | of processor-time ratios"
        " | system calls on one map |",
        "|---|---|---|---|---|---|"]
ONE_PROCESS = ["| mipcheck over the maps | ms per map | floor ms per map | median of ratios"
               " | of processor-time ratios | system calls per map |",
               "|---|---|---|---|---|---|"]
SERIES = ["| textures | maps x textures | program | per present texture | net of start-up"
          " | floor per texture | floor net | median of ratios | peak RSS | RSS limit |",
          "|---|---|---|---|---|---|---|---|---|---|"]
DAT_HEADER = ("# textures layout tool present program_s floor_s ratio program_ns_per_texture"
              " floor_ns_per_texture program_net_ns floor_net_ns peak_rss_kib")
SERIES_NAME = re.compile(
    r"series-([0-9]+)-(start|one|many)-([0-9]+)x([0-9]+)-(view|wash)-r([0-9]+)\.timer$")


def read_timer(path):
    """bench_timer's lines: a key, then one value or, for times, a list."""
    values = {}
    with open(path) as f:
        for line in f:
            key, *rest = line.split()
            values[key] = [float(v) for v in rest] if key.endswith("_times") else rest[0]
    return values


def strace_total(path):
    """The calls on the total line of an strace -c summary; None without one."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    raise SystemExit(f"bench: no total line in {path}")


def present_textures(tool, path):
    """The present textures that a run's output reports, summed over its maps."""
    with open(path, "rb") as f:
        out = f.read()
    pattern = rb"with ([0-9]*) textures" if tool == "view" else rb"\(([0-9]*) textures\)"
    return sum(int(n or 0) for n in re.findall(pattern, out))


def measured(a, prefix):
    """The tools that have a record of that kind (table or maps)."""
    return [t for t in TOOLS if os.path.exists(os.path.join(a.records, f"{prefix}-{t}.timer"))]


def rss_limit(textures_per_map):
    """4 MiB and 44 bytes per texture entry of the largest map, in KiB."""
    return 4096 + (44 * textures_per_map + 1023) // 1024


def pixel_bytes(side):
    return sum((side >> k) ** 2 for k in range(4))


def met(ok):
    return "met" if ok else "MISSED"


def shown(count):
    return "-" if count is None else count


def spread_of(values):
    """Percent either side of the middle of the range of the values."""
    return 100 * (max(values) - min(values)) / (max(values) + min(values))


def package_table(a, out):
    rows, verdicts = [], []
    limit = rss_limit(a.textures)
    for tool in measured(a, "table"):
        prog, k = "mip" + tool, 2 if tool == "wash" else 1
        base = os.path.join(a.records, "table-" + tool)
        t = read_timer(base + ".timer")
        # mipcheck runs on the same package as mipview, whose output counts
        # every present texture.
        present = present_textures("view", os.path.join(a.records, "table-view.out")) \
            if tool == "check" else present_textures(tool, base + ".out")
        calls, floor_calls = strace_total(base + ".calls"), strace_total(base + ".floor-calls")
        per = beyond = writes = "-"
        if calls is not None:
            per = f"{calls / present:.4f}"
            beyond = f"{(calls - strace_total(base + '.start-calls') - k * present) / a.maps:.2f}"
            n = strace_total(base + ".writes")
            writes = f"{n} ({os.path.getsize(base + '.out') / n:.0f} B each)"
        rows.append(f"| {prog} | {float(t['a_median']):.4f} s | {float(t['b_median']):.4f} s"
                    f" | {t['ratio_median']} | {t['cpu_ratio_median']}"
                    f" | {shown(calls)} (floor {shown(floor_calls)}) | {per} | {beyond} | {writes}"
                    f" | {t['a_rss_kib']} KiB (floor {t['b_rss_kib']})"
                    f" | {'-' if tool == 'check' else f'{limit} KiB'} |")
        if tool == "check":
            # Its other calls per map are the reads of the lumps, 64 KiB each.
            verdicts.append(f"- {prog}: time ratio <= 1.05: {met(float(t['ratio_median']) <= 1.05)}")
        else:
            verdicts.append(
                f"- {prog}: time ratio <= 1.10: {met(float(t['ratio_median']) <= 1.10)};"
                f" <= {k} system calls per present texture plus at most 10 per map:"
                f" {'-' if calls is None else met(float(beyond) <= 10)};"
                f" peak RSS <= {limit} KiB: {met(int(t['a_rss_kib']) <= limit)}")
        print(f"   {prog} times: " + " ".join(f"{v:.6f}" for v in t["a_times"]))
        print("   floor times: " + " ".join(f"{v:.6f}" for v in t["b_times"]))
    out["runs"], out["warmups"] = len(t["a_times"]), t["warmups"]
    out["table"], out["verdicts"] = TABLE + rows, verdicts
    print("\n".join(TABLE + rows + verdicts))
    if calls is None:
        print("(strace is not installed: system calls not counted)")


def many_maps(a, out):
    """One process per map: rounds of the program and of the floor, each
    round's time the sum of its processes' times."""
    with open(os.path.join(a.records, "maps.source")) as f:
        source = f.read().strip()
    rows, verdicts = [], []
    for tool in measured(a, "maps"):
        prog = "mip" + tool
        base = os.path.join(a.records, "maps-" + tool)
        t = read_timer(base + ".timer")
        n = int(t["processes"])
        calls, floor_calls = strace_total(base + ".calls"), strace_total(base + ".floor-calls")
        rows.append(f"| {prog} | {float(t['a_median']) * 1e3 / n:.3f} ms"
                    f" | {float(t['b_median']) * 1e3 / n:.3f} ms | {t['ratio_median']}"
                    f" | {t['cpu_ratio_median']} | {shown(calls)} (floor {shown(floor_calls)}) |")
        if tool != "check":
            verdicts.append(f"- {prog}: per process <= 1.05 times the floor:"
                            f" {met(float(t['ratio_median']) <= 1.05)}")
        print(f"   {prog} rounds (s): " + " ".join(f"{v:.4f}" for v in t["a_times"]))
        print("   floor rounds (s): " + " ".join(f"{v:.4f}" for v in t["b_times"]))
    out["maps_source"], out["maps_rounds"] = source, len(t["a_times"])
    out["maps_warmups"] = t["warmups"]
    out["maps"], out["maps_verdicts"] = MAPS + rows, verdicts
    print(f"many maps: {source}")
    print("\n".join(MAPS + rows + verdicts))


def one_process(a, out):
    """mipcheck over all the maps in one process against the same maps in a
    process each (the rows of maps-check), and both against the floor doing
    the same. The system calls per map are those of a whole run divided by
    its maps; for the process a map, those of the run on the first map."""
    skipped = os.path.join(a.records, "maps1-check.skipped")
    many_base = os.path.join(a.records, "maps-check")
    one_base = os.path.join(a.records, "maps1-check")
    if os.path.exists(skipped):
        with open(skipped) as f:
            lines = ["- " + f.read().strip()]
    elif not os.path.exists(one_base + ".timer") or not os.path.exists(many_base + ".timer"):
        lines = ["- mipcheck in one process over the maps not measured: mipcheck is not"]
    else:
        lines = []
    if lines:
        out["one_process"] = lines
        print("\n".join(lines))
        return
    many, one = read_timer(many_base + ".timer"), read_timer(one_base + ".timer")
    n = int(many["processes"])
    rows = []
    for name, t, base, per in (("a process each", many, many_base, 1),
                               ("one process", one, one_base, n)):
        calls = strace_total(base + ".calls")
        floor_calls = strace_total(base + ".floor-calls")
        shown_calls = "-" if calls is None else \
            f"{calls / per:.1f} (floor {'-' if floor_calls is None else f'{floor_calls / per:.1f}'})"
        rows.append(f"| {name} | {float(t['a_median']) * 1e3 / n:.3f} ms"
                    f" | {float(t['b_median']) * 1e3 / n:.3f} ms | {t['ratio_median']}"
                    f" | {t['cpu_ratio_median']} | {shown_calls} |")
        print(f"   mipcheck, {name}, rounds (s): " + " ".join(f"{v:.4f}" for v in t["a_times"]))
        print("   floor rounds (s): " + " ".join(f"{v:.4f}" for v in t["b_times"]))
    share = float(one["a_median"]) / float(many["a_median"])
    floor_share = float(one["b_median"]) / float(many["b_median"])
    saved = (float(many["a_median"]) - float(one["a_median"])) * 1e3 / n
    lines = [f"- one process should cost far less than {n}: mipcheck's one process takes"
             f" {share:.3f} of the time of its process each ({saved:.3f} ms less per map),"
             f" the floor's {floor_share:.3f}"]
    out["one_process"] = ONE_PROCESS + rows + [""] + lines
    print("\n".join(ONE_PROCESS + rows + lines))


def libraries(a):
    """The shared libraries that each measured program names (NEEDED), from
    objdump -p; empty when objdump is not there."""
    lines = []
    for prog in ("mipview", "mipwash", "mipcheck", "bench_floor", "bench_floor_check"):
        path = os.path.join(a.build, "bin", prog)
        if not os.path.exists(path):
            continue
        try:
            dump = subprocess.run(["objdump", "-p", path],
                                  capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return []
        needed = re.findall(r"^\s*NEEDED\s+(\S+)", dump, re.M)
        lines.append(f"- {prog}: {', '.join(needed) if needed else 'none (static)'}")
    return lines


def console_check(a, out):
    """Lines, bytes and writes of each program's run on a terminal."""
    lines = []
    for prog in ("mipview", "mipwash"):
        base = os.path.join(a.records, "console-" + prog)
        if not os.path.exists(base + ".out"):
            lines = ["- console check skipped: needs script and strace"]
            break
        if not os.path.exists(base + ".trace"):
            lines.append(f"- {prog}: could not be run under script (no terminal to be had?)")
            continue
        with open(base + ".out", "rb") as f:
            text = f.read().replace(b"\r", b"")
        with open(base + ".trace", errors="replace") as f:
            trace = f.read().splitlines()
        writes = sum(1 for t in trace if re.match(r"[0-9]* *write\(1,", t))
        single = sum(1 for t in trace if re.match(r'[0-9]* *write\(1, "\\n", 1\)', t))
        ends = text.count(b"\n")
        lines.append(f"- {prog} on a terminal (3 maps x 40 textures): {ends} lines, {len(text)}"
                     f" bytes, {writes} writes, of which {single} write only a line end")
    out["console"] = lines
    print("\n".join(lines))


def scaling_series(a, out):
    """Medians over all rounds of each point, net of the start-up (a run on
    one map of one texture); scaling.dat, the table and the spread."""
    points, rounds = {}, set()
    for f in sorted(os.listdir(a.records)):
        m = SERIES_NAME.match(f)
        if m:
            n, layout, maps, per_map, tool, r = m.groups()
            points.setdefault((layout, int(n), int(maps), int(per_map), tool), []).append(f)
            rounds.add(r)
    order = {"start": 0, "one": 1, "many": 2}
    acc = {}
    for key in sorted(points, key=lambda k: (k[0] != "start", k[1], order[k[0]], k[4])):
        layout, n, maps, per_map, tool = key
        runs = [read_timer(os.path.join(a.records, f)) for f in points[key]]
        s = {"prog": [v for t in runs for v in t["a_times"]],
             "floor": [v for t in runs for v in t["b_times"]],
             "rss": max(int(t["a_rss_kib"]) for t in runs), "maps": maps, "per_map": per_map,
             "present": present_textures(
                 tool, os.path.join(a.records, f"series-{n}-{layout}-{maps}x{per_map}-{tool}.out"))}
        s["median"] = statistics.median(s["prog"]), statistics.median(s["floor"])
        s["ratio"] = statistics.median(x / y for x, y in zip(s["prog"], s["floor"]))
        acc[layout, n, tool] = s
    out["rounds"], out["series_runs"] = len(rounds), len(runs[0]["a_times"])

    rows, dat, spread = [], [DAT_HEADER], {}
    for tool in SERIES_TOOLS:
        prog, floor = acc["start", 1, tool]["median"]
        print(f"start-up of mip{tool}: {prog:.6f} s, of its floor: {floor:.6f} s")
        rows.append(f"| 1 | 1 x 1 (start-up) | mip{tool} | {prog * 1e3:.2f} ms a run |"
                    f" | {floor * 1e3:.2f} ms a run | | | | |")
    for (layout, n, tool), s in acc.items():
        if layout == "start":
            continue
        p, (prog, floor), start = s["present"], s["median"], acc["start", 1, tool]["median"]
        ns, fns = prog * 1e9 / p, floor * 1e9 / p
        net, fnet = (prog - start[0]) * 1e9 / p, (floor - start[1]) * 1e9 / p
        dat.append(f"{n} {layout} {tool} {p} {prog:.6f} {floor:.6f} {s['ratio']:.4f}"
                   f" {ns:.1f} {fns:.1f} {net:.1f} {fnet:.1f} {s['rss']}")
        rows.append(f"| {n} | {s['maps']} x {s['per_map']} | mip{tool} | {ns:.1f} ns"
                    f" | {net:.1f} ns | {fns:.1f} ns | {fnet:.1f} ns | {s['ratio']:.4f}"
                    f" | {s['rss']} KiB | {rss_limit(s['per_map'])} KiB |")
        spread.setdefault((tool, layout), []).append((round(ns, 1), round(net, 1)))
    with open(os.path.join(a.results, "scaling.dat"), "w") as f:
        f.write("\n".join(dat) + "\n")

    # How far the time per texture strays over the sizes, per tool and layout.
    lines = []
    for tool, layout in (("view", "one"), ("view", "many"), ("wash", "one"), ("wash", "many")):
        if (tool, layout) not in spread:
            continue
        raw, net = zip(*spread[tool, layout])
        r, q = spread_of(raw), spread_of(net)
        lines.append(f"- mip{tool}, {'one map' if layout == 'one' else 'maps of 500'}:"
                     f" {min(raw):.1f} to {max(raw):.1f} ns per texture ({r:.1f}% either side"
                     f" of the middle); net of start-up {min(net):.1f} to {max(net):.1f} ns"
                     f" ({q:.1f}%); within 20%: {met(r <= 20)}, net {met(q <= 20)}")
    out["series"], out["spread"] = SERIES + rows, lines
    print("\n".join(SERIES + rows + lines))


def machine(a):
    """The report's lines on the machine, the compiler and the load."""
    def first(path, pattern, default="unknown"):
        try:
            with open(path) as f:
                for line in f:
                    m = re.match(pattern, line)
                    if m:
                        return m.group(1)
        except OSError:
            pass
        return default
    model = first("/proc/cpuinfo", r"model name\s*: (.*)")
    memory = int(first("/proc/meminfo", r"MemTotal:\s*([0-9]+)", "0")) / 1048576
    compiler = first(os.path.join(a.build, "CMakeCache.txt"), r"CMAKE_CXX_COMPILER:[^=]*=(.*)")
    version = subprocess.run([compiler, "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    when = a.when or datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return [f"Run of `make bench-report` on {when}:",
            f"{len(os.sched_getaffinity(0))} of {os.cpu_count()} processors open to the run,"
            f" {model}, Linux {platform.release()}, {memory:.0f} GiB of memory;",
            f"{version}, Release build; load average {a.load} at the start;",
            f"timed runs bound to processor {a.cpu}." if a.cpu
            else "timed runs not bound to a processor."]


def write_report(a, out):
    side = a.series_side
    plot = "![time per texture](scaling.png)" if a.plot else "(gnuplot is not installed: no plot)"
    if not a.plot:
        print(plot)
    check = ["mipcheck is measured against its own floor, which makes the same record reads,",
             "reads lumps 1 to 14 in chunks of 1 MiB and hashes them with nettle's MD4, the",
             "changed lumps twice; both exit with status 1 (cleaning changes every map)."] \
        if "check" in measured(a, "table") else \
        ["mipcheck is not measured: it, or its floor (which needs nettle, Debian's",
         "nettle-dev), was not built."]
    text = ["# Benchmark: mipview, mipwash and mipcheck against the I/O floors", ""] + \
        machine(a) + [
        "", f"## The package of {a.maps} maps x {a.textures} textures", "",
        "64x64 mip chains (5,440 pixel bytes behind each 40-byte header), one missing entry",
        f"in twenty, {a.lump_bytes:,} bytes of other lumps per map (shared out as in a real"
        " map, pseudo-random),",
        f"other entries between the maps; {os.path.getsize(a.package) >> 20} MiB."
        " Each program runs",
        f"{out['runs']} times after {out['warmups']} warm-up, alternating with the floor;"
        " times are wall-clock,",
        "process start included; standard output goes to a file. mipwash answers y and",
        "works on one copy, which the warm-up has cleaned, so every timed run makes the",
        "same writes as the floor's."] + check + [""] + out["table"] + [""] + out["verdicts"] + [
        "", "## Many maps, one process per map", "",
        f"Maps: {out['maps_source']}. A round runs one process of the program, or of the",
        "floor, per map, one after the other; the program's and the floor's rounds alternate,",
        f"{out['maps_rounds']} of each after {out['maps_warmups']} warm-up round each. A round's"
        " time is the sum of its",
        "processes' times, each from the spawn until wait4 returns; ms per map is the median",
        "round divided by its processes, and the ratios are medians of the pairwise ratios of",
        "rounds. System calls are those of one run on the first map, start-up included."] + (
        ["mipcheck runs before mipwash, on the maps as they came, and exits as its floor",
         "does on each."] if "check" in measured(a, "maps") else []) + [
        ""] + out["maps"] + [
        ""] + out["maps_verdicts"] + [
        "", "## mipcheck over the many maps in one process", "",
        "The same maps, all on one command line of mipcheck, which prints the banner once,",
        "each file's text and a summary line, against the floor doing the same in one",
        "process; beside it, the row of a process each from the table above. Its ratios",
        "are the medians of the pairwise ratios of rounds, each round one process; the",
        "shares are ratios of the medians of the two measurements.", ""] + \
        out["one_process"] + [
        "", "Shared libraries that the measured programs load (NEEDED):", ""] + (
        out["libraries"] or ["- (objdump is not installed)"]) + [
        "", "## Standard output on a terminal", ""] + out["console"] + [
        "", "## Scaling series", "",
        f"Textures of {side}x{side} ({pixel_bytes(side)} pixel bytes), so that",
        "1,000,000 of them fit in a package (64x64 ones would take 5.5 GB, past the",
        "format's 2 GiB); in one map, and in maps of 500. Time per present texture is the",
        f"median run time divided by the present textures; the series ran {out['rounds']}"
        " times over all",
        f"sizes, {out['series_runs']} runs of each program and of the floor per round, and"
        " the medians are",
        "taken over all rounds. Data: [scaling.dat](scaling.dat).", ""] + out["series"] + [
        ""] + out["spread"] + ["", plot]
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes.md")
    if os.path.exists(notes):
        with open(notes) as f:
            text += ["", f.read().rstrip("\n")]
    path = os.path.join(a.results, "REPORT.md")
    with open(path, "w") as f:
        f.write("\n".join(text) + "\n")
    print("report: " + path)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--records", required=True, help="the folder of the records")
    p.add_argument("--build", required=True, help="the build folder (for the compiler's name)")
    p.add_argument("--package", required=True, help="the package of the table")
    p.add_argument("--maps", type=int, required=True, help="maps in that package")
    p.add_argument("--textures", type=int, required=True, help="textures per map in it")
    p.add_argument("--lump-bytes", type=int, default=0, help="other lumps' bytes per map in it")
    p.add_argument("--cpu", default="", help="the processor that the timed runs were bound to")
    p.add_argument("--load", default="unknown", help="the load average at the start")
    p.add_argument("--results", help="with the series: the folder of scaling.dat and REPORT.md")
    p.add_argument("--series-side", type=int, default=16, help="texture side in the series")
    p.add_argument("--plot", action="store_true", help="scaling.png is drawn from scaling.dat")
    p.add_argument("--when", help="the time of the run, when the report is made again later")
    a = p.parse_args()
    out = {}
    package_table(a, out)
    many_maps(a, out)
    one_process(a, out)
    out["libraries"] = libraries(a)
    print("\n".join(["NEEDED:"] + out["libraries"]))
    console_check(a, out)
    if a.results:
        scaling_series(a, out)
        write_report(a, out)


if __name__ == "__main__":
    main()
