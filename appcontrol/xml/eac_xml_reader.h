#pragma once

// The rules XML document read back into application-control rules.
#include <libxml/xmlreader.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace appcontrol::import_export {

// A pull parser over document bytes, which must outlive it, with the node it stands on.
// libxml2's complaints go to the tracer at level 500, never to the standard error stream.
class XmlReader {
 public:
  // Throws qor::CheckFailedException when libxml2 gives no reader.
  XmlReader(const qor::objptr_t<qor::ITracer>& tracer, const uint8_t* bytes, int size);
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;
  ~XmlReader();

  // While it lives, libxml2's complaints on the calling thread go to the reader's tracer, so
  // that the reader's calls inside it need not route them one by one; the thread's own
  // handlers come back when it ends.
  class errors_routed_t {
   public:
    explicit errors_routed_t(XmlReader& reader) noexcept;
    errors_routed_t(const errors_routed_t&) = delete;
    errors_routed_t& operator=(const errors_routed_t&) = delete;
    ~errors_routed_t();

   private:
    XmlReader& reader_;
    bool was_routed_;
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
    xmlGenericErrorFunc generic_;
    void* generic_context_;
  };

  // Moves to the next node that is not white space, a comment or a processing instruction; at
  // the end of the input the node type is 0 and the name empty. Throws
  // qor::CheckFailedException on a parser error.
  void ReadNext();
  // The attribute of the current element as libxml2 hands it out (UTF-8), without namespace;
  // empty when absent. Valid until the next read or attribute.
  std::string_view Attribute(const char* name);

  int node_type() const noexcept { return node_type_; }
  // libxml2's own copy of the name, which lives as long as the reader.
  std::string_view name() const noexcept { return name_; }
  bool is_start(std::string_view name) const noexcept;
  bool is_end(std::string_view name) const noexcept;
  // A start element without content: nothing of it follows.
  bool is_empty_element() const noexcept { return empty_element_; }
  // Bytes of the document that libxml2 has taken in so far, and the document's size.
  int64_t bytes_consumed() const noexcept;
  int size() const noexcept { return size_; }

 private:
  void Read();
  void ReleaseValue() noexcept;

  qor::objptr_t<qor::ITracer> tracer_;
  xmlTextReaderPtr reader_ = nullptr;
  std::string_view name_;
  int node_type_ = 0;
  bool empty_element_ = false;
  bool routed_ = false;
  int size_ = 0;
  // A value that libxml2 had to put together, held until the next one.
  xmlChar* value_ = nullptr;
};

// An attribute value as libxml2 hands it out (UTF-8), as UTF-16. Throws
// qor::CheckResultFailedException for invalid UTF-8, std::bad_alloc.
qor::string16_t DecodeAttribute(std::string_view utf8);

// A reader over the bytes, or none for empty bytes. The tracer may be null. Throws
// boost::numeric::positive_overflow beyond 0x7FFFFFFF bytes.
std::unique_ptr<XmlReader> CreateXmlReader(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& bytes);

// The rules of the document, read to its end. Throws qor::CheckFailedException or
// qor::CheckResultFailedException for a document that does not hold rules, or that holds a node
// the rules XML does not have outside the parts of a condition (comments and processing
// instructions are passed over everywhere), std::bad_alloc.
cEntAppControlRulesCollection ReadFromStorage(const qor::objptr_t<qor::ITracer>& tracer, XmlReader& reader);

}  // namespace appcontrol::import_export
