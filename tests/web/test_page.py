#!/usr/bin/python3
"""Browser tests of miptools.html: headless Chromium through selenium, the page
opened from file://, files given through the #files input. What the page shows
is compared with the native programs on the same files. Firefox runs twice:
its --screenshot of the page, and the examples given to the page through
Marionette (tests/web/firefox.py).

Run with Debian's python (python3-selenium, chromium, chromium-driver):
    /usr/bin/python3 tests/web/test_page.py [-v] [TestPage.test_name]

Where things are (environment, else the default beside the source tree):
    MIPTOOLS_PAGE      the built page (the newest build-web*/**/miptools.html)
    MIPTOOLS_BIN       the native programs (build/bin)
    MIPTOOLS_SEEDS     the fuzz seeds (build/fuzz/seeds)
    MIPTOOLS_REALDATA  the real maps (../shared/realdata)
Each test that lacks what it needs is skipped, saying what is missing.
"""
import base64
import glob
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bsp_records  # noqa: E402
import firefox  # noqa: E402
import page_driver  # noqa: E402

ROOT = page_driver.ROOT
BIN = os.environ.get("MIPTOOLS_BIN", os.path.join(ROOT, "build", "bin"))
SEEDS = os.environ.get("MIPTOOLS_SEEDS", os.path.join(ROOT, "build", "fuzz", "seeds"))
REALDATA = page_driver.realdata()
PAGE = page_driver.page_path()
EXAMPLES = [os.path.join(ROOT, "examples", "example.bsp"), os.path.join(ROOT, "examples", "example.pak")]


def esc(raw):
    """Bytes (a latin-1 str or bytes) escaped as mipcheck's change lines escape them."""
    if isinstance(raw, str):
        raw = raw.encode("latin-1")
    out = []
    for c in raw:
        if c == 0:
            out.append("\\0")
        elif c == 0x5C:
            out.append("\\\\")
        elif c == 0x22:
            out.append('\\"')
        elif c < 0x20 or c == 0x7F or c >= 0x80:
            out.append("\\x%02x" % c)
        else:
            out.append(chr(c))
    return "".join(out)


def game_part(escaped):
    """An escaped field up to its first zero byte: the name the game reads."""
    tokens = re.findall(r'\\x[0-9a-f]{2}|\\[0\\"]|.', escaped, re.S)
    return "".join(tokens[: tokens.index("\\0")] if "\\0" in tokens else tokens)


def tool(name):
    return os.path.join(BIN, name)


def have_programs():
    return all(os.access(tool(t), os.X_OK) for t in ("mipview", "mipwash", "mipcheck"))


def mipcheck_json(path):
    run = subprocess.run([tool("mipcheck"), "--json", path], capture_output=True)
    lines = [json.loads(l) for l in run.stdout.decode("latin-1").splitlines() if l.strip()]
    return run.returncode, lines


def mipcheck_version_lines(path):
    """The line of each map that mipwash and mipview do not read, in mipcheck's text."""
    out = subprocess.run([tool("mipcheck"), path], capture_output=True).stdout.decode("latin-1")
    return re.findall(r"^(?:BSP2|2PSB|version 30) map: .*$", out, re.M)


# The maps that mipview refuses and mipcheck reads, by their JSON version.
OTHER_VERSIONS = ("30", "BSP2", "2PSB")
# Why a texture has no picture, as the page says it, by the tests' reader's word.
WHY = {"external": "in an external texture file", "not stored": "not stored in this map",
       "size": "width or height is not between 1 and 4096", "lump": "pixels lie outside the texture lump",
       "file": "pixels lie beyond the end of the file"}


def mipcheck_last_lines(path):
    """The last line of each map in mipcheck's text, which tells what cleaning does."""
    out = subprocess.run([tool("mipcheck"), path], capture_output=True).stdout.decode("latin-1")
    return re.findall(r"^(?:after cleaning: |not cleaned: |clean: ).*$", out, re.M)


def bsp_with_pictures(textures):
    """A map of version 29 whose texture lump holds the textures given as
    (16-byte name field, width, height, pixel function of x and y), each
    with its four mip levels."""
    heads, blobs, at = [], [], 4 + 4 * len(textures)
    for field, w, h, pixel in textures:
        levels = [bytes(pixel(x << k, y << k) & 255 for y in range(h >> k) for x in range(w >> k)) for k in range(4)]
        offsets, o = [], 40
        for level in levels:
            offsets.append(o)
            o += len(level)
        heads.append(at)
        blobs.append(field + struct.pack("<2I4I", w, h, *offsets) + b"".join(levels))
        at += len(blobs[-1])
    lump = struct.pack("<i", len(textures)) + struct.pack("<%di" % len(heads), *heads) + b"".join(blobs)
    header = struct.pack("<i", 29)
    for k in range(15):
        header += struct.pack("<ii", 124, len(lump) if k == 2 else 0)
    return header + lump


def mipview_maps(path):
    """mipview's listing: per map its entry (None for a lone map), entry and
    texture counts (None where it printed an error) and texture lines."""
    out = subprocess.run([tool("mipview"), path], capture_output=True).stdout.decode("latin-1")
    maps = []
    for line in out.split("\n"):
        m = re.match(r'^Found map "(.*)" (\d+) texture entries with (\d+) textures$', line)
        if m:
            maps.append({"entry": m.group(1), "entries": int(m.group(2)), "textures": int(m.group(3)), "lines": []})
            continue
        m = re.match(r'^Found map "(.*)" ', line)
        if m:
            maps.append({"entry": m.group(1), "entries": None, "lines": []})
            continue
        m = re.match(r"^(\d+) texture entries with (\d+) textures$", line)
        if m:
            maps.append({"entry": None, "entries": int(m.group(1)), "textures": int(m.group(2)), "lines": []})
            continue
        m = re.match(r'^"(.*)"\s+(-?\d+)\s+(-?\d+)$', line)
        if m and maps:
            maps[-1]["lines"].append((m.group(1).rstrip(" "), int(m.group(2)), int(m.group(3))))
    return maps


def mipwash_copy(path, folder):
    """The bytes of a copy of path after a native mipwash (answered yes), and its status."""
    copy = os.path.join(folder, "wash-" + os.path.basename(path))
    shutil.copyfile(path, copy)
    run = subprocess.run([tool("mipwash"), copy], input=b"y\n", capture_output=True)
    with open(copy, "rb") as f:
        data = f.read()
    os.remove(copy)
    return run.returncode, data


def png_is_blank(path):
    """True when the PNG's pixels take fewer than 8 distinct byte values."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return True
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return len(set(zlib.decompress(idat))) < 8


def png_pixels(data):
    """Width, height and the RGB of each pixel, row by row, of an 8-bit RGB or
    RGBA PNG (the tests' own reader: every filter type undone)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    n = 3 if colour == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * n, [], bytearray(w * n)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            b, c = prev[i], prev[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * n:x * n + 3]) for x in range(w)])
        prev = line
    return w, h, rows


# At the window's width: whether the page scrolls sideways, and each cell of
# the tables (and each term of a map's facts) whose box is narrower than its
# longest word (a name field's cell: than 16 characters, a full field).
NARROW = r"""
const probe = document.createElement('span');
probe.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap';
document.body.appendChild(probe);
const narrow = [];
const cells = document.querySelectorAll('#summary th, #summary td, table.textures th, table.textures tr:nth-child(-n+20) td, .facts dt, .facts dd');
for (const c of cells) {
  if (!c.getClientRects().length) continue;
  const st = getComputedStyle(c);
  probe.style.font = st.font;
  const name = c.closest('tr.texture') && (c.cellIndex === 1 || c.cellIndex === 5);
  const words = name ? ['x'.repeat(16)] : c.textContent.split(/\s+/).filter(Boolean);
  let longest = 0, word = '';
  for (const w of words) { probe.textContent = w; if (probe.getBoundingClientRect().width > longest) { longest = probe.getBoundingClientRect().width; word = w; } }
  const inner = c.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
  if (inner + 0.5 < longest) narrow.push([c.tagName, word, inner, longest]);
}
probe.remove();
return {sideways: document.documentElement.scrollWidth > window.innerWidth, width: window.innerWidth, narrow};
"""

# The focus ring of each control, focused in turn: whether it matches
# :focus-visible, the ring's style and width, and its colour's contrast
# with the background behind it (the first ancestor that has one).
FOCUS = r"""
const rgb = (c) => (c.match(/[\d.]+/g) || []).map(Number);
const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
const behind = (e) => { for (let p = e.parentElement; p; p = p.parentElement) { const c = rgb(getComputedStyle(p).backgroundColor);
  if (c.length === 3 || (c.length === 4 && c[3] > 0)) return c.slice(0, 3); } return [255, 255, 255]; };
return arguments[0].map((sel) => {
  const e = document.querySelector(sel);
  if (!e) return [sel, null];
  e.focus();
  const ring = sel === '#files' || sel === '#folder' ? e.nextElementSibling : e;
  const st = getComputedStyle(ring);
  return [sel, document.activeElement === e && e.matches(':focus-visible'), st.outlineStyle, parseFloat(st.outlineWidth),
          ratio(rgb(st.outlineColor), behind(ring))];
});
"""
CONTROLS = ["#files", "#folder", "#clear", "input.filter", "input.only-changes", "input.only-unpictured", "select.sort",
            "#summary button.narrow", "#summary tr.summary-map a", "#summary a.save", "#cleaned-all",
            ".map button.view", ".map input.tile-size", ".map a.pngs", ".map button.tile", "section.file a.cleaned"]


def own_colours(a, b):
    """768 bytes of a palette of the tests' own: colour i is ((a * i) % 256, ...)."""
    return bytes((a * i + b * k) % 256 for i in range(256) for k in range(3))


def other_version_maps(write):
    """Maps that mipview refuses, built here: a version-30 map whose stored
    textures carry palettes of their own (two good, one of 255 colours, one
    cut off by the lump's end), one in an external texture file and an entry
    of offset -1; a BSP2 map; a package of a 2PSB map and a version-29 map.
    Returns their paths (written by write(name, bytes)) and the palettes."""
    pattern = lambda x, y: (16 * x + 3 * y) % 256
    palettes = [own_colours(37, 11), own_colours(201, 90)]
    hl = bytearray(bsp_records.build_map(30, [
        {"field": b"brick\0old" + bytes(7), "width": 16, "height": 16, "pixel": pattern, "colours": palettes[0]},
        {"field": b"sky".ljust(16, b"\0"), "width": 32, "height": 8, "pixel": lambda x, y: 8 * x + y, "colours": palettes[1]},
        {"field": b"outside".ljust(16, b"\0"), "width": 16, "height": 16},
        {"missing": True},
        {"field": b"counted".ljust(16, b"\0"), "width": 8, "height": 8, "pixel": pattern, "colours": palettes[0], "count": 255},
        {"field": b"cut".ljust(16, b"\0"), "width": 8, "height": 8, "pixel": pattern, "colours": palettes[0]},
    ]))
    lump_len = 4 + 8 * bsp_records.TEXTURES + 4
    struct.pack_into("<i", hl, lump_len, len(hl) - bsp_records.HEADER - 400)
    bsp2 = bsp_records.build_map(0x32505342, [
        {"field": b"wall".ljust(16, b"\0"), "width": 16, "height": 16, "pixel": pattern},
        {"field": b"+0lamp\0junk" + bytes(5), "width": 8, "height": 8, "pixel": lambda x, y: 200 + x},
        {"field": b"gone".ljust(16, b"\0"), "width": 64, "height": 64},
    ])
    rmq = bsp_records.build_map(0x42535032, [
        {"field": b"floor".ljust(16, b"\0"), "width": 8, "height": 16, "pixel": pattern},
        {"missing": True},
    ])
    v29 = bsp_with_pictures([(b"old\0stale" + bytes(7), 8, 8, pattern)])
    return [write("hl30.bsp", bytes(hl)), write("big2.bsp", bsp2),
            write("mixed.pak", pak([("maps/rmq.bsp", rmq), ("maps/q1.bsp", v29)]))], palettes


def canvas_rgb(js, selector):
    """The RGB of every pixel of the canvas in the element of selector, row by
    row, with the canvas's width and height (js: a driver's script runner)."""
    return js("""const c = document.querySelector(arguments[0]).querySelector('canvas');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, out = [];
        for (let i = 0; i < d.length; i += 4) out.push([d[i], d[i + 1], d[i + 2]]);
        return [c.width, c.height, out];""", selector)


def through(data, pos, w, h, colours):
    """The w x h pixel indices at pos as RGB through the colours, row by row."""
    return [list(colours[3 * v:3 * v + 3]) for v in data[pos:pos + w * h]]


def bsp_with_missing_entries(count):
    """A map of version 29 whose texture lump holds count entries, all missing."""
    lump = struct.pack("<i", count) + struct.pack("<i", -1) * count
    header = struct.pack("<i", 29)
    lumps = [(124, 0)] * 15
    lumps[2] = (124, len(lump))
    for ofs, length in lumps:
        header += struct.pack("<ii", ofs, length)
    return header + lump


def pak_entry(path, wanted):
    """(offset, length) of the entry named wanted in a package, or None."""
    with open(path, "rb") as f:
        data = f.read()
    _, dirofs, dirlen = struct.unpack("<4sii", data[:12])
    for k in range(dirofs, dirofs + dirlen, 64):
        name = data[k:k + 56].split(b"\0")[0].decode("latin-1")
        ofs, length = struct.unpack("<ii", data[k + 56:k + 64])
        if name == wanted:
            return ofs, length
    return None


def palette_only(path):
    """True for a package that gives the page its palette and nothing to
    check: no .bsp entry, and gfx/palette.lmp of 768 bytes inside it."""
    if not path.lower().endswith(".pak"):
        return False
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b"PACK":
        return False
    _, dirofs, dirlen = struct.unpack("<4sii", data[:12])
    if dirofs < 0 or dirlen < 0 or dirofs + dirlen > len(data):
        return False
    palette = False
    for k in range(dirofs, dirofs + dirlen - 63, 64):
        name = data[k:k + 56].split(b"\0")[0].decode("latin-1").lower()
        ofs, length = struct.unpack("<ii", data[k + 56:k + 64])
        if name.endswith(".bsp"):
            return False
        palette = palette or (name == "gfx/palette.lmp" and length == 768 and 0 <= ofs and ofs + 768 <= len(data))
    return palette


# A drop of a folder of made-up entries (FileSystemEntry's shape: a
# folder's reader gives its entries in two batches, then none), in an order
# that is not that of their bytes; the example map's bytes (base64) in each
# file. No browser's driver drops a real folder.
DROP_FOLDER = r"""
const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const file = (path) => ({ isFile: true, isDirectory: false, fullPath: '/' + path, name: path.split('/').pop(),
  file(ok) { ok(new File([bytes], path.split('/').pop())); } });
const folder = (path, children) => ({ isFile: false, isDirectory: true, fullPath: '/' + path, name: path.split('/').pop(),
  createReader() { const batches = [children.slice(0, 2), children.slice(2), []]; return { readEntries(ok) { ok(batches.shift() || []); } }; } });
const root = folder('drop', [file('drop/\u{1F600}.bsp'), file('drop/a.bsp'), file('drop/readme.txt'),
  folder('drop/sub', [file('drop/sub/x.bsp')]), file('drop/\uFF5E.bsp'), file('drop/Z.bsp'), file('drop/\u00e9.bsp')]);
const e = new Event('drop', { bubbles: true, cancelable: true });
Object.defineProperty(e, 'dataTransfer', { value: { items: [{ kind: 'file', webkitGetAsEntry: () => root }], files: [] } });
document.querySelector('p.intro').dispatchEvent(e);
"""
# Their paths in the order of their bytes, readme.txt left out.
DROPPED = ["drop/Z.bsp", "drop/a.bsp", "drop/sub/x.bsp", "drop/\u00e9.bsp", "drop/\uFF5E.bsp", "drop/\U0001F600.bsp"]


def pak(entries):
    """A package of the (name, bytes) entries in order, its directory last."""
    body, directory, at = [], b"", 12
    for name, data in entries:
        directory += name.encode().ljust(56, b"\0") + struct.pack("<ii", at, len(data))
        body.append(data)
        at += len(data)
    return b"PACK" + struct.pack("<ii", at, len(directory)) + b"".join(body) + directory


@unittest.skipUnless(PAGE, "no built page: build the web preset, or set MIPTOOLS_PAGE")
class TestPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = page_driver.Page(PAGE)
        cls.tmp = tempfile.mkdtemp(prefix="miptools-web-")

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.page.open()

    def need_programs(self):
        if not have_programs():
            self.skipTest("no native programs in %s: make programs, or set MIPTOOLS_BIN" % BIN)

    def need_realdata(self):
        if not REALDATA:
            self.skipTest("no real maps: ../shared/realdata beside the source tree, or MIPTOOLS_REALDATA")

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # What the page shows of a file against the programs over the same file.
    def compare_with_programs(self, path, section):
        name = os.path.basename(path)
        status, lines = mipcheck_json(path)
        self.assertEqual(section["file"], name)
        self.assertEqual(section["status"], str(status), "status")
        map_lines = [l for l in lines if l["type"] == "map"]
        file_line = [l for l in lines if l["type"] == "file"][-1]
        self.assertEqual(file_line["status"], status)
        self.assertEqual(len(section["maps"]), len(map_lines), "maps")
        verdicts = mipcheck_last_lines(path)
        self.assertEqual(len(verdicts), len(map_lines))
        version_lines = mipcheck_version_lines(path)
        viewed = mipview_maps(path)
        viewed_by_entry = {v["entry"]: v for v in viewed}
        for shown, line in zip(section["maps"], map_lines):
            what = "%s %s" % (name, line["entry"])
            entry = "" if line["entry"] is None else esc(line["entry"])
            self.assertEqual(shown["entry"], entry, what)
            self.assertEqual(shown["verdict"], line["verdict"], what)
            sums = None if line["checksum"] is None else "%d %d" % (line["checksum"], line["checksum2"])
            self.assertEqual(shown["checksums"], sums, what)
            after = line["after"]
            predicted = "%d %d" % (after["checksum"], after["checksum2"]) if line["verdict"] == "changes" and after else None
            self.assertEqual(shown["after"], predicted, what)
            self.assertEqual(shown["verdict_line"], verdicts.pop(0), what)
            other = line["version"] in OTHER_VERSIONS
            self.assertEqual(shown["version"], version_lines.pop(0) if other else None, what + ": the version line")
            if other:
                self.compare_with_own_reader(path, line, shown, what)
                continue
            # The entries against mipview's listing of the same map.
            view = viewed_by_entry.get(line["entry"])
            if view is None or view["entries"] is None:
                self.assertEqual(shown["rows"], [], what)
                self.assertTrue(shown["messages"] or line["error"], what + ": no words for a map that cannot be read")
                continue
            self.assertEqual(len(shown["rows"]), view["entries"], what + ": entries")
            textures = [r for r in shown["rows"] if not r["missing"]]
            self.assertEqual(len(textures), view["textures"], what + ": textures")
            self.assertEqual([r["index"] for r in shown["rows"]], [str(i) for i in range(len(shown["rows"]))], what)
            self.assertEqual([(game_part(r["name"]), r["width"], r["height"]) for r in textures],
                             [(esc(n), str(w), str(h)) for n, w, h in view["lines"]], what + ": names and sizes")
            # Each changing name, as mipcheck's changes give it.
            changes = {(esc(c["from"]), esc(c["to"])) for c in line["changes"]}
            becomes = {(r["name"], r["becomes"]) for r in textures if r["becomes"] is not None}
            self.assertEqual(becomes, changes, what + ": becomes")

    # A map that mipview refuses, against the tests' own reader of its records.
    def compare_with_own_reader(self, path, line, shown, what):
        with open(path, "rb") as f:
            data = f.read()
        at = 0 if line["entry"] is None else pak_entry(path, line["entry"])[0]
        read = bsp_records.read_map(data, at)
        if read is None or line["present"] is None:
            self.assertEqual(shown["rows"], [], what)
            return
        self.assertEqual(read["version"], line["version"], what)
        entries = read["entries"]
        self.assertEqual(len(shown["rows"]), len(entries), what + ": entries")
        self.assertEqual(sum(e is not None for e in entries), line["present"], what + ": present")
        for k, (row, e) in enumerate(zip(shown["rows"], entries)):
            self.assertEqual((row["index"], row["missing"]), (str(k), e is None), what)
            if e is None:
                continue
            self.assertEqual((row["name"], row["width"], row["height"]),
                             (esc(e["name"].rstrip(b"\0")), str(e["width"]), str(e["height"])), what + ": entry %d" % k)
            self.assertEqual((row["pos"], row["palette"]), (None if e["picture"] is None else str(e["picture"]),
                                                            None if e["palette"] is None else str(e["palette"])),
                             what + ": entry %d's picture" % k)
            if e["why"] == "palette":
                self.assertIn("palette", row["why"], what)
            else:
                self.assertEqual(row["why"], WHY.get(e["why"]), what + ": entry %d" % k)
            self.assertIsNone(row["becomes"], what + ": mipwash changes nothing here")

    def compare_download(self, path, section):
        status, washed = mipwash_copy(path, self.tmp)
        with open(path, "rb") as f:
            original = f.read()
        self.assertEqual(section["wash_status"], str(status), path)
        if section["cleaned"] is None:
            self.assertEqual(washed, original, path + ": the page offers nothing to clean")
            self.assertTrue(section["nothing"], path)
            return
        self.assertEqual(section["cleaned"], os.path.basename(path))
        got = self.page.download(section["index"])
        self.assertEqual(len(got), len(original))
        self.assertTrue(got == washed, path + ": the download differs from mipwash's copy")

    def test_examples_and_real_maps_as_the_programs_show_them(self):
        self.need_programs()
        paths = list(EXAMPLES)
        if REALDATA:
            paths += sorted(p for p in glob.glob(os.path.join(REALDATA, "**", "*"), recursive=True)
                            if re.search(r"\.(bsp|pak)$", p, re.I) and os.path.isfile(p))
        else:
            print("\nreal maps absent: only the examples (../shared/realdata or MIPTOOLS_REALDATA)", file=sys.stderr)
        self.page.give(paths)
        checked = [p for p in paths if not palette_only(p)]
        shown = self.page.wait_done(len(checked), timeout=300)
        self.assertEqual(len(shown), len(checked), "a package of the palette alone has no card")
        for path, section in zip(checked, shown):
            with self.subTest(path=os.path.relpath(path, ROOT)):
                self.compare_with_programs(path, section)
                self.compare_download(path, section)

    def test_the_summary_as_mipcheck_json_gives_it(self):
        # Every file's row and every map's row against mipcheck --json over
        # the same file, the counts above them, the links to the maps, and
        # the rows narrowed to one verdict.
        self.need_programs()
        paths = list(EXAMPLES) + [self.write("empty.pak", b""), self.write("notes.txt", b"not a map\n")]
        if REALDATA:
            paths += sorted(p for p in glob.glob(os.path.join(REALDATA, "**", "*"), recursive=True)
                            if re.search(r"\.(bsp|pak)$", p, re.I) and os.path.isfile(p))
        self.page.give(paths)
        paths = [p for p in paths if not palette_only(p)]
        self.page.wait_done(len(paths), timeout=300)
        got = self.page.summary()
        self.assertFalse(got["hidden"])
        rows = got["rows"]
        verdicts, statuses = {}, {}
        for path in paths:
            name = os.path.basename(path)
            status, lines = mipcheck_json(path)
            statuses[status] = statuses.get(status, 0) + 1
            with self.subTest(file=name):
                head = rows.pop(0)
                self.assertEqual((head["kind"], head["file"], head["status"]), ("file", name, str(status)))
                _, washed = mipwash_copy(path, self.tmp)
                with open(path, "rb") as f:
                    self.assertEqual(head["save"], None if washed == f.read() else name, "a save link where cleaning changes bytes")
                maps = [l for l in lines if l["type"] == "map"]
                if not maps:
                    error = [l for l in lines if l["type"] == "file"][-1]["error"]
                    self.assertTrue(error is None or error in head["cells"][1], (error, head["cells"]))
                for line in maps:
                    row = rows.pop(0)
                    entry = "" if line["entry"] is None else esc(line["entry"])
                    verdicts[line["verdict"]] = verdicts.get(line["verdict"], 0) + 1
                    self.assertEqual((row["kind"], row["file"], row["entry"], row["verdict"]),
                                     ("map", name, entry, line["verdict"]))
                    self.assertEqual(row["target"], {"entry": entry, "verdict": line["verdict"], "file": name})
                    phrase, sums = row["cells"][2], row["cells"][3]
                    if line["verdict"] == "changes":
                        count = len(line["changes"])
                        self.assertIn("%d name%s change" % (count, "" if count == 1 else "s"), phrase)
                    elif line["verdict"] == "refused" and line["error"]:
                        self.assertIn(line["error"], phrase)
                    else:
                        self.assertTrue(phrase.startswith(line["verdict"]), phrase)
                    if line["checksum"] is None:
                        self.assertTrue(sums.startswith("none: "), sums)
                    else:
                        self.assertEqual(sums, "%d %d" % (line["checksum"], line["checksum2"]))
        self.assertEqual(rows, [])
        # The counts: every map, each verdict, and the files of each status.
        buttons = {b["verdict"]: b for b in got["buttons"]}
        self.assertTrue(buttons[None]["text"].endswith(": %d" % sum(verdicts.values())), buttons[None])
        for verdict in ("changes", "clean", "unknown", "refused", "stopped"):
            n = verdicts.get(verdict, 0)
            self.assertEqual(buttons[verdict]["shown"], n > 0, verdict)
            if n:
                self.assertTrue(buttons[verdict]["text"].endswith(": %d" % n), buttons[verdict])
        self.assertEqual([(st, text.rsplit(": ", 1)[1]) for st, text in got["file_counts"]],
                         [(str(st), str(statuses[st])) for st in sorted(statuses)])
        # Narrowed to the maps that cleaning changes, then to all again.
        self.page.js("document.querySelector('#summary button.narrow[data-verdict=changes]').click()")
        narrowed = self.page.summary()
        self.assertEqual(narrowed["narrow"], "changes")
        self.assertEqual([r["verdict"] for r in narrowed["rows"] if r["shown"]], ["changes"] * verdicts["changes"])
        self.page.js("document.querySelector('#summary button.narrow:not([data-verdict])').click()")
        self.assertTrue(all(r["shown"] for r in self.page.summary()["rows"]))
        # Status 1 stands out as much as status 2: as bold, on a background of its own.
        looks = self.page.js("""return [1, 2].map((st) => {
            const e = document.querySelector('tr.summary-file[data-status="' + st + '"] .file-status');
            const c = document.querySelector('section.file.status-' + st + ' .status');
            return [e, c].map((x) => { const s = getComputedStyle(x); return [s.fontWeight, s.backgroundColor, s.color]; }); });""")
        ink = self.page.js("return getComputedStyle(document.body).color")
        for (summary_look, card_look), other in zip(looks, reversed(looks)):
            for look, other_look in zip((summary_look, card_look), other):
                self.assertEqual(look[0], other_look[0], "as bold")
                self.assertNotIn(look[1], ("rgba(0, 0, 0, 0)", "transparent"))
                self.assertNotEqual(look[2], ink)

    def test_folders_as_mipcheck_walks_them(self):
        # A folder picked: its maps and packages under their paths from it,
        # in the order that mipcheck takes it; given again, nothing is
        # added; #clear empties the page; a folder dropped is walked as well.
        self.need_programs()
        root = tempfile.mkdtemp(prefix="folder-", dir=self.tmp)
        with open(EXAMPLES[0], "rb") as f:
            bsp = f.read()
        with open(EXAMPLES[1], "rb") as f:
            package = f.read()
        for path, data in (("maps/e1/e1m1.bsp", bsp), ("maps/e1/E1M2.BSP", bsp), ("maps/B.pak", package),
                           ("maps/a/test.bsp", bsp), ("maps/b/test.bsp", bsp[:100]), ("maps/notes.txt", b"x"),
                           ("maps/z/deep/x.bsp", bsp)):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "wb") as f:
                f.write(data)
        run = subprocess.run([os.path.abspath(tool("mipcheck")), "--json", "maps"], cwd=root, capture_output=True)
        walked, statuses = [], {}
        for line in run.stdout.decode("utf-8").splitlines():
            line = json.loads(line)
            if line["file"] not in walked:
                walked.append(line["file"])
            if line["type"] == "file":
                statuses[line["file"]] = str(line["status"])
        self.assertEqual(len(walked), 6)
        self.page.give([os.path.join(root, "maps")], into="folder")
        shown = self.page.wait_done(len(walked))
        self.assertEqual([s["file"] for s in shown], walked)
        self.assertEqual([s["status"] for s in shown], [statuses[w] for w in walked])
        self.assertEqual([s["cleaned"] for s in shown if s["cleaned"]], [os.path.basename(w) for w in walked if w != "maps/b/test.bsp"])
        self.assertEqual([r["file"] for r in self.page.summary()["rows"] if r["kind"] == "file"], walked)
        # The module is given the path, as mipcheck is.
        self.assertEqual(shown[0]["maps"][0]["entry"], "maps/start.bsp")
        self.assertTrue(self.page.js("return document.querySelector('section.file[data-file=\"maps/b/test.bsp\"] .map').dataset.verdict === 'refused'"))
        # The same folder again adds nothing; one of its files given alone is another path.
        self.page.give([os.path.join(root, "maps")], into="folder")
        time.sleep(1)
        self.page.give([os.path.join(root, "maps", "a", "test.bsp")])
        shown = self.page.wait_done(len(walked) + 1)
        self.assertEqual([s["file"] for s in shown], walked + ["test.bsp"])
        self.page.js("document.getElementById('clear').click()")
        self.assertEqual(self.page.js("return [document.querySelectorAll('section.file, #summary tr').length,"
                                      " document.getElementById('summary').hidden]"), [1, True])
        # A dropped folder: the same walk, in the order of the paths' bytes.
        self.page.js(DROP_FOLDER, base64.b64encode(bsp).decode())
        shown = self.page.wait_done(len(DROPPED))
        self.assertEqual([s["file"] for s in shown], DROPPED)
        self.assertEqual({s["status"] for s in shown}, {"1"})
        self.assertEqual([s["cleaned"] for s in shown], [p.split("/")[-1] for p in DROPPED])

    def test_textures_as_tiles_and_the_open_view(self):
        # Tiles beside the table (whose rows stay), drawn as the file's
        # pixels, at the size asked for; the open view with the name field's
        # 16 bytes (stale ones, and the 16th character that cleaning drops),
        # the mip levels, the scales, the arrows and Escape.
        self.need_programs()
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        fields = [b"wall\0ol\x01d\0\0\0\0\0\0\0", b"ABCDEFGHIJKLMNOP", b"sky" + bytes(13)]
        kinds = ["nnnnzsssszzzzzzz", "n" * 15 + "d", "nnn" + "z" * 13]
        path = self.write("tiles.bsp", bsp_with_pictures([
            (fields[0], 32, 16, lambda x, y: 16 * (x // 4) + y),
            (fields[1], 16, 16, lambda x, y: 255 if (x // 4 + y // 4) % 2 else 40),
            (fields[2], 64, 32, lambda x, y: 245)]))
        with open(path, "rb") as f:
            data = f.read()
        self.page.give([path])
        shown = self.page.wait_done(1)
        self.compare_with_programs(path, shown[0])
        becomes = {esc(c["from"]): esc(c["to"]) for c in mipcheck_json(path)[1][0]["changes"]}
        js = self.page.js
        self.assertEqual(js("return Array.from(document.querySelectorAll('.map .tile'), (t) => t.dataset.index)"), ["0", "1", "2"])
        end = time.monotonic() + 10
        while time.monotonic() < end and js("return document.querySelectorAll('.tile .pic[data-drawn]').length") < 3:
            time.sleep(0.05)
        looks = js("""const pic = document.querySelector('.tile .pic'), c = pic.querySelector('canvas');
            return [getComputedStyle(pic).backgroundImage, c && getComputedStyle(c).imageRendering,
                    getComputedStyle(document.querySelector('table.textures')).display];""")
        self.assertIn("conic-gradient", looks[0], "a checkerboard behind the tile")
        self.assertEqual(looks[1:], ["pixelated", "none"])
        # Each tile's pixels are the file's (grey levels: no palette).
        pics = js("""return Array.from(document.querySelectorAll('.tile .pic'), (p) => {
            const c = p.querySelector('canvas'), g = c.getContext('2d');
            return [p.dataset.drawn, +p.dataset.pos, c.width, c.height, Array.from(g.getImageData(c.width - 1, c.height - 1, 1, 1).data)]; });""")
        for drawn, pos, w, h, pixel in pics:
            self.assertEqual(drawn, "grey")
            self.assertEqual(pixel, [data[pos + w * h - 1]] * 3 + [255])
        # The size control, then the table and back: the rows stay in the page.
        js("const r = document.querySelector('.map input.tile-size'); r.value = 160; r.dispatchEvent(new Event('input'));")
        self.assertEqual(js("return document.querySelector('.tile .pic').getBoundingClientRect().height"), 160)
        js("document.querySelector('.map button.view[data-view=table]').click()")
        self.assertEqual(js("return [getComputedStyle(document.querySelector('.tiles')).display,"
                            " getComputedStyle(document.querySelector('table.textures')).display]"), ["none", "table"])
        self.assertEqual(self.page.sections()[0]["maps"][0]["rows"], shown[0]["maps"][0]["rows"])
        js("document.querySelector('.map button.view[data-view=tiles]').click()")
        # The arrows move among the tiles; Enter opens one.
        tiles = self.page.driver.find_elements(By.CSS_SELECTOR, ".tile")
        tiles[0].send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(js("return document.activeElement.dataset.index"), "1")
        tiles[0].send_keys(Keys.ENTER)
        for k in range(3):
            with self.subTest(tile=k):
                view = js("""const z = document.getElementById('zoom');
                    return {hidden: z.hidden, index: z.dataset.index,
                            bytes: Array.from(z.querySelectorAll('.field .byte'), (b) => [b.textContent, b.dataset.kind]),
                            becomes: z.querySelector('.becomes').textContent, width: z.querySelector('.width').textContent};""")
                self.assertEqual((view["hidden"], view["index"]), (False, str(k)))
                self.assertEqual(view["bytes"], [[esc(bytes([b])), kind] for b, kind in zip(fields[k], kinds[k])])
                name = esc(fields[k].rstrip(b"\0"))
                if name in becomes:
                    self.assertEqual(view["becomes"], becomes[name])
                else:
                    self.assertTrue(view["becomes"] and view["becomes"] != name, view["becomes"])
                self.assertEqual(view["width"], str((32, 16, 64)[k]))
                self.page.driver.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(js("return document.getElementById('zoom').dataset.index"), "2", "no tile after the last")
        self.page.driver.switch_to.active_element.send_keys(Keys.ARROW_LEFT)
        self.page.driver.switch_to.active_element.send_keys(Keys.ARROW_LEFT)
        # Mip level 1 at 8x: the picture is that level's pixels, 8 screen pixels each.
        js("document.querySelector('#zoom button.level[data-level=\"1\"]').click();"
           "document.querySelector('#zoom button.scale[data-scale=\"8\"]').click()")
        end = time.monotonic() + 10
        while time.monotonic() < end and not js("return document.querySelector('#zoom .zoom-pic').dataset.drawn"):
            time.sleep(0.05)
        level = js("""const c = document.querySelector('#zoom .zoom-pic canvas'), g = c.getContext('2d');
            return [c.width, c.height, c.getBoundingClientRect().width, getComputedStyle(c).imageRendering,
                    Array.from({length: c.width * c.height}, (_, i) => g.getImageData(i % c.width, Math.floor(i / c.width), 1, 1).data[0])];""")
        offsets = struct.unpack("<4I", data[data.index(fields[0]) + 24:data.index(fields[0]) + 40])
        at = data.index(fields[0])
        self.assertEqual(level[:4], [16, 8, 128, "pixelated"])
        self.assertEqual(bytes(level[4]), data[at + offsets[1]:at + offsets[1] + 16 * 8])
        self.page.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
        self.assertEqual(js("return [document.getElementById('zoom').hidden, document.activeElement.dataset.index]"), [True, "0"])

    def test_filter_and_order_of_tiles_and_rows(self):
        # The filter's words against the names as the game reads them (the
        # 26 ASCII capitals folded alone), the two switches and the three
        # orders, over the tiles and the rows alike, in two maps at once.
        self.need_programs()
        names = [b"Wall\0stale" + bytes(6), b"wall_2" + bytes(10), b"sky3" + bytes(12), b"ABCDEFGHIJKLMNOP",
                 b"\xc9cran" + bytes(11), b"*water\0wall" + bytes(5), b"+0wall" + bytes(10)]
        sizes = [(64, 64), (16, 16), (32, 16), (16, 32), (48, 16), (16, 16), (32, 32)]
        self.assertEqual({len(n) for n in names}, {16})
        # Pixels below 32, so that no name's bytes occur among them.
        data = bytearray(bsp_with_pictures([(n, w, h, lambda x, y: (x + y) % 32) for n, (w, h) in zip(names, sizes)]))
        # The fourth texture's pixels are not stored in the map.
        at = data.index(names[3])
        data[at + 24:at + 28] = bytes(4)
        first = self.write("filter.bsp", bytes(data))
        second = self.write("filter2.bsp", bytes(data))
        self.page.give([first, second])
        self.page.wait_done(2)
        changes = {esc(c["from"]) for c in mipcheck_json(first)[1][0]["changes"]}
        game = [n.split(b"\0")[0] for n in names]
        key = [bytes(c + 32 if 65 <= c <= 90 else c for c in g).decode("latin-1") for g in game]
        js = self.page.js

        def shown():
            return js("""return Array.from(document.querySelectorAll('.map'), (m) => [
                Array.from(m.querySelectorAll('.tile'), (t) => [t.dataset.index, !t.hidden]),
                Array.from(m.querySelectorAll('tr.texture, tr.missing'), (r) => [r.dataset.index, !r.hidden])]);""")

        def browse(words="", only_changes=False, unpictured=False, order="index"):
            js("""const b = document.getElementById('browse');
                b.querySelector('select.sort').value = arguments[3];
                b.querySelector('select.sort').dispatchEvent(new Event('change'));
                b.querySelector('input.only-changes').checked = arguments[1];
                b.querySelector('input.only-unpictured').checked = arguments[2];
                b.querySelector('input.only-unpictured').dispatchEvent(new Event('change'));
                const f = b.querySelector('input.filter'); f.value = arguments[0]; f.dispatchEvent(new Event('input'));""",
               words, only_changes, unpictured, order)
            end = time.monotonic() + 10
            while js("return document.getElementById('browse').dataset.asking || null") and time.monotonic() < end:
                time.sleep(0.05)
            time.sleep(0.1)

        cases = [("", False, False), ("wall", False, False), ("WALL 2", False, False), ("all _", False, False),
                 (" \tWaLL\n\t_2 ", False, False), ("\u00c9CRAN", False, False),
                 ("\u00c9", False, False), ("\u00e9", False, False), ("stale", False, False), ("ijklmnop", False, False),
                 ("", True, False), ("wall", True, False), ("", False, True), ("nothing", False, False)]
        for words, only_changes, unpictured in cases:
            with self.subTest(words=words, only_changes=only_changes, unpictured=unpictured):
                browse(words, only_changes, unpictured)
                folded = [w.encode("latin-1") for w in words.split()]
                folded = [bytes(c + 32 if 65 <= c <= 90 else c for c in w).decode("latin-1") for w in folded]
                expect = [str(i) for i in range(len(names))
                          if all(w in key[i] for w in folded)
                          and (not only_changes or esc(names[i].rstrip(b"\0")) in changes)
                          and (not unpictured or i == 3)]
                for tiles, rows in shown():
                    self.assertEqual([i for i, on in tiles if on], expect)
                    self.assertEqual([i for i, on in rows if on], expect)
                    self.assertEqual(len(tiles), len(names), "what the filter leaves out stays, hidden")
        for order, by in (("name", lambda i: (key[i], i)), ("size", lambda i: (sizes[i][0] * sizes[i][1], i)),
                          ("index", lambda i: i)):
            with self.subTest(order=order):
                browse(order=order)
                expect = [str(i) for i in sorted(range(len(names)), key=by)]
                for tiles, rows in shown():
                    self.assertEqual([i for i, _ in tiles], expect)
                    self.assertEqual([i for i, _ in rows], expect)
        browse("wall", order="name")
        for tiles, rows in shown():
            self.assertEqual([i for i, on in tiles if on], [str(i) for i in sorted((0, 1, 6), key=lambda i: key[i])])

    def test_saving_one_copy_and_all_in_one_zip(self):
        # Each card's one a.cleaned at its top and the summary's save link;
        # cleaned.zip holds every copy that cleaning changes, under its
        # path as given (" (2)" for a path given again), each member
        # exactly mipwash's bytes; the line about checksums beside the links.
        self.need_programs()
        import io
        import zipfile
        bsp = shutil.copyfile(EXAMPLES[0], os.path.join(self.tmp, "example.bsp"))
        clean = self.write("clean.bsp", mipwash_copy(EXAMPLES[0], self.tmp)[1])
        self.page.give([bsp, EXAMPLES[1], clean, self.write("empty.bsp", b"")])
        shown = self.page.wait_done(4)
        self.assertEqual([s["cleaned"] for s in shown], ["example.bsp", "example.pak", None, None])
        self.assertEqual([r["save"] for r in self.page.summary()["rows"] if r["kind"] == "file"],
                         ["example.bsp", "example.pak", None, None])
        place = self.page.js("""return Array.from(document.querySelectorAll('section.file'), (s) => {
            const links = s.querySelectorAll('a.cleaned');
            return [links.length, links.length ? !!(links[0].compareDocumentPosition(s.querySelector('.maps')) & 4) : null,
                    links.length ? links[0].parentNode.querySelector('.checksums-note').textContent : null]; });""")
        note = self.page.js("return document.querySelector('#summary .save-all .checksums-note').textContent")
        self.assertIn("checksums", note)
        self.assertEqual(place, [[1, True, note], [1, True, note], [0, None, None], [0, None, None]])
        washed = {p: mipwash_copy(p, self.tmp)[1] for p in (bsp, EXAMPLES[1])}
        got = zipfile.ZipFile(io.BytesIO(self.page.cleaned_zip()))
        self.assertEqual(got.namelist(), ["example.bsp", "example.pak"])
        self.assertEqual(got.read("example.bsp"), washed[bsp])
        self.assertEqual(got.read("example.pak"), washed[EXAMPLES[1]])
        # The same path given again (another modification time): " (2)".
        os.utime(bsp, (1_000_000_000, 1_000_000_000))
        self.page.give([bsp])
        self.page.wait_done(5)
        got = zipfile.ZipFile(io.BytesIO(self.page.cleaned_zip()))
        self.assertEqual(got.namelist(), ["example.bsp", "example.pak", "example (2).bsp"])
        self.assertEqual(got.read("example (2).bsp"), washed[bsp])
        self.assertIsNone(got.testzip())
        # A file whose own name is a numbered one, and the same path a third
        # time: numbers taken are passed over.
        numbered = shutil.copyfile(EXAMPLES[0], os.path.join(self.tmp, "example (2).bsp"))
        os.utime(bsp, (1_100_000_000, 1_100_000_000))
        self.page.give([numbered, bsp])
        self.page.wait_done(7)
        got = zipfile.ZipFile(io.BytesIO(self.page.cleaned_zip()))
        self.assertEqual(got.namelist(), ["example.bsp", "example.pak", "example (2).bsp", "example (2) (2).bsp",
                                          "example (3).bsp"])
        for member in got.namelist()[2:]:
            self.assertEqual(got.read(member), washed[bsp], member)

    def test_pictures_as_png_one_and_a_map_s_zip(self):
        # The open view's PNG: exactly width x height, each pixel the
        # texture's index through the palette, named by the module's rule
        # for Windows; the map's zip of PNGs, " (2)" for a name again.
        self.need_programs()
        import io
        import zipfile
        fields = [b'a<b>:"/\\|?*\x01\xe9z\0x', b"wall\0one" + bytes(8), b"wall\0two" + bytes(8), b"+0button" + bytes(8),
                  b"wall (2)" + bytes(8)]
        sizes = [(32, 16), (16, 16), (16, 8), (8, 8), (8, 16)]
        path = self.write("png.bsp", bsp_with_pictures([(f, w, h, lambda x, y: (7 * x + 13 * y) % 256)
                                                        for f, (w, h) in zip(fields, sizes)]))
        palette = bytes((11 * i + 85 * k) % 256 for i in range(256) for k in range(3))
        self.page.give([self.write("palette.lmp", palette), path])
        self.page.wait_done(1)
        with open(path, "rb") as f:
            data = f.read()

        def expected(k):
            at = data.index(fields[k])
            w, h = sizes[k]
            pos = at + struct.unpack("<I", data[at + 24:at + 28])[0]
            return [[tuple(palette[3 * v:3 * v + 3]) for v in data[pos + y * w:pos + (y + 1) * w]] for y in range(h)]

        self.assertEqual({len(f) for f in fields}, {16})
        names = ["a_b" + "_" * 10 + "z.png", "wall.png", "wall.png", "+0button.png", "wall (2).png"]
        self.page.js("document.querySelector('.tile[data-index=\"0\"]').click()")
        end = time.monotonic() + 10
        while time.monotonic() < end and not self.page.js("return document.querySelector('#zoom a.png').dataset.ready || null"):
            time.sleep(0.05)
        self.assertEqual(self.page.js("return document.querySelector('#zoom a.png').download"), names[0])
        w, h, rows = png_pixels(self.page.link_bytes("#zoom a.png"))
        self.assertEqual((w, h), sizes[0])
        self.assertEqual(rows, expected(0))
        self.page.js("document.querySelector('#zoom button.close').click()")
        # The map's zip.
        self.page.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "deny"})
        self.page.js("document.querySelector('.map a.pngs').click()")
        end = time.monotonic() + 20
        while time.monotonic() < end and not self.page.js("return document.querySelector('.map a.pngs').dataset.ready || null"):
            time.sleep(0.05)
        got = zipfile.ZipFile(io.BytesIO(self.page.link_bytes(".map a.pngs")))
        self.assertEqual(got.namelist(), [names[0], "wall.png", "wall (2).png", "+0button.png", "wall (2) (2).png"])
        for k, member in enumerate(got.namelist()):
            w, h, rows = png_pixels(got.read(member))
            self.assertEqual(((w, h), rows), (sizes[k], expected(k)), member)

    def test_bsp2_2psb_and_version_30_maps(self):
        # Maps that mipview refuses, held to the tests' own reader: their
        # entries, the version line, the summary's rows as mipcheck --json
        # gives them, no cleaned copy; a version-30 texture drawn in its own
        # palette in the table, the tiles, the open view (mip levels 0 and 1),
        # its PNG and the map's zip, and left so when the game's palette
        # comes; BSP2 and 2PSB textures in the game's palette.
        self.need_programs()
        import io
        import zipfile
        paths, palettes = other_version_maps(self.write)
        self.page.give(paths)
        shown = self.page.wait_done(len(paths))
        for path, section in zip(paths, shown):
            with self.subTest(path=os.path.basename(path)):
                self.compare_with_programs(path, section)
                self.compare_download(path, section)
        rows = [r for r in self.page.summary()["rows"] if r["kind"] == "map"]
        lines = [l for p in paths for l in mipcheck_json(p)[1] if l["type"] == "map"]
        self.assertEqual(len(rows), len(lines))
        for row, line, version in zip(rows, lines, [v for p in paths for v in mipcheck_version_lines(p)] + [None]):
            self.assertEqual(row["verdict"], line["verdict"])
            self.assertEqual(row["cells"][3], "%d %d" % (line["checksum"], line["checksum2"]))
            if line["version"] in OTHER_VERSIONS:
                self.assertTrue(row["cells"][2].endswith(version), (row["cells"], version))
            self.assertIsNone(row["save"], "no cleaned copy")
        self.assertEqual([l["version"] for l in lines], ["30", "BSP2", "2PSB", "29"])
        with open(paths[0], "rb") as f:
            data = f.read()
        hl = bsp_records.read_map(data)["entries"]
        expected = [through(data, hl[k]["picture"], hl[k]["width"], hl[k]["height"], palettes[k]) for k in (0, 1)]
        js, driver = self.page.js, self.page.driver

        def wait(script, what, *args, timeout=10):
            end = time.monotonic() + timeout
            while not js(script, *args):
                if time.monotonic() > end:
                    raise AssertionError(what)
                time.sleep(0.05)

        def own_pictures(selector):
            for k in (0, 1):
                sel = selector % k
                wait("return document.querySelector(arguments[0]).dataset.drawn", sel + " not drawn", sel)
                self.assertEqual(js("return document.querySelector(arguments[0]).dataset.drawn", sel), "own", sel)
                w, h, got = canvas_rgb(js, sel)
                self.assertEqual(((w, h), got), ((hl[k]["width"], hl[k]["height"]), expected[k]), sel)

        hl30 = "section.file[data-file='hl30.bsp'] "
        tile = hl30 + ".tile[data-index='%d'] .pic"
        own_pictures(tile)
        self.page.scroll_to(js("const c = document.querySelector(arguments[0]); c.id = 'own-cell'; return c.id", hl30 + "td.picture"))
        own_pictures(hl30 + "tr[data-index='%d'] td.picture")
        js("document.querySelector(arguments[0]).click()", hl30 + "button.view[data-view=tiles]")
        # The open view at mip levels 0 and 1, and its PNG.
        js("document.querySelector(arguments[0]).click()", hl30 + ".tile[data-index='0']")
        zoomed = "#zoom .zoom-pic"
        wait("return document.querySelector('#zoom .zoom-pic').dataset.drawn", "open view not drawn")
        self.assertEqual(js("return document.querySelector('#zoom .zoom-pic').dataset.drawn"), "own")
        self.assertEqual(canvas_rgb(js, zoomed)[2], expected[0])
        wait("return document.querySelector('#zoom a.png').dataset.ready", "no PNG")
        w, h, png = png_pixels(self.page.link_bytes("#zoom a.png"))
        self.assertEqual(((w, h), [list(p) for r in png for p in r]), ((16, 16), expected[0]))
        js("document.querySelector('#zoom button.level[data-level=\"1\"]').click()")
        wait("const z = document.querySelector('#zoom .zoom-pic'); return z.dataset.level === '1' && z.dataset.drawn", "level 1 not drawn")
        offsets = struct.unpack_from("<4I", data, hl[0]["header"] + 24)
        self.assertEqual(canvas_rgb(js, zoomed)[2], through(data, hl[0]["header"] + offsets[1], 8, 8, palettes[0]))
        # The map's zip of PNGs: the two pictures, each in its own palette.
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "deny"})
        js("document.querySelector(arguments[0]).click()", hl30 + "a.pngs")
        wait("return document.querySelector(arguments[0]).dataset.ready", "no zip of PNGs", hl30 + "a.pngs", timeout=20)
        got = zipfile.ZipFile(io.BytesIO(self.page.link_bytes(hl30 + "a.pngs")))
        self.assertEqual(got.namelist(), ["brick.png", "sky.png"])
        for k, member in enumerate(got.namelist()):
            w, h, png = png_pixels(got.read(member))
            self.assertEqual([list(p) for r in png for p in r], expected[k], member)
        # The game's palette comes: BSP2 and 2PSB pictures take it, the
        # version-30 ones keep their own, the open view too.
        game = own_colours(13, 71)
        big2 = "section.file[data-file='big2.bsp'] .tile .pic"
        self.assertEqual(js("return document.querySelector(arguments[0]).dataset.drawn", big2), "grey")
        self.page.give([self.write("palette.lmp", game)])
        wait("return document.querySelector(arguments[0]).dataset.drawn === 'palette'", "BSP2's tile not in the game's palette", big2)
        with open(paths[1], "rb") as f:
            bsp2 = f.read()
        first = bsp_records.read_map(bsp2)["entries"][0]
        self.assertEqual(canvas_rgb(js, big2)[2], through(bsp2, first["picture"], 16, 16, game))
        own_pictures(tile)
        self.assertEqual(js("return document.querySelector('#zoom .zoom-pic').dataset.drawn"), "own")

    def test_a_real_version_30_map_in_its_own_palettes(self):
        # hl.bsp stores two textures with their palettes: each tile drawn in
        # its own, pixel for pixel through the tests' reader.
        self.need_realdata()
        path = os.path.join(REALDATA, "TrenchBroom-TrenchBroom", "hl.bsp")
        if not os.path.isfile(path):
            self.skipTest("no TrenchBroom-TrenchBroom/hl.bsp in the real maps")
        with open(path, "rb") as f:
            data = f.read()
        entries = bsp_records.read_map(data)["entries"]
        stored = [k for k, e in enumerate(entries) if e and e["palette"] is not None]
        self.assertEqual(len(stored), 2)
        self.page.give([path])
        self.page.wait_done(1)
        self.assertTrue(self.page.js("return document.getElementById('palette-note').hidden"),
                        "no note asking for the game's palette where every picture has its own")
        for k in stored:
            e = entries[k]
            sel = ".tile[data-index='%d'] .pic" % k
            end = time.monotonic() + 10
            while not self.page.js("return document.querySelector(%r).dataset.drawn" % sel) and time.monotonic() < end:
                time.sleep(0.05)
            self.assertEqual(self.page.js("return document.querySelector(%r).dataset.drawn" % sel), "own")
            w, h, got = canvas_rgb(self.page.js, sel)
            self.assertEqual(((w, h), got), ((e["width"], e["height"]),
                                             through(data, e["picture"], e["width"], e["height"], data[e["palette"]:e["palette"] + 768])))

    def test_a_narrow_window_and_the_focus_of_every_control(self):
        # At 400 px: no sideways scroll of the page, no column narrower than
        # its longest word, in tiles and in the table; the focus of every
        # control at 3:1 or more against what is around it, light and dark.
        self.need_programs()
        paths = list(EXAMPLES)
        if REALDATA:
            paths.append(os.path.join(REALDATA, "Ademan-LibreQuake", "librequake-maps.pak"))
        driver = self.page.driver
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 400, "height": 900, "deviceScaleFactor": 1, "mobile": False})
        try:
            self.page.give(paths)
            self.page.wait_done(len(paths))
            for view in ("tiles", "table"):
                with self.subTest(view=view):
                    self.page.js("for (const b of document.querySelectorAll('.map button.view[data-view=%s]')) b.click()" % view)
                    got = self.page.js(NARROW)
                    self.assertEqual(got["width"], 400)
                    self.assertFalse(got["sideways"], "the page scrolls sideways at 400 px")
                    self.assertEqual(got["narrow"], [])
            self.page.js("for (const b of document.querySelectorAll('.map button.view[data-view=tiles]')) b.click()")
            for scheme in ("light", "dark"):
                driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                       {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.assertEqual(self.page.js("return matchMedia('(prefers-color-scheme: dark)').matches"), scheme == "dark")
                for sel, visible, style, width, contrast in self.page.js(FOCUS, CONTROLS):
                    with self.subTest(scheme=scheme, control=sel):
                        self.assertTrue(visible, "focused and :focus-visible")
                        self.assertNotEqual(style, "none")
                        self.assertGreaterEqual(width, 2)
                        self.assertGreaterEqual(contrast, 3)
        finally:
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_the_page_height_is_settled_as_the_maps_are_shown(self):
        # 60 maps of differing sizes: once they are shown, scrolling from the
        # top to the bottom never changes the page's height (a map out of
        # view holds its place by its own height).
        bsps = [bsp_with_pictures([((b"t%d" % k).ljust(16, b"\0"), 16, 16, lambda x, y: x ^ y)
                                   for k in range(1 + 7 * (i % 9))]) for i in range(60)]
        path = self.write("heights.pak", pak([("maps/m%02d.bsp" % i, b) for i, b in enumerate(bsps)]))
        self.page.give([path])
        self.page.wait_done(1, timeout=120)
        # Each map laid out once as it is shown, in the page's idle time.
        self.page.wait_settled()
        # Two frames at each step, for the browser to lay out what came into view.
        heights = self.page.driver.execute_async_script("""const done = arguments[arguments.length - 1];
            const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            (async () => {
              const out = [];
              for (let y = 0; y < document.documentElement.scrollHeight; y += 600) {
                window.scrollTo(0, y);
                await frame();
                out.push(document.documentElement.scrollHeight);
              }
              done(out);
            })();""")
        self.assertGreater(len(heights), 10)
        # (Within 2 px: the maps' heights are fractions of a pixel.)
        self.assertLessEqual(max(heights) - min(heights), 2, "the page's height changed as it was scrolled: %s" % heights)
        # The same maps again, once the page has learnt the shape of a map of
        # tiles: before it was laid out, each held the place predicted for
        # its count of tiles, which is its own height.
        with open(path, "rb") as f:
            again = self.write("heights-again.pak", f.read())
        self.page.give([again])
        self.page.wait_done(2, timeout=120)
        self.page.wait_settled()
        places = self.page.js("""return Array.from(document.querySelectorAll('section.file')[1].querySelectorAll('.map'),
            (d) => [d.id, +d.dataset.predicted, parseFloat(d.style.containIntrinsicSize.split(' ').pop())]);""")
        self.assertEqual(len(places), 60)
        for map_id, predicted, height in places:
            self.assertLessEqual(abs(predicted - height), 2, "%s: predicted %d px, laid out %.1f px" % (map_id, predicted, height))

    def test_a_filter_and_a_clear_while_a_package_is_checked(self):
        # The maps of a package come into the page in batches as it is
        # checked. A filter set at the first batch holds for the maps that
        # come after it; #clear at the first batch leaves nothing of the
        # package, neither in the page nor in the summary's counts.
        one = bsp_with_pictures([((b"w%d\0old" % k).ljust(16, b"\0"), 64, 64, lambda x, y: x ^ y) for k in range(39)] +
                                [(b"sky".ljust(16, b"\0"), 64, 64, lambda x, y: 245)])
        path = self.write("batches.pak", pak([("maps/m%03d.bsp" % i, one) for i in range(600)]))
        # The control is followed in the page as the first batch comes in.
        at_first = """const control = arguments[0];
            window.atFirst = null;
            const watch = new MutationObserver(() => {
              const maps = document.querySelectorAll('section.file:not([data-done]) .map').length;
              if (!maps) return;
              watch.disconnect();
              window.atFirst = maps;
              document.querySelector(control).click();
            });
            watch.observe(document.getElementById('results'), { childList: true, subtree: true });"""
        self.page.js(at_first, "input.only-changes")
        self.page.give([path])
        shown = self.page.wait_done(1, timeout=120)
        self.assertLess(self.page.js("return window.atFirst"), 600, "the filter was set after the last map came")
        self.assertEqual(len(shown[0]["maps"]), 600)
        hidden = self.page.js("""return Array.from(document.querySelectorAll('.map'), (d) => [
            d.querySelectorAll('.tile:not([hidden]), tr.texture:not([hidden])').length,
            d.querySelectorAll('.tile[hidden], tr.texture[hidden]').length]);""")
        self.assertEqual(hidden, [[78, 2]] * 600)
        self.page.js("document.querySelector('input.only-changes').click()")
        # Cleared as the same package comes in again, then a map given.
        with open(path, "rb") as f:
            again = self.write("batches-again.pak", f.read())
        self.page.js(at_first, "#clear")
        self.page.give([again])
        end = time.monotonic() + 60
        while self.page.js("return window.atFirst") is None:
            self.assertLess(time.monotonic(), end, "no map of the package came in 60 s")
            time.sleep(0.05)
        self.assertLess(self.page.js("return window.atFirst"), 600, "the page was cleared after the last map came")
        self.page.give([EXAMPLES[0]])
        self.assertEqual([s["file"] for s in self.page.wait_done(1, timeout=120)], [os.path.basename(EXAMPLES[0])])
        summary = self.page.summary()
        self.assertEqual([r["kind"] for r in summary["rows"]], ["file", "map"])
        self.assertEqual([b["text"].split(": ")[-1] for b in summary["buttons"] if b["shown"]], ["1", "1"])
        self.assertEqual(self.page.js("return document.querySelectorAll('.map').length"), 1)

    def test_version_is_the_programs(self):
        self.need_programs()
        out = subprocess.run([tool("mipcheck"), "--version"], capture_output=True, text=True).stdout
        version = self.page.version()
        self.assertRegex(version, r"\d+\.\d+\.\d+")
        self.assertIn(version.split()[-1], out)

    def test_colours_from_the_games_palette(self):
        self.need_realdata()
        pak = os.path.join(REALDATA, "shpuld-7dfps2020", "pak0.pak")
        bsp = os.path.join(REALDATA, "shpuld-7dfps2020", "test.bsp")
        where = pak_entry(pak, "gfx/palette.lmp")
        self.assertIsNotNone(where, "pak0.pak holds gfx/palette.lmp")
        with open(pak, "rb") as f:
            f.seek(where[0])
            palette = f.read(768)
        self.assertTrue(palette_only(pak))
        # The package gives the palette and nothing to check: no card and no
        # summary row, one line naming it.
        self.page.give([bsp, pak])
        self.assertEqual([s["file"] for s in self.page.wait_done(1)], ["test.bsp"])
        self.assertEqual([r["file"] for r in self.page.summary()["rows"]], ["test.bsp"] * 2)
        self.check_pixels(0, bsp, palette)
        self.assertFalse(self.page.js("return !document.getElementById('palette-note').hidden"))
        self.assertEqual(self.page.js("return document.getElementById('palette-source').textContent"),
                         "colours from pak0.pak: gfx/palette.lmp")
        # Given alone, the package is the palette of the maps given after it.
        self.page.open()
        self.page.give([pak])
        self.assertEqual(self.page.wait_done(0), [])
        self.assertEqual(self.page.js("return [document.getElementById('palette-source').textContent,"
                                      " document.getElementById('summary').hidden]"),
                         ["colours from pak0.pak: gfx/palette.lmp", True])
        self.page.give([bsp])
        self.assertEqual([s["file"] for s in self.page.wait_done(1)], ["test.bsp"])
        self.check_pixels(0, bsp, palette)
        # A palette.lmp given alone is the palette, not a file to check.
        self.page.open()
        lmp = self.write("palette.lmp", palette)
        self.page.give([lmp, bsp])
        shown = self.page.wait_done(1)
        self.assertEqual(len(shown), 1)
        self.check_pixels(0, bsp, palette)
        self.assertEqual(self.page.js("return document.getElementById('palette-source').textContent"),
                         "colours from palette.lmp")

    def check_pixels(self, section, path, palette):
        pictures = self.page.pictures(section)
        self.assertTrue(pictures)
        with open(path, "rb") as f:
            data = f.read()
        for c in pictures[:3]:
            self.page.scroll_to(c["id"])
            drawn = self.page.wait_drawn(c["id"])
            w, h, pos = c["width"], c["height"], c["pos"]
            for x, y in ((0, 0), (w - 1, h - 1), (w // 2, h // 3)):
                value = data[pos + y * w + x]
                expect = list(palette[3 * value:3 * value + 3]) if palette else [value] * 3
                self.assertEqual(drawn, "palette" if palette else "grey")
                self.assertEqual(self.page.pixel(c["id"], x, y), expect + [255], (c, x, y))

    def test_a_picture_box_of_each_size_before_it_is_drawn(self):
        # 300 sizes: the first ones get a class each and the rest a style of
        # their own; the box is the picture's size, at most 128 pixels a side.
        sizes = [(8 * (1 + i % 20), 8 * (1 + i // 20)) for i in range(300)]
        path = self.write("sizes.bsp", bsp_with_pictures([((b"t%d" % i).ljust(16, b"\0"), w, h, lambda x, y: x + y)
                                                          for i, (w, h) in enumerate(sizes)]))
        self.page.give([path])
        self.page.wait_done(1)
        boxes = self.page.js("""return Array.from(document.querySelectorAll('td.picture')).map((c) => {
            if (c.firstChild) return null;
            const s = getComputedStyle(c, '::before');
            return [+c.closest('tr').dataset.index, parseFloat(s.width), parseFloat(s.height)]; }).filter((b) => b);""")
        self.assertGreater(len(boxes), 200)
        self.assertGreater(max(i for i, _, _ in boxes), 290)
        for i, bw, bh in boxes:
            w, h = sizes[i]
            scale = min(1, 128 / w, 128 / h)
            self.assertAlmostEqual(bw, w * scale, places=1, msg=(i, w, h))
            self.assertAlmostEqual(bh, h * scale, places=1, msg=(i, w, h))

    def test_grey_levels_without_a_palette(self):
        self.need_programs()
        path = self.write("patterns.bsp", bsp_with_pictures([
            (b"stripes\0old\\x\0\0\0\0", 32, 16, lambda x, y: 16 * (x // 4)),
            (b"checks\0\0\0\0\0\0\0\0\0\0", 16, 16, lambda x, y: 255 if (x // 4 + y // 4) % 2 else 40),
            (b"ramp_without_end", 64, 32, lambda x, y: x * 4 + y)]))
        self.page.give([path])
        shown = self.page.wait_done(1)
        self.compare_with_programs(path, shown[0])
        self.check_pixels(0, path, None)
        self.assertTrue(self.page.js("return !document.getElementById('palette-note').hidden"))
        # A palette given afterwards, alone, colours the pictures already drawn.
        palette = bytes((7 * i + 85 * k) % 256 for i in range(256) for k in range(3))
        self.page.give([self.write("palette.lmp", palette)])
        self.assertEqual(len(self.page.wait_done(1)), 1)
        self.check_pixels(0, path, palette)
        self.assertFalse(self.page.js("return !document.getElementById('palette-note').hidden"))

    def test_hostile_seeds_never_blank_the_page(self):
        self.need_programs()
        seeds = sorted(glob.glob(os.path.join(SEEDS, "*")))
        if not seeds:
            self.skipTest("no fuzz seeds in %s: cmake --build build --target fuzz_seeds, or set MIPTOOLS_SEEDS" % SEEDS)
        paths = []
        for seed in seeds:
            with open(seed, "rb") as f:
                data = f.read()
            if not data:
                continue
            # fuzz/fuzz_input.h: the first byte names the file and counts the faults, 4 bytes each.
            head = 1 + 4 * (((data[0] // 3) >> 2) & 3)
            if len(data) < head:
                continue
            ext = (".bsp", ".pak", ".dat")[data[0] % 3]
            paths.append(self.write(os.path.basename(seed) + ext, data[head:]))
        self.page.give(paths)
        shown = self.page.wait_done(len(paths), timeout=120)
        for path, section in zip(paths, shown):
            with self.subTest(seed=os.path.basename(path)):
                status, _ = mipcheck_json(path)
                self.assertEqual(section["status"], str(status))
                self.assertTrue(section["maps"] or section["file_error"] or section["no_maps"], "words for the file")
                self.assertIsNotNone(section["wash_status"])
                self.compare_download(path, section)

    def test_empty_files_and_other_names(self):
        self.need_programs()
        paths = [self.write("empty.bsp", b""), self.write("empty.pak", b""), self.write("notes.txt", b"not a map\n"),
                 shutil.copyfile(EXAMPLES[0], os.path.join(self.tmp, "e1m1.BSP"))]
        self.page.give(paths)
        shown = self.page.wait_done(len(paths))
        for path, section in zip(paths, shown):
            with self.subTest(file=os.path.basename(path)):
                self.compare_with_programs(path, section)
                self.assertTrue(section["maps"] or section["file_error"])

    def test_fifty_files_at_once_and_a_second_go_below(self):
        self.need_programs()
        with open(EXAMPLES[0], "rb") as f:
            data = f.read()
        paths = [self.write("map%02d.bsp" % i, data) for i in range(50)]
        self.page.give(paths)
        # The page answers while it works.
        started = time.monotonic()
        self.page.js("return document.querySelectorAll('section.file').length")
        self.assertLess(time.monotonic() - started, 2)
        shown = self.page.wait_done(50, timeout=120)
        self.assertEqual([s["file"] for s in shown], [os.path.basename(p) for p in paths])
        self.assertEqual({s["status"] for s in shown}, {"1"})
        self.page.give([EXAMPLES[1]])
        shown = self.page.wait_done(51)
        self.assertEqual(shown[-1]["file"], "example.pak")
        self.compare_with_programs(EXAMPLES[1], shown[-1])

    def test_a_drop_anywhere_as_the_input(self):
        self.need_programs()
        with open(EXAMPLES[0], "rb") as f:
            data = base64.b64encode(f.read()).decode()
        self.page.js("""const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
          const t = new DataTransfer();
          t.items.add(new File([bytes], 'example.bsp'));
          document.querySelector('p.intro').dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));""", data)
        shown = self.page.wait_done(1)
        self.compare_with_programs(EXAMPLES[0], shown[0])

    def test_changed_names_spread_over_a_large_package(self):
        # 600 maps of one changing name each, 65 KiB apart, in ten groups
        # 300 KiB apart: more stretches around changed bytes than the page
        # makes parts of, and more of their bytes than it holds itself, so
        # its copy is streamed.
        self.need_programs()
        bsp = bsp_with_pictures([(b"wall\0stale bytes"[:16], 16, 16, lambda x, y: x ^ y)])
        entries = []
        for i in range(600):
            entries.append(("maps/m%03d.bsp" % i, bsp))
            entries.append(("sound/s%03d.wav" % i, bytes((300 if i % 60 == 59 else 65) << 10)))
        path = self.write("spread.pak", pak(entries))
        self.page.give([path])
        shown = self.page.wait_done(1, timeout=120)
        self.compare_with_programs(path, shown[0])
        status, washed = mipwash_copy(path, self.tmp)
        self.assertEqual((shown[0]["wash_status"], shown[0]["cleaned"]), (str(status), "spread.pak"))
        with open(path, "rb") as f:
            self.assertNotEqual(hashlib.sha256(f.read()).hexdigest(), hashlib.sha256(washed).hexdigest())
        self.assertEqual(self.page.download_digest(0), hashlib.sha256(washed).hexdigest())

    def test_a_thousand_entries_a_page(self):
        path = self.write("many.bsp", bsp_with_missing_entries(2345))
        self.page.give([path])
        shown = self.page.wait_done(1)
        rows = shown[0]["maps"][0]["rows"]
        self.assertEqual([r["index"] for r in rows], [str(i) for i in range(1000)])
        self.assertTrue(all(r["missing"] for r in rows))
        # The pager above and the pager below the table, both told of the page.
        pagers = "return Array.from(document.querySelectorAll('.map .pager'), (p) => [p.dataset.page, p.querySelector('.where').textContent])"
        self.assertEqual(len(self.page.js(pagers)), 2)
        for first, count, which in ((1000, 1000, 0), (2000, 345, 1)):
            self.page.js("document.querySelectorAll('.map .pager')[arguments[0]].querySelector('.next').click()", which)
            rows = self.page.sections()[0]["maps"][0]["rows"]
            self.assertEqual([r["index"] for r in rows], [str(i) for i in range(first, first + count)])
            top, below = self.page.js(pagers)
            self.assertEqual(top, below)
            self.assertEqual(top[0], str(first // 1000))
        self.assertEqual(self.page.js("return Array.from(document.querySelectorAll('.map .pager .next'), (b) => b.disabled)"), [True, True])
        self.page.js("document.querySelectorAll('.map .pager')[1].querySelector('.prev').click()")
        self.assertEqual(self.page.sections()[0]["maps"][0]["rows"][0]["index"], "1000")

    def test_a_refused_allocation_restarts_the_module(self):
        # 40 million entries of offset -1: the read phase's tables fit, the
        # page's list of the entries does not (the module stops at 2 GiB).
        # The module ends; the page says so and checks the next file with a
        # new one.
        self.need_programs()
        path = self.write("refused.bsp", bsp_with_missing_entries(40_000_000))
        self.page.give([path, EXAMPLES[1]])
        refused, after = self.page.wait_done(2, timeout=120)
        self.assertEqual((refused["status"], refused["file_error"]), ("2", "Error: couldn't allocate memory"))
        self.assertIsNotNone(refused["wash_status"])
        self.compare_with_programs(EXAMPLES[1], after)
        self.compare_download(EXAMPLES[1], after)
        os.remove(path)

    def test_no_request_leaves_the_page(self):
        self.page.give(EXAMPLES)
        shown = self.page.wait_done(2)
        self.page.download(shown[1]["index"])
        urls = self.page.requested_urls()
        self.assertTrue(urls, "the performance log saw the page load")
        self.assertEqual([u for u in urls if not re.match(r"^(file|blob|data):", u)], [])

    @unittest.skipUnless(shutil.which("firefox-esr"), "no firefox-esr")
    def test_firefox_checks_and_cleans_as_chromium(self):
        self.need_programs()
        fox = firefox.Firefox()
        try:
            fox.open("file://" + os.path.abspath(PAGE))
            end = time.monotonic() + 60
            while fox.js("return document.body.dataset.state") != "idle" and time.monotonic() < end:
                time.sleep(0.1)
            self.assertRegex(fox.js("return document.getElementById('version').textContent"), r"\d+\.\d+\.\d+")
            fox.give(EXAMPLES)
            while time.monotonic() < end:
                if fox.js("return document.body.dataset.state") == "idle" and \
                        fox.js("return document.querySelectorAll('section.file[data-done]').length") == 2:
                    break
                time.sleep(0.1)
            shown = fox.js(page_driver.SECTIONS)
            self.assertEqual(len(shown), 2)
            for path, section in zip(EXAMPLES, shown):
                self.compare_with_programs(path, section)
                self.assertEqual(section["cleaned"], os.path.basename(path))
                got = fox.js(page_driver.DOWNLOAD_SYNC, section["index"])
                self.assertEqual(base64.b64decode(got), mipwash_copy(path, self.tmp)[1])
            # A tile for each texture of the current pages, beside the rows.
            tiles, rows = fox.js("return [document.querySelectorAll('.map .tile').length,"
                                 " document.querySelectorAll('.map tr.texture').length]")
            self.assertEqual(tiles, rows)
            self.assertGreater(tiles, 0)
            # A folder dropped, walked as in Chromium.
            with open(EXAMPLES[0], "rb") as f:
                fox.js(DROP_FOLDER, base64.b64encode(f.read()).decode())
            end = time.monotonic() + 60
            while time.monotonic() < end and fox.js(
                    "return document.querySelectorAll('section.file[data-done]').length") < 2 + len(DROPPED):
                time.sleep(0.1)
            self.assertEqual([s["file"] for s in fox.js(page_driver.SECTIONS)], [p for p in map(os.path.basename, EXAMPLES)] + DROPPED)
            # A version-30 map: its entries as the tests' reader gives them, a
            # tile in its texture's own palette.
            paths, palettes = other_version_maps(self.write)
            fox.give(paths[:1])
            end = time.monotonic() + 60
            while time.monotonic() < end and fox.js(
                    "return document.querySelectorAll('section.file[data-done]').length") < 3 + len(DROPPED):
                time.sleep(0.1)
            self.compare_with_programs(paths[0], fox.js(page_driver.SECTIONS)[-1])
            tile = "section.file[data-file='hl30.bsp'] .tile[data-index='1'] .pic"
            fox.js("document.querySelector(arguments[0]).scrollIntoView()", tile)
            end = time.monotonic() + 20
            while time.monotonic() < end and not fox.js("return document.querySelector(arguments[0]).dataset.drawn", tile):
                time.sleep(0.1)
            self.assertEqual(fox.js("return document.querySelector(arguments[0]).dataset.drawn", tile), "own")
            with open(paths[0], "rb") as f:
                data = f.read()
            sky = bsp_records.read_map(data)["entries"][1]
            self.assertEqual(canvas_rgb(fox.js, tile), [32, 8, through(data, sky["picture"], 32, 8, palettes[1])])
        finally:
            fox.quit()

    @unittest.skipUnless(shutil.which("firefox-esr"), "no firefox-esr")
    def test_firefox_draws_the_page(self):
        out = os.path.join(self.tmp, "firefox.png")
        profile = tempfile.mkdtemp(prefix="firefox-", dir=self.tmp)
        subprocess.run(["firefox-esr", "--headless", "--no-remote", "--profile", profile, "--screenshot", out,
                        "file://" + os.path.abspath(PAGE)], capture_output=True, timeout=120,
                       env=dict(os.environ, MOZ_HEADLESS="1"))
        self.assertTrue(os.path.exists(out), "firefox wrote no screenshot")
        self.assertFalse(png_is_blank(out), "the screenshot is blank")


def stale_map():
    """A small map of version 29 that cleaning changes (a name with stale
    bytes)."""
    return bsp_with_pictures([(b"wall\0stale" + bytes(6), 16, 16, lambda x, y: x ^ y)])


def tree_rss(pid):
    """The resident bytes of process pid and all its descendants (Linux),
    the largest one's, and that one's kind (Chromium's --type, else its
    name)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    total, todo, largest, kind = 0, [pid], 0, None
    while todo:
        p = todo.pop()
        todo.extend(children.get(p, []))
        try:
            with open("/proc/%d/statm" % p) as f:
                rss = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
            with open("/proc/%d/cmdline" % p, "rb") as f:
                args = f.read().replace(b"\0", b" ").split()  # Chromium rewrites its own as one
        except (OSError, IndexError, ValueError):
            continue
        total += rss
        if rss > largest:
            types = [a[7:].decode() for a in args if a.startswith(b"--type=")]
            largest, kind = rss, types[0] if types else "browser"
    return total, largest, kind


@unittest.skipUnless(PAGE, "no built page: build the web preset, or set MIPTOOLS_PAGE")
class TestCleanedZipPast4GiB(unittest.TestCase):
    """"Save all cleaned copies" over two sparse maps, the first past 4 GiB:
    cleaned.zip needs ZIP64 for a member's sizes and for the second member's
    offset and the central directory's. The zip is downloaded by the browser
    and read by Python's zipfile, every member compared piece by piece with
    mipwash's copy. About 4.1 GiB is read and twice that written (the
    browser's blob storage and its download), under a minute here:
    skipped where the disk has less room, or with MIPTOOLS_ZIP64=0."""

    GIB = 1 << 30
    SIZES = (4 * GIB + (48 << 20), 64 << 20)

    def test_cleaned_zip_past_4_gib_is_zip64(self):
        if os.environ.get("MIPTOOLS_ZIP64") == "0":
            self.skipTest("a cleaned.zip past 4 GiB: left out by MIPTOOLS_ZIP64=0")
        if not have_programs():
            self.skipTest("no native programs in %s: make programs, or set MIPTOOLS_BIN" % BIN)
        import threading
        import zipfile
        tmp = tempfile.mkdtemp(prefix="miptools-zip64-")
        self.addCleanup(shutil.rmtree, tmp, True)
        # The browser's blob storage (its profile, under the temporary
        # folder) holds the zip once, its download once more.
        need = 2 * sum(self.SIZES) + self.GIB
        for folder in {tmp, tempfile.gettempdir()}:
            free = shutil.disk_usage(folder).free
            if free < need:
                self.skipTest("%s has %.1f GiB free, the test needs %.1f GiB" % (folder, free / self.GIB, need / self.GIB))
        started = time.monotonic()
        paths, washed = [], []
        for k, size in enumerate(self.SIZES):
            path = os.path.join(tmp, "big%d.bsp" % k)
            with open(path, "wb") as f:
                # Then a hole: a .bsp's file may be longer than its lumps.
                f.write(stale_map())
                f.truncate(size)
            status, lines = mipcheck_json(path)
            self.assertEqual((status, lines[0]["verdict"]), (1, "changes"), path)
            copy = os.path.join(tmp, "wash-big%d.bsp" % k)
            subprocess.run(["cp", "--sparse=always", path, copy], check=True)
            run = subprocess.run([tool("mipwash"), copy], input=b"y\n", capture_output=True)
            self.assertEqual(run.returncode, 0, run.stdout)
            paths.append(path)
            washed.append(copy)
        page = page_driver.Page(PAGE)
        self.addCleanup(page.quit)
        base = shutil.disk_usage(tmp).used
        # Peaks of the disk used and of the browser's memory (the sum over
        # its processes, and its largest one), while the maps are checked and
        # while the zip is made.
        peak = {"disk": 0, "check": (0, 0, None), "zip": (0, 0, None)}
        phase = ["check"]
        sampling = threading.Event()

        def sample():
            while not sampling.wait(0.25):
                peak["disk"] = max(peak["disk"], shutil.disk_usage(tmp).used - base)
                total, largest, kind = tree_rss(page.driver.service.process.pid)
                was = peak[phase[0]]
                peak[phase[0]] = (max(was[0], total),) + ((largest, kind) if largest > was[1] else was[1:])

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        self.addCleanup(sampling.set)
        page.open()
        page.give(paths)
        shown = page.wait_done(2, timeout=600)
        checked = time.monotonic()
        self.assertEqual([s["cleaned"] for s in shown], ["big0.bsp", "big1.bsp"])
        downloads = os.path.join(tmp, "downloads")
        os.mkdir(downloads)
        page.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        phase[0] = "zip"
        page.js("document.getElementById('cleaned-all').click()")
        zipped = os.path.join(downloads, "cleaned.zip")
        end = time.monotonic() + 900
        while not (os.path.exists(zipped) and not glob.glob(os.path.join(downloads, "*.crdownload"))):
            self.assertLess(time.monotonic(), end, "cleaned.zip not downloaded in 900 s")
            time.sleep(0.2)
        made = time.monotonic()
        with open(zipped, "rb") as f:
            f.seek(-200, os.SEEK_END)
            tail = f.read()
        self.assertIn(b"PK\x06\x06", tail, "a ZIP64 end of central directory record")
        self.assertIn(b"PK\x06\x07", tail, "a ZIP64 end of central directory locator")
        with zipfile.ZipFile(zipped) as got:
            infos = got.infolist()
            self.assertEqual([i.filename for i in infos], ["big0.bsp", "big1.bsp"])
            self.assertGreater(infos[0].file_size, 0xFFFFFFFF)
            self.assertGreater(infos[1].header_offset, 0xFFFFFFFF)
            for info in infos:
                self.assertEqual(struct.unpack("<H", info.extra[:2])[0], 1, info.filename + ": a ZIP64 extra field")
            for info, copy in zip(infos, washed):
                self.assertEqual(info.file_size, os.path.getsize(copy), info.filename)
                crc = 0
                with got.open(info) as member, open(copy, "rb") as expected:
                    at = 0
                    while True:
                        piece = member.read(16 << 20)
                        self.assertEqual(piece, expected.read(len(piece) or 1), "%s: bytes from %d" % (info.filename, at))
                        if not piece:
                            break
                        crc = zlib.crc32(piece, crc)
                        at += len(piece)
                self.assertEqual(crc, info.CRC, info.filename)
        sampling.set()
        sampler.join()
        read = time.monotonic()
        # No process, nor all of them together, held the large copy whole.
        for k in ("check", "zip"):
            self.assertLess(peak[k][0], self.SIZES[0], k)
        memory = ["%.2f GiB (the largest process %.2f GiB, %s) while %s" % (
            peak[k][0] / self.GIB, peak[k][1] / self.GIB, peak[k][2], what) for k, what in (("check", "checking"), ("zip", "zipping"))]
        print("\n  cleaned.zip %d bytes (members %s): files made and checked %.1f s, the zip made and downloaded"
              " %.1f s, read back %.1f s; peak disk %.2f GiB beyond the start; peak resident memory of the"
              " browser's processes %s" % (os.path.getsize(zipped), " + ".join(str(s) for s in self.SIZES),
                                           checked - started, made - checked, read - made, peak["disk"] / self.GIB,
                                           ", ".join(memory)), file=sys.stderr)


class TestPageOverTheMock(unittest.TestCase):
    """The page's own handling, over tests/web/mock_module.js in the module's
    place: marks of bytes that real maps seldom hold, and a module that
    fails on one file while the next still gets checked."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="miptools-mock-")
        here = os.path.dirname(os.path.abspath(__file__))
        with open(os.path.join(ROOT, "web", "page", "shell.html")) as f:
            shell = f.read()
        with open(os.path.join(here, "mock_module.js")) as f:
            mock = f.read()
        with open(os.path.join(ROOT, "web", "vendor", "client-zip", "client-zip.js")) as f:
            zip_library = f.read()
        path = os.path.join(cls.tmp, "mock.html")
        with open(path, "w") as f:
            f.write(shell.replace("{{{ SCRIPT }}}", "<script>\n" + mock + "\n</script>").replace("/*@CLIENT_ZIP@*/", zip_library))
        cls.page = page_driver.Page(path)

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_marks_and_a_failing_module(self):
        files = []
        for name, data in (("odd.bsp", b"\1\2\3\4"), ("crash.bsp", b""), ("huge.bsp", b""), ("after.bsp", b"")):
            files.append(os.path.join(self.tmp, name))
            with open(files[-1], "wb") as f:
                f.write(data)
        self.page.open()
        self.assertEqual(self.page.version(), "version 0.0.0-mock")
        self.page.give(files)
        odd, crash, huge, after = self.page.wait_done(4)
        row = odd["maps"][0]["rows"][0]
        self.assertEqual((row["name"], row["becomes"]), ('a\\0\\\\\\"\\x01\\x7f\\xcd', "a"))
        self.assertEqual(odd["maps"][0]["checksums"], "-5 7")
        self.assertIsNone(odd["maps"][0]["after"], "no checksums predicted: no data-after")
        self.assertEqual(self.page.download(0), b"\1\0\0\4")
        self.assertEqual((crash["failed"], crash["status"]), ("check", None))
        self.assertEqual((huge["status"], huge["file_error"]), ("2", "Error: couldn't allocate memory"))
        self.assertEqual((after["status"], after["maps"][0]["verdict"]), ("2", "refused"))
        self.assertIn("(0 bytes, 0 read)", after["maps"][0]["messages"])


if __name__ == "__main__":
    if not PAGE:
        print("SKIPPED: no built page (build the web preset, or set MIPTOOLS_PAGE)", file=sys.stderr)
    unittest.main()
