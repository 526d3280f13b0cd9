#pragma once

// What the scan converters share of the product's scan records: the archive scan modes, the
// archive options record behind them, and the detected-object types kept as excluded codes.
// Each converter keeps its own failure lines and messages.
#include <cstddef>
#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/exception/exception.h"
#include "schema/policy_value.h"

namespace dremo_settings_compatibility::orvo::scan {

// Compatibility values of one archive format: 0 not scanned, 1 scanned, 2 scanned in depth.
struct ArchiveModes {
  uint32_t ordinary;
  uint32_t installationPackages;
  uint32_t office;
};

// Whether the settings without an archive options record still scan the formats they switch on
// (file anti-virus, context scan) or scan none (on-demand scan entries).
enum class MissingArchiveOptions { ScanShallow, ScanNothing };

// A format reads 2 only when it is scanned, unchanged objects are scanned too and the archive
// options check it in depth.
ArchiveModes ReadArchiveModes(const cScanSettings& settings, MissingArchiveOptions missing);

// The three scan switches from the modes, and a freshly made archive options record holding the
// deep checks; std::bad_alloc when the root has no memory for the record,
// qor::CheckFailedException at `noOptions` when it cannot make it for another reason.
void WriteArchiveModes(cScanSettings& settings, const ArchiveModes& modes, const qor::source_location_t& noOptions);

// The excluded codes 1 to 6 in the order of the first six detected-object types.
inline constexpr uint32_t detect_type_count = 6;
inline constexpr uint32_t packed_files_bit = 1;
inline constexpr uint32_t multi_packed_files_bit = 2;

// All six true, each excluded code making its type false; another code fails at `unknown` with
// "unknown detect type: " and the code.
template <typename DetectedObjectTypes>
void ReadDetectedObjectTypes(DetectedObjectTypes& types, const cScanObjectOptions& options, uint32_t packedFiles,
                             const qor::source_location_t& unknown) {
  qor::bool_t* const byCode[detect_type_count] = {&types.virusesAndWorms, &types.trojans,    &types.maliciousTools,
                                                  &types.adware,          &types.autoDialers, &types.other};
  for (qor::bool_t* type : byCode) *type = true;
  for (const uint32_t code : options.m_excludedDetectTypes) {
    if (code < 1 || code > detect_type_count)
      throw qor::CheckFailedException(unknown.file, unknown.line) << "unknown detect type: " << code;
    *byCode[code - 1] = false;
  }
  types.packedFiles = (packedFiles & packed_files_bit) != 0;
  types.multiPackedFiles = (packedFiles & multi_packed_files_bit) != 0;
}

// std::bad_alloc when the list cannot grow.
void WriteExcludedDetectTypes(cScanObjectOptions& options, const bool (&typeIncluded)[detect_type_count]);

template <typename DetectedObjectTypes>
void WriteDetectedObjectTypes(const DetectedObjectTypes& types, cScanObjectOptions& options, uint32_t& packedFiles) {
  const bool included[detect_type_count] = {static_cast<bool>(types.virusesAndWorms), static_cast<bool>(types.trojans),
                                            static_cast<bool>(types.maliciousTools),  static_cast<bool>(types.adware),
                                            static_cast<bool>(types.autoDialers),     static_cast<bool>(types.other)};
  WriteExcludedDetectTypes(options, included);
  packedFiles = (types.packedFiles ? packed_files_bit : 0) | (types.multiPackedFiles ? multi_packed_files_bit : 0);
}

}  // namespace dremo_settings_compatibility::orvo::scan

namespace dremo_settings_compatibility::orvo::scan {

// The settings level of values equal to one of fixed presets, compared in table order; values
// that match none are level 1.
template <typename Values>
struct LevelPreset {
  uint32_t level;
  Values values;
};

inline constexpr uint32_t custom_level = 1;

template <typename Values, std::size_t N>
uint32_t MatchLevel(const Values& values, const LevelPreset<Values> (&presets)[N]) {
  for (const LevelPreset<Values>& preset : presets)
    if (preset.values == values) return preset.level;
  return custom_level;
}

}  // namespace dremo_settings_compatibility::orvo::scan

namespace dremo_settings_compatibility::orvo::scan {

// A value written or read with the flags of another compatibility field.
template <typename T, typename Flags>
PolicyValue<T> ValueWithFlags(T value, const PolicyValue<Flags>& flags) {
  return PolicyValue<T>{value, flags.QXPOLV_Mnd, flags.QXPOLV_ValLck};
}

}  // namespace dremo_settings_compatibility::orvo::scan
