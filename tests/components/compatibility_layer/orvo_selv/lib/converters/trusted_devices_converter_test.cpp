/*
 * Checks that each TryConvert overload between the product's device control records (cDcPrincipal,
 * cDcTrustedDevice and a vector of principals) and those of the compatibility side fails a check
 * when given an empty tracer. Each case pairs a name and the expected line with a call, and the
 * failure's file and line are matched against the converter's source.
 */
#include "converters/trusted_devices_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "converter_test_support.h"

namespace {

namespace orvo = dremo_settings_compatibility::orvo;
using Tracer = qor::objptr_t<qor::ITracer>;

// The fixture supplies the product structures; this test adds nothing to it.
class TrustedDevicesConversion : public ProductStructuresTest {};

// Each conversion checks its tracer first, at its own line of the converter's source.
TEST_F(TrustedDevicesConversion, EveryConversionRefusesAnEmptyTracerAtItsLine) {
  const std::string file = ConvertersFile("trusted_devices_converter");
  const struct {
    const char* what;
    int32_t line;
    std::function<void()> call;
  } cases[] = {
      {"principal to compatibility", 14, [] { orvo::TryConvert(Tracer(), cDcPrincipal()); }},
      {"principal to product", 44,
       [] {
         // The overloads toward the product write into a target, so one is made for the call.
         cDcPrincipal target;
         orvo::TryConvert(Tracer(), orvo::DeviceControl::Principal(), target);
       }},
      {"principals to compatibility", 74, [] { orvo::TryConvert(Tracer(), cVector<cDcPrincipal>()); }},
      {"principals to product", 94, [] { orvo::TryConvert(Tracer(), orvo::Principals()); }},
      {"device to compatibility", 114, [] { orvo::TryConvert(Tracer(), cDcTrustedDevice()); }},
      {"device to product", 145,
       [] {
         cDcTrustedDevice target;
         orvo::TryConvert(Tracer(), orvo::DeviceControl::TrustedDevice(), target);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The call must fail at the case's own line of the converter's source.
    ExpectCheckFailure(c.call, file.c_str(), c.line);
  }
}

}  // namespace
