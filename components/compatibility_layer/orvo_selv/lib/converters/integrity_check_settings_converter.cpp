/*
 * Both methods ignore every argument. Reading returns a default-constructed structure, and
 * applying writes nothing, so neither method ever fetches a profile.
 */
#include "converters/integrity_check_settings_converter.h"

namespace dremo_settings_compatibility::orvo {

IntegrityCheck::Settings IntegrityCheckSettingsConverter::GetSettings(IntegrityCheckSettingsConverter&,
                                                                      IProfileSettingsAccess&) {
  return IntegrityCheck::Settings();
}

void IntegrityCheckSettingsConverter::ApplySettings(IntegrityCheckSettingsConverter&, const IntegrityCheck::Settings&,
                                                    IProfileSettingsAccess&) {}

}  // namespace dremo_settings_compatibility::orvo
