"""The page in headless Chromium, for the browser tests, the README's screenshot
and the web benchmark: where things are, and what the page shows, read from
its marks in one script each."""
import base64
import glob
import json
import os
import shutil
import time

from selenium import webdriver
from selenium.webdriver.common.by import By

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def realdata():
    """The folder of real maps, or None."""
    folder = os.environ.get("MIPTOOLS_REALDATA", os.path.join(ROOT, "..", "shared", "realdata"))
    return folder if os.path.isdir(folder) else None


def page_path():
    """The built page: MIPTOOLS_PAGE, else the newest miptools.html of a build-web tree; or None."""
    given = os.environ.get("MIPTOOLS_PAGE")
    if given:
        return given if os.path.isfile(given) else None
    found = glob.glob(os.path.join(ROOT, "build-web*", "**", "miptools.html"), recursive=True)
    return max(found, key=os.path.getmtime) if found else None


SECTIONS = r"""
return Array.from(document.querySelectorAll('section.file')).map((s, index) => {
  const a = (e, k) => e.getAttribute(k);
  const box = s.querySelector('.cleaning');
  const link = s.querySelector('a.cleaned');
  const fileError = s.querySelector('.file-error');
  return {
    index, file: a(s, 'data-file'), status: a(s, 'data-status'), done: a(s, 'data-done'), failed: a(s, 'data-failed'),
    file_error: fileError ? fileError.textContent : null,
    wash_status: box ? a(box, 'data-status') : null,
    cleaned: link ? a(link, 'download') : null,
    nothing: !!s.querySelector('.cleaning .nothing'),
    no_maps: !!s.querySelector('.no-maps'),
    report: (s.querySelector('pre.report') || {}).textContent || null,
    maps: Array.from(s.querySelectorAll('.map')).map((m) => ({
      entry: a(m, 'data-entry'), checksums: a(m, 'data-checksums'), after: a(m, 'data-after'),
      verdict: a(m, 'data-verdict'),
      verdict_line: (m.querySelector('.verdict') || {}).textContent || '',
      messages: (m.querySelector('pre.messages') || {}).textContent || null,
      version: (m.querySelector('p.version') || {}).textContent || null,
      rows: Array.from(m.querySelectorAll('tr.texture, tr.missing')).map((r) => {
        const pic = r.querySelector('td.picture'), why = r.querySelector('.why');
        return {
          index: a(r, 'data-index'), missing: r.classList.contains('missing'), name: a(r, 'data-name'),
          width: a(r, 'data-width'), height: a(r, 'data-height'), becomes: a(r, 'data-becomes'),
          pos: pic ? a(pic, 'data-pos') : null, palette: pic ? a(pic, 'data-palette') : null, why: why ? why.textContent : null
        };
      })
    }))
  };
});
"""

# The summary: its rows in order (each file's row, then its maps' rows) with
# their marks, what each shows, whether it is displayed, where its link goes,
# and the counts above.
SUMMARY = r"""
const s = document.getElementById('summary');
const shown = (e) => e.getClientRects().length > 0;
return {
  hidden: s.hidden, narrow: s.dataset.narrow || null,
  buttons: Array.from(s.querySelectorAll('button.narrow')).map((b) => ({
    verdict: b.dataset.verdict || null, text: b.textContent, pressed: b.getAttribute('aria-pressed'), shown: shown(b)})),
  file_counts: Array.from(s.querySelectorAll('.file-count')).filter(shown).map((c) => [c.dataset.status, c.textContent]),
  rows: Array.from(s.querySelectorAll('tr.summary-file, tr.summary-map')).map((r) => {
    const link = r.querySelector('a[href^="#"]');
    const target = link ? document.getElementById(link.getAttribute('href').slice(1)) : null;
    const section = target ? target.closest('section.file') : null;
    return {
      kind: r.classList.contains('summary-file') ? 'file' : 'map', file: r.dataset.file,
      entry: r.hasAttribute('data-entry') ? r.dataset.entry : null, verdict: r.dataset.verdict || null,
      status: r.dataset.status || null, shown: shown(r),
      cells: Array.from(r.children, (c) => c.textContent),
      save: (r.querySelector('a.save') || {}).download || null,
      target: target && target.classList.contains('map') ? {entry: target.dataset.entry, verdict: target.dataset.verdict,
        file: section && section.dataset.file} : null
    };
  })
};
"""

DOWNLOAD = r"""
const done = arguments[arguments.length - 1];
const link = document.querySelectorAll('section.file')[arguments[0]].querySelector('a.cleaned');
fetch(link.href).then((r) => r.arrayBuffer()).then((b) => {
  const bytes = new Uint8Array(b);
  let s = '';
  for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  done(btoa(s));
}, (e) => done('error: ' + e));
"""

FETCH_LINK = r"""
const done = arguments[arguments.length - 1];
fetch(document.querySelector(arguments[0]).href).then((r) => r.arrayBuffer()).then((b) => {
  const bytes = new Uint8Array(b);
  let s = '';
  for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  done(btoa(s));
}, (e) => done('error: ' + e));
"""

# SHA-256 of a section's download, or null where it offers none.
DIGEST = r"""
const link = document.querySelectorAll('section.file')[arguments[0]].querySelector('a.cleaned');
if (!link) return null;
return fetch(link.href).then((r) => r.arrayBuffer()).then((a) => crypto.subtle.digest('SHA-256', a))
  .then((d) => Array.from(new Uint8Array(d), (x) => x.toString(16).padStart(2, '0')).join(''));
"""

# The same as a promise that the script returns (Marionette waits for it).
DOWNLOAD_SYNC = r"""
const link = document.querySelectorAll('section.file')[arguments[0]].querySelector('a.cleaned');
return fetch(link.href).then((r) => r.arrayBuffer()).then((b) => {
  const bytes = new Uint8Array(b);
  let s = '';
  for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  return btoa(s);
});
"""


class Page:
    def __init__(self, path, width=1200, height=900):
        self.url = "file://" + os.path.abspath(path)
        options = webdriver.ChromeOptions()
        options.add_argument("--headless=new")
        options.add_argument("--no-sandbox")
        options.add_argument("--window-size=%d,%d" % (width, height))
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        binary = shutil.which("chromium")
        if binary:
            options.binary_location = binary
        service = None
        driver = shutil.which("chromedriver")
        if driver:
            service = webdriver.ChromeService(executable_path=driver) if hasattr(webdriver, "ChromeService") \
                else webdriver.chrome.service.Service(executable_path=driver)
        self.driver = webdriver.Chrome(options=options, service=service) if service else webdriver.Chrome(options=options)
        self.driver.set_script_timeout(120)

    def quit(self):
        self.driver.quit()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, timeout=60):
        self.driver.get(self.url)
        end = time.monotonic() + timeout
        while True:
            state = self.js("return document.body.dataset.state")
            if state == "idle":
                return
            if state == "broken":
                raise AssertionError("the page's module did not start: " + self.version())
            if time.monotonic() > end:
                raise AssertionError("the page's module was not ready in %d s" % timeout)
            time.sleep(0.05)

    def open_fresh(self, timeout=60):
        """Opens the page in a new tab and closes the tab before. Pages
        opened one after another in one tab leave the renderer holding
        the earlier documents for a while (a large package's 1.6 million
        nodes each), and the garbage collector's pauses in the next page
        grow with them: a benchmark's runs are kept apart so."""
        old = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        new = self.driver.current_window_handle
        self.driver.switch_to.window(old)
        self.driver.close()
        self.driver.switch_to.window(new)
        self.open(timeout)

    def version(self):
        return self.driver.find_element(By.ID, "version").text

    def give(self, paths, into="files"):
        """Gives the files to the file input of id into (the page's own by default)."""
        self.driver.find_element(By.ID, into).send_keys("\n".join(os.path.abspath(p) for p in paths))

    def sections(self):
        return self.js(SECTIONS)

    def summary(self):
        return self.js(SUMMARY)

    def wait_done(self, count, timeout=60):
        end = time.monotonic() + timeout
        while True:
            n = self.js("return [document.querySelectorAll('section.file').length,"
                        " document.querySelectorAll('section.file[data-done]').length, document.body.dataset.state]")
            if n[0] >= count and n[1] == n[0] and n[2] == "idle":
                return self.sections()
            if time.monotonic() > end:
                raise AssertionError("after %d s %d of %d files shown (%s)" % (timeout, n[1], count, n[2]))
            time.sleep(0.05)

    def wait_settled(self, timeout=30):
        """Until every map holds its place by its own height."""
        end = time.monotonic() + timeout
        while self.js("return document.querySelectorAll('.map:not([data-settled])').length"):
            if time.monotonic() > end:
                raise AssertionError("maps not settled in %d s" % timeout)
            time.sleep(0.05)

    def download(self, index):
        got = self.driver.execute_async_script(DOWNLOAD, index)
        if got.startswith("error"):
            raise AssertionError(got)
        return base64.b64decode(got)

    def link_bytes(self, selector):
        """The bytes that the link of selector leads to (a blob: address)."""
        got = self.driver.execute_async_script(FETCH_LINK, selector)
        if got.startswith("error"):
            raise AssertionError(got)
        return base64.b64decode(got)

    def cleaned_zip(self, timeout=120):
        """The bytes of "Save all cleaned copies", made as a click makes them
        (the browser's own download refused)."""
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "deny"})
        self.js("document.getElementById('cleaned-all').click()")
        end = time.monotonic() + timeout
        while not self.js("return document.getElementById('cleaned-all').dataset.ready || null"):
            if time.monotonic() > end:
                raise AssertionError("cleaned.zip not made in %d s" % timeout)
            time.sleep(0.05)
        return self.link_bytes("#cleaned-all")

    def download_digest(self, index):
        """The SHA-256 of section index's download (hex), or None where it offers none."""
        return self.js(DIGEST, index)

    def pictures(self, section):
        """The picture cells of section: their ids (made here), sizes and pixels' positions."""
        return self.js("""
          return Array.from(document.querySelectorAll('section.file')[arguments[0]].querySelectorAll('td.picture'))
            .map((c, k) => { if (!c.id) c.id = 'picture-' + arguments[0] + '-' + k;
                             const r = c.closest('tr').dataset;
                             return {id: c.id, width: +r.width, height: +r.height, pos: +c.dataset.pos}; });""", section)

    def scroll_to(self, element_id):
        """Scrolls to the element, its map shown in the view that holds it (tiles or table)."""
        self.js("""const e = document.getElementById(arguments[0]);
          const map = e.closest('.map');
          if (map) map.querySelector('button.view[data-view="' + (e.closest('table.textures') ? 'table' : 'tiles') + '"]').click();
          e.scrollIntoView({block: 'center'});""", element_id)

    def wait_drawn(self, element_id, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            drawn = self.js("return document.getElementById(arguments[0]).dataset.drawn || null", element_id)
            if drawn:
                return drawn
            time.sleep(0.05)
        raise AssertionError("picture %s not drawn in %d s" % (element_id, timeout))

    def pixel(self, element_id, x, y):
        return self.js("""const c = document.getElementById(arguments[0]).querySelector('canvas');
          const r = c.closest('tr').dataset;
          if (c.width !== +r.width || c.height !== +r.height) return null;
          return Array.from(c.getContext('2d').getImageData(arguments[1], arguments[2], 1, 1).data);""", element_id, x, y)

    def requested_urls(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def times(self):
        return self.js("return window.miptoolsTimes")
