#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor/interfaces/document_storage.h"
#include "qorhost/ref_counted.h"

namespace qorhost::detail {

// Writes the text of the value that the writer calls describe into the IO object when
// completed, as jsoncpp's stream writer would write the same value: members in the order of
// their names, the last of equal names kept, and with indentation jsoncpp's line breaks. It
// holds each finished value as text only, never as a value tree, and a large text in pieces
// that the value holding it takes over without copying them.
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

  // A finished value's text: `text`, then the pieces of `more`. A block (an object with
  // members, an array written over several lines) starts on a line of its own where it is a
  // member's value.
  struct Written {
    explicit Written(std::string plain = {}) : text(std::move(plain)) {}

    std::string text;
    std::vector<std::string> more;
    bool block = false;
    // An object or array with something in it: its array is written over several lines.
    bool filled = false;
  };
  class Composer;
  // An object or array being written, with its finished members or elements.
  struct Open {
    bool array;
    std::string name;
    std::vector<std::pair<std::string, Written>> members;
    std::vector<Written> elements;
  };

  // Checks where a value named `name` may go; a failure when it may not.
  qor::result_t Placeable(const char* name) const noexcept;
  // Places a finished value, as the root or in the open object or array.
  void Place(const char* name, Written&& value);
  qor::result_t PutScalar(const char* name, std::string&& text) noexcept;
  qor::result_t Begin(const char* name, bool array) noexcept;
  qor::result_t End(bool array) noexcept;
  Written ObjectText(Open& object) const;
  Written ArrayText(Open& array) const;
  std::string Quoted(const char* text, std::size_t length) const;
  // Writes `text` into the IO object.
  qor::result_t Send(const std::string& text);
  // The line break and indentation of a value at `depth`; nothing when writing on one line.
  std::string LineStart(std::size_t depth) const;

  qor::IIO* io_;
  qor::json_writer_options_t options_;
  qor::result_t completion_failure_;
  std::string indentation_;
  // jsoncpp's own quoting, for texts with characters that need escapes.
  mutable std::unique_ptr<Json::StreamWriter> quoting_;
  std::vector<Open> open_;
  Written root_;
  bool has_root_ = false;
  bool completed_ = false;
};

}  // namespace qorhost::detail
