#include "components/compatibility_layer/sid_conversion.h"

#include <windows.h>

#include <exception>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/win32_result.h"

namespace dremo_settings_compatibility {

namespace {

// The mapped last error; a call that failed without setting one still answers a failure.
qor::result_t LastFailure() noexcept {
  const qor::result_t mapped = qor::Win32ErrorToResult(GetLastError());
  return qor::failed(mapped) ? mapped : qor::results::unexpected;
}

// Frees a buffer that the system allocated, on every path.
template <typename Pointer>
class LocalBlock {
 public:
  LocalBlock() noexcept = default;
  LocalBlock(const LocalBlock&) = delete;
  LocalBlock& operator=(const LocalBlock&) = delete;
  ~LocalBlock() { LocalFree(block_); }

  Pointer* put() noexcept { return &block_; }
  Pointer get() const noexcept { return block_; }

 private:
  Pointer block_ = nullptr;
};

// The bytes of a binary identifier: its revision, sub-authority count and authority, then
// four bytes per sub-authority.
constexpr uint32_t sid_header_bytes = 8;
constexpr uint32_t sub_authority_count_index = 1;
// Four bytes follow the header for each of at most 15 sub-authorities.
constexpr uint8_t max_sub_authorities = 15;

constexpr const char* sid_conversion_file = "sid_conversion";
constexpr int32_t from_string_line = 15;
constexpr int32_t to_string_line = 22;

void Check(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(sid_conversion_file, line, result);
}

}  // namespace

qor::result_t CopySidToBlob(qor::blob_t& blob, void* sid) noexcept {
  const DWORD length = GetLengthSid(sid);
  try {
    blob.resize(length);
  } catch (const std::exception&) {
    return qor::results::out_of_memory;
  }
  if (!CopySid(length, blob.data(), sid)) return LastFailure();
  return qor::results::ok;
}

qor::result_t ConvertStringSidToBlob(const qor::string16_t& text, qor::blob_t& blob) noexcept {
  LocalBlock<PSID> sid;
  if (!ConvertStringSidToSidW(text.c_str(), sid.put())) return LastFailure();
  return CopySidToBlob(blob, sid.get());
}

qor::result_t ConvertSidBlobToString(const qor::blob_t& blob, qor::string16_t& text) noexcept {
  if (blob.size() < sid_header_bytes || blob.size() < sid_header_bytes + 4u * blob[sub_authority_count_index])
    return qor::Win32ErrorToResult(ERROR_INVALID_SID);
  LocalBlock<LPWSTR> converted;
  if (!ConvertSidToStringSidW(const_cast<uint8_t*>(blob.data()), converted.put())) return LastFailure();
  try {
    text = converted.get();
  } catch (const std::exception&) {
    return qor::results::out_of_memory;
  }
  return qor::results::ok;
}

qor::blob_t SidFromString(const cStringObj& text) {
  qor::string16_t wide;
  tq_qor::ToQorString(text, wide);
  qor::blob_t sid;
  Check(ConvertStringSidToBlob(wide, sid), from_string_line);
  return sid;
}

cStringObj SidToString(const qor::blob_t& sid) {
  // Only a blob of exactly one identifier is written as text: trailing bytes would otherwise
  // vanish from what the server sees.
  const bool whole = sid.size() >= sid_header_bytes && sid[sub_authority_count_index] <= max_sub_authorities &&
                     sid.size() == sid_header_bytes + 4u * sid[sub_authority_count_index];
  if (!whole) Check(qor::Win32ErrorToResult(ERROR_INVALID_SID), to_string_line);
  qor::string16_t wide;
  Check(ConvertSidBlobToString(sid, wide), to_string_line);
  cStringObj text;
  Check(tq_qor::ToTollenString(wide, text), to_string_line);
  return text;
}

}  // namespace dremo_settings_compatibility
