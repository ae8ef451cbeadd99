#!/usr/bin/python3
"""The README's two pictures of the page, in headless Chromium over the
project's own examples, in the colours of examples/example.pak's
gfx/palette.lmp (the project's palette), the page's version in the header
of both:

  page.png       the header and the summary over examples/example.bsp and
                 examples/example.pak given together;
  page-grid.png  the header down to the tiles of example.pak's first map
                 (the package given alone), brick1 opened at 4x.

Each is cut to what it shows, in a viewport of a set size, so that it comes
out the same wherever the page's fonts are the same.

    /usr/bin/python3 tests/web/screenshot.py [OUT_DIR]   (doc/ by default)
"""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver  # noqa: E402

WIDTH = 1100
OPENED = "brick1"  # the texture opened, by the name as the game reads it
SCALE = 4


def box(page, selector):
    """The element's box in page coordinates: top, bottom, left, right."""
    return page.js("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return [r.top + scrollY, r.bottom + scrollY, r.left + scrollX, r.right + scrollX];""", selector)


def viewport(page, height):
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": WIDTH, "height": int(height), "deviceScaleFactor": 1, "mobile": False})
    page.driver.execute_cdp_cmd("Emulation.setScrollbarsHidden", {"hidden": True})
    time.sleep(0.3)


def capture(page, out, height):
    """The viewport's top height pixels (the page scrolled to its top) as out."""
    page.js("window.scrollTo(0, 0)")
    time.sleep(0.2)
    shot = page.driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "clip": {"x": 0, "y": 0, "width": WIDTH, "height": int(height), "scale": 1}})
    with open(out, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    print("%s: %d x %d, %d bytes" % (out, WIDTH, int(height), os.path.getsize(out)))


def wait(page, what, script, *args, timeout=30):
    end = time.monotonic() + timeout
    while not page.js(script, *args):
        if time.monotonic() > end:
            raise AssertionError("%s not ready in %d s" % (what, timeout))
        time.sleep(0.05)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(page_driver.ROOT, "doc")
    path = page_driver.page_path()
    if not path:
        sys.exit("no built page: build the web preset, or set MIPTOOLS_PAGE")
    examples = os.path.join(page_driver.ROOT, "examples")
    page = page_driver.Page(path, width=WIDTH, height=900)
    try:
        viewport(page, 900)
        page.open()
        version = page.version()
        if not version.startswith("version "):
            raise AssertionError("the page shows no version: " + version)
        page.give([os.path.join(examples, "example.bsp"), os.path.join(examples, "example.pak")])
        page.wait_done(2)
        # Both pictures are in the package's colours, not grey levels.
        wait(page, "the palette", "return document.body.dataset.palette || null")

        summary = box(page, "#summary")
        viewport(page, summary[1] + 16)
        capture(page, os.path.join(out_dir, "page.png"), summary[1] + 16)

        # The package alone, so that its first map's tiles are in view with
        # the header; every picture drawn.
        page.js("document.getElementById('clear').click()")
        wait(page, "the page cleared", "return document.querySelectorAll('section.file').length === 0")
        page.give([os.path.join(examples, "example.pak")])
        page.wait_done(1)
        first = "section.file .map .tiles"
        grid = box(page, first)
        height = grid[1] + 16
        viewport(page, height)
        wait(page, "the tiles' pictures",
             "const p = document.querySelector(arguments[0]).querySelectorAll('.pic[data-pos]');"
             " return p.length > 0 && Array.from(p).every((e) => e.dataset.drawn === 'palette');", first)
        opened = page.js("""const tiles = Array.from(document.querySelector(arguments[0]).querySelectorAll('.tile'));
          const t = tiles.find((e) => e.querySelector('.tname').textContent.split('\\\\0')[0] === arguments[1]);
          if (!t) return null;
          t.click();
          return t.dataset.index;""", first, OPENED)
        if opened is None:
            raise AssertionError("no tile named %s in the first map" % OPENED)
        page.js("document.querySelector('#zoom button.scale[data-scale=\"' + arguments[0] + '\"]').click()", SCALE)
        wait(page, "the open view's picture",
             "return document.querySelector('#zoom .zoom-pic').dataset.drawn === 'palette'")
        page.js("document.activeElement.blur()")
        capture(page, os.path.join(out_dir, "page-grid.png"), height)
        print("%s; tile %s opened at %dx" % (version, opened, SCALE))
    finally:
        page.quit()


main()
