#pragma once

#include <cstdint>

#include "qor/interfaces/io.h"
#include "qor/interfaces/service_locator.h"
#include "qor/types/string.h"

namespace meta::helpers {

namespace detail {

// An in-memory stream over `text`, which must outlive it; 0 or the failure code.
qor::result_t CreateStructReader(qor::string8_t& text, qor::IIO** out) noexcept;

}  // namespace detail

// Sets the fields of `target`, a structure of `serId`, from the JSON text, through the host's
// document storage and structure serializer; members the text does not name keep their
// values, and an empty text changes nothing. Outside input: any failure throws
// qor::CheckResultFailedException (the serializer's description appended to its message)
// and leaves the target unchanged; a missing descriptor fails as the schema look-up does.
void FromJson(qor::IServiceLocator* locator, const qor::string8_t& text, uint32_t serId, void* target);

}  // namespace meta::helpers
