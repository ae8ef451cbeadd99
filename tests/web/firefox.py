"""Headless Firefox driven through Marionette, its own remote protocol (no
geckodriver in Debian): enough for the browser tests to open the page, give
it files and read its marks."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="firefox-marionette-")
        port = free_port()
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.write('user_pref("marionette.port", %d);\n' % port)
        self.process = subprocess.Popen(["firefox-esr", "--headless", "--marionette", "--no-remote",
                                         "--profile", self.profile],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 60
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                if time.monotonic() > end or self.process.poll() is not None:
                    self.quit()
                    raise
                time.sleep(0.2)
        self.buf, self.id = b"", 0
        self.read()
        self.command("WebDriver:NewSession", {"capabilities": {}})

    def read(self):
        while b":" not in self.buf:
            self.buf += self.sock.recv(65536)
        size, rest = self.buf.split(b":", 1)
        while len(rest) < int(size):
            rest += self.sock.recv(65536)
        self.buf = rest[int(size):]
        return json.loads(rest[:int(size)])

    def command(self, name, params):
        self.id += 1
        message = json.dumps([0, self.id, name, params]).encode()
        self.sock.sendall(b"%d:%s" % (len(message), message))
        answer = self.read()
        if answer[2]:
            raise RuntimeError("%s: %s" % (name, answer[2]))
        return answer[3]

    def js(self, script, *args):
        return self.command("WebDriver:ExecuteScript", {"script": script, "args": list(args)})["value"]

    def open(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def give(self, paths):
        found = self.command("WebDriver:FindElement", {"using": "css selector", "value": "#files"})["value"]
        self.command("WebDriver:ElementSendKeys", {"id": list(found.values())[0],
                                                   "text": "\n".join(os.path.abspath(p) for p in paths)})

    def quit(self):
        if getattr(self, "sock", None):
            self.sock.close()
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
