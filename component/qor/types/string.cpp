/*
 * Instantiates the string template once for each of three unit types.
 */
#include "qor/types/string.h"

namespace qor::types {

template class basic_string_t<char>;
template class basic_string_t<char16_t>;
template class basic_string_t<char32_t>;

}  // namespace qor::types
