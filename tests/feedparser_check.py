#!/usr/bin/python3
# Checks gazette-tool import's reading of a feed against python3-feedparser
# (Debian's). Usage: feedparser_check.py FEED CONTENT-TYPE OURS, where OURS
# holds the articles import made of FEED, each as id, headline, date line
# ("2006-01-02 15:04 UTC" or "undated") and text in code page 437, fields
# ended by 0x1F and articles by 0x1E. Titles and texts are compared as
# their words (letters and digits, accents and case dropped), dates to the
# minute, wherever feedparser reads them. Prints one line a difference and
# "checked N" at the end; exits 1 when any differed.
import html.parser
import re
import sys
import time
import unicodedata

import feedparser


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


# Symbols code page 437 lacks, as import writes them.
STAND_INS = {"\u00a9": "(c)", "\u00ae": "(r)", "\u20ac": "EUR",
             "\u2122": "(tm)"}


def words(text, is_html):
    if is_html:
        parser = Text()
        parser.feed(text)
        parser.close()
        text = " ".join(parser.parts)
    for symbol, stand_in in STAND_INS.items():
        text = text.replace(symbol, stand_in)
    folded = unicodedata.normalize("NFKD", text)
    folded = "".join(c for c in folded if not unicodedata.combining(c))
    return re.findall(r"[a-z0-9]+", folded.lower().replace("ß", "ss"))


def is_html(detail):
    return detail.get("type", "text/plain") in ("text/html",
                                                "application/xhtml+xml")


def main():
    feed_path, content_type, ours_path = sys.argv[1:4]
    with open(feed_path, "rb") as f:
        data = f.read()
    headers = {"content-type": content_type} if content_type else {}
    parsed = feedparser.parse(data, response_headers=headers)
    with open(ours_path, "rb") as f:
        ours = {}
        for record in f.read().split(b"\x1e"):
            fields = record.split(b"\x1f")
            if len(fields) == 5:
                key, title, date, body = (x.decode("cp437") for x in fields[:4])
                ours[key] = (title, date, body)
    differences = 0
    checked = 0

    def differ(key, what, mine, theirs):
        nonlocal differences
        differences += 1
        print("%s %s: ours %r, feedparser's %r" % (key, what, mine, theirs))

    for entry in parsed.entries:
        key = entry.get("id") or entry.get("link") or ""
        if key not in ours:
            differ(key, "article", None, entry.get("title"))
            continue
        checked += 1
        title, date, body = ours[key]
        if entry.get("title"):
            theirs = words(entry.title, is_html(entry.title_detail))
            if theirs and words(title, False) != theirs:
                differ(key, "title", title, entry.title)
        text, text_html = "", False
        if entry.get("content"):
            text, text_html = entry.content[0].value, is_html(entry.content[0])
        elif entry.get("summary"):
            text, text_html = entry.summary, is_html(entry.summary_detail)
        theirs = words(text, text_html)
        if theirs and words(body, False) != theirs:
            differ(key, "text", body, text)
        stamp = entry.get("published_parsed") or entry.get("updated_parsed")
        theirs = time.strftime("%Y-%m-%d %H:%M UTC", stamp) if stamp else None
        if theirs and date != theirs:
            differ(key, "date", date, theirs)
    print("checked %d" % checked)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
