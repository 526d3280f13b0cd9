// Rules XML from the management server: the reader may refuse a document but must not crash,
// hang or leak. What it reads the writer either refuses or writes so that the reader takes it
// back; one more pass settles what the two treat differently by design (a command line bit
// without text is written, an empty command line is not read as one), after which reading and
// writing gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "appcontrol/xml/eac_xml_reader.h"
#include "appcontrol/xml/eac_xml_writer.h"
#include "qor/exception/exception.h"
#include "qorhost/tracer.h"
#include "tollenhost/root_object.h"

namespace {

using namespace appcontrol::import_export;

cEntAppControlRulesCollection Read(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& bytes) {
  const std::unique_ptr<XmlReader> reader = CreateXmlReader(tracer, bytes);
  if (reader == nullptr) return cEntAppControlRulesCollection();
  return ReadFromStorage(tracer, *reader);
}

qor::blob_t Write(const qor::objptr_t<qor::ITracer>& tracer, const cEntAppControlRulesCollection& collection) {
  return WriteRulesXml(tracer, collection.m_rules, collection.m_version, 0xFFFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  static const qorhost::Ref<qorhost::RecordingTracer> recording = qorhost::Ref<qorhost::RecordingTracer>::make();
  const qor::objptr_t<qor::ITracer> tracer(recording.get());
  recording->clear();

  qor::blob_t input;
  input.append(data, data + size);
  qor::blob_t written;
  try {
    written = Write(tracer, Read(tracer, input));
  } catch (const qor::exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const qor::blob_t settled = Write(tracer, Read(tracer, written));
  if (Write(tracer, Read(tracer, settled)) != settled) std::abort();
  return 0;
}
