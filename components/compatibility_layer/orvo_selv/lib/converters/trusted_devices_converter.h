#pragma once

// Principals (users and groups) and trusted devices of device control, one record at a time.
// Each function takes its own reference to the converter's tracer and passes over a record
// whose enumerations are not in their tables, tracing why at level 300. An identifier that
// the system refuses is no skip: its exception leaves the conversion.
#include <cstdint>
#include <optional>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/trace/trace_stream.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

using Principals = qor::types::vector_t<DeviceControl::Principal>;

std::optional<DeviceControl::Principal> TryConvert(qor::objptr_t<qor::ITracer> tracer, const cDcPrincipal& principal);
// The product records are filled in place: `target` is a newly constructed record. False when
// the record does not convert.
bool TryConvert(qor::objptr_t<qor::ITracer> tracer, const DeviceControl::Principal& principal, cDcPrincipal& target);
// Principals that do not convert are left out.
Principals TryConvert(qor::objptr_t<qor::ITracer> tracer, const cVector<cDcPrincipal>& principals);
cVector<cDcPrincipal> TryConvert(qor::objptr_t<qor::ITracer> tracer, const Principals& principals);

// The device's kind is not read; a device's principals that do not convert are left out.
std::optional<DeviceControl::TrustedDevice> TryConvert(qor::objptr_t<qor::ITracer> tracer,
                                                       const cDcTrustedDevice& device);
// A device named by its device type (kind 1).
bool TryConvert(qor::objptr_t<qor::ITracer> tracer, const DeviceControl::TrustedDevice& device,
                cDcTrustedDevice& target);

// The product keeps vendor and product id as one text, "vid&pid", or "vid" without a product
// id. Everything behind the first "&" is the product id.
bool SplitVidPid(const qor::string16_t& text, qor::string16_t& vid, qor::string16_t& pid);
void JoinVidPid(const qor::string16_t& vid, const qor::string16_t& pid, qor::string16_t& text);

// Device types 0 to 22; 7 is the MTD type, 21 and 22 the HID types.
extern const EnumTable device_type_table;
inline constexpr uint32_t mtd_device_type = 7;
inline constexpr bool IsHidDeviceType(uint32_t type) noexcept { return type == 21 || type == 22; }

namespace detail {
// The enumeration's other side, or nothing after the table's record and, at level 300,
// "<prefix><text><value>".
std::optional<uint32_t> TryConvertValue(const qor::objptr_t<qor::ITracer>& tracer, const EnumTable& table,
                                        ConversionDirection direction, uint32_t value, const char* prefix,
                                        const char* text);

// A product string as UTF-16 text.
qor::string16_t Text(const cStringObj& text);

// The records of `list` that `select` picks, each converted by `convert` (which answers an
// optional record); one that does not convert is left out after "<prefix><skipped>" at level 300.
template <typename List, typename Select, typename Convert>
auto ConvertSelected(const List& list, const qor::objptr_t<qor::ITracer>& tracer, Select select, Convert convert,
                     const char* prefix, const char* skipped) {
  using Record = typename decltype(convert(*list.begin()))::value_type;
  qor::types::vector_t<Record> converted;
  for (const auto& record : list) {
    if (!select(record)) continue;
    if (auto element = convert(record))
      converted.push_back(std::move(*element));
    else
      qor::trace_parts(tracer.get(), qor::failure_trace_level, prefix, skipped);
  }
  return converted;
}
}  // namespace detail

}  // namespace dremo_settings_compatibility::orvo
