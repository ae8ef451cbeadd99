// A stand-in for the module, for the page's own tests (TestPageOverTheMock):
// the same eight functions, answering canned JSON of the module's shape (its
// values and its texts, web/INTERFACE.md), made ready as emscripten's runtime
// is. It reads the file through Module.miptoolsReadAt as the module does.
(function () {
  function mapLine(file, verdict, fields) {
    var line = { type: "map", file: file, entry: null, checksum: null, checksum2: null, error: null, changes: [], notes: [], present: null, verdict: verdict, after: null };
    for (var k in fields) line[k] = fields[k];
    return line;
  }
  function texts(fields) {
    var t = { checksums: null, after: null, checksums_line: "", after_line: "\u2014", changes: "0", version: null, verdict: "", summary: "mock phrase", notes: null, messages: null, no_entries: null, missing: null };
    for (var k in fields) t[k] = fields[k];
    return t;
  }
  function check(file, status, maps, fields) {
    var answer = { status: status, refused: false, line: { type: "file", file: file, status: status, error: null },
      texts: { status: "status " + status + ": mock words", errors: [], no_maps: maps.length ? null : "no maps in this file" }, maps: maps };
    for (var k in fields) answer[k] = fields[k];
    return JSON.stringify(answer);
  }
  function wash(status, report, segments) {
    return JSON.stringify({ status: status, refused: false, report: report,
      texts: { report: report, warning: status === 2 ? "mock warning" : null, error: null, nothing: segments.length ? null : "nothing to clean",
               save: segments.length ? "Save the mock copy" : null }, segments: segments });
  }
  var answers = {
    miptools_version: function () { return "0.0.0-mock"; },
    miptools_words: function () {
      return JSON.stringify({ save_all: "mock save all", checksums_note: "mock note", unchanged: "mock unchanged", kinds: {}, bytes: [], all: "all mock maps", statuses: ["mock 0", "mock 1", "mock 2"],
        verdicts: { changes: "mock changes", clean: "mock clean", unknown: "mock unknown", refused: "mock refused", stopped: "mock stopped" } });
    },
    miptools_given: function (file, size) {
      return JSON.stringify({ palette: null, palette_inside: file === "colours.pak", in_folder: true });
    },
    // Canned names and words, unlike the module's, so that the page shows
    // that it places what it is given.
    miptools_members: function (paths) { return JSON.stringify(JSON.parse(paths).map(function (p, i) { return "mock-" + i + "-" + p; })); },
    miptools_filter: function (typed) { return JSON.stringify(typed.split(" ").filter(Boolean)); },
    miptools_palette: function (file) {
      return file === "colours.pak" ? JSON.stringify({ pos: 0, length: 768, from: "colours.pak: mock", source: "mock colours", only: false }) : "null";
    },
    miptools_check: function (file) {
      var size = Module.miptoolsSize();
      var head = Module.miptoolsReadAt(0, 4);
      if (file === "crash.bsp") throw new Error("mock crash");
      // A refused allocation, as the module meets one: the answer given
      // beforehand, then the end of the module.
      if (file === "huge.bsp") {
        Module.miptoolsRefusal = check(file, 2, [], { refused: true, line: null,
          texts: { status: "status 2: mock words", errors: ["Error: couldn't allocate memory"], no_maps: "no maps in this file" } });
        Module.miptoolsRefused = true;
        throw new Error("mock abort");
      }
      if (file === "many.bsp") {
        var entries = [];
        for (var i = 0; i < 2500; i++) entries.push(i % 2 ? { index: i, missing: true } : { index: i, name: "t" + i, game: "t" + i, stale: "", width: 16, height: 16, picture: null, why: "mock", becomes: null, texts: { width: "16", height: "16" }, member: null });
        return check(file, 0, [{ line: mapLine(file, "clean", { checksum: 1, checksum2: 2, present: 1250, after: { checksum: 1, checksum2: 2 } }), entry: null,
          texts: texts({ checksums: "1 2", checksums_line: "1 2", missing: "missing (offset -1)" }), entries: entries }]);
      }
      if (file === "odd.bsp") {
        return check(file, 1, [{ line: mapLine(file, "changes", { checksum: -5, checksum2: 7, changes: [{ from: "a\u0000\\\"\u0001\u007f\u00cd", to: "a" }], present: 1 }),
          entry: null, texts: texts({ checksums: "-5 7", checksums_line: "-5 7", changes: "1 of 1 texture headers", verdict: "after cleaning: 1 of 1 texture headers change" }),
          entries: [{ index: 0, name: "a\\0\\\\\\\"\\x01\\x7f\\xcd", game: "a", stale: "\\0\\\\\\\"\\x01\\x7f\\xcd", width: 2, height: 2,
                      picture: { pos: 0, width: 2, height: 2 }, why: null, becomes: "a", texts: { width: "2", height: "2" }, member: "a.png" }] }]);
      }
      return check(file, 2, [{ line: mapLine(file, "refused", { error: "couldn't read bsp header" }), entry: null,
        texts: texts({ checksums_line: "none: couldn't read bsp header", verdict: "not cleaned: mipwash reports an error for this map",
                       messages: "Error: couldn't read bsp header (" + size + " bytes, " + (head ? head.length : -1) + " read)\n" }),
        entries: [] }]);
    },
    miptools_wash: function (file) {
      if (file === "odd.bsp") return wash(0, "*** Processing \"odd.bsp\"\n", [{ pos: 1, bytes: "0000" }]);
      return wash(2, "*** Processing \"" + file + "\"\nError: couldn't read bsp header\n", []);
    }
  };
  Module.cwrap = function (name) { return answers[name]; };
  setTimeout(function () { Module.onRuntimeInitialized(); }, 0);
})();
