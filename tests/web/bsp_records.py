"""The browser tests' own reader of a map's records, for the maps that mipview
(the tests' oracle for version 29) refuses: BSP2, 2PSB and version 30. It
reads the header's version and lumps, the texture lump's count and offset
table, each present 40-byte texture header, where its mip level 0 lies, and
for version 30 the texture's own palette after mip level 3. Written from the
record layouts alone, apart from the programs' code; and a builder of such
maps for the tests."""
import struct

VERSIONS = {29: "29", 30: "30", 0x32505342: "BSP2", 0x42535032: "2PSB"}
HEADER = 4 + 15 * 8
TEXTURES = 2  # the texture lump's index


def version_of(data, at=0):
    """The version as mipcheck's JSON names it, for the versions read here."""
    return VERSIONS.get(struct.unpack_from("<i", data, at)[0])


def read_map(data, at=0):
    """The map whose first byte is data[at]: {"version", "entries"}, each entry
    None (offset -1) or a dict of its name field (16 bytes), width, height,
    header position, "picture" (the position of mip level 0, or None),
    "why" ("external", "not stored", "size", "lump", "file", "palette") and
    "palette" (the position of a version-30 texture's 768 colour bytes).
    None where the header or the texture lump cannot be read whole."""
    if len(data) < at + HEADER:
        return None
    version = version_of(data, at)
    lumps = [struct.unpack_from("<ii", data, at + 4 + 8 * k) for k in range(15)]
    start = at + lumps[TEXTURES][0]
    end = start + lumps[TEXTURES][1]
    if start < 0 or start + 4 > len(data):
        return None
    count = struct.unpack_from("<i", data, start)[0]
    if count < 0 or start + 4 + 4 * count > len(data):
        return None
    entries = []
    for ofs in struct.unpack_from("<%di" % count, data, start + 4):
        if ofs == -1:
            entries.append(None)
            continue
        head = start + ofs
        if head < 0 or head + 40 > len(data):
            return None
        name = data[head:head + 16]
        width, height, *mips = struct.unpack_from("<2I4I", data, head + 16)
        e = {"name": name, "width": width, "height": height, "header": head, "picture": None, "why": None,
             "palette": None}
        pos = head + mips[0]
        if mips[0] == 0:
            e["why"] = "external" if version == "30" else "not stored"
        elif not (1 <= width <= 4096 and 1 <= height <= 4096):
            e["why"] = "size"
        elif pos < start or pos + width * height > end:
            e["why"] = "lump"
        elif pos + width * height > len(data):
            e["why"] = "file"
        else:
            e["picture"] = pos
        if e["picture"] is not None and version == "30":
            counted = head + mips[3] + (width >> 3) * (height >> 3)
            colours = counted + 2
            if counted < start or colours + 768 > end or colours + 768 > len(data) or \
                    struct.unpack_from("<H", data, counted)[0] != 256:
                e["picture"], e["why"] = None, "palette"
            else:
                e["palette"] = colours
        entries.append(e)
    return {"version": version, "entries": entries}


def mip_levels(width, height, pixel):
    """The four mip levels of a texture whose level 0 has pixel(x, y)."""
    return [bytes(pixel(x << k, y << k) & 255 for y in range(height >> k) for x in range(width >> k))
            for k in range(4)]


def build_map(version, textures):
    """A map of the version (an integer) whose texture lump holds the textures
    given as dicts: "field" (16 bytes), "width", "height", and either
    "pixel" (a function of x and y: the four mip levels are stored) or
    nothing (the mip offsets 0), or "missing" for an entry of offset -1. A
    version-30 texture stored gets its own palette after its levels:
    "colours" (768 bytes) and "count" (256 unless given)."""
    heads, blobs, at = [], [], 4 + 4 * len(textures)
    for t in textures:
        if t.get("missing"):
            heads.append(-1)
            continue
        w, h = t["width"], t["height"]
        if "pixel" in t:
            levels = mip_levels(w, h, t["pixel"])
            offsets, o = [], 40
            for level in levels:
                offsets.append(o)
                o += len(level)
            body = b"".join(levels)
            if version == 30:
                body += struct.pack("<H", t.get("count", 256)) + t["colours"] + b"\0\0"
        else:
            offsets, body = [0] * 4, b""
        heads.append(at)
        blobs.append(t["field"] + struct.pack("<2I4I", w, h, *offsets) + body)
        at += len(blobs[-1])
    lump = struct.pack("<i", len(textures)) + struct.pack("<%di" % len(heads), *heads) + b"".join(blobs)
    header = struct.pack("<i", version)
    for k in range(15):
        header += struct.pack("<ii", HEADER, len(lump) if k == TEXTURES else 0)
    return header + lump
