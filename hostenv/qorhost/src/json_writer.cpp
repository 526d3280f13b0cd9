#include "json_writer.h"

#include <sstream>
#include <string>

#include "base64.h"
#include "qor/text/code_point.h"

namespace qorhost::detail {

namespace {

constexpr qor::result_t invalid_state = qor::make_result(0x8000006A);

// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD so that the document stays valid.
std::string ToUtf8(const char16_t* text, uint32_t length) {
  std::string out;
  out.reserve(length);
  const char16_t* const end = text + length;
  while (text < end) {
    const qor::text::decoded_t unit = qor::text::utf16_decode(text, end);
    const bool lone_surrogate = unit.code_point >= 0xD800 && unit.code_point <= 0xDFFF;
    char bytes[4];
    const uint32_t n = qor::text::utf8_encode(lone_surrogate ? qor::text::replacement_character : unit.code_point, bytes);
    out.append(bytes, n);
    text += unit.length;
  }
  return out;
}

}  // namespace

JsonWriter::JsonWriter(qor::IIO* io, const qor::json_writer_options_t& options, qor::result_t completion_failure)
    : io_(io), options_(options), completion_failure_(completion_failure) {
  io_->AddRef();
}

JsonWriter::~JsonWriter() { io_->Release(); }

qor::result_t JsonWriter::Put(const char* name, Json::Value&& value, bool open) noexcept {
  try {
    if (completed_) return invalid_state;
    Json::Value* placed = nullptr;
    if (open_.empty()) {
      if (has_root_) return invalid_state;
      root_ = std::move(value);
      has_root_ = true;
      placed = &root_;
    } else if (open_.back()->isArray()) {
      placed = &open_.back()->append(std::move(value));
    } else {
      if (name == nullptr) return qor::results::invalid_argument;
      placed = &((*open_.back())[name] = std::move(value));
    }
    if (open) open_.push_back(placed);
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (...) {
    return qor::results::unexpected;
  }
}

qor::result_t JsonWriter::Close(Json::ValueType type) noexcept {
  if (completed_ || open_.empty() || open_.back()->type() != type) return invalid_state;
  open_.pop_back();
  return qor::results::ok;
}

qor::result_t JsonWriter::BeginObject(const char* name) { return Put(name, Json::Value(Json::objectValue), true); }
qor::result_t JsonWriter::EndObject() { return Close(Json::objectValue); }
qor::result_t JsonWriter::BeginArray(const char* name) { return Put(name, Json::Value(Json::arrayValue), true); }
qor::result_t JsonWriter::EndArray() { return Close(Json::arrayValue); }
qor::result_t JsonWriter::WriteNull(const char* name) { return Put(name, Json::Value()); }
qor::result_t JsonWriter::WriteBool(const char* name, qor::bool_t value) { return Put(name, Json::Value(value)); }
qor::result_t JsonWriter::WriteInt(const char* name, int64_t value) {
  return Put(name, Json::Value(static_cast<Json::Int64>(value)));
}
qor::result_t JsonWriter::WriteUInt(const char* name, uint64_t value) {
  return Put(name, Json::Value(static_cast<Json::UInt64>(value)));
}
qor::result_t JsonWriter::WriteDateTime(const char* name, int64_t ticks) { return WriteInt(name, ticks); }

qor::result_t JsonWriter::WriteString8(const char* name, const char* text, uint32_t length) {
  try {
    return Put(name, Json::Value(text, text + length));
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

qor::result_t JsonWriter::WriteString16(const char* name, const char16_t* text, uint32_t length) {
  try {
    return Put(name, Json::Value(ToUtf8(text, length)));
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

qor::result_t JsonWriter::WriteBytes(const char* name, const void* data, uint32_t size) {
  try {
    return Put(name, Json::Value(EncodeBase64(static_cast<const uint8_t*>(data), size)));
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

qor::result_t JsonWriter::Complete() {
  if (completion_failure_ != qor::results::ok) return completion_failure_;
  if (completed_ || !has_root_ || !open_.empty()) return invalid_state;
  std::string text;
  try {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = options_.indentation < 0 ? std::string() : std::string(options_.indentation, ' ');
    if (options_.precision >= 0) builder["precision"] = options_.precision;
    builder["emitUTF8"] = options_.emit_utf8 != 0;
    builder["commentStyle"] = "None";
    text = Json::writeString(builder, root_);
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (...) {
    return qor::results::unexpected;
  }
  completed_ = true;
  const char* bytes = text.data();
  std::size_t left = text.size();
  while (left != 0) {
    const auto chunk = static_cast<uint32_t>(left < UINT32_MAX ? left : UINT32_MAX);
    uint32_t written = 0;
    const qor::result_t answer = io_->Write(bytes, chunk, &written);
    if (qor::failed(answer)) return answer;
    if (written == 0) return qor::results::unexpected;
    bytes += written;
    left -= written;
  }
  return qor::results::ok;
}

}  // namespace qorhost::detail
