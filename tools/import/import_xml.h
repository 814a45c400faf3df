// libxml2's documents owned (freed when they go out of scope), and XML
// documents as import reads them (feeds, OPML files): never anything from
// outside the document, HTML's named entities known, ISO-8859-1 read as
// windows-1252, libxml2's messages folded into one line, and the slips
// feed readers forgive recovered on request. [import_xml.cc]
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using UniqueXmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses |document|, whose encoding its byte order mark or declaration
// names, else the charset of |content_type| (an HTTP Content-Type, "" for a
// file), else UTF-8. ISO-8859-1 and US-ASCII, by any of their names, are
// read as windows-1252, as browsers read them; so is each byte of a UTF-8
// document that is not UTF-8. An encoding libxml2 does not know is read as
// UTF-8, UTF-16 declared in a document of ASCII bytes too. Entities the
// document does not declare are looked up among HTML's named references,
// and "&#X41;" is read as HTML reads it.
// Null with |err| ("malformed XML at line 3: ...", "empty document") when
// there is no document, when an entity expands without end, or, unless
// |recover|, when it is not well-formed. With |recover| a document with
// slips (an undeclared entity HTML does not know, a stray "&", an
// undeclared prefix, a byte its encoding lacks, a missing end) is read as
// far as libxml2's recovery gets, and |*repaired| names the first slip
// ("malformed XML at line 3: ... (and 2 more)") and the bytes read as
// windows-1252 or the encoding replaced; "" when there was none.
// libxml2 writes nothing to standard error.
UniqueXmlDoc import_read_xml(std::string_view document,
                             std::string_view content_type, bool recover,
                             std::string* repaired, std::string* err);

// |text| (UTF-8) with its C1 controls (U+0080-U+009F, from "&#146;" or a
// mislabelled byte) as the windows-1252 characters their writers meant;
// the five windows-1252 leaves undefined stay as they are.
std::string import_windows_1252_controls(std::string text);
