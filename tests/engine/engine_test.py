"""The cleaner's output in a real QuakeWorld server (Debian's mvdsv with ktx).

For every version-29 map of the real-data folder, cleaned alone, and for the
version-29 maps of each package there, the package cleaned in place and
served as pak0.pak, a server of its own loads the cleaned file on the
loopback address, and two test clients sign on: one with the cleaned file's
checksum, which the server must let into the game, and one with the
original file's, which the server must drop with "Map model file does not
match" exactly when cleaning changed the map's bytes. The drop message also
states the server's own checksums, which must be those computed here.

Exit status 0 when every row holds, 1 when one does not, 77 (skipped) when
the server, its game directory or the real-data folder is missing. Prints
one table row per map.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing is written beside the sources
import qwclient  # noqa: E402

SKIPPED = 77
DROP_TEXT = "Map model file does not match"

RUN_SECONDS = 240      # the whole run; rows not started by then fail
START_SECONDS = 20     # a server's first answer on its port
SIGN_ON_SECONDS = 20   # one client's sign-on
QUIT_SECONDS = 5       # a server's own end after quit, before it is killed


# ---- map and package files ------------------------------------------------

def is_map29(data, offset=0):
    return len(data) >= offset + 124 and struct.unpack_from("<i", data, offset)[0] == 29


def pak_entries(data):
    """(name, filepos, filelen) of each directory entry of a package, as far
    as the directory lies in the file."""
    if len(data) < 12 or data[:4] != b"PACK":
        return []
    dirofs, dirlen = struct.unpack_from("<ii", data, 4)
    entries = []
    for i in range(max(dirlen, 0) // 64):
        raw = data[dirofs + 64 * i:dirofs + 64 * (i + 1)]
        if len(raw) < 64:
            break
        name = raw[:56].split(b"\0", 1)[0].decode("latin-1")
        filepos, filelen = struct.unpack_from("<ii", raw, 56)
        entries.append((name, filepos, filelen))
    return entries


def dirty_names(bsp):
    """Present texture names that hold a non-zero byte after their end or
    fill their whole field."""
    lump, = struct.unpack_from("<i", bsp, 20)
    count, = struct.unpack_from("<i", bsp, lump)
    dirty = 0
    for i in range(count):
        offset, = struct.unpack_from("<i", bsp, lump + 4 + 4 * i)
        if offset == -1:
            continue
        name = bsp[lump + offset:lump + offset + 16]
        end = name.find(b"\0")
        if end < 0 or any(name[end:]):
            dirty += 1
    return dirty


def plain_name(stem):
    # The server's command line takes a hyphen inside a word for the start of
    # an option ("+map example-bsp29" looks for maps/example.bsp), so maps
    # are copied and served under a name of letters, digits and underscores.
    return re.sub(r"[^A-Za-z0-9_]", "_", stem)


class Row:
    def __init__(self, source, name, original, cleaned, package=None):
        self.source, self.name = source, name
        self.original, self.cleaned = original, cleaned
        self.package = package  # the cleaned package that serves the map
        self.changed = sum(a != b for a, b in zip(original, cleaned))
        self.problems = []
        self.cleaned_client = self.original_client = "not run"
        self.log = []


def clean(mipwash, path, expected_status, problems):
    before = os.path.getsize(path)
    run = subprocess.run([mipwash, path], input=b"y\n", stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=60)
    if run.returncode != expected_status:
        problems.append("mipwash %s exited %d, expected %d:\n%s"
                        % (os.path.basename(path), run.returncode, expected_status,
                           run.stdout.decode("latin-1")))
    if os.path.getsize(path) != before:
        problems.append("mipwash changed the size of %s" % path)


def prepare_rows(mipwash, realdata, scratch, cache):
    """Copies and cleans the real maps and packages; one Row per map."""
    rows, problems = [], []
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(realdata) for f in names)
    for number, path in enumerate(files):
        source = os.path.relpath(path, realdata)
        data = open(path, "rb").read()
        folder = os.path.join(scratch, "files", str(number))
        if path.lower().endswith(".bsp") and is_map29(data):
            os.makedirs(folder)
            name = plain_name(os.path.splitext(os.path.basename(path))[0])
            copy = os.path.join(folder, name + ".bsp")
            shutil.copyfile(path, copy)
            clean(mipwash, copy, 0, problems)
            rows.append(Row(source, name, data, open(copy, "rb").read()))
        elif path.lower().endswith(".pak"):
            entries = [e for e in pak_entries(data) if e[0].lower().endswith(".bsp")]
            maps = [e for e in entries if is_map29(data, e[1])]
            if not maps:
                continue
            os.makedirs(folder)
            copy = os.path.join(folder, "pak0.pak")
            shutil.copyfile(path, copy)
            # An entry named as a map that is none is reported, and the
            # cleaner's status says so; the maps beside it are cleaned all the same.
            clean(mipwash, copy, 0 if len(maps) == len(entries) else 2, problems)
            cleaned = open(copy, "rb").read()
            for entry, filepos, filelen in maps:
                match = re.fullmatch(r"maps/([A-Za-z0-9_]+)\.bsp", entry)
                if not match:
                    problems.append("%s: %s cannot be served under a plain map name"
                                    % (source, entry))
                    continue
                rows.append(Row("%s: %s" % (source, entry), match.group(1),
                                data[filepos:filepos + filelen],
                                cleaned[filepos:filepos + filelen], copy))
    for row in rows:
        row.checksums_original = qwclient.map_checksums(row.original, cache)
        row.checksums_cleaned = qwclient.map_checksums(row.cleaned, cache)
        left, dirty = dirty_names(row.cleaned), dirty_names(row.original)
        if left:
            row.problems.append("the cleaned map still has %d unpadded texture names" % left)
        if bool(row.changed) != bool(dirty):
            row.problems.append("cleaning changed %d bytes of a map with %d unpadded names"
                                % (row.changed, dirty))
        if row.changed and row.checksums_original[1] == row.checksums_cleaned[1]:
            row.problems.append("cleaning changed the map but not its checksum")
    return rows, problems


# ---- servers --------------------------------------------------------------

_servers = set()
_servers_lock = threading.Lock()
_stopping = threading.Event()  # set when the run ends: no server starts after it


def free_port():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


def make_base(folder, row, ktx):
    base = os.path.join(folder, "base")
    game = os.path.join(base, "ktx")
    shutil.copytree(ktx, game, symlinks=True)
    # The game library stays a link, to where the package's relative link points.
    os.remove(os.path.join(game, "qwprogs.so"))
    os.symlink(os.path.realpath(os.path.join(ktx, "qwprogs.so")), os.path.join(game, "qwprogs.so"))
    # The game returns to its home map when the last player leaves; that is
    # the map under test here.
    cfg = os.path.join(game, "ktx.cfg")
    text = open(cfg, encoding="latin-1").read()
    text, count = re.subn(r"(?m)^(\s*set\s+k_defmap\s+)\S+", r"\g<1>" + row.name, text)
    if count != 1:
        raise RuntimeError("ktx.cfg has %d k_defmap lines, not one" % count)
    open(cfg, "w", encoding="latin-1").write(text)
    if row.package:
        os.makedirs(os.path.join(base, "id1"))
        shutil.copyfile(row.package, os.path.join(base, "id1", "pak0.pak"))
    else:
        os.makedirs(os.path.join(base, "id1", "maps"))
        with open(os.path.join(base, "id1", "maps", row.name + ".bsp"), "wb") as f:
            f.write(row.cleaned)
    return base


class Server:
    """One server on 127.0.0.1 and a port of its own, its console on a pipe.
    It is told apart from anything else on that port by its host name."""

    def __init__(self, mvdsv, folder, base, name, token):
        self.port = free_port()
        self.token = token
        self.lines = []
        with _servers_lock:
            if _stopping.is_set():
                raise RuntimeError("the run was ended")
            self.proc = subprocess.Popen(
                [mvdsv, "-basedir", base, "-game", "ktx", "-ip", "127.0.0.1",
                 "-port", str(self.port), "+map", name, "+hostname", token],
                cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT)
            _servers.add(self.proc)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.decode("latin-1").rstrip("\n"))

    def wait_ready(self, seconds):
        """The server's status once it answers on its port as this server."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return None
            status = qwclient.server_status(self.port, 0.2)
            if status and status.get("hostname") == self.token:
                return status
        return None

    def console(self, text):
        try:
            self.proc.stdin.write(text.encode("latin-1") + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def stop(self):
        """quit on the console; killed if it has not ended in time."""
        if self.proc.poll() is None:
            self.console("quit")
            try:
                self.proc.wait(QUIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.reader.join(QUIT_SECONDS)
        with _servers_lock:
            _servers.discard(self.proc)


def kill_all_servers():
    with _servers_lock:
        _stopping.set()
        procs = list(_servers)
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def sign_on(row, port, checksum2, name, qport, deadline):
    client = qwclient.Client(port, checksum2, name, qport, row.log, abort=_stopping.is_set)
    try:
        end = min(deadline, time.monotonic() + SIGN_ON_SECONDS)
        if not client.connect(end):
            return client, "not connected"
        return client, client.sign_on(end)
    except qwclient.ProtocolError as e:
        row.log.append("%s: %s" % (name, e))
        return client, "protocol error"


def run_row(index, row, scratch, args, deadline):
    if time.monotonic() >= deadline or _stopping.is_set():
        row.problems.append("not run: the run's %d seconds were up or it was ended" % RUN_SECONDS)
        return
    folder = os.path.join(scratch, "run", str(index))
    os.makedirs(folder)
    # Underscores, not hyphens, for the reason plain_name gives.
    server = Server(args.mvdsv, folder, make_base(folder, row, args.ktx), row.name,
                    "miptools_engine_%d_%d" % (os.getpid(), index))
    clients, in_game = [], []
    try:
        status = server.wait_ready(min(START_SECONDS, deadline - time.monotonic()))
        if status is None:
            row.problems.append("the server did not answer on port %d" % server.port)
            return
        if status.get("map") != row.name:
            row.problems.append("the server runs map %r" % status.get("map"))
            return
        client, result = sign_on(row, server.port, row.checksums_cleaned[1], "cleaned", 1001,
                                 deadline)
        clients.append(client)
        if result == "begun":
            in_game.append(client.name)
        row.cleaned_client = ("accepted, entered the game" if result == "begun"
                              else "%s: %s" % (result, drop_message(client) or "no message"))
        if result != "begun":
            row.problems.append("the client with the cleaned file's checksum: " + row.cleaned_client)
        # The first client stays in the game, so that the server keeps its map.
        client, result = sign_on(row, server.port, row.checksums_original[1], "original",
                                 1002, deadline)
        clients.append(client)
        message = drop_message(client)
        if result == "begun":
            in_game.append(client.name)
            row.original_client = "accepted, entered the game"
        elif result == "dropped" and message:
            row.original_client = "dropped: " + DROP_TEXT
        else:
            row.original_client = "%s: %s" % (result, message or "no message")
        expected = "dropped: " + DROP_TEXT if row.changed else "accepted, entered the game"
        if row.original_client != expected:
            row.problems.append("the client with the original file's checksum: %s, expected %s"
                                % (row.original_client, expected))
        if message:
            check_drop_message(row, message)
    finally:
        for client in clients:
            client.drop()
            client.close()
        server.stop()
        row.server_log = server.lines
    # The server's console tells of each player who entered the game.
    for name in in_game:
        if "%s entered the game" % name not in "\n".join(row.server_log):
            row.problems.append("the server's console does not say that %s entered the game" % name)


def drop_message(client):
    return next((p for p in client.prints if DROP_TEXT in p), None)


def check_drop_message(row, message):
    # "Map model file does not match (maps/NAME.bsp), SENT != CHECKSUM/CHECKSUM2."
    match = re.search(re.escape(DROP_TEXT) + r" \((.*?)\), (-?\d+) != (-?\d+)/(-?\d+)", message)
    if not match:
        row.problems.append("drop message not understood: %r" % message)
        return
    path, sent, server_sums = match.group(1), int(match.group(2)), (int(match.group(3)),
                                                                    int(match.group(4)))
    if path != "maps/%s.bsp" % row.name:
        row.problems.append("the server checked %s" % path)
    if sent != row.checksums_original[1]:
        row.problems.append("the server read %d, the client sent %d"
                            % (sent, row.checksums_original[1]))
    if server_sums != row.checksums_cleaned:
        row.problems.append("the server's checksums %d/%d differ from those computed here %d/%d"
                            % (server_sums + row.checksums_cleaned))


# ---- the run --------------------------------------------------------------

def skip_reason(mvdsv, ktx, realdata):
    if not os.access(mvdsv, os.X_OK):
        return "mvdsv is not installed (no %s; Debian package mvdsv)" % mvdsv
    if not os.path.exists(os.path.join(ktx, "qwprogs.so")):
        return "ktx is not installed (no game directory %s; Debian package ktx)" % ktx
    if not os.path.isdir(realdata):
        return "the real-data folder %s is absent" % realdata
    return None


def print_table(rows):
    print("| map | file | bytes changed | checksum2 original | checksum2 cleaned "
          "| client with the cleaned file | client with the original file |")
    print("|---|---|---:|---:|---:|---|---|")
    for row in rows:
        print("| %s | %s | %d | %d | %d | %s | %s |"
              % (row.name, row.source, row.changed, row.checksums_original[1],
                 row.checksums_cleaned[1], row.cleaned_client, row.original_client))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mipwash", required=True)
    parser.add_argument("--realdata", required=True)
    parser.add_argument("--mvdsv", default="/usr/games/mvdsv")
    parser.add_argument("--ktx", default="/usr/share/games/quake/ktx", help="game directory")
    parser.add_argument("--jobs", type=int, default=4, help="servers at a time")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    # The folder in the environment at test time wins over the build's; a
    # relative one is taken from the project folder.
    if os.environ.get("MIPTOOLS_REALDATA"):
        project = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        args.realdata = os.path.join(project, os.environ["MIPTOOLS_REALDATA"])
    # The servers run in folders of their own.
    for name in ("mipwash", "realdata", "mvdsv", "ktx"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    md4_failures = qwclient.md4_failures()
    if md4_failures:
        print("\n".join(md4_failures))
        return 1
    reason = skip_reason(args.mvdsv, args.ktx, args.realdata)
    if reason:
        print("engine test skipped: " + reason)
        return SKIPPED
    if not os.access(args.mipwash, os.X_OK):
        print("no cleaner at %s" % args.mipwash)
        return 1

    def stop_on_signal(signum, frame):
        raise KeyboardInterrupt("signal %d" % signum)

    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop_on_signal)

    started = time.monotonic()
    deadline = started + RUN_SECONDS
    scratch = tempfile.mkdtemp(prefix="miptools-engine-")
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    try:
        rows, problems = prepare_rows(args.mipwash, args.realdata, scratch, {})
        futures = {pool.submit(run_row, i, row, scratch, args, deadline): row
                   for i, row in enumerate(rows)}
        # Every wait of a row ends by the deadline; the margin is for
        # servers that must be killed.
        for future in concurrent.futures.as_completed(
                futures, timeout=deadline + 2 * QUIT_SECONDS + 5 - time.monotonic()):
            error = future.exception()
            if error is not None:
                futures[future].problems.append("%s: %s" % (type(error).__name__, error))
    finally:
        # Also on a signal or a time-out: the rows still running end as soon
        # as their servers are gone.
        kill_all_servers()
        pool.shutdown(wait=True, cancel_futures=True)
        if args.keep:
            print("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    if not rows:
        problems.append("no version-29 map in %s" % args.realdata)
    elif not any(row.changed for row in rows):
        problems.append("cleaning changed no map, so no client could be told apart")
    failed = [row for row in rows if row.problems]
    print_table(rows)
    print()
    for row in failed:
        print("== %s (%s)" % (row.name, row.source))
        for problem in row.problems:
            print("  " + problem)
        print("  client log:\n    " + "\n    ".join(row.log))
        print("  server log (last 30 lines):\n    "
              + "\n    ".join(getattr(row, "server_log", [])[-30:]))
    for problem in problems:
        print(problem)
    print("%d maps in %.1f s" % (len(rows), time.monotonic() - started))
    print("%d passed, %d failed" % (len(rows) - len(failed), len(failed) + len(problems)))
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
