#pragma once

// Application-control rules of a typical shape for the benchmarks of the rules XML and blob:
// each rule with a description, two principals and two conditions (hash; path with metadata).
#include <string>

#include "appcontrol/xml/eac_xml_writer.h"
#include "tollenhost/root_object.h"

namespace eac_bench {

// The older framework's root that the product strings need, alive for the whole run.
inline void KeepRootAlive() { static tollenhost::RootObject root; }

inline void Fill(cStringObj& target, const std::u16string& text) { target = cStringObj(text.c_str()); }

inline cVector<cEntAppControlRuleWithCategory> SampleRules(uint32_t count) {
  KeepRootAlive();
  cVector<cEntAppControlRuleWithCategory> rules;
  for (uint32_t i = 0; i < count; ++i) {
    cEntAppControlRuleWithCategory* record = rules.append();
    std::u16string number;
    for (char c : std::to_string(i)) number.push_back(static_cast<char16_t>(c));
    Fill(record->m_rule.m_name, u"Rule " + number);
    Fill(record->m_rule.m_description, u"Allows the build tools of team " + number);
    for (const char16_t* sid : {u"S-1-5-21-1004336348-1177238915-682003330-512", u"S-1-5-32-544"})
      Fill(*record->m_rule.m_allowSids.append(), sid);
    cEntAppControlCriterion* hash = record->m_category.m_criteria.append();
    hash->m_criterionType = 5;
    hash->m_criterionMask = 0x04;
    Fill(hash->m_fileHash, u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    cEntAppControlCriterion* path = record->m_category.m_criteria.append();
    path->m_criterionType = 5;
    path->m_criterionMask = 0x03;
    Fill(path->m_fullName, u"C:\\Program Files\\Tools " + number + u"\\build.exe");
    path->m_fileInfo.m_useVendor = 1;
    Fill(path->m_fileInfo.m_vendor, u"Example Software Ltd.");
    path->m_fileInfo.m_useFileVersion = 1;
    Fill(path->m_fileInfo.m_fileVersion.m_rawValue, u"12.4.0." + number);
    path->m_fileInfo.m_fileVersionOperation = 7;
  }
  return rules;
}

inline std::string SampleDocument(uint32_t count) {
  const qor::blob_t bytes =
      appcontrol::import_export::WriteRulesXml(qor::objptr_t<qor::ITracer>(), SampleRules(count), cStringObj(), 0xFFFFFFFF);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace eac_bench
