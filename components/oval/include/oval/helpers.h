#pragma once

// OVAL package references: the texts that the product's OVAL scan settings keep in place of
// the packages' content, variables and report, each naming the owner (the product profile the
// settings belong to) and, for a blob, the id that the host's OVAL blob storage issued.
#include <optional>

#include "qor/types/string.h"

namespace oval::helpers {

// "blob:\\\<owner>__<id>?format=zip", the UTF-8 id embedded as UTF-16; none when a read would
// not take the reference back as this same id (an id that is not UTF-8, or not of the form
// BlobIdOfReference accepts), so that a written reference never names another blob than the
// one stored for it. std::bad_alloc.
std::optional<qor::string16_t> ContentBlobReference(const qor::string16_t& owner, const qor::string8_t& id);
// "blob:\\\<owner>__<id>?format=variable", under the same rule.
std::optional<qor::string16_t> VariablesBlobReference(const qor::string16_t& owner, const qor::string8_t& id);
// "report:///<owner>?format=report"
qor::string16_t ReportReference(const qor::string16_t& owner);

// Whether a package location names a stored content blob rather than a plain URL: it begins
// with "blob", case-sensitively.
bool IsBlobReference(const qor::string16_t& location) noexcept;

// The blob id of a reference: the characters after its last "_", up to the last "?" when that
// comes after the "_". The kind word and the owner are not checked. The id must have the form
// the blob storage issues (1 to 64 letters, digits and "-"), so that a stored reference can
// name no other blob than the one stored for it; a reference without "_" or with an id of
// another form throws qor::CheckFailedException.
qor::string8_t BlobIdOfReference(const qor::string16_t& reference);

}  // namespace oval::helpers
