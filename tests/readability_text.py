#!/usr/bin/python3
# The text python3-readability (Debian's port of the readability algorithm)
# finds as a page's story: the oracle the importer's story extraction is
# checked against. Usage: readability_text.py PAGE.html; prints UTF-8 text.
import sys

import lxml.html
from readability import Document

with open(sys.argv[1], "rb") as page:
    summary = Document(page.read()).summary(html_partial=True)
sys.stdout.buffer.write(lxml.html.fromstring(summary).text_content().encode("utf-8"))
