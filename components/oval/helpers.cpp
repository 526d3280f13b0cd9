#include "oval/helpers.h"

#include <cstdint>
#include <string_view>

#include "qor/exception/exception.h"

namespace oval::helpers {

namespace {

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

qor::string16_t BlobReference(const qor::string16_t& owner, const qor::string8_t& id, std::u16string_view format) {
  qor::string16_t reference;
  Append(reference, blob_kind);
  Append(reference, blob_separator);
  reference.append(owner.data(), owner.size());
  Append(reference, owner_separator);
  // Issued ids are plain ASCII; each byte is one unit.
  for (const char c : id) reference.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  reference.push_back(u'?');
  Append(reference, format);
  return reference;
}

bool IsIdUnit(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

}  // namespace

qor::string16_t ContentBlobReference(const qor::string16_t& owner, const qor::string8_t& id) {
  return BlobReference(owner, id, content_format);
}

qor::string16_t VariablesBlobReference(const qor::string16_t& owner, const qor::string8_t& id) {
  return BlobReference(owner, id, variables_format);
}

qor::string16_t ReportReference(const qor::string16_t& owner) {
  qor::string16_t reference;
  Append(reference, report_kind);
  Append(reference, report_separator);
  reference.append(owner.data(), owner.size());
  Append(reference, report_format);
  Append(reference, report_kind);
  return reference;
}

bool IsBlobReference(const qor::string16_t& location) noexcept {
  return std::u16string_view(location.data(), location.size()).starts_with(blob_kind);
}

qor::string8_t BlobIdOfReference(const qor::string16_t& reference) {
  const std::u16string_view text(reference.data(), reference.size());
  const size_t underscore = text.rfind(u'_');
  if (underscore == std::u16string_view::npos) throw qor::CheckFailedException(source_file, reference_line);
  const size_t question = text.rfind(u'?');
  const size_t end = question != std::u16string_view::npos && question > underscore ? question : text.size();
  const std::u16string_view id = text.substr(underscore + 1, end - underscore - 1);
  if (id.empty() || id.size() > longest_id) throw qor::CheckFailedException(source_file, reference_line);
  qor::string8_t narrow;
  for (const char16_t c : id) {
    if (!IsIdUnit(c)) throw qor::CheckFailedException(source_file, reference_line);
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

}  // namespace oval::helpers
