#pragma once

// The file that a response task names, between the product's file identity and the
// compatibility file ids of the get-file, quarantine-file, delete-file and kill-process tasks.
// Two of those ids hold their members bare, two as policy values whose flags carry nothing:
// reading leaves the flags false, writing ignores them.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "platform/helpers/hash_helpers.h"
#include "qor/exception/exception.h"
#include "qor/text/conversion.h"
#include "schema/policy_value.h"

namespace xdr::agent::response {
using FileIdentity = ::cFileIdentity;
using QuarantineFile = ::cQuarantineFile;
}  // namespace xdr::agent::response

namespace dremo_settings_compatibility::orvo {

// Where a converter source reports a path that does not convert: on reading (UTF-8 to UTF-16)
// and on writing (UTF-16 to UTF-8).
struct FileIdentityLines {
  const char* file;
  int32_t readLine;
  int32_t writeLine;
};

namespace detail {
template <typename T>
T& FileIdValue(T& member) noexcept {
  return member;
}
template <typename T>
auto& FileIdValue(PolicyValue<T>& member) noexcept {
  return member.QXPOLV_Val;
}
template <typename T>
const auto& FileIdValue(const PolicyValue<T>& member) noexcept {
  return member.QXPOLV_Val;
}

inline constexpr uint32_t md5_identifies = 0x1;
inline constexpr uint32_t sha256_identifies = 0x2;
inline constexpr uint32_t hash_type_none = 0;
inline constexpr uint32_t hash_type_md5 = 1;
inline constexpr uint32_t hash_type_sha256 = 2;
}  // namespace detail

// The compatibility file id of a product file identity. A path that is not UTF-8 throws
// qor::CheckResultFailedException at the source's read line with the conversion's code.
template <typename FileId>
FileId ConvertFileIdentityToCompat(const xdr::agent::response::FileIdentity& identity, const FileIdentityLines& lines) {
  FileId id{};
  const qor::result_t converted = qor::text::Utf8ToUtf16(
      identity.m_path.data(), static_cast<uint32_t>(identity.m_path.size()), detail::FileIdValue(id.filePath));
  if (qor::failed(converted)) throw qor::CheckResultFailedException(lines.file, lines.readLine, converted);
  if (identity.m_hasMd5 != 0) detail::FileIdValue(id.md5FileHash) = platform::helpers::HashToBlob(identity.m_md5);
  if (identity.m_hasSha256 != 0)
    detail::FileIdValue(id.sha256FileHash) = platform::helpers::HashToBlob(identity.m_sha256);

  // A record that names both hashes reads as identified by its MD5.
  uint32_t hashType = detail::hash_type_none;
  if ((identity.m_hashFlags & detail::md5_identifies) != 0)
    hashType = detail::hash_type_md5;
  else if ((identity.m_hashFlags & detail::sha256_identifies) != 0)
    hashType = detail::hash_type_sha256;
  auto& type = detail::FileIdValue(id.hashType);
  type = static_cast<std::remove_reference_t<decltype(type)>>(hashType);
  return id;
}

// The product file identity of a compatibility file id. A hash blob that is neither empty nor
// of the hash's size throws qor::CheckFailedException "blob and hash sizes are not equal"; a
// hash type other than MD5 and SHA-256 names no hash.
template <typename FileId>
xdr::agent::response::FileIdentity ConvertFileIdentityFromCompat(const FileId& id, const FileIdentityLines& lines) {
  xdr::agent::response::FileIdentity identity{};
  const qor::result_t converted = qor::text::Utf16ToUtf8(detail::FileIdValue(id.filePath), identity.m_path);
  if (qor::failed(converted)) throw qor::CheckResultFailedException(lines.file, lines.writeLine, converted);

  const qor::blob_t& md5 = detail::FileIdValue(id.md5FileHash);
  if (!md5.empty()) {
    const platform::helpers::Md5Hash hash = platform::helpers::BlobToMd5Hash(md5);
    std::copy(hash.begin(), hash.end(), identity.m_md5);
    identity.m_hasMd5 = 1;
  }
  const qor::blob_t& sha256 = detail::FileIdValue(id.sha256FileHash);
  if (!sha256.empty()) {
    const platform::helpers::Sha256Hash hash = platform::helpers::BlobToSha256Hash(sha256);
    std::copy(hash.begin(), hash.end(), identity.m_sha256);
    identity.m_hasSha256 = 1;
  }

  const uint32_t hashType = static_cast<uint32_t>(detail::FileIdValue(id.hashType));
  if (hashType == detail::hash_type_md5)
    identity.m_hashFlags = detail::md5_identifies;
  else if (hashType == detail::hash_type_sha256)
    identity.m_hashFlags = detail::sha256_identifies;
  return identity;
}

}  // namespace dremo_settings_compatibility::orvo
