/*
 * Produces the product version text, its four numbers and the hotfix letter used in file names.
 * GetProductVersionText prefers the product's ProductVersion value and falls back to this
 * library's own version resource, which GetModuleVersionText reads once and cuts at the first "-".
 * ParseProductVersion reads numbers from that text and adds the hotfix only for a full four-number
 * version; FormatVersion writes the numbers back as text.
 */
#include "version_text.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/hallmark/hallmark.h"
#include "product_type.h"
#include "qor/lazy_instance.h"
#include "qor/text/conversion.h"
#include "qor/text/format.h"
#include "system/path_helpers.h"

namespace hallmark {

namespace {

constexpr uint32_t brel_product_type = 10;

constinit qor::LazyInstance<qor::string8_t> module_version_text;

// The text in the narrow encoding of the current locale, unit by unit.
qor::string8_t to_narrow(const char16_t* units, uint32_t n) {
  qor::string8_t out;
  out.reserve(n);
  if (qor::text::utf16_units_to_locale(units, n, [&](char byte) { out.push_back(byte); }) != n)
    throw std::bad_cast();
  return out;
}

qor::string8_t dotted(const uint16_t (&parts)[4]) {
  qor::string8_t out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back('.');
    qor::text::format_to(out, qor::text::format_spec_t{}, static_cast<uint32_t>(parts[i]));
  }
  return out;
}

}  // namespace

qor::string8_t ReadVersionResource(const qor::string16_t& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return qor::string8_t("0.0.0.0");
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return qor::string8_t("0.0.0.0");

  void* value = nullptr;
  UINT length = 0;
  // Only this one string table is asked for; a resource without it falls through to the fixed file
  // version.
  if (VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) && value) {
    const auto* text = static_cast<const char16_t*>(value);
    // The length counts units and may include the terminator, which is dropped; an empty text also
    // falls through.
    if (length > 0 && text[length - 1] == 0) --length;
    if (length > 0) return to_narrow(text, length);
  }
  if (VerQueryValueW(block.data(), u"\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    const uint16_t parts[4] = {
        static_cast<uint16_t>(fixed->dwFileVersionMS >> 16), static_cast<uint16_t>(fixed->dwFileVersionMS),
        static_cast<uint16_t>(fixed->dwFileVersionLS >> 16), static_cast<uint16_t>(fixed->dwFileVersionLS)};
    return dotted(parts);
  }
  return qor::string8_t();
}

namespace {

qor::string8_t build_module_version_text() {
  qor::string16_t file;
  // An address inside this library names its module; a module that cannot be named has no
  // resource to read.
  qor::string8_t text = qor::failed(qor::system::GetModuleFileNameByAddress(
                            reinterpret_cast<const void*>(&build_module_version_text), file))
                            ? qor::string8_t("0.0.0.0")
                            : ReadVersionResource(file);
  const std::string_view view(text.data(), text.size());
  if (const auto dash = view.find('-'); dash != std::string_view::npos) text.resize(static_cast<uint32_t>(dash));
  return text;
}

void append_decimal(qor::string16_t& out, uint32_t value) {
  qor::text::format_to(out, qor::text::format_spec_t{}, value);
}

}  // namespace

const qor::string8_t& GetModuleVersionText() {
  return module_version_text.get([](void* storage) { new (storage) qor::string8_t(build_module_version_text()); },
                                 [] { module_version_text.destroy(); });
}

qor::string16_t GetProductVersionText() {
  qor::string16_t text = GetLocalProductInfo().GetValue("ProductVersion");
  if (!text.empty()) return text;
  return qor::text::from_multibyte(GetModuleVersionText().c_str());
}

qor::string16_t GetHotfixText() {
  const ProductInfo& local = GetLocalProductInfo();
  if (GetProductTypeId(local.GetValue("ProductType"), 0) == brel_product_type) return local.GetValue("ProductHotfix");
  return ReadMachineString(local.GetDataKeyPath().c_str(), u"ProductHotfix", u"");
}

ProductVersion ParseProductVersion() {
  ProductVersion version;
  const qor::string16_t text = GetProductVersionText();
  // As "%u.%u.%u.%u" reads it: white space and a sign before each number, "." between them.
  const char16_t* position = text.c_str();
  int read = 0;
  for (; read < 4; ++read) {
    if (read > 0) {
      if (*position != u'.') break;
      ++position;
    }
    char16_t* end = nullptr;
    const uint32_t number = wcstoul16(position, &end, 10);
    // A missing number ends the reading and keeps those already read: "5..2" gives only 5.
    if (end == position) break;
    version.numbers[read] = number;
    position = end;
  }
  if (read == 4) {
    const qor::string16_t hotfix = GetHotfixText();
    // Largest by code unit, so hotfix text "ab" gives u'b'.
    if (!hotfix.empty()) version.hotfix = *std::max_element(hotfix.begin(), hotfix.end());
  }
  return version;
}

qor::string16_t FormatVersion(const ProductVersion& version) {
  qor::string16_t out;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out.push_back(u'.');
    append_decimal(out, version.numbers[i]);
  }
  if (version.numbers[3] != 0xFFFFFFFF) {
    out.push_back(u'.');
    append_decimal(out, version.numbers[3]);
  }
  return out;
}

}  // namespace hallmark
