#pragma once

#include <json/json.h>

#include <utility>

#include "qor/interfaces/document_storage.h"
#include "qorhost/ref_counted.h"

namespace qorhost::detail {

// A parsed document: the value tree that the structure serializer reads.
class JsonDocument final : public RefCounted<JsonDocument, qor::IDocument> {
 public:
  explicit JsonDocument(Json::Value root) : root_(std::move(root)) {}

  const Json::Value& root() const { return root_; }

 private:
  ~JsonDocument() override = default;
  friend class RefCounted<JsonDocument, qor::IDocument>;

  Json::Value root_;
};

}  // namespace qorhost::detail
