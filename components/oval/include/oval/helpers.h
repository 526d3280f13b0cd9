#pragma once

// OVAL package references: the texts that the product's OVAL scan settings keep in place of
// the packages' content, variables and report, each naming the owner (the product profile the
// settings belong to) and, for a blob, the id that the host's OVAL blob storage issued.
#include "qor/types/string.h"

namespace oval::helpers {

// "blob:\\\<owner>__<id>?format=zip"
qor::string16_t ContentBlobReference(const qor::string16_t& owner, const qor::string8_t& id);
// "blob:\\\<owner>__<id>?format=variable"
qor::string16_t VariablesBlobReference(const qor::string16_t& owner, const qor::string8_t& id);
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
