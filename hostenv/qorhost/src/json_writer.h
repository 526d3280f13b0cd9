#pragma once

#include <json/json.h>

#include <vector>

#include "qor/interfaces/document_storage.h"
#include "qorhost/ref_counted.h"

namespace qorhost::detail {

// Builds a jsoncpp value tree from the writer calls and writes its text into the IO object
// when completed.
class JsonWriter final : public RefCounted<JsonWriter, qor::IDocumentWriter> {
 public:
  // Keeps a reference to `io`. A non-zero `completion_failure` is what Complete answers.
  JsonWriter(qor::IIO* io, const qor::json_writer_options_t& options, qor::result_t completion_failure);

  qor::result_t QOR_CALL BeginObject(const char* name) override;
  qor::result_t QOR_CALL EndObject() override;
  qor::result_t QOR_CALL BeginArray(const char* name) override;
  qor::result_t QOR_CALL EndArray() override;
  qor::result_t QOR_CALL WriteNull(const char* name) override;
  qor::result_t QOR_CALL WriteBool(const char* name, qor::bool_t value) override;
  qor::result_t QOR_CALL WriteInt(const char* name, int64_t value) override;
  qor::result_t QOR_CALL WriteUInt(const char* name, uint64_t value) override;
  qor::result_t QOR_CALL WriteString8(const char* name, const char* text, uint32_t length) override;
  qor::result_t QOR_CALL WriteString16(const char* name, const char16_t* text, uint32_t length) override;
  qor::result_t QOR_CALL WriteBytes(const char* name, const void* data, uint32_t size) override;
  qor::result_t QOR_CALL WriteDateTime(const char* name, int64_t ticks) override;
  qor::result_t QOR_CALL Complete() override;

 private:
  ~JsonWriter() override;
  friend class RefCounted<JsonWriter, qor::IDocumentWriter>;

  // Places `value` as the root, as the next element of the open array or as member `name`
  // of the open object; opens it when `open` is set.
  qor::result_t Put(const char* name, Json::Value&& value, bool open = false) noexcept;
  qor::result_t Close(Json::ValueType type) noexcept;

  qor::IIO* io_;
  qor::json_writer_options_t options_;
  qor::result_t completion_failure_;
  Json::Value root_;
  bool has_root_ = false;
  bool completed_ = false;
  std::vector<Json::Value*> open_;
};

}  // namespace qorhost::detail
