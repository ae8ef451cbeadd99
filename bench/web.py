#!/usr/bin/python3
"""Web benchmark: the page (miptools.html in headless Chromium, through
selenium) against the native programs on the same files.

For each file, the page's times run from the moment the file is given (the
#files input's change) to every map's table and checksums shown, and to the
cleaned copy's download ready; the native times are one mipcheck --json run,
and one mipcheck run followed by one mipwash run on a fresh copy (the copy
not timed). Each is the median of BENCH_WEB_RUNS runs (3), the page opened
afresh for each, in a tab of its own. The goals: a large package shown
within 2x mipcheck and its download within 3x mipcheck plus mipwash, a
small one shown within 2.5x the floor. Beside them, the floor: the
browser reading the file once in a worker and doing nothing with it, from
the file given. A page that checks every byte of the file cannot be faster
than that. Beside the times, the page's thread: its
longest task and its count of tasks over 50 ms (Chromium's Long Tasks API)
from the file given to the last map shown, medians of the runs; the goal
is no task over 100 ms. Last, how long after the last map shown every map
held its place by its own height (laid out once in the page's idle time).

    /usr/bin/python3 bench/web.py [file...]

Without files: ../shared/realdata/Ademan-LibreQuake/librequake-maps.pak and
the benchmark's package of the table (200 maps x 500 textures, 64x64, with
262,144 bytes of other lumps per map), made in build-bench/bench-data by
bench_generate (`make bench-build` first) when it is not there yet.
Where things are: MIPTOOLS_PAGE (the built page), MIPTOOLS_BIN (the native
programs, build-bench/bin or build/bin), MIPTOOLS_REALDATA, BENCH_BUILD.
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import page_driver  # noqa: E402

ROOT = page_driver.ROOT
RUNS = int(os.environ.get("BENCH_WEB_RUNS", "3"))
BENCH_BUILD = os.path.join(ROOT, os.environ.get("BENCH_BUILD", "build-bench"))


def native_bin():
    for folder in (os.environ.get("MIPTOOLS_BIN"), os.path.join(BENCH_BUILD, "bin"), os.path.join(ROOT, "build", "bin")):
        if folder and os.access(os.path.join(folder, "mipcheck"), os.X_OK):
            return folder
    sys.exit("no native programs: make bench-build (or make programs), or set MIPTOOLS_BIN")


def default_files():
    files = []
    realdata = page_driver.realdata()
    if realdata:
        files.append(os.path.join(realdata, "Ademan-LibreQuake", "librequake-maps.pak"))
    else:
        print("real maps absent (../shared/realdata or MIPTOOLS_REALDATA): librequake-maps.pak left out")
    generator = os.path.join(BENCH_BUILD, "bin", "bench_generate")
    big = os.path.join(BENCH_BUILD, "bench-data", "pak-200x500-s64-l262144.pak")
    if not os.path.isfile(big):
        if not os.access(generator, os.X_OK):
            print("no %s and no bench_generate: make bench-build first; the large package left out" % os.path.relpath(big, ROOT))
            return files
        os.makedirs(os.path.dirname(big), exist_ok=True)
        subprocess.run([generator, big + ".tmp", "200", "500", "64", "262144"], check=True)
        os.replace(big + ".tmp", big)
    files.append(big)
    return files


def timed(command, stdin=None):
    started = time.perf_counter()
    subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def native_times(bin_dir, path, scratch):
    """Medians of mipcheck --json, and of mipcheck then mipwash on a fresh copy (answered yes)."""
    check, both = [], []
    copy = os.path.join(scratch, os.path.basename(path))
    yes = os.path.join(scratch, "yes")
    with open(yes, "wb") as f:
        f.write(b"y\n")
    digest = None
    for _ in range(RUNS):
        check.append(timed([os.path.join(bin_dir, "mipcheck"), "--json", path]))
        shutil.copyfile(path, copy)
        with open(yes, "rb") as answer:
            both.append(timed([os.path.join(bin_dir, "mipcheck"), path]) +
                        timed([os.path.join(bin_dir, "mipwash"), copy], stdin=answer))
        with open(copy, "rb") as f:
            digest = hashlib.file_digest(f, "sha256").hexdigest()
        os.remove(copy)
    return statistics.median(check), statistics.median(both), digest


# The floor under the page's times: the browser reading every byte of the
# file once, in a worker as the page does (32 MiB pieces, 8 at a time), and
# nothing else. It runs from the file given to the last byte read.
READ_ALONE = """
const input = document.createElement('input');
input.type = 'file';
input.id = 'bench-read';
document.body.appendChild(input);
const code = 'onmessage = async (e) => { const f = e.data, B = 32 << 20; let next = 0, bytes = 0;' +
  ' async function lane() { while (next < f.size) { const at = next; next += B;' +
  ' const n = (await f.slice(at, Math.min(f.size, at + B)).arrayBuffer()).byteLength; bytes += n; } }' +
  ' await Promise.all([0, 1, 2, 3, 4, 5, 6, 7].map(lane)); postMessage(bytes); };';
const worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
window.benchRead = null;
input.addEventListener('change', () => {
  const given = performance.now();
  worker.onmessage = (e) => { window.benchRead = { seconds: (performance.now() - given) / 1000, bytes: e.data }; };
  worker.postMessage(input.files[0]);
});
"""


def read_alone(page, path):
    """Median of the browser's time to read the file once, in a worker, from the file given."""
    took = []
    for _ in range(RUNS):
        page.open_fresh()
        page.js(READ_ALONE)
        page.give([path], into="bench-read")
        end = time.monotonic() + 900
        got = None
        while not got:
            if time.monotonic() > end:
                sys.exit("%s: the browser did not read the file in 900 s" % path)
            time.sleep(0.01)
            got = page.js("return window.benchRead")
        if got["bytes"] != os.path.getsize(path):
            sys.exit("%s: the browser read %d bytes of %d" % (path, got["bytes"], os.path.getsize(path)))
        took.append(got["seconds"])
    return statistics.median(took)


# The page's thread's long tasks (Chromium's Long Tasks API: 50 ms or more),
# kept from the moment this runs.
LONG_TASKS = """
window.benchLong = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.benchLong.push([e.startTime, e.duration]);
}).observe({ type: 'longtask' });
"""


def wait_settled(page, timeout):
    """The page's times for its one file once it is checked, cleaned and every
    map holds its place (what wait_done waits for, without reading the page).
    A page that sets no stamp settled (an older one) is taken as settled when
    a look, once a second, finds every map marked so."""
    end = time.monotonic() + timeout
    look = 0
    while True:
        # A look that walks the page's elements (a million for the large
        # package) would take the page's thread from the check it times.
        state, t = page.js("return [document.body.dataset.state, window.miptoolsTimes]")
        if state == "idle" and t and "shown" in t[0] and page.js(
                "return document.querySelectorAll('section.file[data-done]').length") == 1:
            if t[0].get("settled"):
                return t[0]
            look += 1
            if look % 20 == 0:
                left, now = page.js("return [document.querySelectorAll('.map:not([data-settled])').length, performance.now()]")
                if not left:
                    return dict(t[0], settled=now)
        if time.monotonic() > end:
            sys.exit("the page did not show and settle the file in %d s" % timeout)
        time.sleep(0.05)


def page_times(page, path):
    """Medians of the page's times, of its longest task and count of tasks
    over 50 ms from the file given to the last map shown, and of the time
    from the last map shown to every map settled; its last run's reads from
    the file, and its download's digest."""
    shown, ready, longest, over, settled = [], [], [], [], []
    for _ in range(RUNS):
        page.open_fresh()
        page.js(LONG_TASKS)
        page.give([path])
        t = wait_settled(page, 900)
        settled.append((t["settled"] - t["shown"]) / 1000)
        shown.append((t["shown"] - t["given"]) / 1000)
        ready.append((t["ready"] - t["given"]) / 1000)
        tasks = [d for start, d in page.js("return window.benchLong") if t["given"] <= start + d and start <= t["shown"]]
        longest.append(max(tasks, default=0))
        over.append(sum(1 for d in tasks if d > 50))
    reads = (t.get("checkReads") or {}, t.get("washReads") or {})
    return (statistics.median(shown), statistics.median(ready), statistics.median(longest), statistics.median(over),
            statistics.median(settled), reads, page.download_digest(0))


def main():
    page_file = page_driver.page_path()
    if not page_file:
        sys.exit("no built page: build the web preset, or set MIPTOOLS_PAGE")
    bin_dir = native_bin()
    files = sys.argv[1:] or default_files()
    scratch = tempfile.mkdtemp(prefix="web-bench-", dir=os.path.join(BENCH_BUILD, "bench-data")
                               if os.path.isdir(os.path.join(BENCH_BUILD, "bench-data")) else None)
    page = page_driver.Page(page_file)
    rows = []
    try:
        for path in files:
            native_check, native_both, native_digest = native_times(bin_dir, path, scratch)
            shown, ready, longest, over, settled, reads, page_digest = page_times(page, path)
            alone = read_alone(page, path)
            if page_digest is None:
                with open(path, "rb") as f:
                    page_digest = hashlib.file_digest(f, "sha256").hexdigest()
            if page_digest != native_digest:
                sys.exit("%s: the page's cleaned copy differs from mipwash's" % path)
            rows.append({"name": os.path.basename(path), "mib": os.path.getsize(path) / 2**20, "check": native_check,
                         "shown": shown, "both": native_both, "ready": ready, "reads": reads, "alone": alone,
                         "longest": longest, "over": over, "settled": settled})
    finally:
        page.quit()
        shutil.rmtree(scratch, ignore_errors=True)
    print("median of %d runs; page: headless Chromium, from the file given" % RUNS)
    print("| file | MiB | native mipcheck | page: maps shown | ratio | native mipcheck + mipwash | page: download ready | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %s | %.1f | %.3f s | %.3f s | %.1fx | %.3f s | %.3f s | %.1fx |" % (
            r["name"], r["mib"], r["check"], r["shown"], r["shown"] / r["check"], r["both"], r["ready"], r["ready"] / r["both"]))
    print()
    print("the floor: the browser reading the file once and doing nothing else, against native mipcheck and the page")
    print("| file | page: read alone | ratio to native mipcheck | page: maps shown, to the floor |")
    print("|---|---:|---:|---:|")
    for r in rows:
        print("| %s | %.3f s | %.1fx | %.1fx |" % (r["name"], r["alone"], r["alone"] / r["check"], r["shown"] / r["alone"]))
    print()
    print("the page's thread from the file given to the last map shown: its longest task and the tasks over 50 ms;")
    print("then the time from the last map shown to every map settled")
    print("| file | longest task | tasks over 50 ms | settled after |")
    print("|---|---:|---:|---:|")
    for r in rows:
        print("| %s | %.0f ms | %g | %.1f s |" % (r["name"], r["longest"], r["over"], r["settled"]))
    print()
    print("what the page's worker read from the file (last run): calls, MB")
    print("| file | check: calls | check: MB | wash: calls | wash: MB |")
    print("|---|---:|---:|---:|---:|")
    for r in rows:
        check, wash = r["reads"]
        print("| %s | %s | %.1f | %s | %.1f |" % (r["name"], check.get("calls", "?"), check.get("bytes", 0) / 1e6,
                                                 wash.get("calls", "?"), wash.get("bytes", 0) / 1e6))


if __name__ == "__main__":
    main()
