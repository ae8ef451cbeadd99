"""The checker's checksums and the cleaner's output in a real QuakeWorld
server (Debian's mvdsv with ktx).

Every version-29 map of the real-data folder, alone or inside a package, is
checked with mipcheck, cleaned with mipwash (a package in place) and checked
again. Then the original file and the cleaned one are each served, a lone
map as maps/NAME.bsp and a package as pak0.pak, by a server of its own on
the loopback address, and two test clients sign on to each: one with the
checksum that mipcheck printed for the file served, which the server must
let into the game, and a probe with the other file's checksum (or, for a map
that cleaning leaves alone, a wrong one), which the server must drop with
"Map model file does not match". The drop message quotes the server's own
checksums of the file served. They must be those that mipcheck printed: for
the original, the first line of its report on the map; for the cleaned file,
the first line of its report on the cleaned map and the prediction of its
report on the original. The test's own MD4 is a third opinion.

A lone map of the other versions that the server loads (30, BSP2, 2PSB) has
no cleaned file: mipwash refuses it and leaves it as it was, and mipcheck
says so after its checksums. Only the original is served, and the probe
sends a wrong checksum.

Exit status 0 when every row holds, 1 when one does not, 77 (skipped) when
the server, its game directory or the real-data folder is missing. Prints
one table row per map, with its verdict, and writes the same table to the
file given with --table, where CI reads it: the runner keeps only the
start of a passed test's output.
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
TOOL_SECONDS = 60      # one run of mipwash or mipcheck
PORT_ATTEMPTS = 5      # server starts, each on a new port, while the port is taken
# What mvdsv prints before it exits when its port is taken.
PORT_TAKEN_TEXT = "Couldn't allocate server socket"


# ---- map and package files ------------------------------------------------

def map_version(data, offset=0):
    """The version of the map header at offset, or None where the data end
    before the header does."""
    if len(data) < offset + 124:
        return None
    return struct.unpack_from("<i", data, offset)[0]


def is_map29(data, offset=0):
    return map_version(data, offset) == 29


def is_served_map(data, offset=0):
    return map_version(data, offset) in qwclient.SERVED_VERSIONS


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


# ---- mipcheck's reports ---------------------------------------------------

CHECKSUMS = re.compile(r"checksums (-?\d+) (-?\d+)")
CHANGE = re.compile(r'"(.*)" becomes "(.*)"')
PREDICTED = re.compile(r"after cleaning: checksums (-?\d+) (-?\d+) "
                       r"\((\d+) of (\d+) texture headers change\)")
UNCHANGED = "clean: cleaning changes nothing"
REFUSED = "not cleaned: mipwash reports an error for this map"
OTHER_VERSION = re.compile(r"(version 30|BSP2|2PSB) map: mipwash and mipview read version 29 maps only")
# How the line of a map of another version names it, by the version.
VERSION_WORDS = {30: "version 30", 0x32505342: "BSP2", 0x42535032: "2PSB"}


class Report:
    """mipcheck's lines on one map: the first line, for a map of another
    version than 29 the line that says so, the change lines, the last
    line."""

    def __init__(self, lines):
        self.lines = lines
        match = CHECKSUMS.fullmatch(lines[0]) if lines else None
        self.checksums = (int(match.group(1)), int(match.group(2))) if match else None
        body = lines[1:-1]
        other = OTHER_VERSION.fullmatch(body[0]) if body else None
        self.version_words = other.group(1) if other else None
        if other:
            body = body[1:]
        self.changes = [CHANGE.fullmatch(line) for line in body]
        self.last = lines[-1] if len(lines) > 1 else ""
        self.predicted = None  # the checksums after cleaning, where mipcheck tells them
        self.problems = []
        if self.checksums is None:
            self.problems.append("mipcheck's first line is no checksums: %r" % lines[:1])
        if not all(self.changes):
            self.problems.append("mipcheck printed lines that are no changes: %r" % body)
            self.changes = [c for c in self.changes if c]
        predicted = PREDICTED.fullmatch(self.last)
        if predicted:
            self.predicted = (int(predicted.group(1)), int(predicted.group(2)))
            if int(predicted.group(3)) != len(self.changes):
                self.problems.append("mipcheck counts %s changed headers and prints %d changes"
                                     % (predicted.group(3), len(self.changes)))
        elif self.last == UNCHANGED:
            self.predicted = self.checksums
            if self.changes:
                self.problems.append("mipcheck prints changes for a map it calls clean")
        elif self.last != REFUSED or not self.version_words:
            self.problems.append("mipcheck predicts nothing: %r" % self.last)
        if self.version_words and (self.changes or self.last != REFUSED):
            self.problems.append("mipcheck tells changes or a cleaning for a map of another "
                                 "version: %r" % lines)

    def names(self):
        """The names that cleaning changes, as mipcheck prints them cleaned."""
        return [c.group(2) for c in self.changes]


def parse_reports(output, package):
    """mipcheck's reports, by entry name in a package, under None for a lone
    map."""
    lines = output.split("\n")
    if package:
        reports, current = {}, None
        for line in lines:
            found = re.match(r'Found map "(.*?)" (.*)', line)
            if found:
                current = [found.group(2)]
                reports[found.group(1)] = current
            elif current is not None and line:
                current.append(line)
            else:
                current = None  # the empty line after each map
        return {name: Report(report) for name, report in reports.items()}
    start = next((i for i, line in enumerate(lines) if line.startswith("*** Processing ")), None)
    if start is None:
        return {}
    return {None: Report([line for line in lines[start + 1:] if line])}


def run_tool(program, path, problems, stdin=b""):
    """The tool's exit status and output on path."""
    try:
        run = subprocess.run([program, path], input=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=TOOL_SECONDS)
    except subprocess.TimeoutExpired:
        problems.append("%s %s ran longer than %d s" % (os.path.basename(program), path,
                                                         TOOL_SECONDS))
        return None, ""
    return run.returncode, run.stdout.decode("latin-1")


def expect_status(program, path, status, expected, output, problems):
    if status is not None and status != expected:
        problems.append("%s %s exited %d, expected %d:\n%s"
                        % (os.path.basename(program), os.path.basename(path), status,
                           expected, output))


# ---- rows -----------------------------------------------------------------

class Row:
    def __init__(self, source, name, original, cleaned, reports, package=None):
        self.source, self.name = source, name
        self.original, self.cleaned = original, cleaned
        self.version = map_version(original)
        # A map of another version than 29: mipwash refuses it, and there is
        # no cleaned file to serve.
        self.refused = self.version != 29
        # The original and the cleaned package that serve the map.
        self.package = package
        self.report_original, self.report_cleaned = reports
        self.changed = sum(a != b for a, b in zip(original, cleaned))
        self.problems = []
        self.quoted = {"original": None, "cleaned": None}  # the server's checksums
        self.log = []
        self.server_logs = {}

    def served(self, which):
        """The checksums that mipcheck printed for the original or the cleaned
        map."""
        report = self.report_original if which == "original" else self.report_cleaned
        return report.checksums


def check_file(args, path, package_maps, copy, problems):
    """mipcheck, mipwash and mipcheck again on a copy of one file: its bytes
    before and after cleaning and mipcheck's reports on both. package_maps:
    for a package, the number of its .bsp entries and of the version-29 maps
    among them."""
    data = open(path, "rb").read()
    shutil.copyfile(path, copy)
    package = package_maps is not None
    # An entry named as a map that is no version-29 map, or a lone map of
    # another version, is reported by mipwash, and the statuses say so; the
    # maps before it are cleaned all the same.
    broken = package and package_maps[0] != package_maps[1] or not package and not is_map29(data)
    status_before, before = run_tool(args.mipcheck, copy, problems)
    if open(copy, "rb").read() != data:
        problems.append("mipcheck changed the file")
    status, output = run_tool(args.mipwash, copy, problems, b"y\n")
    expect_status(args.mipwash, copy, status, 2 if broken else 0, output, problems)
    cleaned = open(copy, "rb").read()
    if len(cleaned) != len(data):
        problems.append("mipwash changed the size of the file")
    # mipcheck's status tells what mipwash does: 2 where it reports an error,
    # else 1 where it changes a byte, else 0.
    expect_status(args.mipcheck, copy, status_before,
                  2 if broken else 1 if cleaned != data else 0, before, problems)
    status, after = run_tool(args.mipcheck, copy, problems)
    expect_status(args.mipcheck, copy, status, 2 if broken else 0, after, problems)
    return data, cleaned, (parse_reports(before, package), parse_reports(after, package))


def prepare_rows(args, scratch, cache):
    """Checks, copies and cleans the real maps and packages; one Row per map."""
    rows, problems = [], []
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(args.realdata) for f in names)
    for number, path in enumerate(files):
        source = os.path.relpath(path, args.realdata)
        head = open(path, "rb").read(4096)
        folder = os.path.join(scratch, "files", str(number))
        if path.lower().endswith(".bsp") and is_served_map(head):
            os.makedirs(folder)
            name = plain_name(os.path.splitext(os.path.basename(path))[0])
            file_problems = []
            data, cleaned, reports = check_file(
                args, path, None, os.path.join(folder, name + ".bsp"), file_problems)
            row = Row(source, name, data, cleaned, (reports[0].get(None), reports[1].get(None)))
            row.problems += file_problems
            rows.append(row)
        elif path.lower().endswith(".pak"):
            data = open(path, "rb").read()
            entries = [e for e in pak_entries(data) if e[0].lower().endswith(".bsp")]
            maps = [e for e in entries if is_map29(data, e[1])]
            if not maps:
                continue
            os.makedirs(folder)
            copy = os.path.join(folder, "pak0.pak")
            file_problems = []
            data, cleaned, reports = check_file(
                args, path, (len(entries), len(maps)), copy, file_problems)
            problems += ["%s: %s" % (source, p) for p in file_problems]
            for entry, filepos, filelen in maps:
                match = re.fullmatch(r"maps/([A-Za-z0-9_]+)\.bsp", entry)
                if not match:
                    problems.append("%s: %s cannot be served under a plain map name"
                                    % (source, entry))
                    continue
                rows.append(Row("%s: %s" % (source, entry), match.group(1),
                                data[filepos:filepos + filelen],
                                cleaned[filepos:filepos + filelen],
                                (reports[0].get(entry), reports[1].get(entry)),
                                {"original": path, "cleaned": copy}))
    for row in rows:
        check_row(row, cache)
    return rows, problems


def check_refused_row(row, computed):
    """A map of another version: its checksums and the line that names its
    version, and a file that mipwash left as it was."""
    words = VERSION_WORDS.get(row.version)
    for which, report in (("original", row.report_original), ("cleaned", row.report_cleaned)):
        if report.version_words != words:
            row.problems.append("mipcheck names the %s map's version %r, not %r"
                                % (which, report.version_words, words))
    if row.report_original.checksums != computed["original"]:
        row.problems.append("mipcheck's checksums %s differ from those computed here %s"
                            % (row.report_original.checksums, computed["original"]))
    if row.changed or row.report_cleaned.checksums != row.report_original.checksums:
        row.problems.append("mipwash changed %d bytes of a map that it refuses" % row.changed)


def check_row(row, cache):
    """What mipcheck printed against itself, against the bytes that mipwash
    changed and against the checksums computed here."""
    if row.report_original is None or row.report_cleaned is None:
        row.problems.append("mipcheck printed no report on the %s map"
                            % ("original" if row.report_original is None else "cleaned"))
        return
    for which, report in (("original", row.report_original), ("cleaned", row.report_cleaned)):
        row.problems += ["%s: %s" % (which, p) for p in report.problems]
    if row.refused:
        check_refused_row(row, {"original": qwclient.map_checksums(row.original, cache)})
        return
    computed = {"original": qwclient.map_checksums(row.original, cache),
                "cleaned": qwclient.map_checksums(row.cleaned, cache)}
    for which in ("original", "cleaned"):
        if row.served(which) != computed[which]:
            row.problems.append("mipcheck's checksums of the %s map %s differ from those "
                                "computed here %s" % (which, row.served(which), computed[which]))
    if row.report_original.version_words or row.report_cleaned.version_words:
        row.problems.append("mipcheck names another version for a version-29 map")
    if row.report_original.predicted != row.report_cleaned.checksums:
        row.problems.append("mipcheck predicted %s after cleaning and printed %s for the "
                            "cleaned map" % (row.report_original.predicted,
                                             row.report_cleaned.checksums))
    if row.report_cleaned.last != UNCHANGED:
        row.problems.append("the cleaned map is not clean for mipcheck: %r"
                            % row.report_cleaned.last)
    left, dirty = dirty_names(row.cleaned), dirty_names(row.original)
    if left:
        row.problems.append("the cleaned map still has %d unpadded texture names" % left)
    if len(row.report_original.changes) != dirty:
        row.problems.append("mipcheck prints %d changes for a map with %d unpadded names"
                            % (len(row.report_original.changes), dirty))
    if bool(row.changed) != bool(dirty):
        row.problems.append("cleaning changed %d bytes of a map with %d unpadded names"
                            % (row.changed, dirty))
    if row.changed and computed["original"][1] == computed["cleaned"][1]:
        row.problems.append("cleaning changed the map but not its checksum")


# ---- servers --------------------------------------------------------------

_servers = set()
_servers_lock = threading.Lock()
_stopping = threading.Event()  # set when the run ends: no server starts after it


def free_port():
    """A port that was free a moment ago: another process may take it before
    the server binds it, and Server then starts again on another."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


def make_base(folder, row, which, ktx):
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
        shutil.copyfile(row.package[which], os.path.join(base, "id1", "pak0.pak"))
    else:
        os.makedirs(os.path.join(base, "id1", "maps"))
        with open(os.path.join(base, "id1", "maps", row.name + ".bsp"), "wb") as f:
            f.write(row.original if which == "original" else row.cleaned)
    return base


class Server:
    """One server on 127.0.0.1 and a port of its own, its console on a pipe.
    It is told apart from anything else on that port by its host name. A
    server that finds its port taken ends at once, saying so; it is started
    again on another port, a few times at most."""

    def __init__(self, mvdsv, folder, base, name, token, first_port=None):
        self.options = [mvdsv, "-basedir", base, "-game", "ktx", "-ip", "127.0.0.1"]
        self.commands = ["+map", name, "+hostname", token]
        self.folder, self.token = folder, token
        self.ports = []  # every port tried, the last one the server's
        self.lines = []
        self.proc = None
        self.first_port = first_port

    def _start(self, port):
        self.ports.append(port)
        self.lines = []
        with _servers_lock:
            if _stopping.is_set():
                raise RuntimeError("the run was ended")
            self.proc = subprocess.Popen(
                self.options + ["-port", str(port)] + self.commands, cwd=self.folder,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            _servers.add(self.proc)
        self.reader = threading.Thread(target=self._read, args=(self.proc, self.lines),
                                       daemon=True)
        self.reader.start()

    @staticmethod
    def _read(proc, lines):
        for line in proc.stdout:
            lines.append(line.decode("latin-1").rstrip("\n"))

    def start(self, deadline):
        """The server's status once it answers on its port as this server,
        or None."""
        for attempt in range(PORT_ATTEMPTS):
            self._start(self.first_port if attempt == 0 and self.first_port else free_port())
            status = self._wait_ready(min(START_SECONDS, deadline - time.monotonic()))
            if status is not None or self.proc.poll() is None:
                return status
            self.reader.join(QUIT_SECONDS)
            if not any(PORT_TAKEN_TEXT in line for line in self.lines):
                return None
            self._forget()
        return None

    def _wait_ready(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return None
            status = qwclient.server_status(self.ports[-1], 0.2)
            if status and status.get("hostname") == self.token:
                return status
        return None

    @property
    def port(self):
        return self.ports[-1]

    def console(self, text):
        try:
            self.proc.stdin.write(text.encode("latin-1") + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def _forget(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.reader.join(QUIT_SECONDS)
        with _servers_lock:
            _servers.discard(self.proc)

    def stop(self):
        """quit on the console; killed if it has not ended in time."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.console("quit")
            try:
                self.proc.wait(QUIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._forget()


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


def serve(index, row, which, scratch, args, deadline, first_port=None):
    """Serves the original or the cleaned file and signs on the two clients;
    the server's quoted checksums go to row.quoted[which]. Returns the
    server, for the ports it tried."""
    if time.monotonic() >= deadline or _stopping.is_set():
        row.problems.append("%s not served: the run's %d seconds were up or it was ended"
                            % (which, RUN_SECONDS))
        return None
    if row.served("original") is None or row.served("cleaned") is None:
        row.problems.append("%s not served: mipcheck printed no checksums to sign on with"
                            % which)
        return None
    folder = os.path.join(scratch, "run", "%d-%s" % (index, which))
    os.makedirs(folder)
    # Underscores, not hyphens, for the reason plain_name gives.
    server = Server(args.mvdsv, folder, make_base(folder, row, which, args.ktx), row.name,
                    "miptools_engine_%d_%d_%s" % (os.getpid(), index, which), first_port)
    own = row.served(which)[1]
    other = row.served("cleaned" if which == "original" else "original")[1]
    # The probe must be dropped: for a map that cleaning leaves alone it
    # sends a checksum that no file of this row has.
    probe = other if other != own else own ^ 1
    clients, in_game = [], []
    try:
        status = server.start(deadline)
        if status is None:
            row.problems.append("the %s server did not answer on port %s (ports tried: %s)"
                                % (which, server.port, server.ports))
            return server
        if status.get("map") != row.name:
            row.problems.append("the %s server runs map %r" % (which, status.get("map")))
            return server
        client, result = sign_on(row, server.port, own, which, 1001, deadline)
        clients.append(client)
        if result == "begun":
            in_game.append(client.name)
        else:
            row.problems.append("the %s server did not let in the client with mipcheck's "
                                "checksum %d: %s: %s" % (which, own, result,
                                                         drop_message(client) or "no message"))
        # The first client stays in the game, so that the server keeps its map.
        client, result = sign_on(row, server.port, probe, "probe_" + which, 1002, deadline)
        clients.append(client)
        message = drop_message(client)
        if result != "dropped" or not message:
            row.problems.append("the %s server did not drop the probe with checksum %d: %s: %s"
                                % (which, probe, result, message or "no message"))
        else:
            row.quoted[which] = quoted_checksums(row, which, probe, message)
    finally:
        for client in clients:
            client.drop()
            client.close()
        server.stop()
        row.server_logs[which] = server.lines
    # The server's console tells of each player who entered the game.
    for name in in_game:
        if "%s entered the game" % name not in "\n".join(server.lines):
            row.problems.append("the %s server's console does not say that %s entered the game"
                                % (which, name))
    return server


def drop_message(client):
    return next((p for p in client.prints if DROP_TEXT in p), None)


def quoted_checksums(row, which, sent, message):
    """The server's checksums from its drop message, checked against
    mipcheck's."""
    # "Map model file does not match (maps/NAME.bsp), SENT != CHECKSUM/CHECKSUM2."
    match = re.search(re.escape(DROP_TEXT) + r" \((.*?)\), (-?\d+) != (-?\d+)/(-?\d+)", message)
    if not match:
        row.problems.append("drop message not understood: %r" % message)
        return None
    path, server_sent = match.group(1), int(match.group(2))
    quoted = (int(match.group(3)), int(match.group(4)))
    if path != "maps/%s.bsp" % row.name:
        row.problems.append("the %s server checked %s" % (which, path))
    if server_sent != sent:
        row.problems.append("the %s server read %d, the probe sent %d" % (which, server_sent, sent))
    if quoted != row.served(which):
        row.problems.append("the %s server quotes %d/%d, mipcheck printed %s/%s"
                            % ((which,) + quoted + row.served(which)))
    if which == "cleaned" and quoted != row.report_original.predicted:
        row.problems.append("the cleaned server quotes %d/%d, mipcheck predicted %s"
                            % (quoted + (row.report_original.predicted,)))
    return quoted


# ---- the run --------------------------------------------------------------

def skip_reason(mvdsv, ktx, realdata):
    if not os.access(mvdsv, os.X_OK):
        return "mvdsv is not installed (no %s; Debian package mvdsv)" % mvdsv
    if not os.path.exists(os.path.join(ktx, "qwprogs.so")):
        return "ktx is not installed (no game directory %s; Debian package ktx)" % ktx
    if not os.path.isdir(realdata):
        return "the real-data folder %s is absent" % realdata
    return None


def cell(text):
    return text.replace("|", "\\|")


def sums(pair):
    return "%d / %d" % pair if pair else "-"


def verdict(row):
    return "failed (%d problems)" % len(row.problems) if row.problems else "passed"


def table_lines(rows):
    lines = ["| map | file | names that change | mipcheck before | server before "
             "| mipcheck after | server after | verdict |",
             "|---|---|---|---:|---:|---:|---:|---|"]
    for row in rows:
        names = row.report_original.names() if row.report_original else []
        changes = "%d: %s" % (len(names), ", ".join(names)) if names else "0"
        if row.refused:
            changes = "not cleaned: %s map" % VERSION_WORDS.get(row.version, row.version)
        after = row.served("cleaned") if row.report_cleaned and not row.refused else None
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s |"
                     % (row.name, row.source, cell(changes),
                        sums(row.served("original") if row.report_original else None),
                        sums(row.quoted["original"]),
                        sums(after), sums(row.quoted["cleaned"]), verdict(row)))
    return lines


def write_table(path, lines):
    """The run's table and summary, or its reason to skip, for CI to show."""
    if path:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mipwash", required=True)
    parser.add_argument("--mipcheck", required=True)
    parser.add_argument("--realdata", required=True)
    parser.add_argument("--mvdsv", default="/usr/games/mvdsv")
    parser.add_argument("--ktx", default="/usr/share/games/quake/ktx", help="game directory")
    parser.add_argument("--jobs", type=int, default=4, help="servers at a time")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--table", help="file to write the table of checksums to")
    args = parser.parse_args()
    if args.table:
        args.table = os.path.abspath(args.table)
        # No table from an earlier run stays to be taken for this one's.
        if os.path.exists(args.table):
            os.remove(args.table)
    # The folder in the environment at test time wins over the build's; a
    # relative one is taken from the project folder.
    if os.environ.get("MIPTOOLS_REALDATA"):
        project = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        args.realdata = os.path.join(project, os.environ["MIPTOOLS_REALDATA"])
    # The servers run in folders of their own.
    for name in ("mipwash", "mipcheck", "realdata", "mvdsv", "ktx"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    md4_failures = qwclient.md4_failures()
    if md4_failures:
        print("\n".join(md4_failures))
        return 1
    reason = skip_reason(args.mvdsv, args.ktx, args.realdata)
    if reason:
        print("engine test skipped: " + reason)
        write_table(args.table, ["engine test skipped: " + reason])
        return SKIPPED
    for name in ("mipwash", "mipcheck"):
        if not os.access(getattr(args, name), os.X_OK):
            print("no %s at %s" % (name, getattr(args, name)))
            return 1

    def stop_on_signal(signum, frame):
        raise KeyboardInterrupt("signal %d" % signum)

    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop_on_signal)

    started = time.monotonic()
    deadline = started + RUN_SECONDS
    scratch = tempfile.mkdtemp(prefix="miptools-engine-")
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    # The first server starts on a port that this test holds, so that every
    # run shows a server started again on another port.
    taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    taken.bind(("127.0.0.1", 0))
    taken_port = taken.getsockname()[1]
    first_server = None
    rows = []
    try:
        rows, problems = prepare_rows(args, scratch, {})
        futures = {}
        for i, row in enumerate(rows):
            for which in ("original",) if row.refused else ("original", "cleaned"):
                first = taken_port if not futures else None
                futures[pool.submit(serve, i, row, which, scratch, args, deadline, first)] = \
                    (row, first)
        # Every wait of a row ends by the deadline; the margin is for
        # servers that must be killed.
        for future in concurrent.futures.as_completed(
                futures, timeout=deadline + 2 * QUIT_SECONDS + 5 - time.monotonic()):
            row, first = futures[future]
            error = future.exception()
            if error is not None:
                row.problems.append("%s: %s" % (type(error).__name__, error))
            elif first:
                first_server = future.result()
    finally:
        # Also on a signal or a time-out: the rows still running end as soon
        # as their servers are gone.
        kill_all_servers()
        pool.shutdown(wait=True, cancel_futures=True)
        taken.close()
        if args.keep:
            print("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    if not rows:
        problems.append("no version-29 map in %s" % args.realdata)
    elif not any(row.changed for row in rows):
        problems.append("cleaning changed no map, so no client could be told apart")
    summary = []
    if first_server is not None:
        if len(first_server.ports) < 2 or first_server.ports[0] != taken_port:
            problems.append("the first server was not started again after its taken port: "
                            "ports tried %s" % first_server.ports)
        else:
            summary.append("port taken: the first server found port %d taken and started "
                           "again on %d" % (first_server.ports[0], first_server.port))
    elif rows:
        problems.append("the first server did not run")
    failed = [row for row in rows if row.problems]
    summary += problems
    refused = sum(row.refused for row in rows)
    summary.append("%d maps, %d served original and cleaned, %d of other versions served "
                   "original alone, in %.1f s"
                   % (len(rows), len(rows) - refused, refused, time.monotonic() - started))
    summary.append("%d passed, %d failed" % (len(rows) - len(failed), len(failed) + len(problems)))
    table = table_lines(rows) + [""] + summary
    write_table(args.table, table)
    print("\n".join(table[:len(rows) + 2]))
    print()
    for row in failed:
        print("== %s (%s)" % (row.name, row.source))
        for problem in row.problems:
            print("  " + problem)
        print("  client log:\n    " + "\n    ".join(row.log))
        for which, lines in row.server_logs.items():
            print("  %s server log (last 30 lines):\n    " % which + "\n    ".join(lines[-30:]))
    print("\n".join(summary))
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(main())
