#pragma once

// Network isolation: the policy settings (0x10be7501: how long an isolation lasts and the
// exclusion rules), the task that starts an isolation (0xe391bc03: a response id, the duration
// and the rules) and the task that stops one (0x1a60f361: a response id).
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/interfaces/allocator.h"
#include "qor/locator_tracer_pair.h"
#include "qor/objclient.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// The conversions below use nothing of the converter objects; the objects hold what the
// caller's locator gives them, and a locator without it fails their construction.
struct NetworkIsolationSettingsConverter {
  explicit NetworkIsolationSettingsConverter(qor::IServiceLocator* serviceLocator)
      : allocator(qor::GetInterface<qor::IAllocator>(serviceLocator)), locator(serviceLocator) {}

  static NetworkIsolation::Settings GetSettings(NetworkIsolationSettingsConverter& converter,
                                                IProfileSettingsAccess& access, const ProfileInfo& profile);
  // A failure inside the rules comes after the duration has been written.
  static void ApplySettings(NetworkIsolationSettingsConverter& converter, const NetworkIsolation::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);

  qor::objptr_t<qor::IAllocator> allocator;
  qor::objptr_t<qor::IServiceLocator> locator;
};

struct NetworkIsolationStartSettingsConverter {
  explicit NetworkIsolationStartSettingsConverter(qor::IServiceLocator* serviceLocator)
      : allocator(qor::GetInterface<qor::IAllocator>(serviceLocator)),
        locator(serviceLocator),
        tracer(qor::GetInterface<qor::ITracer>(serviceLocator)) {}

  // The stored duration is read whether or not the product marks it as set.
  static NetworkIsolation::StartTaskSettings GetSettings(NetworkIsolationStartSettingsConverter& converter,
                                                         IProfileSettingsAccess& access, const ProfileInfo& profile);
  // Marks the duration as set.
  static void ApplySettings(NetworkIsolationStartSettingsConverter& converter,
                            const NetworkIsolation::StartTaskSettings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);

  qor::objptr_t<qor::IAllocator> allocator;
  qor::objptr_t<qor::IServiceLocator> locator;
  qor::objptr_t<qor::ITracer> tracer;
};

struct NetworkIsolationStopSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static NetworkIsolation::StopTaskSettings GetSettings(NetworkIsolationStopSettingsConverter& converter,
                                                        IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(NetworkIsolationStopSettingsConverter& converter,
                            const NetworkIsolation::StopTaskSettings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x10be7501>
    : OneProfileBinding<orvo::NetworkIsolationSettingsConverter, &orvo::NetworkIsolationSettingsConverter::GetSettings,
                        &orvo::NetworkIsolationSettingsConverter::ApplySettings> {};

template <>
struct ConverterFor<0xe391bc03>
    : OneProfileBinding<orvo::NetworkIsolationStartSettingsConverter,
                        &orvo::NetworkIsolationStartSettingsConverter::GetSettings,
                        &orvo::NetworkIsolationStartSettingsConverter::ApplySettings> {};

template <>
struct ConverterFor<0x1a60f361>
    : OneProfileBinding<orvo::NetworkIsolationStopSettingsConverter,
                        &orvo::NetworkIsolationStopSettingsConverter::GetSettings,
                        &orvo::NetworkIsolationStopSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
