/*
 * Fetches a localized text through the host's provider, offering as substitution value the
 * localized name of the settings type that the key maps to, if it maps to one. LoadLocalizedText
 * builds a LocalizedTextParameters from that one value and passes it to the provider's FormatText,
 * which reads it back through GetValue by name.
 */
#include "localized_text.h"

#include <exception>

#include "policy_section_tables.h"
#include "qor/objptr.h"

namespace dremo_settings_compatibility {

namespace {
constexpr char16_t type_names_section[] = u"Common_special";
constexpr char16_t missing_text_marker[] = u"[LOC ERROR] ";
}  // namespace

// A null out-pointer and an unknown name fail without touching anything. A copy that throws is
// answered as out_of_memory so no exception crosses the interface.
qor::result_t LocalizedTextParameters::GetValue(const qor::string16_t& name, qor::string16_t* value) {
  if (value == nullptr) return qor::results::invalid_argument;
  const auto found = values_.find(name);
  if (found == values_.end()) return qor::results::not_found;
  try {
    *value = found->second;
  } catch (const std::exception&) {
    return qor::results::out_of_memory;
  }
  return qor::results::ok;
}

// For example, the key "Firewall" finds "FirewallType". The text of "FirewallType" in
// "Common_special" becomes the value named "FirewallType", and the text is then formatted with it.
// A key without a settings type is formatted with no values.
qor::result_t LoadLocalizedText(ILocalizedTextProvider* provider, const qor::string16_t& section,
                                const qor::string16_t& key, qor::string16_t& text) {
  LocalizedTextParameters::Values values;
  qor::result_t result = qor::results::ok;
  const auto& types = SectionToSettingsType();
  if (const auto type = types.find(key); type != types.end()) {
    qor::string16_t typeName;
    result = provider->GetText(qor::string16_t(type_names_section), type->second, &typeName);
    if (qor::succeeded(result)) values.emplace(type->second, std::move(typeName));
  }
  // A failed type-name lookup skips formatting entirely, so the key ends up with the marker text.
  if (qor::succeeded(result)) {
    auto parameters = qor::objptr_t<ILocalizedTextParameters>::attach(
        qor::Object<LocalizedTextParameters>::Create(std::move(values)));
    result = provider->FormatText(section, key, parameters.get(), &text);
  }
  // Any provider failure, whatever its code, is answered as not_found with the marker and key as
  // the text.
  if (qor::succeeded(result)) return qor::results::ok;
  text = qor::string16_t(missing_text_marker);
  text += key;
  return qor::results::not_found;
}

}  // namespace dremo_settings_compatibility
