/*
 * Converts a firewall address between text and one of four stored forms: a host name, an address
 * with a mask, a single address, or a range of two addresses. FromText resets the structure and
 * then tries each form in turn: a range split at a single '-', then an address with an optional
 * mask, and finally the raw text as a host name. GetKind works out the form afterwards from which
 * members are filled, and ToText writes that form back as text.
 */
#include <cstring>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/ip_text.h"
#include "components/compatibility_layer/tollen/results.h"

namespace {

constexpr uint32_t host_name_kind = 0;
constexpr uint32_t masked_address_kind = 1;
constexpr uint32_t single_address_kind = 2;
constexpr uint32_t range_kind = 3;
constexpr uint32_t range_length = 2;
constexpr char16_t range_separator = u'-';
// Texts are built in a buffer of this many characters.
constexpr uint32_t text_buffer = 128;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The units [begin, end) of `text` without blanks at either end.
cStringObj TrimmedPart(const cStringObj& text, uint32_t begin, uint32_t end) {
  const char16_t* const units = text.c_str();
  while (begin < end && IsBlank(units[begin])) ++begin;
  while (end > begin && IsBlank(units[end - 1])) --end;
  cStringObj part;
  if (end > begin) tq::ThrowIfFailed(part.assign(text, begin, end - begin));
  return part;
}

// The position of the only separator of a range, or nothing when there is none or several.
bool FindOnlySeparator(const cStringObj& text, uint32_t& position) {
  const char16_t* const units = text.c_str();
  uint32_t found = 0;
  for (uint32_t i = 0; i < text.length(); ++i) {
    if (units[i] != range_separator) continue;
    position = i;
    ++found;
  }
  return found == 1;
}

}  // namespace

uint32_t cFwAddress::GetKind() const noexcept {
  if (!m_hostName.empty()) return host_name_kind;
  if (m_addressList.count() == range_length) return range_kind;
  if (m_address.m_mask != 0) return masked_address_kind;
  return single_address_kind;
}

void cFwAddress::FromText(const cStringObj& text) {
  // The text may be this structure's own host name, which the reset empties.
  const cStringObj source(text);
  // If the copy comes out shorter than the text, that is taken as a failed allocation, because the
  // original text cannot be relied on once the reset has run.
  if (source.length() != text.length()) throw std::bad_alloc();
  ResetToDefault();

  uint32_t separator = 0;
  if (FindOnlySeparator(source, separator)) {
    const cStringObj first = TrimmedPart(source, 0, separator);
    const cStringObj last = TrimmedPart(source, separator + 1, source.length());
    cIpAddressStruct from;
    cIpAddressStruct to;
    // If either side is empty or is not an address, as in "my-host", nothing is stored here and
    // the text falls through to the next forms.
    if (!first.empty() && !last.empty() && tq::ParseIpAddress(first, from) && tq::ParseIpAddress(last, to)) {
      cVector<cIpAddressStruct> range;
      tq::ThrowIfFailed(range.push_back(from));
      tq::ThrowIfFailed(range.push_back(to));
      tq::ThrowIfFailed(m_addressList.assign(range));
      return;
    }
  }
  // This parse gets the untrimmed source. If it fails, the whole text is kept unchanged as the
  // host name.
  if (tq::ParseIpAddressWithMask(source, m_address)) return;
  tq::ThrowIfFailed(m_hostName.assign(source));
}

void cFwAddress::ToText(cStringObj& text) const {
  switch (GetKind()) {
    case host_name_kind:
      tq::ThrowIfFailed(text.assign(m_hostName));
      return;
    case masked_address_kind:
      m_address.ToText(text);
      return;
    case single_address_kind:
      // A list holding exactly one address supplies the single address; otherwise the address
      // member does.
      tq::IpAddressToString(m_addressList.count() == 1 ? m_addressList[0] : m_address, text);
      return;
    default: {
      // There is room for two texts of text_buffer characters plus the separator.
      char written[2 * text_buffer + 1];
      const uint32_t first = m_addressList[0].ToText(written, text_buffer);
      // A zero return from the first ToText is taken as nothing written. The separator then lands
      // at position 0 instead of after a string whose length cannot be measured.
      const size_t length = first == 0 ? 0 : std::strlen(written);
      written[length] = '-';
      m_addressList[1].ToText(written + length + 1, text_buffer);
      tq::ThrowIfFailed(text.assign(written, tollen::code_pages::narrow_text));
    }
  }
}
