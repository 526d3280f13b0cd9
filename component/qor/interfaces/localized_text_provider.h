#pragma once

#include "qor/interfaces/object.h"
#include "qor/types/string.h"

// Named values that a localized text substitutes.
struct ILocalizedTextParameters : qor::IObject {
  static constexpr uint32_t iid = 0x571e794du;

  // 0 with a copy of the value, or 0x8000004C for a name it does not hold.
  virtual qor::result_t QOR_CALL GetValue(const qor::string16_t& name, qor::string16_t* value) = 0;
};

// The host's localized texts by section and key; 0 when the text exists.
struct ILocalizedTextProvider : qor::IObject {
  static constexpr uint32_t iid = 0x47a5b0d6u;

  virtual qor::result_t QOR_CALL GetText(const qor::string16_t& section, const qor::string16_t& key,
                                         qor::string16_t* text) = 0;
  virtual qor::result_t QOR_CALL FormatText(const qor::string16_t& section, const qor::string16_t& key,
                                            ILocalizedTextParameters* parameters, qor::string16_t* text) = 0;
};
