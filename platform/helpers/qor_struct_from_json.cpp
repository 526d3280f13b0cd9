/*
 * Fills a structure from JSON text in three steps: copy the text and open an in-memory reader over
 * the copy, have the host's document storage parse it strictly into a document, then have the
 * structure serializer read that document into the target through the descriptor found for
 * `serId`. Each failed step throws qor::CheckResultFailedException, tagged with the source name
 * and a fixed step constant, and the parse or read problem text is appended to it. An empty text
 * returns before any service is looked up.
 */
#include "qor_struct_from_json.h"

#include "qor/exception/exception.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/struct_serializer.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/objclient.h"
#include "qor/objptr.h"
#include "string_io.h"

namespace meta::helpers {

namespace {

constexpr const char source_file[] = "platform/helpers/qor_struct_from_json";
constexpr int32_t line_create_reader = 22;
constexpr int32_t line_parse = 29;
constexpr int32_t line_read = 43;

// A host service the step at `line` needs; a look-up that succeeds with nothing fails there.
template <typename I>
qor::objptr_t<I> Service(qor::IServiceLocator* locator, int32_t line) {
  auto service = qor::GetInterface<I>(locator);
  // The exception carries the interface id `I::iid`, so the report names which service was
  // missing.
  if (!service) throw qor::GetInterfaceException(source_file, line, I::iid, 0, qor::results::no_interface);
  return service;
}

}  // namespace

qor::result_t detail::CreateStructReader(qor::string8_t& text, qor::IIO** out) noexcept {
  return qor::detail::string_io_t::Create(text, out);
}

void FromJson(qor::IServiceLocator* locator, const qor::string8_t& text, uint32_t serId, void* target) {
  if (text.empty()) return;
  // The reader streams over a buffer of its own: the caller's text stays untouched.
  qor::string8_t buffer(text);
  qor::objptr_t<qor::IIO> reader;
  // `reader.put()` hands the factory the empty slot of the smart pointer. A failure throws here,
  // before the document storage is looked up.
  if (const qor::result_t answer = detail::CreateStructReader(buffer, reader.put()); qor::failed(answer))
    throw qor::CheckResultFailedException(source_file, line_create_reader, answer);

  const auto storage = Service<qor::IDocumentStorage>(locator, line_parse);
  qor::objptr_t<qor::IDocument> document;
  qor::string8_t problem;
  // NullAsNotFound gets both the parse result and `document`, so this one failed() check also
  // covers the document the parser returned.
  if (const qor::result_t answer = qor::NullAsNotFound(
          storage->ParseJson(reader.get(), qor::IDocumentStorage::parse_strict, document.put(), &problem), document);
      qor::failed(answer))
    throw qor::CheckResultFailedException(source_file, line_parse, answer) << problem;

  const qor::StructDescriptor* const descriptor = qor::anyptr_helpers::FindStructDescriptor(locator, serId);
  const auto serializer = Service<qor::IStructSerializer>(locator, line_read);
  // The view pairs the caller's target with the schema descriptor. Its third member, an allocator
  // in ViewOf, is left null.
  const qor::struct_view_t view{target, descriptor, nullptr};
  // `problem` is reused from the parse step, so whatever the serializer writes there is what gets
  // appended to this exception.
  if (const qor::result_t answer =
          serializer->Read(document.get(), &view, qor::IStructSerializer::strict, &problem);
      qor::failed(answer))
    throw qor::CheckResultFailedException(source_file, line_read, answer) << problem;
}

}  // namespace meta::helpers
