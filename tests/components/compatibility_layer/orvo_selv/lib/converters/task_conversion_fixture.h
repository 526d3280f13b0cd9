/*
 * Sets up a service locator for the task conversion tests and adds small helpers that turn product
 * byte vectors and strings into standard strings for comparison. The constructor registers each
 * service once per test, and Traces returns the recording tracer's texts at one level.
 */
#pragma once

// A live root of the older framework over a host that serves what the task conversion asks
// for: a recording tracer, the schema of the schedule's user data, the JSON document storage
// and the structure serializer.
#include <cstring>
#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "product_test_structures.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/struct_serializer.h"
#include "qorhost/tracer.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

class TaskConversionTest : public ProductStructuresTest {
 protected:
  using ScheduleUserData = dremo_settings_compatibility::Task::ScheduleUserData;

  // Registered before any test body runs, so conversions find the schedule user data descriptor
  // and each service through services().
  TaskConversionTest() {
    provider_->provide(schema::TaskTable().Find(schema::ser_id_v<ScheduleUserData>));
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(qor::IDocumentStorage::iid, storage_.get());
    locator_->provide(qor::IStructSerializer::iid, serializer_.get());
  }

  qor::IServiceLocator* services() const { return locator_.get(); }
  std::vector<std::string> Traces(int32_t level) const { return tracer_->texts(level); }

  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::JsonDocumentStorage> storage_ = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  // The serializer is built over the locator, so locator_ must already be set up when this member
  // is initialised.
  qorhost::Ref<qorhost::StructSerializer> serializer_ = qorhost::Ref<qorhost::StructSerializer>::make(locator_.get());
};

inline std::string Text(const qor::blob_t& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string Text(const cVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.begin()), bytes.count());
}

// Copies text into a product byte vector; the copy is skipped for empty text, so no pointer from
// an empty vector reaches memcpy.
inline cVector<uint8_t> ProductBytes(const std::string& text) {
  cVector<uint8_t> bytes;
  EXPECT_EQ(bytes.resize(static_cast<uint32_t>(text.size())), 0);
  if (!text.empty()) std::memcpy(bytes.begin(), text.data(), text.size());
  return bytes;
}

// Keeps only the low byte of each UTF-16 unit, so it is exact only for ASCII; here it labels
// traces.
inline std::string Narrow(const qor::string16_t& text) {
  std::string narrow;
  for (const char16_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

inline std::u16string Wide(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }

inline std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
