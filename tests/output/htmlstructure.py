#!/usr/bin/python3
# Reads HTML files as a browser does (html5lib) and as they were written (every element
# closed where the file closes it), and says whether both give the same tree.
# For each file prints: "FILE <name>", then "SAME" or "DIFF <where>", then
# "ERROR <code>" per parse error html5lib reports, "TITLE <text>" for the page title,
# "LINK <href> ok|broken" per link (a place in the file, a file beside it or an outside
# address), "COLUMNS <n>" per table (the columns a browser makes of its cells and their
# spans), then "TEXT <word>" per word of the body.
import os
import re
import sys
from html.parser import HTMLParser

import html5lib

# Elements the browser adds on its own, and those the file does not close.
IMPLIED = {"html", "head", "body", "tbody"}
VOID = {"br", "hr", "img", "meta"}
BLANKS = re.compile(r"[ \t\r\n\f]+")


class Written(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = []
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag in IMPLIED:
            return
        self.events.append("<" + tag)
        if tag in VOID:
            self.events.append(">" + tag)
        else:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            self.faults.append("self-closed " + tag)
        self.handle_starttag(tag, attrs)
        if tag not in VOID and tag not in IMPLIED:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in IMPLIED or tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.faults.append("end " + tag + " inside " + (self.open[-1] if self.open else "nothing"))
            return
        self.open.pop()
        self.events.append(">" + tag)

    def handle_data(self, data):
        self.events.extend(w for w in BLANKS.split(data) if w)


def parsed_events(node, events):
    for child in node:
        tag = child.tag.split("}")[-1] if isinstance(child.tag, str) else None
        if tag is None:  # a comment
            continue
        if tag not in IMPLIED:
            events.append("<" + tag)
        if child.text:
            events.extend(w for w in BLANKS.split(child.text) if w)
        parsed_events(child, events)
        if tag not in IMPLIED:
            events.append(">" + tag)
        if child.tail:
            events.extend(w for w in BLANKS.split(child.tail) if w)


def body_words(node, words, in_title=False):
    for child in node:
        if not isinstance(child.tag, str):
            continue
        title = in_title or child.tag.split("}")[-1] == "title"
        if child.text and not title:
            words.extend(w for w in BLANKS.split(child.text) if w)
        body_words(child, words, title)
        if child.tail and not in_title:
            words.extend(w for w in BLANKS.split(child.tail) if w)


def local(node):
    return node.tag.split("}")[-1] if isinstance(node.tag, str) else None


def link_resolves(href, places, folder):
    if re.match(r"(https?|mailto|ftp):", href, re.I):
        return True
    if href.startswith("#"):
        return href[1:] in places
    path = href.split("#")[0].split("?")[0]
    return bool(path) and os.path.exists(os.path.join(folder, path))


def table_columns(table):
    """The grid width a browser gives the table: every cell at the first free column of
    its row, taking its column and row span."""
    taken = set()
    width = 0
    rows = [n for n in table.iter() if local(n) == "tr" and nearest_table(n, table)]
    for r, row in enumerate(rows):
        c = 0
        for cell in row:
            if local(cell) not in ("td", "th"):
                continue
            while (r, c) in taken:
                c += 1
            colspan = int(cell.get("colspan", "1") or 1)
            rowspan = int(cell.get("rowspan", "1") or 1)
            for i in range(rowspan):
                for k in range(colspan):
                    taken.add((r + i, c + k))
            c += colspan
            width = max(width, c)
    return width


PARENTS = {}


def nearest_table(node, table):
    parent = PARENTS.get(node)
    while parent is not None and local(parent) != "table":
        parent = PARENTS.get(parent)
    return parent is table


def main():
    for name in sys.argv[1:]:
        data = open(name, "rb").read()
        parser = html5lib.HTMLParser(namespaceHTMLElements=False)
        tree = parser.parse(data)
        theirs = []
        parsed_events(tree, theirs)
        written = Written()
        written.feed(data.decode("windows-1252"))
        written.close()
        print("FILE " + name)
        ours = written.events
        if written.faults:
            print("DIFF " + written.faults[0])
        elif ours != theirs:
            at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
            print("DIFF at event %d: written %r, read %r" % (at, ours[at - 3:at + 4], theirs[at - 3:at + 4]))
        else:
            print("SAME")
        for position, code, values in parser.errors:
            print("ERROR " + code)
        PARENTS.clear()
        for parent in tree.iter():
            for child in parent:
                PARENTS[child] = parent
        places = set()
        for node in tree.iter():
            if not isinstance(node.tag, str):
                continue
            if node.get("id"):
                places.add(node.get("id"))
            if local(node) == "a" and node.get("name"):
                places.add(node.get("name"))
        for node in tree.iter():
            if local(node) == "title":
                print("TITLE " + " ".join(BLANKS.split((node.text or "").strip())))
        folder = os.path.dirname(os.path.abspath(name))
        for node in tree.iter():
            if local(node) == "a" and node.get("href") is not None:
                href = node.get("href")
                print("LINK %s %s" % (href, "ok" if link_resolves(href, places, folder) else "broken"))
        for node in tree.iter():
            if local(node) == "table":
                print("COLUMNS %d" % table_columns(node))
        words = []
        body_words(tree, words)
        for word in words:
            print("TEXT " + word)


main()
