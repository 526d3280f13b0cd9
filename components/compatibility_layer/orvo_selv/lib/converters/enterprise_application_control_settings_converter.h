#pragma once

// The application-control settings (0xaaab1714) and their rules. The settings carry the rule
// lists only as rules XML, which the product keeps compressed; the rules converter object
// turns the XML into rule records and back.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/interfaces/tracer.h"
#include "qor/locator_tracer_pair.h"
#include "qor/objptr.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility::orvo {

struct EnterpriseApplicationControlSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The converter's own profile, for the routes that name none.
  static EnterpriseApplicationControl::Settings GetSettingsThunk(
      EnterpriseApplicationControlSettingsConverter& converter, IProfileSettingsAccess& access);
  static void ApplySettingsThunk(EnterpriseApplicationControlSettingsConverter& converter,
                                 const EnterpriseApplicationControl::Settings& settings,
                                 IProfileSettingsAccess& access);

  // The profile's component settings must be application-control settings. The rule-record
  // vectors stay empty: only the rules XML of each list is read.
  static EnterpriseApplicationControl::Settings GetSettings(EnterpriseApplicationControlSettingsConverter& converter,
                                                            IProfileSettingsAccess& access, const ProfileInfo& profile);
  // The rule-record vectors are not read; each rules XML is stored as given, compressed.
  static void ApplySettings(EnterpriseApplicationControlSettingsConverter& converter,
                            const EnterpriseApplicationControl::Settings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);
};

using EacRules = qor::types::vector_t<EnterpriseApplicationControl::RuleWithCategory>;

// The rules XML of the rules, in their order. A principal with a login keeps only the login.
qor::blob_t ConvertEacRulesToXml(const qor::objptr_t<qor::ITracer>& tracer, const EacRules& rules);

// The rules of the rules XML, in document order; none for empty bytes. An account name comes
// back with the null identifier "S-1-0-0". Bytes that are not rules XML fail as the reader does.
EacRules ConvertXmlToEacRules(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& rulesXml);

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xaaab1714> {
  using Converter = orvo::EnterpriseApplicationControlSettingsConverter;
  static Converter Make(qor::IServiceLocator* locator) { return Converter(locator); }
  static orvo::EnterpriseApplicationControl::Settings Read(Converter& converter, IProfileSettingsAccess& access) {
    return Converter::GetSettingsThunk(converter, access);
  }
  static void Apply(Converter& converter, const orvo::EnterpriseApplicationControl::Settings& settings,
                    IProfileSettingsAccess& access) {
    Converter::ApplySettingsThunk(converter, settings, access);
  }
  // The task routes with the task's own profile.
  static orvo::EnterpriseApplicationControl::Settings ReadTask(Converter& converter, IProfileSettingsAccess& access,
                                                               const ProfileInfo& task) {
    return Converter::GetSettings(converter, access, task);
  }
  static void ApplyTask(Converter& converter, const orvo::EnterpriseApplicationControl::Settings& settings,
                        IProfileSettingsAccess& access, const qor::string8_t& profileName) {
    Converter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
