// Every kind of detection-and-response exclusion rule with each field carrying a value of its
// own: written into a product record and checked member by member, and read from a product
// record filled the same way and checked field by field. One conversion serves both ways, so
// a round trip could not see two fields swapped; these tables can.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converter_test_support.h"
#include "converters/edr_exclusion_conversion.h"

namespace {

namespace Rules = dremo_settings_compatibility::orvo::ExclusionsSettings;

// Narrow strings are compared as std::string so EXPECT_EQ prints them on failure.
std::string Narrow8(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
std::string ProductText(const cStringObj& text) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(text, narrow);
  return Narrow8(narrow);
}
// ASSERT_EQ inside this void helper only leaves the helper on failure; the calling lambda and test
// go on.
void StoreProductText(cStringObj& target, const std::string& text) {
  ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t(text.c_str()), target), 0);
}

// The rows of one rule kind: C the compatibility record, P the product record. Texts are told
// apart by the row's number, switches alternate, numbers and kinds are given per row.
template <typename C, typename P>
class RuleFields {
 public:
  // Each text is "text " followed by the row count at the time of adding, e.g. the third row gets
  // "text 2", so no two text fields share a value.
  template <typename CompatOf, typename ProductOf>
  RuleFields& Text(const std::string& name, CompatOf compatOf, ProductOf productOf) {
    const std::string text = std::string("text ") + std::to_string(rows_.size());
    // Each Add takes four lambdas: fill the compatibility rule, check the written product, fill a
    // product record and check the read rule.
    return Add(
        name, [=](C& rule) { compatOf(rule) = qor::string8_t(text.c_str()); },
        [=](const P& rule) { EXPECT_EQ(ProductText(productOf(rule)), text); },
        [=](P& rule) { StoreProductText(productOf(rule), text); },
        [=](const C& rule) { EXPECT_EQ(Narrow8(compatOf(rule)), text); });
  }
  // A 32-bit switch; the product's word for on is 1, and any word but 0 reads as on.
  template <typename CompatOf, typename ProductOf>
  RuleFields& Switch(const std::string& name, CompatOf compatOf, ProductOf productOf) {
    // Even rows are on and odd rows off, so neighbouring switches differ. The product is filled
    // with 5, so the read check fails if only the word 1 counted as on.
    const bool on = rows_.size() % 2 == 0;
    return Add(
        name, [=](C& rule) { compatOf(rule) = on; }, [=](const P& rule) { EXPECT_EQ(productOf(rule), on ? 1u : 0u); },
        [=](P& rule) { productOf(rule) = on ? 5 : 0; }, [=](const C& rule) { EXPECT_EQ(compatOf(rule), on); });
  }
  // A number or a kind whose tables map each value to itself.
  template <typename CompatOf, typename ProductOf>
  RuleFields& Number(const std::string& name, CompatOf compatOf, ProductOf productOf, uint32_t value) {
    // The same value is used on both sides, since a kind table here maps each value to itself.
    return Add(
        name, [=](C& rule) { compatOf(rule) = value; }, [=](const P& rule) { EXPECT_EQ(productOf(rule), value); },
        [=](P& rule) { productOf(rule) = value; }, [=](const C& rule) { EXPECT_EQ(compatOf(rule), value); });
  }
  // A hash: bytes against lower-case hexadecimal text.
  template <typename CompatOf, typename ProductOf>
  RuleFields& Hash(const std::string& name, CompatOf compatOf, ProductOf productOf) {
    // The first byte is 0xA0 plus the row index, e.g. row 3 gives bytes A3 01 and text "a301"; the
    // second byte is always 01.
    const auto first = static_cast<uint8_t>(0xA0 + rows_.size());
    // The text is built by hand from lower-case digits, since written hashes are expected in lower
    // case.
    const std::string hex = [first] {
      static constexpr char digits[] = "0123456789abcdef";
      return std::string{digits[first >> 4], digits[first & 0xF], '0', '1'};
    }();
    return Add(
        name,
        [=](C& rule) {
          // Clearing first makes the blob exactly the two bytes, whatever it held before.
          compatOf(rule).clear();
          compatOf(rule).push_back(first);
          compatOf(rule).push_back(0x01);
        },
        [=](const P& rule) { EXPECT_EQ(ProductText(productOf(rule)), hex); },
        [=](P& rule) { StoreProductText(productOf(rule), hex); },
        [=](const C& rule) {
          const qor::blob_t& bytes = compatOf(rule);
          EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{first, 0x01}));
        });
  }
  // A list of one-text entries, holding two texts of the row's own.
  template <typename CompatOf, typename ProductOf, typename Entry, typename Record>
  RuleFields& Entries(const std::string& name, CompatOf compatOf, ProductOf productOf, cStringObj Entry::*entryText,
                      qor::string8_t Record::*recordText) {
    // Two texts per list, e.g. "entry 12a" and "entry 12b", check both order and count and stay
    // apart from other lists.
    const std::vector<std::string> texts = {"entry " + std::to_string(rows_.size()) + "a",
                                            "entry " + std::to_string(rows_.size()) + "b"};
    return Add(
        name,
        [=](C& rule) {
          // emplace_back makes a new entry whose text member, reached through the
          // pointer-to-member, receives the text.
          for (const std::string& text : texts) compatOf(rule).emplace_back().*recordText = qor::string8_t(text.c_str());
        },
        [=](const P& rule) {
          std::vector<std::string> stored;
          for (const Entry& entry : productOf(rule)) stored.push_back(ProductText(entry.*entryText));
          EXPECT_EQ(stored, texts);
        },
        [=](P& rule) {
          // The product list is resized to two entries first; resize must return 0 before entries
          // can be indexed.
          ASSERT_EQ(productOf(rule).resize(static_cast<uint32_t>(texts.size())), 0);
          for (uint32_t i = 0; i < texts.size(); ++i) StoreProductText(productOf(rule)[i].*entryText, texts[i]);
        },
        [=](const C& rule) {
          std::vector<std::string> read;
          for (const Record& record : compatOf(rule)) read.push_back(Narrow8(record.*recordText));
          EXPECT_EQ(read, texts);
        });
  }

  // The switches of the rule settings and the process, file, parent process and parent file
  // parts that most kinds carry.
  RuleFields& RuleSettings() {
    // The three rule-setting switches map to the product's first, second and third apply words in
    // that order.
    Switch("ruleSettings.applyToAMBRIK", [](auto& r) -> auto& { return r.ruleSettings.applyToAMBRIK; },
           [](auto& r) -> auto& { return r.m_ruleSettings.m_applyToFirst; });
    Switch("ruleSettings.applyToORVO", [](auto& r) -> auto& { return r.ruleSettings.applyToORVO; },
           [](auto& r) -> auto& { return r.m_ruleSettings.m_applyToSecond; });
    Switch("ruleSettings.applyToSIEM", [](auto& r) -> auto& { return r.ruleSettings.applyToSIEM; },
           [](auto& r) -> auto& { return r.m_ruleSettings.m_applyToThird; });
    return *this;
  }
  // Origin adds fourteen rows: two texts for each process part and three texts plus two hashes for
  // each file part.
  RuleFields& Origin() {
    Process("process", [](auto& r) -> auto& { return r.process; }, [](auto& r) -> auto& { return r.m_process; });
    File("file", [](auto& r) -> auto& { return r.file; }, [](auto& r) -> auto& { return r.m_file; });
    Process("parentProcess", [](auto& r) -> auto& { return r.parentProcess; },
            [](auto& r) -> auto& { return r.m_parentProcess; });
    File("parentFile", [](auto& r) -> auto& { return r.parentFile; }, [](auto& r) -> auto& { return r.m_parentFile; });
    return *this;
  }
  template <typename CompatOf, typename ProductOf>
  RuleFields& Process(const std::string& name, CompatOf compatOf, ProductOf productOf) {
    // The accessors are composed: the outer one finds the process part and the new lambda picks a
    // member of it, captured by value.
    Text(name + ".path", [=](auto& r) -> auto& { return compatOf(r).path; },
         [=](auto& r) -> auto& { return productOf(r).m_path; });
    Text(name + ".commandLine", [=](auto& r) -> auto& { return compatOf(r).commandLine; },
         [=](auto& r) -> auto& { return productOf(r).m_commandLine; });
    return *this;
  }
  template <typename CompatOf, typename ProductOf>
  RuleFields& File(const std::string& name, CompatOf compatOf, ProductOf productOf) {
    Text(name + ".description", [=](auto& r) -> auto& { return compatOf(r).description; },
         [=](auto& r) -> auto& { return productOf(r).m_description; });
    Text(name + ".originalFileName", [=](auto& r) -> auto& { return compatOf(r).originalFileName; },
         [=](auto& r) -> auto& { return productOf(r).m_originalFileName; });
    Text(name + ".version", [=](auto& r) -> auto& { return compatOf(r).version; },
         [=](auto& r) -> auto& { return productOf(r).m_version; });
    Hash(name + ".md5", [=](auto& r) -> auto& { return compatOf(r).md5; },
         [=](auto& r) -> auto& { return productOf(r).m_md5; });
    Hash(name + ".sha256", [=](auto& r) -> auto& { return compatOf(r).sha256; },
         [=](auto& r) -> auto& { return productOf(r).m_sha256; });
    return *this;
  }

  // Both ways, each over a record that only this table filled.
  void Check() const {
    // Every row fills the same fresh rule; since each row sets only its own field, the rule ends
    // with all fields distinct.
    C rule;
    for (const Row& row : rows_) row.fill(rule);
    P written;
    // Writing uses ToTollenRule, then each row checks its own product member, with SCOPED_TRACE
    // naming the row and direction.
    tq_qor::ToTollenRule(rule, written);
    for (const Row& row : rows_) {
      SCOPED_TRACE(row.name + " written");
      row.expectWritten(written);
    }
    // A fresh product record is filled for reading so that nothing from the write pass leaks into
    // it.
    P stored;
    for (const Row& row : rows_) row.fillProduct(stored);
    const C read = tq_qor::ToQorRule(stored);
    for (const Row& row : rows_) {
      SCOPED_TRACE(row.name + " read");
      row.expectRead(read);
    }
  }

 private:
  // One field's four actions, named for failure traces.
  struct Row {
    std::string name;
    std::function<void(C&)> fill;
    std::function<void(const P&)> expectWritten;
    std::function<void(P&)> fillProduct;
    std::function<void(const C&)> expectRead;
  };

  // Appends a row and returns *this so field calls chain.
  RuleFields& Add(const std::string& name, std::function<void(C&)> fill, std::function<void(const P&)> expectWritten,
                  std::function<void(P&)> fillProduct, std::function<void(const C&)> expectRead) {
    rows_.push_back({name, std::move(fill), std::move(expectWritten), std::move(fillProduct), std::move(expectRead)});
    return *this;
  }

  // Rows keep their order of adding, and their count at each Add picks the next field's text,
  // switch state and hash byte.
  std::vector<Row> rows_;
};

// FIELD expands to two accessor lambdas, compatibility member first and product member second, and
// allows nested paths such as queryData.domainName.
#define FIELD(compat, product) \
  [](auto& r) -> auto& { return r.compat; }, [](auto& r) -> auto& { return r.product; }

class EdrRuleFields : public ConverterTest {};

TEST_F(EdrRuleFields, ProcessRule) {
  // A process rule carries the rule settings and origin parts plus twelve event switches, each
  // mapped to its own product word.
  RuleFields<Rules::ProcessRule, cProcessRule> rule;
  rule.RuleSettings().Origin();
  rule.Switch("useRuleInFileChangeEvents", FIELD(useRuleInFileChangeEvents, m_fileChangeEvents))
      .Switch("useRuleInNetworkCommunication", FIELD(useRuleInNetworkCommunication, m_networkCommunication))
      .Switch("useRuleInProcessConsoleInteractiveInput",
              FIELD(useRuleInProcessConsoleInteractiveInput, m_consoleInteractiveInput))
      .Switch("useRuleInProcessModuleLoadEvents", FIELD(useRuleInProcessModuleLoadEvents, m_moduleLoadEvents))
      .Switch("useRuleInRegistryChangeEvents", FIELD(useRuleInRegistryChangeEvents, m_registryChangeEvents))
      .Switch("useRuleInDnsLookupEvents", FIELD(useRuleInDnsLookupEvents, m_dnsLookupEvents))
      .Switch("useRuleInLDAPSearchEvents", FIELD(useRuleInLDAPSearchEvents, m_ldapSearchEvents))
      .Switch("useRuleInProcessAccessEvents", FIELD(useRuleInProcessAccessEvents, m_processAccessEvents))
      .Switch("useRuleInWmiQueryEvents", FIELD(useRuleInWmiQueryEvents, m_wmiQueryEvents))
      .Switch("useRuleInNamedPipeEvents", FIELD(useRuleInNamedPipeEvents, m_namedPipeEvents))
      .Switch("useRuleInCodeInjectionEvents", FIELD(useRuleInCodeInjectionEvents, m_codeInjectionEvents))
      .Switch("useRuleInAmsiScanEvents", FIELD(useRuleInAmsiScanEvents, m_amsiScanEvents));
  rule.Check();
}

TEST_F(EdrRuleFields, FileRule) {
  RuleFields<Rules::FileRule, cFileRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Text("path", FIELD(path, m_path))
      .Text("previousPath", FIELD(previousPath, m_previousPath))
      .Number("operationType", FIELD(operationType, m_operationType), 7)
      .Origin();
  rule.Check();
}

TEST_F(EdrRuleFields, NetworkCommunicationRule) {
  RuleFields<Rules::NetworkCommunicationRule, cNetworkCommunicationRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Number("direction", FIELD(direction, m_direction), 2)
      .Number("protocol", FIELD(protocol, m_protocol), 5)
      .Number("rawSocket", FIELD(rawSocket, m_rawSocket), 1)
      .Number("protocolNumber", FIELD(protocolNumber, m_protocolNumber), 17)
      .Text("localPortRange", FIELD(localPortRange, m_localPortRange))
      .Text("remotePortRange", FIELD(remotePortRange, m_remotePortRange))
      .Text("localAdress", FIELD(localAdress, m_localAddress))
      .Text("remoteAdress", FIELD(remoteAdress, m_remoteAddress))
      .Switch("applyProcesses", FIELD(applyProcesses, m_applyProcesses))
      .Entries("processes", FIELD(processes, m_processes), &cEdrProcessEntry::m_process,
               &Rules::ProcessWithEnable::process)
      .Text("tlsSni", FIELD(tlsSni, m_tlsSni))
      .Hash("tlsCertificateMd5", FIELD(tlsCertificateMd5, m_tlsCertificateMd5))
      .Entries("tlsCertificateSubjectNames", FIELD(tlsCertificateSubjectNames, m_tlsCertificateSubjects),
               &cEdrTlsSubject::m_name, &Rules::TlsCertificateSubject::name)
      .Text("tlsCertificateIssuerName", FIELD(tlsCertificateIssuerName, m_tlsCertificateIssuer))
      .Number("tlsCertificateCheckResult", FIELD(tlsCertificateCheckResult, m_tlsCertificateCheckResult), 4);
  rule.Check();
}

TEST_F(EdrRuleFields, DnsLookupRule) {
  RuleFields<Rules::DnsLookupRule, cDnsLookupRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Origin()
      .Text("dnsServerIpAddress", FIELD(dnsServerIpAddress, m_dnsServerAddress))
      .Text("queryOptions", FIELD(queryOptions, m_queryOptions))
      .Text("queryStatus", FIELD(queryStatus, m_queryStatus))
      .Text("queryData.domainName", FIELD(queryData.domainName, m_queryData.m_domainName))
      .Text("queryData.typeId", FIELD(queryData.typeId, m_queryData.m_typeId))
      .Text("answerData", FIELD(answerData, m_answerData));
  rule.Check();
}

TEST_F(EdrRuleFields, LdapSearchRule) {
  RuleFields<Rules::LDAPSearchRule, cLdapSearchRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Text("ldapSearchScope", FIELD(ldapSearchScope, m_searchScope))
      .Text("ldapSearchFilter", FIELD(ldapSearchFilter, m_searchFilter))
      .Text("ldapSearchDn", FIELD(ldapSearchDn, m_searchBase))
      .Text("ldapSearchAttributes", FIELD(ldapSearchAttributes, m_searchAttributes))
      .Origin();
  rule.Check();
}

TEST_F(EdrRuleFields, ProcessAccessRule) {
  RuleFields<Rules::ProcessAccessRule, cProcessAccessRule> rule;
  rule.RuleSettings().Text("ruleName", FIELD(ruleName, m_ruleName)).Origin();
  // Besides the origin parts, process access rules carry three more process and file pairs, all
  // filled by the same Process and File helpers.
  rule.Process("targetProcess", FIELD(targetProcess, m_targetProcess))
      .File("targetFile", FIELD(targetFile, m_targetFile))
      .Process("sourceHandleProcess", FIELD(sourceHandleProcess, m_sourceHandleProcess))
      .File("sourceHandleFile", FIELD(sourceHandleFile, m_sourceHandleFile))
      .Process("targetHandleProcess", FIELD(targetHandleProcess, m_targetHandleProcess))
      .File("targetHandleFile", FIELD(targetHandleFile, m_targetHandleFile))
      .Text("requestedAccess", FIELD(requestedAccess, m_requestedAccess))
      .Number("operationType", FIELD(operationType, m_operationType), 2)
      .Text("callTrace", FIELD(callTrace, m_callTrace));
  rule.Check();
}

TEST_F(EdrRuleFields, WmiQueryRule) {
  RuleFields<Rules::WmiQueryRule, cWmiQueryRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Origin()
      .Number("wmiOperationType", FIELD(wmiOperationType, m_operationType), 2)
      .Number("isRemote", FIELD(isRemote, m_isRemote), 1)
      .Text("wmiMachineName", FIELD(wmiMachineName, m_machineName))
      .Text("wmiUserName", FIELD(wmiUserName, m_userName))
      .Text("wmiQuery", FIELD(wmiQuery, m_query))
      .Text("wmiNamespaceName", FIELD(wmiNamespaceName, m_namespaceName))
      .Text("wmiFilterName", FIELD(wmiFilterName, m_filterName))
      .Text("wmiConsumerName", FIELD(wmiConsumerName, m_consumerName))
      .Text("wmiConsumerText", FIELD(wmiConsumerText, m_consumerText));
  rule.Check();
}

TEST_F(EdrRuleFields, NamedPipeRule) {
  RuleFields<Rules::NamedPipeRule, cNamedPipeRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Text("pipeName", FIELD(pipeName, m_pipeName))
      .Number("operationType", FIELD(operationType, m_operationType), 2)
      .Origin();
  rule.Check();
}

TEST_F(EdrRuleFields, CodeInjectionRule) {
  // The compatibility code injection rule pairs with the product's cCodeInjectionSearchRule.
  RuleFields<Rules::CodeInjectionRule, cCodeInjectionSearchRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Number("accessMethod", FIELD(accessMethod, m_accessMethod), 6)
      .Text("callTrace", FIELD(callTrace, m_callTrace))
      .Text("modifiedCommandLine", FIELD(modifiedCommandLine, m_modifiedCommandLine))
      .Text("injectedAddress", FIELD(injectedAddress, m_injectedAddress))
      .Text("injectedDllImageName", FIELD(injectedDllImageName, m_injectedImageName))
      .Text("injectedDllImagePath", FIELD(injectedDllImagePath, m_injectedImagePath))
      .Origin();
  rule.Check();
}

TEST_F(EdrRuleFields, RegistryChangeRule) {
  RuleFields<Rules::RegistryChangeRule, cRegistryChangeRule> rule;
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Origin()
      .Text("path", FIELD(path, m_path))
      .Text("valueName", FIELD(valueName, m_valueName))
      .Text("valueData", FIELD(valueData, m_valueData))
      .Number("operationType", FIELD(operationType, m_operationType), 5)
      .Text("registryFileFullName", FIELD(registryFileFullName, m_registryFileName));
  rule.Check();
}

TEST_F(EdrRuleFields, DeviceRule) {
  RuleFields<Rules::DeviceRule, cDeviceRule> rule;
  // deviceOperationType maps to m_operationType, and isSystemDrive is carried as the number 2 in
  // m_systemDrive, not as a switch.
  rule.RuleSettings()
      .Text("ruleName", FIELD(ruleName, m_ruleName))
      .Number("deviceOperationType", FIELD(deviceOperationType, m_operationType), 1)
      .Text("deviceType", FIELD(deviceType, m_deviceType))
      .Text("deviceId", FIELD(deviceId, m_deviceId))
      .Text("deviceName", FIELD(deviceName, m_deviceName))
      .Text("devicePath", FIELD(devicePath, m_devicePath))
      .Number("isSystemDrive", FIELD(isSystemDrive, m_systemDrive), 2);
  // Check runs both directions over the fifteen rows: the rule settings, four texts and two
  // numbers.
  rule.Check();
}

#undef FIELD

}  // namespace
