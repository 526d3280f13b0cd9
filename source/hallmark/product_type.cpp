/*
 * Maps product type names to their position in a fixed table, and derives the file-name prefix
 * from the local product's "ProductType" value. The value is lowered and looked up; the members of
 * one family collapse to "PLIM", and any other type is returned in upper case.
 */
#include "product_type.h"

#include <cwctype>
#include <iterator>
#include <string_view>

#include "platform/hallmark/hallmark.h"

namespace hallmark {

namespace {

// An id is a table position, 0 for "Undefined". Lookup is exact, so the prefix lowers its text
// before matching the lower-case entries.
constexpr std::u16string_view product_types[] = {
    u"Undefined", u"plim", u"drof", u"gorvi", u"mirospc", u"mirosfs", u"vutt", u"mirde",
    u"hoxa",      u"zelk", u"brel", u"quib",  u"varnholt4win", u"orvo", u"selv", u"tunro",
};

// The types whose files carry the family's prefix.
bool in_plim_family(uint32_t id) { return (id >= 1 && id <= 6) || id == 8; }

template <typename Map>
qor::string16_t mapped(const qor::string16_t& text, Map map) {
  qor::string16_t out(text);
  for (char16_t& unit : out) unit = static_cast<char16_t>(map(static_cast<wint_t>(unit)));
  return out;
}

}  // namespace

uint32_t GetProductTypeId(const qor::string16_t& text, uint32_t defaultId) {
  const std::u16string_view view(text.data(), text.size());
  for (uint32_t id = 0; id < std::size(product_types); ++id)
    if (product_types[id] == view) return id;
  return defaultId;
}

qor::string16_t GetProductTypePrefix() {
  const qor::string16_t type = GetLocalProductInfo().GetValue("ProductType");
  if (type.empty()) return qor::string16_t(u"QX");
  const qor::string16_t lower = mapped(type, [](wint_t unit) { return std::towlower(unit); });
  // An unknown name gets id 0, which is outside the family. For example, "Drof" lowers to "drof"
  // (id 2) and gives "PLIM", while "Zelk" (id 9) gives "ZELK".
  if (in_plim_family(GetProductTypeId(lower, 0))) return qor::string16_t(u"PLIM");
  return mapped(lower, [](wint_t unit) { return std::towupper(unit); });
}

}  // namespace hallmark
