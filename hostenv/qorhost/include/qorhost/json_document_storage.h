#pragma once

#include <atomic>

#include "qor/interfaces/document_storage.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's JSON document service on jsoncpp. Its operations can be told to fail with a
// chosen code.
class JsonDocumentStorage final : public RefCounted<JsonDocumentStorage, qor::IDocumentStorage> {
 public:
  qor::result_t QOR_CALL CreateJsonWriter(qor::IIO* io, const qor::json_writer_options_t* options,
                                          qor::IDocumentWriter** out) override;
  qor::result_t QOR_CALL ParseJson(qor::IIO* io, uint32_t flags, qor::IDocument** out, qor::string8_t* error) override;

  // 0 restores normal service.
  void fail_writer_creation(qor::result_t code) { writer_failure_ = code; }
  // Writers created from now on fail their Complete with `code`.
  void fail_completion(qor::result_t code) { completion_failure_ = code; }

 private:
  ~JsonDocumentStorage() override = default;
  friend class RefCounted<JsonDocumentStorage, qor::IDocumentStorage>;

  std::atomic<qor::result_t> writer_failure_{0};
  std::atomic<qor::result_t> completion_failure_{0};
};

}  // namespace qorhost
