/*
 * Writes and reads the texts that stand for OVAL package content, variables and reports.
 * BlobReference writes the blob form, and IdOf reads an id back out of it. Before returning,
 * BlobReference reads its own result through IdOf and gives nothing unless it gets the same id, so
 * writer and reader cannot disagree. BlobIdOfReference uses the same reader and throws where it
 * refuses.
 */
#include "oval/helpers.h"

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "qor/exception/exception.h"
#include "qor/text/conversion.h"

namespace oval::helpers {

namespace {

// The location given to the CheckFailedException that BlobIdOfReference throws.
constexpr const char* source_file = "components/oval/include/oval/helpers";
constexpr int32_t reference_line = 30;

constexpr std::u16string_view blob_kind = u"blob";
constexpr std::u16string_view blob_separator = u":\\\\\\";
constexpr std::u16string_view owner_separator = u"__";
constexpr std::u16string_view content_format = u"format=zip";
constexpr std::u16string_view variables_format = u"format=variable";
constexpr std::u16string_view report_kind = u"report";
constexpr std::u16string_view report_separator = u":///";
constexpr std::u16string_view report_format = u"?format=";
constexpr size_t longest_id = 64;

void Append(qor::string16_t& text, std::u16string_view part) { text.append(part.data(), part.size()); }

bool IsIdUnit(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// The id that a read takes from the reference, or none when it refuses it.
std::optional<qor::string8_t> IdOf(std::u16string_view text) {
  // Both searches run from the end, so an owner holding "_" does not matter: in a reference ending
  // "p_1__a-9?format=zip" the id is "a-9". A "?" before the last "_" is ignored, and the id then
  // runs to the end.
  const size_t underscore = text.rfind(u'_');
  if (underscore == std::u16string_view::npos) return std::nullopt;
  const size_t question = text.rfind(u'?');
  const size_t end = question != std::u16string_view::npos && question > underscore ? question : text.size();
  const std::u16string_view id = text.substr(underscore + 1, end - underscore - 1);
  // Only 1 to 64 letters, digits and "-" pass, all ASCII, so narrowing each unit to a char loses
  // nothing.
  if (id.empty() || id.size() > longest_id) return std::nullopt;
  qor::string8_t narrow;
  for (const char16_t c : id) {
    if (!IsIdUnit(c)) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

std::optional<qor::string16_t> BlobReference(const qor::string16_t& owner, const qor::string8_t& id,
                                             std::u16string_view format) {
  qor::string16_t units;
  // Running out of memory throws; any other conversion failure yields no reference.
  const qor::result_t converted = qor::text::Utf8ToUtf16(id.data(), static_cast<uint32_t>(id.size()), units);
  if (converted == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(converted)) return std::nullopt;
  qor::string16_t reference;
  Append(reference, blob_kind);
  Append(reference, blob_separator);
  reference.append(owner.data(), owner.size());
  Append(reference, owner_separator);
  reference.append(units.data(), units.size());
  reference.push_back(u'?');
  Append(reference, format);
  // An id holding "_" or "?", or one of a form that the read refuses, would come back as
  // another id or not at all.
  if (IdOf(std::u16string_view(reference.data(), reference.size())) != id) return std::nullopt;
  return reference;
}

}  // namespace

std::optional<qor::string16_t> ContentBlobReference(const qor::string16_t& owner, const qor::string8_t& id) {
  return BlobReference(owner, id, content_format);
}

std::optional<qor::string16_t> VariablesBlobReference(const qor::string16_t& owner, const qor::string8_t& id) {
  return BlobReference(owner, id, variables_format);
}

qor::string16_t ReportReference(const qor::string16_t& owner) {
  qor::string16_t reference;
  Append(reference, report_kind);
  Append(reference, report_separator);
  // The owner is inserted as it is, with no check or escaping.
  reference.append(owner.data(), owner.size());
  Append(reference, report_format);
  Append(reference, report_kind);
  return reference;
}

bool IsBlobReference(const qor::string16_t& location) noexcept {
  // Only the leading "blob" is tested, case-sensitively; the separator is not.
  return std::u16string_view(location.data(), location.size()).starts_with(blob_kind);
}

qor::string8_t BlobIdOfReference(const qor::string16_t& reference) {
  std::optional<qor::string8_t> id = IdOf(std::u16string_view(reference.data(), reference.size()));
  // Throws where IdOf refuses, rather than returning an empty id.
  if (!id) throw qor::CheckFailedException(source_file, reference_line);
  return std::move(*id);
}

}  // namespace oval::helpers
