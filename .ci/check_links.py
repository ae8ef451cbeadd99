#!/usr/bin/env python3
"""Checks the relative links of Markdown files: each must name a file or
folder that exists, and its #anchor, if any, a heading (or an HTML id or
name) of the Markdown file it names. Links with a scheme (https:, mailto:)
are not followed. Text in code spans and code blocks holds no links.

usage: check_links.py FILE.md...   (status 1 and one line per broken link)
"""

import os
import re
import sys
import urllib.parse

INLINE = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+[\"'(][^)]*)?\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
HTML_ID = re.compile(r"<[^>]+\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']")
FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """The lines outside fenced and indented code blocks: number, the line,
    and the line with its code spans blanked out."""
    fence = None
    previous_blank = True
    for number, line in enumerate(text.split("\n"), 1):
        m = FENCE.match(line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            previous_blank = False
            continue
        if m:
            fence = m.group(1)
            continue
        if previous_blank and (line.startswith("    ") or line.startswith("\t")):
            continue  # an indented code block goes on until a blank line
        previous_blank = line.strip() == ""
        yield number, line, re.sub(r"(`+)(?:(?!\1).)+\1", lambda c: " " * len(c.group(0)), line)


def prose(text):
    """The text with its code blanked out, line for line, so that a link
    whose text runs over a line end is still found where it is."""
    lines = [""] * (text.count("\n") + 1)
    for number, _, blanked in prose_lines(text):
        lines[number - 1] = blanked
    return "\n".join(lines)


def slug(heading):
    """The anchor that GitHub gives a heading."""
    text = re.sub(r"`|\*\*|__|\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


anchor_cache = {}


def anchors(path):
    if path not in anchor_cache:
        found = set()
        with open(path, encoding="utf-8") as f:
            text = f.read()
        seen = {}
        for _, line, _ in prose_lines(text):
            m = HEADING.match(line)
            if m:
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else "%s-%d" % (base, n))
            found.update(HTML_ID.findall(line))
        anchor_cache[path] = found
    return anchor_cache[path]


def check(md):
    problems = []
    with open(md, encoding="utf-8") as f:
        text = f.read()
    body = prose(text)
    targets = [(body.count("\n", 0, m.start()) + 1, m.group(1)) for m in INLINE.finditer(body)]
    for number, line in enumerate(body.split("\n"), 1):
        m = REFERENCE.match(line)
        if m:
            targets.append((number, m.group(1)))
    for number, target in sorted(targets):
        if not target or SCHEME.match(target):
            continue
        path, _, anchor = target.partition("#")
        path = urllib.parse.unquote(path)
        where = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
        if not os.path.exists(where):
            problems.append("%s:%d: %s: no such file or folder" % (md, number, target))
        elif anchor and where.endswith(".md") and os.path.isfile(where):
            if urllib.parse.unquote(anchor) not in anchors(where):
                problems.append("%s:%d: %s: no such anchor in %s" % (md, number, target, where))
        elif anchor and not where.endswith(".md"):
            problems.append("%s:%d: %s: an anchor into a file that is not Markdown"
                            % (md, number, target))
    return problems


def main(files):
    problems = []
    for md in files:
        problems += check(md)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
