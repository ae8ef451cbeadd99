"""A small QuakeWorld client for tests, and the map checksums it sends.

The client talks protocol 28 to a server on the loopback address: it gets a
challenge, connects, and follows the sign-on as far as the server lets it,
doing what the server stuffs into it as a real client does. Whether the
server goes on with the sign-on or drops the client shows whether it takes
the client's map checksum for its own map.

The map checksums are those that QuakeWorld clients and servers compute: the
block checksum of a lump is its MD4 digest read as four little-endian 32-bit
words XORed together; the map checksum XORs the block checksums of lumps 1
to 14, and the second checksum, the one a client sends, leaves out the
visibility, node and leaf lumps as well. Python's hashlib offers MD4 only
where OpenSSL still has it, so MD4 is carried here.

Run as a program it checks MD4 against the test vectors of RFC 1320.
"""

import socket
import struct
import sys
import time

# ---- MD4 ------------------------------------------------------------------

_MASK = 0xFFFFFFFF
_ROUND2_ORDER = (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)
_ROUND3_ORDER = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)


def md4(data):
    """The 16-byte MD4 digest of data (RFC 1320)."""
    msg = bytearray(data)
    bit_length = (8 * len(data)) & 0xFFFFFFFFFFFFFFFF
    msg.append(0x80)
    msg.extend(bytes((56 - len(msg)) % 64))
    msg.extend(struct.pack("<Q", bit_length))
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    m = _MASK
    for offset in range(0, len(msg), 64):
        x = struct.unpack_from("<16I", msg, offset)
        a, b, c, d = h
        # Each step updates one word and rotates the four, so that the next
        # step finds the word it updates in a again.
        for i in range(16):
            s = (3, 7, 11, 19)[i & 3]
            t = (a + ((b & c) | (~b & d)) + x[i]) & m
            a, b, c, d = d, ((t << s) | (t >> (32 - s))) & m, b, c
        for i in range(16):
            s = (3, 5, 9, 13)[i & 3]
            t = (a + ((b & c) | (b & d) | (c & d)) + x[_ROUND2_ORDER[i]] + 0x5A827999) & m
            a, b, c, d = d, ((t << s) | (t >> (32 - s))) & m, b, c
        for i in range(16):
            s = (3, 9, 11, 15)[i & 3]
            t = (a + (b ^ c ^ d) + x[_ROUND3_ORDER[i]] + 0x6ED9EBA1) & m
            a, b, c, d = d, ((t << s) | (t >> (32 - s))) & m, b, c
        h = [(h[0] + a) & m, (h[1] + b) & m, (h[2] + c) & m, (h[3] + d) & m]
    return struct.pack("<4I", *h)


RFC1320_VECTORS = (
    (b"", "31d6cfe0d16ae931b73c59d7e0c089c0"),
    (b"a", "bde52cb31de33e46245e05fbdbd6fb24"),
    (b"abc", "a448017aaf21d8525fc10ae87aa6729d"),
    (b"message digest", "d9130a8164549fe818874806e1c7014b"),
    (b"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"),
    (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043f8582f241db351ce627e153e7f0e4"),
    (b"1234567890" * 8, "e33b4ddc9c38f2199c3e7b164fcc0536"),
)


def md4_failures():
    """The RFC 1320 vectors that md4 gets wrong, as text lines."""
    return ["MD4(%r) = %s, expected %s" % (text, md4(text).hex(), digest)
            for text, digest in RFC1320_VECTORS if md4(text).hex() != digest]


# ---- map checksums --------------------------------------------------------

# The versions that QuakeWorld servers load and checksum alike: 29, 30
# (Half-Life's), BSP2 and 2PSB, with the same 15 lumps in the same order.
SERVED_VERSIONS = {29: "29", 30: "30", 0x32505342: "BSP2", 0x42535032: "2PSB"}
LUMP_VISIBILITY, LUMP_NODES, LUMP_LEAFS = 4, 5, 10


def block_checksum(data):
    a, b, c, d = struct.unpack("<4I", md4(data))
    return a ^ b ^ c ^ d


def _signed(value):
    return value - (1 << 32) if value & 0x80000000 else value


def map_checksums(bsp, cache=None):
    """(checksum, checksum2) of the map in bsp, of a version that servers
    load, as signed 32-bit integers. cache, a dict, may keep block checksums
    by lump bytes between calls: a cleaned map shares all lumps but the
    textures with its original."""
    version, = struct.unpack_from("<i", bsp, 0)
    if version not in SERVED_VERSIONS:
        raise ValueError("not a map that a QuakeWorld server loads (version %d)" % version)
    checksum = checksum2 = 0
    for lump in range(1, 15):
        fileofs, filelen = struct.unpack_from("<ii", bsp, 4 + 8 * lump)
        data = bytes(bsp[fileofs:fileofs + filelen])
        if len(data) != filelen or fileofs < 0:
            raise ValueError("lump %d lies outside the map" % lump)
        if cache is not None and data in cache:
            block = cache[data]
        else:
            block = block_checksum(data)
            if cache is not None:
                cache[data] = block
        checksum ^= block
        if lump not in (LUMP_VISIBILITY, LUMP_NODES, LUMP_LEAFS):
            checksum2 ^= block
    return _signed(checksum), _signed(checksum2)


# ---- protocol -------------------------------------------------------------

PROTOCOL_VERSION = 28
OOB_HEADER = b"\xff\xff\xff\xff"

CLC_NOP, CLC_STRINGCMD = 1, 4

SVC_NOP, SVC_DISCONNECT, SVC_UPDATESTAT, SVC_SOUND = 1, 2, 3, 6
SVC_PRINT, SVC_STUFFTEXT, SVC_SETANGLE, SVC_SERVERDATA = 8, 9, 10, 11
SVC_LIGHTSTYLE, SVC_UPDATEFRAGS, SVC_STOPSOUND = 12, 14, 16
SVC_DAMAGE, SVC_SPAWNSTATIC, SVC_SPAWNBASELINE = 19, 20, 22
SVC_SETPAUSE, SVC_CENTERPRINT, SVC_SPAWNSTATICSOUND = 24, 26, 29
SVC_CDTRACK, SVC_UPDATEPING, SVC_UPDATEENTERTIME = 32, 36, 37
SVC_UPDATESTATLONG, SVC_UPDATEUSERINFO, SVC_CHOKECOUNT = 38, 40, 44
SVC_MODELLIST, SVC_SOUNDLIST, SVC_MAXSPEED, SVC_ENTGRAVITY = 45, 46, 49, 50
SVC_SETINFO, SVC_SERVERINFO, SVC_UPDATEPL = 51, 52, 53


class ProtocolError(Exception):
    pass


class _Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ProtocolError("message ends early")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def short(self):
        return struct.unpack("<h", self.take(2))[0]

    def long(self):
        return struct.unpack("<i", self.take(4))[0]

    def string(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise ProtocolError("string without its end")
        text = self.data[self.pos:end].decode("latin-1")
        self.pos = end + 1
        return text

    def done(self):
        return self.pos >= len(self.data)


# Messages whose bodies are fixed: their sizes in bytes (coordinates are
# shorts and angles bytes in protocol 28 without extensions).
_FIXED = {
    SVC_NOP: 0, SVC_UPDATESTAT: 2, SVC_SETANGLE: 3, SVC_UPDATEFRAGS: 3,
    SVC_STOPSOUND: 2, SVC_DAMAGE: 8, SVC_SPAWNSTATIC: 13, SVC_SPAWNBASELINE: 15,
    SVC_SETPAUSE: 1, SVC_SPAWNSTATICSOUND: 9, SVC_CDTRACK: 1, SVC_UPDATEPING: 3,
    SVC_UPDATEENTERTIME: 5, SVC_UPDATESTATLONG: 5, SVC_CHOKECOUNT: 1,
    SVC_MAXSPEED: 4, SVC_ENTGRAVITY: 4, SVC_UPDATEPL: 2,
}


def parse_messages(data):
    """The server messages of one packet body, as (kind, values) pairs; the
    messages the sign-on does not need keep no values."""
    r, out = _Reader(data), []
    while not r.done():
        kind = r.byte()
        if kind in _FIXED:
            r.take(_FIXED[kind])
            out.append((kind, ()))
        elif kind == SVC_DISCONNECT:
            out.append((kind, ()))
        elif kind == SVC_PRINT:
            level = r.byte()
            out.append((kind, (level, r.string())))
        elif kind in (SVC_STUFFTEXT, SVC_CENTERPRINT):
            out.append((kind, (r.string(),)))
        elif kind == SVC_SERVERDATA:
            protocol, servercount = r.long(), r.long()
            gamedir, playernum, levelname = r.string(), r.byte(), r.string()
            r.take(10 * 4)  # movement variables
            out.append((kind, (protocol, servercount, gamedir, playernum, levelname)))
        elif kind == SVC_LIGHTSTYLE:
            r.byte()
            r.string()
            out.append((kind, ()))
        elif kind == SVC_SOUND:
            channel = r.short() & 0xFFFF
            r.take((1 if channel & 0x8000 else 0) + (1 if channel & 0x4000 else 0) + 1 + 6)
            out.append((kind, ()))
        elif kind == SVC_UPDATEUSERINFO:
            r.byte()
            r.long()
            r.string()
            out.append((kind, ()))
        elif kind in (SVC_MODELLIST, SVC_SOUNDLIST):
            r.byte()
            names = []
            while True:
                name = r.string()
                if not name:
                    break
                names.append(name)
            out.append((kind, (names, r.byte())))
        elif kind == SVC_SETINFO:
            r.byte()
            r.string()
            r.string()
            out.append((kind, ()))
        elif kind == SVC_SERVERINFO:
            r.string()
            r.string()
            out.append((kind, ()))
        else:
            raise ProtocolError("server message %d at byte %d not understood: %s"
                                % (kind, r.pos - 1, data.hex()))
    return out


def split_commands(text):
    """Console commands of a stuffed text: split at line ends and at
    semicolons outside quotes, each split into its words."""
    commands, words, word, quoted, in_word = [], [], [], False, False
    for ch in text + "\n":
        if quoted:
            if ch == '"':
                quoted = False
            elif ch == "\n":
                quoted = False
                words.append("".join(word))
                word, in_word = [], False
                commands.append(words)
                words = []
            else:
                word.append(ch)
            continue
        if ch == '"':
            quoted, in_word = True, True
        elif ch in "\n;":
            if in_word:
                words.append("".join(word))
            if words:
                commands.append(words)
            words, word, in_word = [], [], False
        elif ch in " \t\r":
            if in_word:
                words.append("".join(word))
            word, in_word = [], False
        else:
            word.append(ch)
            in_word = True
    return commands


def _quote_rest(words):
    return " ".join('"%s"' % w if (" " in w or not w) else w for w in words)


class Client:
    """One connection to a server at 127.0.0.1:port.

    The netchan is the real one: each packet carries its sequence, the
    sequence it acknowledges and the reliable bits; string commands travel in
    the reliable stream and are sent again when the server acknowledged a
    later packet without them. The client sends a packet at least every
    tick, as a real client does each frame, and the server answers each."""

    TICK = 0.05

    def __init__(self, port, checksum2, name, qport, log=None, abort=None):
        self.server = ("127.0.0.1", port)
        self.checksum2 = checksum2
        self.name, self.qport = name, qport
        self.log = log if log is not None else []
        self.abort = abort or (lambda: False)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.outgoing_sequence = 1
        self.incoming_sequence = 0
        self.incoming_acknowledged = 0
        self.incoming_reliable_acknowledged = 0
        self.incoming_reliable_sequence = 0
        self.reliable_sequence = 0
        self.last_reliable_sequence = 0
        self.reliable_buf = b""
        self.queued = []
        self.servercount = None
        self.prints = []
        self.disconnected = False
        self.begun = False
        self.last_send = 0.0

    def close(self):
        self.sock.close()

    def _note(self, text):
        self.log.append("%s: %s" % (self.name, text))

    # -- out of band --

    def _oob(self, text, address=None):
        self.sock.sendto(OOB_HEADER + text.encode("latin-1"), address or self.server)

    def _recv(self, timeout):
        self.sock.settimeout(max(timeout, 0.001))
        try:
            data, address = self.sock.recvfrom(65536)
        except socket.timeout:
            return None
        return data if address == self.server else None

    def connect(self, deadline):
        """Challenge and connect, out of band; True once the server said j."""
        challenge = None
        while time.monotonic() < deadline and not self.abort():
            if challenge is None:
                self._oob("getchallenge\n")
            else:
                userinfo = "\\name\\%s\\rate\\25000\\msg\\1\\noaim\\1" % self.name
                self._oob('connect %d %d %s "%s"\n' % (PROTOCOL_VERSION, self.qport, challenge,
                                                         userinfo))
            end = min(deadline, time.monotonic() + 0.5)
            while time.monotonic() < end:
                data = self._recv(end - time.monotonic())
                if data is None or not data.startswith(OOB_HEADER):
                    continue
                body = data[4:]
                if body[:1] == b"c" and challenge is None:
                    digits = body[1:].split(b"\0")[0].split()[0]
                    challenge = int(digits)
                    self._note("challenge %d" % challenge)
                    break
                if body[:1] == b"j":
                    self._note("connection accepted")
                    return True
                if body[:1] == b"n":
                    self._note("refused: %s" % body[1:].decode("latin-1").strip())
                    return False
        return False

    # -- netchan --

    def command(self, text):
        self.queued.append(text)

    def _transmit(self):
        send_reliable = False
        if (self.incoming_acknowledged > self.last_reliable_sequence
                and self.incoming_reliable_acknowledged != self.reliable_sequence):
            send_reliable = True  # the reliable data was lost: send it again
        if not self.reliable_buf and self.queued:
            self.reliable_buf = b"".join(bytes([CLC_STRINGCMD]) + t.encode("latin-1") + b"\0"
                                         for t in self.queued)
            self.queued = []
            self.reliable_sequence ^= 1
            send_reliable = True
        header = struct.pack("<IIH",
                             (self.outgoing_sequence | (send_reliable << 31)) & _MASK,
                             (self.incoming_sequence | (self.incoming_reliable_sequence << 31))
                             & _MASK,
                             self.qport)
        body = self.reliable_buf if send_reliable else b""
        if send_reliable:
            self.last_reliable_sequence = self.outgoing_sequence
        self.outgoing_sequence += 1
        self.sock.sendto(header + body + bytes([CLC_NOP]), self.server)
        self.last_send = time.monotonic()

    def _process(self, data):
        if len(data) < 8:
            return None
        sequence, ack = struct.unpack_from("<II", data, 0)
        reliable, sequence = sequence >> 31, sequence & 0x7FFFFFFF
        reliable_ack, ack = ack >> 31, ack & 0x7FFFFFFF
        if sequence <= self.incoming_sequence:
            return None  # duplicate or out of order, as the netchan drops them
        if reliable_ack == self.reliable_sequence:
            self.reliable_buf = b""
        self.incoming_sequence = sequence
        self.incoming_acknowledged = ack
        self.incoming_reliable_acknowledged = reliable_ack
        if reliable:
            self.incoming_reliable_sequence ^= 1
        return data[8:]

    # -- sign-on --

    def _stuffed(self, text):
        for words in split_commands(text):
            if words[0] != "fullserverinfo":
                self._note("stuffed %r" % " ".join(words))
            if words[0] == "cmd" and len(words) > 1:
                self.command(_quote_rest(words[1:]))
            elif words[0] == "packet" and len(words) == 3:
                host, _, port = words[1].partition(":")
                # Only ever the loopback server: an address elsewhere is ignored.
                if host == "127.0.0.1" and port.isdigit():
                    self._oob(words[2], (host, int(port)))
            elif words[0] == "skins":
                # A client loads its skins and then tells it is ready.
                self.command("begin %d" % self.servercount)
                self.begun = True
                self._note("begin")

    def _handle(self, messages):
        for kind, values in messages:
            if kind == SVC_SERVERDATA:
                protocol, self.servercount = values[0], values[1]
                if protocol != PROTOCOL_VERSION:
                    raise ProtocolError("server speaks protocol %d" % protocol)
                self._note("serverdata, server count %d, level %r" % (self.servercount, values[4]))
                # The sound and model lists are only fetched for the map's
                # resources; the checksum goes with the first prespawn.
                self.command("prespawn %d 0 %d" % (self.servercount, self.checksum2))
            elif kind == SVC_STUFFTEXT:
                self._stuffed(values[0])
            elif kind == SVC_PRINT:
                self.prints.append(values[1])
                if values[1]:
                    self._note("print %r" % values[1])
            elif kind == SVC_DISCONNECT:
                self.disconnected = True
                self._note("disconnected by the server")

    def sign_on(self, deadline):
        """Runs the sign-on until the server drops the client or it has
        begun; returns 'begun', 'dropped' or 'timeout'."""
        self.command("new")
        self._transmit()
        while time.monotonic() < deadline and not self.abort():
            if self.disconnected:
                return "dropped"
            if self.begun and not self.reliable_buf and not self.queued:
                return "begun"
            if self.queued or time.monotonic() - self.last_send >= self.TICK:
                self._transmit()
            data = self._recv(min(self.TICK, deadline - time.monotonic()))
            if data is None or data.startswith(OOB_HEADER):
                continue
            body = self._process(data)
            # Once begun, the client is in the game and the packets hold the
            # game's state, which the sign-on does not need.
            if body and not self.begun:
                self._handle(parse_messages(body))
        return "dropped" if self.disconnected else "timeout"

    def drop(self):
        """Leaves the server, as a client does: an unreliable drop, three times."""
        for _ in range(3):
            header = struct.pack("<IIH", self.outgoing_sequence,
                                 (self.incoming_sequence | (self.incoming_reliable_sequence << 31))
                                 & _MASK, self.qport)
            self.outgoing_sequence += 1
            self.sock.sendto(header + bytes([CLC_STRINGCMD]) + b"drop\0", self.server)


def server_status(port, timeout):
    """The serverinfo of the server at 127.0.0.1:port as a dict, from its
    answer to an out-of-band status request, or None without an answer."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.bind(("127.0.0.1", 0))
        sock.settimeout(timeout)
        sock.sendto(OOB_HEADER + b"status\n", ("127.0.0.1", port))
        try:
            data, _ = sock.recvfrom(65536)
        except (socket.timeout, ConnectionRefusedError):
            return None
    finally:
        sock.close()
    if not data.startswith(OOB_HEADER + b"n"):
        return None
    info = data[5:].split(b"\n", 1)[0].decode("latin-1").split("\\")[1:]
    return dict(zip(info[0::2], info[1::2]))


if __name__ == "__main__":
    failures = md4_failures()
    for line in failures:
        print(line)
    print("%d passed, %d failed" % (len(RFC1320_VECTORS) - len(failures), len(failures)))
    sys.exit(1 if failures else 0)
