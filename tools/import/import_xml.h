// libxml2's documents owned: freed when they go out of scope.
#pragma once

#include <libxml/tree.h>

#include <memory>

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using UniqueXmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
