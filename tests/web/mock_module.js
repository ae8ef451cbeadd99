// A stand-in for the module, for the page's own tests (test_mock.py): the
// same four functions, answering canned JSON, made ready as emscripten's
// runtime is. It reads the file through Module.miptoolsReadAt as the
// module does.
Module.cwrap = function (name) {
  var answers = {
    miptools_version: function () { return "0.0.0-mock"; },
    miptools_palette: function (file) {
      return file === "colours.pak" ? JSON.stringify({ pos: 0, length: 768 }) : "null";
    },
    miptools_check: function (file) {
      var size = Module.miptoolsSize();
      var head = Module.miptoolsReadAt(0, 4);
      if (file === "crash.bsp") throw new Error("mock crash");
      if (file === "huge.bsp") return JSON.stringify({ status: 2, lines: [], maps: [], error: "couldn't allocate memory" });
      if (file === "many.bsp") {
        var entries = [];
        for (var i = 0; i < 2500; i++) entries.push(i % 2 ? { index: i, missing: true } : { index: i, name: "t" + i, width: 16, height: 16, picture: null, why: "mock" });
        return JSON.stringify({ status: 0, lines: [
          { type: "map", file: file, entry: null, checksum: 1, checksum2: 2, error: null, changes: [], notes: [], present: 1250, verdict: "clean", after: { checksum: 1, checksum2: 2 } },
          { type: "file", file: file, status: 0, error: null }],
          maps: [{ entry: null, messages: null, entries: entries }] });
      }
      if (file === "odd.bsp") {
        return JSON.stringify({ status: 1, lines: [
          { type: "map", file: file, entry: null, checksum: -5, checksum2: 7, error: null,
            changes: [{ from: "a\u0000\\\"\u0001\u007f\u00cd", to: "a" }], notes: [], present: 1, verdict: "changes", after: null },
          { type: "file", file: file, status: 1, error: null }],
          maps: [{ entry: null, messages: null, entries: [
            { index: 0, name: "a\\0\\\\\\\"\\x01\\x7f\\xcd", width: 2, height: 2, picture: { pos: 0, width: 2, height: 2 }, why: null }] }] });
      }
      return JSON.stringify({ status: 2, lines: [
        { type: "map", file: file, entry: null, checksum: null, checksum2: null, error: "couldn't read bsp header", changes: [], notes: [], present: null, verdict: "refused", after: null },
        { type: "file", file: file, status: 2, error: null }],
        maps: [{ entry: null, messages: "Error: couldn't read bsp header (" + size + " bytes, " + (head ? head.length : -1) + " read)\n", entries: [] }] });
    },
    miptools_wash: function (file) {
      if (file === "odd.bsp") return JSON.stringify({ status: 0, report: "*** Processing \"odd.bsp\"\n", segments: [{ pos: 1, bytes: "0000" }] });
      return JSON.stringify({ status: 2, report: "*** Processing \"" + file + "\"\nError: couldn't read bsp header\n", segments: [] });
    }
  };
  return answers[name];
};
setTimeout(function () { Module.onRuntimeInitialized(); }, 0);
