#!/usr/bin/env python3
"""Checks a page of the pkgdown site in docs/ as headless Chromium rendered it.

Usage: site_check.py DOCS PAGE DOM MIN_PNG HEADING...

DOCS is the site's root, PAGE the page's path under it (reference/te_test.html),
DOM the page's DOM as Chromium dumped it after running its scripts. Fails
(status 1, each fault on a line) unless every HEADING is the text of an h1 to
h4 of the DOM, the list "On this page" (if the page has one) holds links,
every local link resolves to a file of the site (and its anchor to an id of
that file), every <img> shows a non-empty PNG, JPEG, GIF or SVG file of the
site, and at least MIN_PNG of the images are PNG files.
"""

import html.parser
import os
import struct
import sys
import urllib.parse

HEADINGS = ("h1", "h2", "h3", "h4")


class Page(html.parser.HTMLParser):
    """The headings, link targets, image sources and ids of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.headings = []
        self.links = []
        self.images = []
        self.ids = set()
        self._heading = None
        self.has_toc = False  # a <nav id="toc">, "On this page"
        self.toc_links = 0
        self._toc_depth = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.ids.add(attrs["id"])
        if self._toc_depth:
            self._toc_depth += tag == "nav"
            self.toc_links += tag == "a"
        elif tag == "nav" and attrs.get("id") == "toc":
            self.has_toc = True
            self._toc_depth = 1
        if tag == "a" and attrs.get("name"):
            self.ids.add(attrs["name"])
        if tag in HEADINGS:
            self._heading = []
        elif tag in ("a", "link") and "href" in attrs:
            self.links.append((tag, attrs["href"] or ""))
        elif tag == "img":
            self.images.append(attrs.get("src") or "")

    def handle_endtag(self, tag):
        if tag == "nav" and self._toc_depth:
            self._toc_depth -= 1
        if tag in HEADINGS and self._heading is not None:
            self.headings.append(" ".join("".join(self._heading).split()))
            self._heading = None

    def handle_data(self, data):
        if self._heading is not None:
            self._heading.append(data)


def parse(text):
    page = Page()
    page.feed(text)
    page.close()
    return page


def is_remote(url):
    """A URL with a scheme (https:, mailto:, data:, ...) or a host."""
    parts = urllib.parse.urlsplit(url)
    return bool(parts.scheme or parts.netloc)


def local_file(docs, page, url):
    """The file of the site that a relative URL of PAGE names."""
    path = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
    if not path:
        return os.path.join(docs, page)
    target = os.path.normpath(os.path.join(docs, os.path.dirname(page), path))
    if path.endswith("/") or os.path.isdir(target):
        target = os.path.join(target, "index.html")
    return target


def image_kind(path):
    """'png', 'jpeg', 'gif' or 'svg' when the file holds a picture with an area."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head.startswith(b"\x89PNG\r\n\x1a\n") and head[12:16] == b"IHDR":
        width, height = struct.unpack(">II", head[16:24])
        return "png" if width > 0 and height > 0 else None
    if head.startswith(b"\xff\xd8\xff"):
        return "jpeg"
    if head[:6] in (b"GIF87a", b"GIF89a"):
        return "gif"
    if b"<svg" in head:
        return "svg"
    return None


def check(docs, page, dom_text, min_png, headings):
    faults = []
    dom = parse(dom_text)
    for heading in headings:
        if heading not in dom.headings:
            faults.append(f"no heading {heading!r} (headings: {dom.headings})")
    if dom.has_toc and not dom.toc_links:
        faults.append("the list \"On this page\" is empty")

    inside = os.path.realpath(docs) + os.sep
    ids_of = {}
    for tag, href in dom.links:
        if is_remote(href) or href.startswith("javascript:"):
            continue
        target = local_file(docs, page, href)
        if not os.path.realpath(target).startswith(inside):
            faults.append(f"<{tag} href={href!r}> leaves the site")
            continue
        if not os.path.isfile(target):
            faults.append(f"<{tag} href={href!r}>: no file {os.path.relpath(target, docs)}")
            continue
        anchor = urllib.parse.unquote(urllib.parse.urlsplit(href).fragment)
        if anchor and target.endswith(".html"):
            if target == os.path.join(docs, page):
                ids = dom.ids
            else:
                if target not in ids_of:
                    with open(target, encoding="utf-8") as f:
                        ids_of[target] = parse(f.read()).ids
                ids = ids_of[target]
            if anchor not in ids:
                faults.append(f"<{tag} href={href!r}>: no id {anchor!r} in "
                              f"{os.path.relpath(target, docs)}")

    pngs = 0
    for src in dom.images:
        if not src:
            faults.append("<img> without a source")
            continue
        if is_remote(src):
            faults.append(f"<img src={src!r}> is not a file of the site")
            continue
        target = local_file(docs, page, src)
        if not os.path.isfile(target) or os.path.getsize(target) == 0:
            faults.append(f"<img src={src!r}>: no file, or an empty one")
            continue
        kind = image_kind(target)
        if kind is None:
            faults.append(f"<img src={src!r}>: not a picture")
        pngs += kind == "png"
    if pngs < min_png:
        faults.append(f"{pngs} PNG images, at least {min_png} expected")
    return dom, faults


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    docs, page, dom_path, min_png = argv[1:5]
    with open(dom_path, encoding="utf-8") as f:
        dom_text = f.read()
    dom, faults = check(docs, page, dom_text, int(min_png), argv[5:])
    for fault in dict.fromkeys(faults):  # each fault once, in order
        print(f"{page}: {fault}")
    if faults:
        return 1
    print(f"{page}: {len(argv) - 5} headings, {len(dom.links)} links, "
          f"{len(dom.images)} images: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
