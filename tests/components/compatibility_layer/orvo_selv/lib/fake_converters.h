#pragma once

// Converters that record their calls, bound to every settings id of the table, and a binding
// that leaves all ids but two unbound.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/service_locator.h"
#include "qor/objclient.h"
#include "qor/interfaces/tracer.h"

namespace fakes {

struct Call {
  uint32_t id;
  std::string operation;  // "make", "read" or "apply"

  friend bool operator==(const Call&, const Call&) = default;
};

using ContextHook = std::function<void(uint32_t id, dremo_settings_compatibility::IProfileSettingsAccess& context)>;

// What the fakes did and what they are told to do; reset by every test.
struct Log {
  std::vector<Call> calls;
  // Called by a fake's read or apply with its context; may throw.
  ContextHook onRead;
  ContextHook onApply;
  // Fills the structure that a read returns.
  std::function<void(uint32_t id, void* settings)> fillRead;
  // The structure of the last apply, as the converter received it.
  const void* applied = nullptr;
  // The profile name or task profile that the last task entry was given.
  std::string taskProfile;

  void Reset() { *this = Log(); }
};

inline Log log;

// A converter object as most converters have: the locator and its tracer, whose look-up
// fails the construction when the locator has none.
template <uint32_t Id>
struct Converter {
  explicit Converter(qor::IServiceLocator* locator) : tracer(qor::GetInterface<qor::ITracer>(locator)) {}
  qor::objptr_t<qor::ITracer> tracer;
};

template <uint32_t Id>
struct RecordingConverterFor {
  using Settings = typename dremo_settings_compatibility::ConverterTraitsOf<Id>::Settings;

  static Converter<Id> Make(qor::IServiceLocator* locator) {
    log.calls.push_back({Id, "make"});
    return Converter<Id>(locator);
  }
  static Settings Read(Converter<Id>&, dremo_settings_compatibility::IProfileSettingsAccess& context) {
    log.calls.push_back({Id, "read"});
    if (log.onRead) log.onRead(Id, context);
    Settings settings{};
    if (log.fillRead) log.fillRead(Id, &settings);
    return settings;
  }
  static void Apply(Converter<Id>&, const Settings& settings,
                    dremo_settings_compatibility::IProfileSettingsAccess& context) {
    log.calls.push_back({Id, "apply"});
    log.applied = &settings;
    if (log.onApply) log.onApply(Id, context);
  }
  // The task entries with the task's own profile: "read task" and "apply task" with its name.
  static Settings ReadTask(Converter<Id>& converter, dremo_settings_compatibility::IProfileSettingsAccess& context,
                           const dremo_settings_compatibility::ProfileInfo& task) {
    log.taskProfile = std::string(task.name.data(), task.name.size());
    Settings settings = Read(converter, context);
    log.calls.back().operation = "read task";
    return settings;
  }
  static void ApplyTask(Converter<Id>& converter, const Settings& settings,
                        dremo_settings_compatibility::IProfileSettingsAccess& context, const qor::string8_t& name) {
    log.taskProfile = std::string(name.data(), name.size());
    Apply(converter, settings, context);
    log.calls.back().operation = "apply task";
  }
};

// Only the trusted zone (lists 0, 1/4/5 and 6) and the encryption task (list 2) are bound.
template <uint32_t Id>
struct TwoBound;
template <>
struct TwoBound<0x9bcb0c27> : RecordingConverterFor<0x9bcb0c27> {};
template <>
struct TwoBound<0xab8d0fc7> : RecordingConverterFor<0xab8d0fc7> {};

// Nothing is bound.
template <uint32_t Id>
struct NoneBound;

}  // namespace fakes
