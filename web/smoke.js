// Smoke test of the page's module without a browser: takes the module's
// script out of miptools.html, runs it under node with the file reader of
// the worker made of a descriptor, and holds each function's answer against
// the native programs on the same file:
//   check: each map's line and the file's line and status as
//     `mipcheck --json NAME` gives them, each map's verdict text as the last
//     line of that map in `mipcheck NAME`, the entries' widths and heights
//     as mipview lists them (and its messages for the maps that it cannot
//     read), and for a BSP2, 2PSB or version-30 map (which mipview refuses)
//     its count of present entries as mipcheck's `present`;
//   wash: the report and status of `mipwash NAME` answered y, and the file
//     that the segments make out of the original byte for byte as mipwash
//     leaves it;
//   and, having no program beside them, the entries' own texts and the
//     names of their pictures in their map's zip (each map's unique), and
//     the names and words that need no file (members, filter) against a
//     few literal cases.
// Usage: node web/smoke.js PAGE NATIVE_BIN FILE...   (exit status 1 on any
// difference). Each file is copied to a folder of its own first, so that
// the names are those of the command line.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");
const { spawnSync } = require("child_process");

const [page, bin, ...files] = process.argv.slice(2);
if (!page || !bin || files.length === 0) {
  console.error("usage: node web/smoke.js PAGE NATIVE_BIN FILE...");
  process.exit(2);
}

// The module's script: the one <script> in the page's <template id="module">.
function moduleText(html) {
  const open = html.indexOf('<template id="module">');
  const close = html.indexOf("</template>", open);
  const inner = open < 0 || close < 0 ? "" : html.slice(open, close);
  const start = inner.indexOf("<script>");
  const end = inner.lastIndexOf("</script>");
  if (start < 0 || end < start) throw new Error(page + ": no module script in <template id=\"module\">");
  return inner.slice(start + "<script>".length, end);
}

let fd = -1; // the file that the module reads
let readCalls = 0;
globalThis.Module = {
  miptoolsReadAt(pos, length) {
    readCalls++;
    const buf = Buffer.alloc(length);
    try {
      const n = fs.readSync(fd, buf, 0, length, pos);
      return buf.subarray(0, n);
    } catch (e) {
      return null;
    }
  },
  miptoolsSize() { return fs.fstatSync(fd).size; },
  print() {},
  printErr(text) { console.error(text); },
  onRuntimeInitialized() { main(); },
};
globalThis.require = require;
globalThis.__dirname = path.dirname(path.resolve(page));
vm.runInThisContext(moduleText(fs.readFileSync(page, "utf8")), { filename: "miptools-module.js" });

// A native run in folder dir: its output as bytes-as-code-points, and status.
function native(program, args, dir, input) {
  const r = spawnSync(path.resolve(bin, program), args, { cwd: dir, input: input || "", maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  return { out: r.stdout.toString("latin1"), status: r.status };
}

let failures = 0;
function expect(ok, what) {
  if (!ok) {
    failures++;
    console.log("  FAILED: " + what);
  }
}

function main() {
  const api = {
    version: Module.cwrap("miptools_version", "string", []),
    given: Module.cwrap("miptools_given", "string", ["string", "number"]),
    check: Module.cwrap("miptools_check", "string", ["string"]),
    wash: Module.cwrap("miptools_wash", "string", ["string"]),
    palette: Module.cwrap("miptools_palette", "string", ["string"]),
    members: Module.cwrap("miptools_members", "string", ["string"]),
    filter: Module.cwrap("miptools_filter", "string", ["string"]),
  };
  console.log("module version " + api.version());
  const same = (got, want, what) => expect(JSON.stringify(got) === JSON.stringify(want),
    what + ": " + JSON.stringify(got) + ", not " + JSON.stringify(want));
  same(JSON.parse(api.members(JSON.stringify(["a.bsp", "maps/a.bsp", "a.bsp", "a (2).bsp", "v1.2/x", "v1.2/x", "\u00e9.pak", "\u00e9.pak"]))),
       ["a.bsp", "maps/a.bsp", "a (2).bsp", "a (2) (2).bsp", "v1.2/x", "v1.2/x (2)", "\u00e9.pak", "\u00e9 (2).pak"], "members");
  same(JSON.parse(api.members("not a list")), null, "members of no list");
  same(JSON.parse(api.filter(" WALL\t2 \u00c9CRAN ")), ["wall", "2", "\u00c9cran"], "filter words");
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "miptools-smoke-"));
  for (const file of files) {
    const name = path.basename(file);
    const dir = fs.mkdtempSync(path.join(work, "f"));
    fs.copyFileSync(file, path.join(dir, name));
    const original = fs.readFileSync(file);
    console.log(name + " (" + original.length + " bytes)");
    fd = fs.openSync(path.join(dir, name), "r");
    readCalls = 0;

    // check against mipcheck --json and mipcheck's text
    let t = Date.now();
    const checked = JSON.parse(api.check(name));
    const checkMs = Date.now() - t;
    const mc = native("mipcheck", ["--json", name], dir);
    const nativeLines = mc.out.split("\n").filter((l) => l !== "").map((l) => JSON.parse(l));
    const lines = checked.maps.map((m) => m.line).concat([checked.line]);
    expect(JSON.stringify(lines) === JSON.stringify(nativeLines), "check lines differ from mipcheck --json");
    expect(checked.status === mc.status, "check status " + checked.status + ", mipcheck " + mc.status);
    const text = native("mipcheck", [name], dir).out;
    const verdicts = text.match(/^(?:after cleaning: |not cleaned: |clean: ).*$/gm) || [];
    expect(JSON.stringify(checked.maps.map((m) => m.texts.verdict)) === JSON.stringify(verdicts),
           "verdict texts differ from mipcheck's last lines");

    // entries against mipview's listing
    const mv = native("mipview", [name], dir);
    const listed = [];
    for (const line of mv.out.split("\n")) {
      const m = /^".{56}" +(-?\d+) +(-?\d+)$/s.exec(line);
      if (m) listed.push(m[1] + "x" + m[2]);
    }
    const present = [];
    let missing = 0, textures = 0, pictures = 0, outside = 0;
    let others = 0;
    for (const map of checked.maps) {
      // mipview reads version 29 alone.
      const other = ["30", "BSP2", "2PSB"].includes(map.line.version);
      const members = new Set();
      if (map.texts.messages !== null && !other)
        expect(mv.out.includes(map.texts.messages), "map message " + JSON.stringify(map.texts.messages) + " not in mipview's output");
      if (other) {
        others++;
        const count = map.entries.filter((e) => !e.missing).length;
        expect(count === (map.line.present === null ? 0 : map.line.present),
               map.line.version + " map " + map.line.entry + ": " + count + " present entries, mipcheck's present " + map.line.present);
        expect(map.texts.version !== null && text.includes(map.texts.version + "\n"), "version line " + JSON.stringify(map.texts.version) + " not in mipcheck's text");
      }
      map.entries.forEach((e, i) => {
        expect(e.index === i, "entry index " + e.index + " at " + i);
        if (e.missing) { missing++; return; }
        textures++;
        if (!other) present.push(e.width + "x" + e.height);
        expect(e.texts.width === String(e.width) && e.texts.height === String(e.height), "entry " + i + "'s texts " + JSON.stringify(e.texts));
        expect((e.member === null) === (e.picture === null), "entry " + i + ": a member name exactly where there is a picture");
        if (e.member !== null) {
          expect(!members.has(e.member), "member " + e.member + " twice in a map");
          expect(e.member === e.png || e.member.endsWith(").png"), "member " + e.member + " of " + e.png);
          members.add(e.member);
        }
        if (e.picture) {
          pictures++;
          if (e.picture.pos + e.picture.width * e.picture.height > original.length) outside++;
        }
      });
    }
    expect(present.join() === listed.join(), "widths and heights differ from mipview's listing");
    expect(outside === 0, outside + " pictures reach beyond the file");

    // wash against mipwash answered y
    fs.closeSync(fd);
    fd = fs.openSync(file, "r");
    t = Date.now();
    const washed = JSON.parse(api.wash(name));
    const washMs = Date.now() - t;
    const mw = native("mipwash", [name], dir, "y\n");
    const from = mw.out.indexOf("*** Processing");
    expect(from >= 0 && washed.report === mw.out.slice(from), "wash report differs from mipwash's");
    expect(washed.status === mw.status, "wash status " + washed.status + ", mipwash " + mw.status);
    const rebuilt = Buffer.from(original);
    let changed = 0, last = -1, sorted = true;
    for (const s of washed.segments) {
      if (s.pos <= last) sorted = false;
      const bytes = Buffer.from(s.bytes, "hex");
      bytes.copy(rebuilt, s.pos);
      last = s.pos + bytes.length;
      changed += bytes.length;
    }
    expect(sorted, "segments not sorted, apart and non-touching");
    expect(rebuilt.equals(fs.readFileSync(path.join(dir, name))), "segments do not make mipwash's file");

    // The palette's place, as the summary has always shown it.
    const found = JSON.parse(api.palette(name));
    const palette = JSON.stringify(found && { pos: found.pos, length: found.length });
    fs.closeSync(fd);
    console.log("  check: status " + checked.status + ", " + lines.length + " lines, " +
                checked.maps.length + " maps (" + others + " of versions that mipview refuses), " + textures + " textures (" + pictures +
                " pictures), " + missing + " missing, " + checkMs + " ms; wash: status " +
                washed.status + ", " + washed.segments.length + " segments, " + changed +
                " bytes, " + washMs + " ms; " + readCalls + " reads; palette " + palette);
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log(failures === 0 ? "smoke test passed" : failures + " failures");
  process.exit(failures === 0 ? 0 : 1);
}
