#pragma once

// Localized texts of the facade, read from the host's text provider with the names of the
// product's settings types offered as substitution values.
#include <map>

#include "qor/interfaces/localized_text_provider.h"
#include "qor/object.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

// The substitution values of one text, copied in.
class LocalizedTextParameters : public ILocalizedTextParameters {
 public:
  using interfaces = qor::interface_map<ILocalizedTextParameters>;
  using Values = std::map<qor::string16_t, qor::string16_t>;

  explicit LocalizedTextParameters(Values values) noexcept : values_(std::move(values)) {}

  qor::result_t QOR_CALL GetValue(const qor::string16_t& name, qor::string16_t* value) override;

 private:
  Values values_;
};

// The text of the key in the section. 0, or 0x8000004C with "[LOC ERROR] " and the key as the
// text when the provider has no such text (or, for a key with a settings type, no text of
// that type's name in "Common_special").
qor::result_t LoadLocalizedText(ILocalizedTextProvider* provider, const qor::string16_t& section,
                                const qor::string16_t& key, qor::string16_t& text);

}  // namespace dremo_settings_compatibility
