#pragma once

// The application-control rules as the rules XML document.
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstdint>
#include <memory>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/vector.h"

namespace appcontrol::import_export {

// The libxml2 document and the text writer that fills it; frees the writer, then the document.
class XmlWriter {
 public:
  // Throws qor::CheckFailedException when libxml2 gives no writer or no document.
  XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;
  ~XmlWriter();

  xmlTextWriterPtr writer() const noexcept { return writer_; }
  xmlDocPtr document() const noexcept { return document_; }

 private:
  xmlDocPtr document_ = nullptr;
  xmlTextWriterPtr writer_ = nullptr;
};

// A writer holding the whole element tree of the rules with index 0 up to the smaller of the
// last index and the last rule; the document is not ended yet. The tracer may be null.
// Throws qor::CheckFailedException for a value the document cannot carry (a name missing from
// its table, a text XML forbids, an empty text the reader would refuse) and std::bad_alloc.
std::unique_ptr<XmlWriter> CreateXmlWriter(const qor::objptr_t<qor::ITracer>& tracer,
                                           const cVector<cEntAppControlRuleWithCategory>& rules,
                                           const cStringObj& version, uint32_t lastIndex);

// The document's bytes: the declaration, then the root element without white space inside.
qor::blob_t WriteRulesXml(const qor::objptr_t<qor::ITracer>& tracer,
                          const cVector<cEntAppControlRuleWithCategory>& rules, const cStringObj& version,
                          uint32_t lastIndex);

}  // namespace appcontrol::import_export
