/*
 * Returns a copy of the given text with the "[LOC ERROR] " marker inserted at its front.
 */
#include "qor/untranslated_text.h"

namespace qor {

string16_t MarkUntranslatedText(const string16_t& untranslated) {
  static constexpr char16_t marker[] = u"[LOC ERROR] ";
  string16_t marked(untranslated);
  // Size minus one leaves out the array's terminating zero.
  marked.insert(0, marker, static_cast<string16_t::size_type>(std::size(marker) - 1));
  return marked;
}

}  // namespace qor
