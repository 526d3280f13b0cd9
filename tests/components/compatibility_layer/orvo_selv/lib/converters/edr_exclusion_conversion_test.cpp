/*
 * Tests edr exclusion conversion: hex text helpers, the ToQorRule and ToTollenRule conversions
 * between product records and ExclusionsSettings rules, the enum tables behind rule kinds, and
 * WriteRuleList and ReadRuleList over whole lists. Product records hold texts as cStringObj and
 * switches as 32-bit words, while compatibility rules hold narrow strings, bools and byte blobs.
 * Cases check the round trip of values, the exact failure text for out-of-range kinds, and that a
 * single bad hash fails a whole list.
 */
#include "converters/edr_exclusion_conversion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/compatibility_layer/hex_text.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converter_test_support.h"
#include "profile_converter_fixture.h"

namespace {

namespace Rules = dremo_settings_compatibility::orvo::ExclusionsSettings;
using dremo_settings_compatibility::ReadRuleList;
using dremo_settings_compatibility::WriteRuleList;

// A fixed source location handed to WriteRuleList for the checks it makes while writing.
constexpr qor::source_location_t list_check{"test", 1};

std::string Narrow8(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
// Product text is read through a narrow string so it can be compared with plain literals.
std::string ProductText(const cStringObj& text) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(text, narrow);
  return Narrow8(narrow);
}
std::vector<uint8_t> Vector(const qor::blob_t& bytes) { return {bytes.begin(), bytes.end()}; }

class EdrRules : public ConverterTest {};

TEST_F(EdrRules, HexTextReadsEitherCaseAndWritesLowerCase) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
    const char* failure;
  };
  // Empty text gives empty bytes; either case reads; an odd length fails as "non paired hex char";
  // "ab c" has an even length, so its space fails as "non hex char", as does "zz".
  for (const Case& c : {Case{"", {}, nullptr}, Case{"0aF1", {0x0A, 0xF1}, nullptr}, Case{"0af1", {0x0A, 0xF1}, nullptr},
                        Case{"abc", {}, "non paired hex char"}, Case{"ab c", {}, "non hex char"},
                        Case{"zz", {}, "non hex char"}}) {
    SCOPED_TRACE(c.text);
    cStringObj text;
    ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t(c.text), text), 0);
    if (c.failure == nullptr) {
      const qor::blob_t bytes = tq_qor::HexTextToBlob(text);
      EXPECT_EQ(Vector(bytes), c.bytes);
      cStringObj back;
      tq_qor::BlobToHexText(bytes, back);
      std::string lower = c.text;
      // Writing always produces lower case, so the expected text is the input in lower case, e.g.
      // "0aF1" comes back as "0af1".
      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
      EXPECT_EQ(ProductText(back), lower);
    } else {
      try {
        tq_qor::HexTextToBlob(text);
        ADD_FAILURE() << "no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.failure);
      }
    }
  }
}

TEST_F(EdrRules, ProcessRuleSwitchesKeepTheirPositions) {
  cProcessRule product;
  // A word of 7 reads as on and is written back as 1, so any nonzero word counts as on while the
  // product's own word for on is 1.
  product.m_processAccessEvents = 1;
  product.m_wmiQueryEvents = 0;
  product.m_amsiScanEvents = 7;
  // m_applyToSecond feeds applyToORVO, while the unset m_applyToFirst leaves applyToAMBRIK off.
  product.m_ruleSettings.m_applyToSecond = 1;
  ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t("c:\\app.exe"), product.m_process.m_path), 0);
  // Upper-case "00FF" reads as the bytes 00 FF and is written back as "00ff".
  ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t("00FF"), product.m_parentFile.m_sha256), 0);
  const Rules::ProcessRule read = tq_qor::ToQorRule(product);
  EXPECT_TRUE(read.useRuleInProcessAccessEvents);
  EXPECT_FALSE(read.useRuleInWmiQueryEvents);
  EXPECT_TRUE(read.useRuleInAmsiScanEvents);
  EXPECT_FALSE(read.ruleSettings.applyToAMBRIK);
  EXPECT_TRUE(read.ruleSettings.applyToORVO);
  EXPECT_EQ(Narrow8(read.process.path), "c:\\app.exe");
  EXPECT_EQ(Vector(read.parentFile.sha256), (std::vector<uint8_t>{0x00, 0xFF}));

  cProcessRule back;
  tq_qor::ToTollenRule(read, back);
  EXPECT_EQ(back.m_processAccessEvents, 1u);
  EXPECT_EQ(back.m_wmiQueryEvents, 0u);
  EXPECT_EQ(back.m_amsiScanEvents, 1u);
  EXPECT_EQ(back.m_ruleSettings.m_applyToSecond, 1u);
  EXPECT_EQ(ProductText(back.m_parentFile.m_sha256), "00ff");
  EXPECT_EQ(ProductText(back.m_process.m_path), "c:\\app.exe");
}

TEST_F(EdrRules, KindsOutsideTheirTablesFailBothWays) {
  // File operation kinds 0 to 9 pass unchanged in both directions; 10 is the first refused.
  for (uint32_t type = 0; type <= 9; ++type) {
    cFileRule product;
    product.m_operationType = type;
    const Rules::FileRule read = tq_qor::ToQorRule(product);
    EXPECT_EQ(read.operationType, type);
    cFileRule back;
    tq_qor::ToTollenRule(read, back);
    EXPECT_EQ(back.m_operationType, type);
  }
  cFileRule product;
  product.m_operationType = 10;
  // ExpectCheckFailure checks the source name, the position and the full message, which names the
  // value and both enum types in the order of conversion.
  ExpectCheckFailure([&] { tq_qor::ToQorRule(product); }, "enum_conversion", 62,
                     "Unsupported value \"10\" for conversion[enum cFileRule::OperationType -> enum "
                     "dremo_settings_compatibility::orvo::ExclusionsSettings::FileRuleOperationType]");
  Rules::FileRule rule;
  rule.operationType = 10;
  cFileRule out;
  ExpectCheckFailure([&] { tq_qor::ToTollenRule(rule, out); },
                     "enum_conversion", 62,
                     "Unsupported value \"10\" for conversion[enum "
                     "dremo_settings_compatibility::orvo::ExclusionsSettings::FileRuleOperationType -> enum "
                     "cFileRule::OperationType]");

  // Every other table is the identity on its values and refuses the next one.
  namespace enums = dremo_settings_compatibility::edr_rule_enums;
  // count is the number of values in the table, so count itself is the first value outside it.
  struct Table {
    const dremo_settings_compatibility::EnumTable* table;
    uint32_t count;
  };
  for (const Table t : {Table{&enums::direction, 3}, Table{&enums::protocol, 6}, Table{&enums::raw_socket, 3},
                        Table{&enums::process_access_operation, 3}, Table{&enums::wmi_operation, 3},
                        Table{&enums::wmi_remote, 3}, Table{&enums::pipe_operation, 3}, Table{&enums::access_method, 8},
                        Table{&enums::registry_operation, 7}, Table{&enums::device_operation, 2},
                        Table{&enums::system_drive, 3}}) {
    SCOPED_TRACE(t.table->productType);
    using dremo_settings_compatibility::ConversionDirection;
    // In-range values are only checked product to compatibility; the outside value is checked the
    // other way and must throw.
    for (uint32_t v = 0; v < t.count; ++v)
      EXPECT_EQ(ConvertEnum(*t.table, ConversionDirection::ProductToCompatibility, v), v);
    EXPECT_THROW(ConvertEnum(*t.table, ConversionDirection::CompatibilityToProduct, t.count),
                 qor::CheckFailedException);
  }
}

// The same rule is pushed twice to show duplicates are kept and both records are fully written.
TEST_F(EdrRules, NetworkRuleListsKeepOrderCountsAndDuplicates) {
  Rules::NetworkCommunicationRule rule;
  rule.ruleName = "net";
  rule.direction = 2;
  rule.protocol = 5;
  rule.rawSocket = 1;
  // 0xFFFFFFFF shows the full 32-bit protocol number passes without being treated as a kind.
  rule.protocolNumber = 0xFFFFFFFF;
  rule.tlsCertificateCheckResult = 12345;
  rule.tlsCertificateMd5 = Bytes({0xAB, 0x01});
  rule.applyProcesses = true;
  for (const char* process : {"a.exe", "b.exe", "c.exe"}) rule.processes.emplace_back().process = process;
  for (const char* subject : {"CN=x", "CN=y"}) rule.tlsCertificateSubjectNames.emplace_back().name = subject;
  qor::types::vector_t<Rules::NetworkCommunicationRule> rules;
  rules.push_back(rule);
  rules.push_back(rule);

  cVector<cNetworkCommunicationRule> product;
  WriteRuleList(product, rules, list_check);
  ASSERT_EQ(product.count(), 2u);
  // The second record is inspected, so the checks cover more than the first written record.
  const cNetworkCommunicationRule& stored = product[1];
  ASSERT_EQ(stored.m_processes.count(), 3u);
  EXPECT_EQ(ProductText(stored.m_processes[2].m_process), "c.exe");
  ASSERT_EQ(stored.m_tlsCertificateSubjects.count(), 2u);
  EXPECT_EQ(ProductText(stored.m_tlsCertificateSubjects[0].m_name), "CN=x");
  // The md5 bytes are stored as lower-case hex text.
  EXPECT_EQ(ProductText(stored.m_tlsCertificateMd5), "ab01");
  EXPECT_EQ(stored.m_protocolNumber, 0xFFFFFFFFu);

  // Both records must come back in order, each with all three processes and both subjects.
  const auto back = ReadRuleList(product);
  ASSERT_EQ(back.size(), 2u);
  for (const Rules::NetworkCommunicationRule& read : back) {
    EXPECT_EQ(Narrow8(read.ruleName), "net");
    EXPECT_EQ(read.direction, 2u);
    EXPECT_EQ(read.protocol, 5u);
    EXPECT_EQ(read.rawSocket, 1u);
    EXPECT_EQ(read.protocolNumber, 0xFFFFFFFFu);
    EXPECT_EQ(read.tlsCertificateCheckResult, 12345u);
    EXPECT_TRUE(read.applyProcesses);
    ASSERT_EQ(read.processes.size(), 3u);
    EXPECT_EQ(Narrow8(read.processes[0].process), "a.exe");
    ASSERT_EQ(read.tlsCertificateSubjectNames.size(), 2u);
    EXPECT_EQ(Narrow8(read.tlsCertificateSubjectNames[1].name), "CN=y");
    EXPECT_EQ(Vector(read.tlsCertificateMd5), (std::vector<uint8_t>{0xAB, 0x01}));
  }
}

// The first record is empty and valid, the second carries the odd-length hash "abc"; reading
// throws instead of returning the good record alone.
TEST_F(EdrRules, ABadHashFailsTheWholeList) {
  cVector<cDnsLookupRule> product;
  product.append();
  cDnsLookupRule* bad = product.append();
  ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t("abc"), bad->m_file.m_md5), 0);
  EXPECT_THROW(ReadRuleList(product), std::runtime_error);
}

}  // namespace
