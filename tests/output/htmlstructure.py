#!/usr/bin/python3
# Reads HTML files as a browser does (html5lib) and as they were written (every element
# closed where the file closes it), and says whether both give the same tree.
# For each file prints: "FILE <name>", then "SAME" or "DIFF <where>", then
# "ERROR <code>" per parse error html5lib reports, then "TEXT <word>" per word of the body.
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
        words = []
        body_words(tree, words)
        for word in words:
            print("TEXT " + word)


main()
