#pragma once

// The compatible-settings adapter's interface, its change notifications and the subscription
// to them. The adapter serves settings type 5 only.
#include <cstdint>

#include "components/compatibility_layer/remotable_methods.h"
#include "qor/any_struct.h"
#include "qor/interfaces/object.h"
#include "qor/types/string.h"

namespace compatibility_layer {

struct ICompatibleSettings : qor::IObject {
  static constexpr uint32_t iid = 0xb244855fu;
  SETMORPH_ICOMPATIBLESETTINGS_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

// What subscribers implement: told the settings id whose settings changed.
struct ICompatibleSettingsEvents : qor::IObject {
  static constexpr uint32_t iid = 0x1a5b2d65u;
  SETMORPH_ICOMPATIBLESETTINGSEVENTS_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

struct ICompatibleSettingsEventsSubscription : qor::IObject {
  static constexpr uint32_t iid = 0x3e14d3b3u;
  SETMORPH_ICOMPATIBLESETTINGSEVENTSSUBSCRIPTION_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

}  // namespace compatibility_layer
