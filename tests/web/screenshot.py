#!/usr/bin/python3
"""The README's picture of the page: doc/page.png, headless Chromium over the
project's own examples/example.pak (no palette there: the pictures are grey).

    /usr/bin/python3 tests/web/screenshot.py [out.png]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(page_driver.ROOT, "doc", "page.png")
path = page_driver.page_path()
if not path:
    sys.exit("no built page: build the web preset, or set MIPTOOLS_PAGE")
page = page_driver.Page(path, width=1100, height=1500)
try:
    page.open()
    page.give([os.path.join(page_driver.ROOT, "examples", "example.pak")])
    page.wait_done(1)
    for c in page.pictures(0):
        page.wait_drawn(c["id"])
    page.js("window.scrollTo(0, 0)")
    time.sleep(0.3)
    page.driver.save_screenshot(out)
finally:
    page.quit()
print(out)
