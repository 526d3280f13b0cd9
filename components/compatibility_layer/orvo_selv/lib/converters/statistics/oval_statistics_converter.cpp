// The OVAL scan report, towards the compatibility side only. The report has no common part.
#include <cstdint>

#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

// Definition classes run from 1 up to this; anything outside, 0 included, is stored as 0.
constexpr uint32_t highest_definition_class = 5;

Statistics::Definition DefinitionOf(const cOvalDefinitionRecord& record) noexcept {
  Statistics::Definition definition{};
  // For example, class 3 is kept, while class 0 or 6 becomes 0.
  definition.definitionClass =
      record.m_class >= 1 && record.m_class <= highest_definition_class ? record.m_class : 0;
  // m_counts must hold at least six entries, read by position 0 to 5.
  definition.passCount = record.m_counts[0];
  definition.failCount = record.m_counts[1];
  definition.unknownCount = record.m_counts[2];
  definition.errorCount = record.m_counts[3];
  definition.notEvaluatedCount = record.m_counts[4];
  definition.notApplicableCount = record.m_counts[5];
  return definition;
}

// The score, then the eight rule counts.
void ReadRules(const cStruct7CBF4770& report, Statistics::Rules& rules) {
  // counts must hold at least ten entries: 0 and 1 are the score and its maximum, and 2 to 9 are
  // the rule counts.
  const uint32_t* const counts = report.m_ruleCounts;
  rules.score.system = report.m_scoreSystem;
  rules.score.score = counts[0];
  rules.score.maximum = counts[1];
  rules.passCount = counts[2];
  rules.failCount = counts[3];
  rules.unknownCount = counts[4];
  rules.errorCount = counts[5];
  rules.notCheckedCount = counts[6];
  rules.notApplicableCount = counts[7];
  rules.notSelectedCount = counts[8];
  rules.informationalCount = counts[9];
  // The profile count is cast to 32 bits for reserve. Each profile then gets an element with only
  // its name set.
  rules.profiles.reserve(static_cast<uint32_t>(report.m_profiles.size()));
  for (const qor::string16_t& name : report.m_profiles) rules.profiles.emplace_back().name = name;
}

}  // namespace

qor::anydescrptr_holder_t ConvertOvalReport(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                            const cTaskStatistics& statistics) {
  const cStruct7CBF4770& report = detail::As<cStruct7CBF4770>(statistics);
  Statistics::OvalScanTaskReport converted{};
  converted.result = report.m_result;
  Statistics::OvalScanStatistics& oval = converted.statistics;
  oval.source.productName = report.m_sourceProductName;
  oval.source.productVersion = report.m_sourceProductVersion;
  oval.source.schemaVersion = report.m_sourceSchemaVersion;
  oval.source.timestamp = report.m_sourceTimestamp;
  oval.source.definitionCount = report.m_definitionCount;
  oval.product.timestamp = report.m_productTimestamp;
  // Definitions keep the report's order, one compatibility entry per product record.
  oval.definitions.reserve(static_cast<uint32_t>(report.m_definitions.size()));
  for (const cOvalDefinitionRecord& record : report.m_definitions) oval.definitions.push_back(DefinitionOf(record));
  // The rules come from the same report and fill the last part of the statistics.
  ReadRules(report, oval.rules);
  return detail::Wrap(locator, allocator, converted);
}

}  // namespace dremo_settings_compatibility::orvo::statistics
