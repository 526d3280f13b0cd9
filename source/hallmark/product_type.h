#pragma once

// The product's type, as its environment value "ProductType" names it, and the prefix that
// trace and log file names start with.
#include <cstdint>

#include "qor/types/string.h"

namespace hallmark {

// The id of the product type named exactly (case included) by the text; the default for a
// name the table does not know.
uint32_t GetProductTypeId(const qor::string16_t& text, uint32_t defaultId);

// "PLIM" for the types of that family, "QX" without a type, else the type's name in upper
// case. Read from the local product information.
qor::string16_t GetProductTypePrefix();

}  // namespace hallmark
