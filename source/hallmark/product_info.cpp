/*
 * ProductInfo keeps a product version record and answers registry paths and named values from it.
 * The record is either passed in already built or filled by the export GetProductVersionInfo2 of a
 * library loaded by path. The registry path depends on IsConfigAvailable, which asks the loaded
 * module once and caches the answer for the whole process in config_cache. Values are read from
 * the "environment" key under the product's registry path. GetValue first expands "%NAME%"
 * references in its text, taking each from that key or else from the process environment; text
 * with no reference is read as one name.
 */
#include <windows.h>

#include <atomic>
#include <new>
#include <string_view>

#include "platform/hallmark/hallmark.h"
#include "qor/exception/exception.h"
#include "qor/text/conversion.h"
#include "qor/win32_result.h"
#include "system/path_helpers.h"
#include "system/registry_helpers.h"

namespace hallmark {

namespace {

using qor::string16_t;

// Where the library's failures are reported from, as the client code names them.
constexpr char client_source[] = "platform/hallmark/hallmark";
// Reported with client_source: the first when the export is missing, the second when it returns a
// failure.
constexpr int32_t missing_export_line = 733;
constexpr int32_t failed_export_line = 734;

// KEY_WOW64_32KEY makes 32-bit and 64-bit processes read the same registry view.
constexpr REGSAM read_access = KEY_READ | KEY_WOW64_32KEY;

// A text needs at most 14 references; the fifteenth (also one met again through a value
// that refers to itself) empties the result.
constexpr uint32_t reference_limit = 15;

constexpr auto npos = std::u16string_view::npos;

// 0 not asked yet, 1 configuration available, 2 not available.
std::atomic<uint32_t> config_cache{0};

// A root stored as a 32-bit word becomes a handle as the predefined roots do.
HKEY root_key(uint32_t word) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(word))); }

// Null when the export is missing; every caller checks for that before calling.
template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// The text with [first, last] replaced by `value`.
string16_t replaced(const string16_t& text, uint32_t first, uint32_t last, const string16_t& value) {
  string16_t out;
  // The span covers last - first + 1 units. For example, "a%X%b" (5 units) with first 1, last 3
  // and value "yy" reserves 5 - 3 + 2 = 4 units and gives "ayyb". Callers keep first <= last <
  // size.
  out.reserve(text.size() - (last - first + 1) + value.size());
  out.append(text.data(), first);
  out.append(value);
  out.append(text.data() + last + 1, text.size() - last - 1);
  return out;
}

// One "%NAME%" span through ExpandEnvironmentStringsW.
qor::result_t expand_span(const string16_t& span, string16_t& expanded) {
  // Without a buffer the call answers the room needed, terminator included.
  const DWORD needed = ExpandEnvironmentStringsW(span.c_str(), nullptr, 0);
  if (needed == 0) return qor::LastErrorToResult();
  string16_t buffer(static_cast<size_t>(needed), u'\0');
  const DWORD written = ExpandEnvironmentStringsW(span.c_str(), buffer.data(), needed);
  if (written == 0) return qor::LastErrorToResult();
  // An answer above the first one means the buffer was too small after all; that case is refused
  // rather than cut.
  if (written > needed) return qor::results::unexpected;
  // written counts the terminator, so the string keeps written - 1 units.
  buffer.resize(written - 1);
  expanded = std::move(buffer);
  return qor::results::ok;
}

}  // namespace

ProductInfo::ProductInfo() = default;

ProductInfo::ProductInfo(ProductVersionInfo info) : info_(std::move(info)) {}

ProductInfo::~ProductInfo() {
  if (module_) qor::system::FreeModule(module_);
}

void ProductInfo::LoadFromLibrary(const string16_t& path) {
  const HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) {
    // A library that does not load leaves the defaults; memory running out says nothing about
    // the library, and the defaults would stay cached for the whole process as its record.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) throw std::bad_alloc();
    return;
  }
  // The module is stored before the export is looked up, so a throw below still lets the
  // destructor free it.
  module_ = module;
  const auto fill = export_of<GetProductVersionInfo2_fn>(module, "GetProductVersionInfo2");
  if (fill == nullptr) throw qor::CheckResultFailedException(client_source, missing_export_line, qor::LastErrorToResult());
  if (const qor::result_t result = fill(&info_); qor::failed(result))
    throw qor::CheckResultFailedException(client_source, failed_export_line, result);
}

bool ProductInfo::IsConfigAvailable() const {
  const uint32_t cached = config_cache.load();
  // A known state answers without calling into the module. A failed lookup (no module or no
  // export) returns false without caching, so a later call asks again.
  if (cached == 1 || cached == 2) return cached == 1;
  if (module_ == nullptr) return false;
  const auto ask = export_of<IsProductInfoConfigAvailable_fn>(module_, "IsProductInfoConfigAvailable");
  if (ask == nullptr) return false;
  const bool available = ask();
  // Threads that race past the check each ask the module and each store their own answer.
  config_cache.exchange(available ? 1 : 2);
  return available;
}

string16_t ProductInfo::GetRegistryPath() const {
  using namespace product_field;
  // Without configuration the path is root, backslash, instance id; for example, root "Software\X"
  // and id "SELV.4.0" give "Software\X\SELV.4.0".
  if (IsConfigAvailable()) return info_.strings[product_registry_path];
  return info_.strings[product_registry_root] + u"\\" + info_.strings[instance_id];
}

string16_t ProductInfo::KeyPath(const char16_t* subkey) const { return GetRegistryPath() + subkey; }
string16_t ProductInfo::GetEnvironmentKeyPath() const { return KeyPath(u"\\environment"); }
string16_t ProductInfo::GetDataKeyPath() const { return KeyPath(u"\\data"); }
string16_t ProductInfo::GetSettingsKeyPath() const { return KeyPath(u"\\settings"); }
string16_t ProductInfo::GetTraceKeyPath() const { return KeyPath(u"\\trace"); }

string16_t ProductInfo::ReadEnvironmentValue(const string16_t& name) const {
  string16_t value;
  DWORD error = ERROR_SUCCESS;
  qor::system::RegistryKey key;
  // The query's result is not checked. If the key does not open, the value stays empty.
  if (qor::system::OpenRegistryKey(error, *key.out(), root_key(info_.registryRoot), GetEnvironmentKeyPath().c_str(),
                                   read_access) == ERROR_SUCCESS) {
    qor::system::QueryRegistryString(error, key.get(), name.c_str(), REG_SZ, value);
  }
  return value;
}

bool ProductInfo::ExpandReferences(const string16_t& text, string16_t& out) const {
  string16_t work(text);
  uint32_t count = 0;
  // p is an opening '%' and q the next '%'; the units between them are the name, so "%A%\bin"
  // looks up "A".
  size_t p = std::u16string_view(work).find(u'%');
  while (p != npos) {
    const std::u16string_view view(work);
    const size_t q = view.find(u'%', p + 1);
    if (q == npos) break;
    // The fifteenth reference empties the whole result but still returns true.
    if (++count == reference_limit) {
      work.clear();
      break;
    }
    const string16_t name(work.data() + p + 1, q - p - 1);
    string16_t value = ReadEnvironmentValue(name);
    // An empty registry value falls back to the process environment. An expansion that comes back
    // unchanged (an unknown variable) leaves the value empty, so the reference is removed.
    if (value.empty()) {
      const string16_t reference(work.data() + p, q - p + 1);
      string16_t expanded;
      if (ExpandProcessEnvironment(reference, expanded) == qor::results::ok && expanded != reference)
        value = std::move(expanded);
    }
    // One backslash where a value meets a backslash of the text on either side.
    if (p > 0 && view[p - 1] == u'\\' && !value.empty() && value[0] == u'\\')
      value = string16_t(value.data() + 1, value.size() - 1);
    // For example, "C:\%Dir%\bin" with Dir "\x\" loses both outer backslashes of the value and
    // becomes "C:\x\bin".
    if (!value.empty() && value[value.size() - 1] == u'\\' && q + 1 < view.size() && view[q + 1] == u'\\')
      value.resize(value.size() - 1);
    work = replaced(work, static_cast<uint32_t>(p), static_cast<uint32_t>(q), value);
    // The inserted value is scanned again, so values may refer to other values.
    p = std::u16string_view(work).find(u'%', p);
  }
  out = std::move(work);
  // True when any reference was met, even one that expanded to nothing; GetValue then keeps the
  // expansion instead of reading the text as a name.
  return count > 0;
}

string16_t ProductInfo::GetValue(const string16_t& text) const {
  string16_t expanded;
  if (ExpandReferences(text, expanded)) return expanded;
  return ReadEnvironmentValue(text);
}

string16_t ProductInfo::GetValue(const char* text) const { return GetValue(qor::text::from_multibyte(text)); }

uint32_t ProductInfo::GetNumber(const char* name, uint32_t defaultValue) const {
  const string16_t value = GetValue(name);
  if (value.empty()) return defaultValue;
  // Only an empty value takes the default; any other text is parsed in base 10.
  return wcstoul16(value.c_str(), nullptr, 10);
}

// Each span is expanded on its own, and scanning resumes after the inserted text, so expanded
// values are never rescanned. An unknown name or an unpaired '%' is left in place and gives
// false_. A Windows failure returns at once with out untouched.
qor::result_t ExpandProcessEnvironment(const string16_t& text, string16_t& out) {
  try {
    string16_t work(text);
    qor::result_t outcome = qor::results::ok;
    size_t position = 0;
    for (;;) {
      const std::u16string_view view(work);
      const size_t p = view.find(u'%', position);
      if (p == npos) break;
      const size_t q = view.find(u'%', p + 1);
      if (q == npos) {
        outcome = qor::results::false_;
        break;
      }
      const string16_t span(work.data() + p, q - p + 1);
      string16_t expanded;
      if (const qor::result_t result = expand_span(span, expanded); qor::failed(result)) return result;
      if (expanded == span) {
        outcome = qor::results::false_;
        position = q + 1;
        continue;
      }
      work = replaced(work, static_cast<uint32_t>(p), static_cast<uint32_t>(q), expanded);
      // For example, "%A%%B%" with A = "xy" becomes "xy%B%", and position 2 finds B's opening '%'.
      position = p + expanded.size();
    }
    out = std::move(work);
    return outcome;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

string16_t ReadMachineString(const char16_t* path, const char16_t* name, const char16_t* defaultText) {
  DWORD error = ERROR_SUCCESS;
  qor::system::RegistryKey key;
  string16_t value;
  // A missing key or value gives the default, but a value that is present and empty is returned
  // empty.
  if (qor::system::OpenRegistryKey(error, *key.out(), HKEY_LOCAL_MACHINE, path, read_access) != ERROR_SUCCESS ||
      qor::system::QueryRegistryString(error, key.get(), name, REG_SZ, value) != ERROR_SUCCESS) {
    return string16_t(defaultText);
  }
  return value;
}

}  // namespace hallmark
