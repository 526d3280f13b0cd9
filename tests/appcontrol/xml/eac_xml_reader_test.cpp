/*
 * Tests the XML rule reader through a writer round trip, documents it must refuse, documents it
 * tolerates or trims, attribute decoding, and the loading of external DTDs and entities. Each
 * document is built as a string, turned into bytes and read through the fixture's Read, which
 * calls CreateXmlReader and then ReadFromStorage. A refusal is identified by the file and line
 * that the thrown qor::exception reports, so cases that share a line fail at the same check in the
 * reader. Small builders assemble a collection from rule attributes and condition markup, and the
 * traces recorded by the fixture are compared as whole texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcontrol/xml/eac_xml_reader.h"
#include "appcontrol/xml/eac_xml_writer.h"
#include "eac_rules_builders.h"
#include "qor/exception/exception.h"
#include "temp_folder.h"

namespace {

using namespace appcontrol::import_export;
using Rules = cVector<cEntAppControlRuleWithCategory>;

class EacXmlReader : public EacXmlTest {
 protected:
  cEntAppControlRulesCollection Read(const std::string& document) {
    const qor::blob_t bytes = Bytes(document);
    const std::unique_ptr<XmlReader> reader = CreateXmlReader(tracer_, bytes);
    // A document that yields no reader fails the test with std::logic_error instead of reaching
    // ReadFromStorage.
    if (reader == nullptr) throw std::logic_error("no reader");
    return ReadFromStorage(tracer_, *reader);
  }

  // The line of the reader's failure, or 0.
  int32_t FailureLine(const std::string& document) {
    // Any other exception type propagates and fails the test; a document that reads without
    // throwing gives 0, which no refusal case expects.
    try {
      Read(document);
    } catch (const qor::exception& e) {
      // The source file is checked as well, so a throw from somewhere else fails the case even
      // when its line happens to match.
      EXPECT_STREQ(e.file(), "appcontrol/xml/eac_xml_reader");
      return e.line();
    }
    return 0;
  }
};

std::string Collection(const std::string& rules) {
  // Unlike Document, this adds no XML declaration and no trailing newline; the reader accepts both
  // forms.
  return "<ApplicationControl Version=\"\"><RuleCollection>" + rules + "</RuleCollection></ApplicationControl>";
}

std::string Rule(const std::string& attributes, const std::string& conditions) {
  // Extra attributes must begin with a space because they are pasted directly after Action; the
  // name R is what the tolerance cases expect back.
  return "<Rule State=\"Enabled\" Name=\"R\" Action=\"Deny\"" + attributes + ">" + conditions + "</Rule>";
}

// This is the smallest condition the reader keeps: one Include condition with a short hash.
const std::string hash_condition = "<Condition Type=\"Include\"><Hash SHA256=\"ab\"/></Condition>";

// The length is passed explicitly, so the copy takes length() units instead of stopping at a NUL.
std::u16string Text16(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }

std::vector<std::u16string> Texts(const cVector<cStringObj>& list) {
  std::vector<std::u16string> texts;
  for (const cStringObj& s : list) texts.push_back(Text16(s));
  return texts;
}

// Rules that use every attribute and part the document carries.
void BuildEveryKindOfRule(Rules& rules) {
  // The name holds one character that takes two UTF-8 bytes and one that needs a surrogate pair in
  // UTF-16, so both paths go through the round trip.
  cEntAppControlRuleWithCategory& allow = AddRule(rules, u"Allow \u00e9\U0001F600");
  allow.m_rule.m_state = 2;
  // The tab, ampersand and angle brackets must be escaped by the writer and restored by the
  // reader.
  Assign(allow.m_rule.m_description, u"tab\there & <there>");
  Append(allow.m_rule.m_allowSids, u"S-1-5-18");
  Append(allow.m_rule.m_allowSids, u"S-1-1-0");
  Append(allow.m_rule.m_allowUsers, u"alice");
  allow.m_rule.m_isSystem = 1;
  allow.m_rule.m_forceInheritTrustedUpdater = 1;
  // Mask 0x3F sets every bit below 0x40; the reader adds 0x40, so this criterion reads back as
  // 0x7F.
  cEntAppControlCriterion& every = AddCriterion(allow, 0x3F);
  every.m_applicationType = 2;
  cEntAppControlCriterionFileInfo& info = every.m_fileInfo;
  info.m_useFileName = info.m_useFileVersion = info.m_useProductName = info.m_useProductVersion = info.m_useVendor = 1;
  Assign(info.m_fileName, u"app.exe");
  Assign(info.m_fileVersion.m_rawValue, u"1.0");
  info.m_fileVersionOperation = 6;
  Assign(info.m_productName, u"App");
  Assign(info.m_productVersion.m_rawValue, u"2.0");
  info.m_productVersionOperation = 2;
  Assign(info.m_vendor, u"V");
  info.m_useYeltStatus = 1;
  info.m_yeltStatus = 3;
  info.m_useCertificateThumbprint = info.m_useCertificateSubject = info.m_useCertificateIssuer = 1;
  Assign(info.m_certificateThumbprint, u"TP");
  Assign(info.m_certificateSubject, u"CN=S");
  Assign(info.m_certificateIssuer, u"CN=I");
  Assign(every.m_fileHash, u"00ff");
  Assign(every.m_fullName, u"C:\\a b\\app.exe");
  Assign(every.m_commandLine, u"--x \"y\"");
  Assign(every.m_qxCategory, u"{1}");
  Assign(every.m_sampleFilePath, u"C:\\s.exe");
  // This second criterion is an Exclude with mask 0x10 and target 1; the document keeps only one
  // Target per rule, so its target does not survive the round trip.
  AddCriterion(allow, 0x10, 1).m_applicationType = 1;

  cEntAppControlRuleWithCategory& deny = AddRule(rules, u"Deny");
  deny.m_rule.m_treatAsTrustedUpdater = 1;
  Append(deny.m_rule.m_denySids, u"S-1-5-32-544");
  Append(deny.m_rule.m_denyUsers, u"bob");
  Append(deny.m_rule.m_denyUsers, u"carol");
  AddCriterion(deny, 0x01);
  AddCriterion(deny, 0x08);
  // The second deny criterion uses mask 0x08, which needs a category uid to be written.
  Assign(deny.m_category.m_criteria[1].m_qxCategory, u"{2}");
}

TEST_F(EacXmlReader, ReadsBackWhatTheWriterWrote) {
  Rules rules;
  BuildEveryKindOfRule(rules);
  // Passing 0xFFFFFFFF as the last index writes every rule; the version contains a non-ASCII
  // character so its UTF-8 path is exercised.
  const qor::blob_t written = WriteRulesXml(tracer_, rules, cStringObj(u"v\u00e9"), 0xFFFFFFFF);
  const cEntAppControlRulesCollection read = Read(Text(written));

  // What the document carries is written again byte for byte.
  EXPECT_EQ(Text(WriteRulesXml(tracer_, read.m_rules, read.m_version, 0xFFFFFFFF)), Text(written));
  EXPECT_EQ(Text16(read.m_version), u"v\u00e9");
  ASSERT_EQ(read.m_rules.count(), 2u);
  const cEntAppControlRule& allow = read.m_rules[0].m_rule;
  EXPECT_EQ(Text16(allow.m_name), u"Allow \u00e9\U0001F600");
  EXPECT_EQ(Text16(allow.m_description), u"tab\there & <there>");
  EXPECT_EQ(allow.m_state, 2u);
  EXPECT_EQ(Texts(allow.m_allowSids), (std::vector<std::u16string>{u"S-1-5-18", u"S-1-1-0"}));
  EXPECT_EQ(Texts(allow.m_allowUsers), (std::vector<std::u16string>{u"alice"}));
  EXPECT_TRUE(allow.m_denySids.empty());
  EXPECT_EQ(allow.m_isSystem, 1u);
  EXPECT_EQ(allow.m_treatAsTrustedUpdater, 0u);
  EXPECT_EQ(allow.m_forceInheritTrustedUpdater, 1u);
  const cEntAppControlRule& deny = read.m_rules[1].m_rule;
  EXPECT_EQ(Texts(deny.m_denyUsers), (std::vector<std::u16string>{u"bob", u"carol"}));
  EXPECT_TRUE(deny.m_allowSids.empty());

  // What it does not carry reads as constructed, or as the reader sets it.
  for (const cEntAppControlRuleWithCategory& record : read.m_rules) {
    // Action decides which lists receive Principals and Users; m_isDeny is not set from it and
    // reads as 1 even for the allow rule.
    EXPECT_EQ(record.m_rule.m_isDeny, 1u);
    for (const cEntAppControlCriterion& c : record.m_category.m_criteria) {
      EXPECT_EQ(c.m_criterionType, 5u);
      // Bit 0x40 is present on every criterion read, whatever mask was written.
      EXPECT_EQ(c.m_criterionMask & 0x40, 0x40u);
      // The command line operation is not in the document and reads as 2 on every criterion.
      EXPECT_EQ(c.m_commandLineOperation, 2u);
    }
  }
  const cEntAppControlCriterion& every = read.m_rules[0].m_category.m_criteria[0];
  EXPECT_EQ(every.m_criterionMask, 0x7Fu);
  EXPECT_EQ(every.m_applicationType, 2u);
  EXPECT_EQ(every.m_fileInfo.m_yeltStatus, 3u);
  EXPECT_EQ(every.m_fileInfo.m_fileVersionOperation, 6u);
  EXPECT_EQ(Text16(every.m_commandLine), u"--x \"y\"");
  const cEntAppControlCriterion& exclude = read.m_rules[0].m_category.m_criteria[1];
  EXPECT_EQ(exclude.m_inclusionType, 1u);
  // Exclude criteria read with target 3 whatever the rule's Target is, as the edge-case test also
  // shows; here 0x10 | 0x40 gives 0x50.
  EXPECT_EQ(exclude.m_applicationType, 3u);
  EXPECT_EQ(exclude.m_criterionMask, 0x50u);
  const cEntAppControlCriterion& bare = read.m_rules[1].m_category.m_criteria[0];
  // 0x01 | 0x40 = 0x41.
  EXPECT_EQ(bare.m_criterionMask, 0x41u);
  EXPECT_EQ(bare.m_applicationType, 3u);
}

TEST_F(EacXmlReader, RefusesDocumentsThatDoNotHoldRules) {
  // This is the opening tag of an Include condition without its close, so each case adds its own
  // child element and closing tag.
  const std::string condition = "<Condition Type=\"Include\">";
  // Each case pairs a description with the line of the reader check expected to throw; for
  // example, every missing or miscased State, Action, Target, boolean, storage, reputation or
  // condition Type fails at the same check.
  const struct {
    const char* what;
    std::string document;
    int32_t line;
  } cases[] = {
      {"not well-formed", Collection("<Rule"), 36},
      {"undeclared entity", Collection(Rule(" Description=\"&x;\"", hash_condition)), 36},
      {"another root", "<Rules/>", 103},
      {"document type before the root", "<!DOCTYPE ApplicationControl>" + Collection(""), 103},
      {"no rule collection", "<ApplicationControl><Rule/></ApplicationControl>", 103},
      {"root alone", "<ApplicationControl/>", 103},
      {"empty hash", Collection(Rule("", condition + "<Hash SHA256=\"\"/></Condition>")), 109},
      {"category without uid", Collection(Rule("", condition + "<QxCategory/></Condition>")), 109},
      {"rule without name", Collection("<Rule State=\"Enabled\" Action=\"Deny\">" + hash_condition + "</Rule>"), 116},
      {"state in lower case", Collection("<Rule State=\"enabled\" Name=\"R\" Action=\"Deny\"/>"), 139},
      {"state absent", Collection("<Rule Name=\"R\" Action=\"Deny\"/>"), 139},
      {"unknown target", Collection(Rule(" Target=\"Any\"", hash_condition)), 139},
      {"action absent", Collection("<Rule State=\"Enabled\" Name=\"R\"/>"), 139},
      {"boolean in lower case", Collection(Rule(" IsSystem=\"true\"", hash_condition)), 139},
      {"condition without type", Collection(Rule("", "<Condition><Hash SHA256=\"ab\"/></Condition>")), 139},
      {"file version without its operation",
       Collection(Rule("", condition + "<Metadata FileVersion=\"1\"/></Condition>")), 139},
      {"unknown storage", Collection(Rule("", condition + "<Storage Type=\"Cloud\"/></Condition>")), 139},
      {"unknown reputation", Collection(Rule("", condition + "<Yelt Status=\"Red\"/></Condition>")), 139},
      {"metadata with only an operation",
       Collection(Rule("", condition + "<Metadata FileVersionOperation=\"Equal\"/></Condition>")), 219},
      {"text after the conditions", Collection(Rule("", hash_condition + "text")), 321},
      {"another element among the conditions", Collection(Rule("", "<Other/>" + hash_condition)), 321},
      {"character data among the conditions", Collection(Rule("", hash_condition + "<![CDATA[x]]>")), 321},
      {"a condition nested in a condition",
       Collection(Rule("", "<Condition Type=\"Include\"><Hash SHA256=\"ab\"/><Condition Type=\"Include\"/>"
                           "</Condition>")),
       321},
      // Whatever ends the rule list early would drop the rules after it.
      {"character data between rules",
       Collection(Rule("", hash_condition) + "<![CDATA[x]]>" + Rule("", hash_condition)), 343},
      {"text between rules", Collection(Rule("", hash_condition) + "x" + Rule("", hash_condition)), 343},
      {"another element before the rules", Collection("<Other/>" + Rule("", hash_condition)), 343},
      {"a rule with a namespace prefix",
       Collection("<p:Rule xmlns:p=\"urn:p\" State=\"Enabled\" Name=\"R\" Action=\"Deny\">" + hash_condition +
                  "</p:Rule>"),
       343},
      {"an element after the rule list", "<ApplicationControl><RuleCollection/><Other/></ApplicationControl>", 348},
      {"a second rule list",
       "<ApplicationControl><RuleCollection/><RuleCollection>" + Rule("", hash_condition) +
           "</RuleCollection></ApplicationControl>",
       348},
      {"text after the rule list", "<ApplicationControl><RuleCollection/>x</ApplicationControl>", 348},
      {"not well-formed after the root", Collection("") + "<", 36},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any mismatch with the case's description, because all cases run inside
    // one test.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureLine(c.document), c.line);
  }
}

TEST_F(EacXmlReader, InputEndingInsideAConditionFails) {
  // Both inputs stop before the condition, rule and collection are closed, one with the Collection
  // wrapper's root attributes and one without.
  for (const std::string& cut : {Collection(Rule("", "<Condition Type=\"Include\"><Hash SHA256=\"ab\"/>")),
                                 std::string("<ApplicationControl><RuleCollection><Rule State=\"Enabled\" Name=\"R\" "
                                             "Action=\"Deny\"><Condition Type=\"Include\"><Hash SHA256=\"ab\"/>")}) {
    const int32_t line = FailureLine(cut);
    // Depending on how far parsing gets, the failure can come from either of two checks, so both
    // lines are accepted.
    EXPECT_TRUE(line == 36 || line == 338) << line;
  }
}

TEST_F(EacXmlReader, AttributesThatAreNotUtf8Fail) {
  // DecodeAttribute must refuse each of these byte strings, and every one fails at the same check
  // with the same result code.
  for (const char* bytes : {"\xC0", "a\xE2\x82", "\xF8\x88\x80\x80\x80", "\xF4\x90\x80\x80"}) {
    try {
      DecodeAttribute(bytes);
      ADD_FAILURE() << "decoded";
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(e.line(), 123);
      EXPECT_EQ(e.result(), static_cast<qor::result_t>(0x80000046));
    }
  }
  // A three-byte and a four-byte sequence decode to one UTF-16 unit and to a surrogate pair.
  EXPECT_EQ(DecodeAttribute("\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u20ac\U0001F600");
}

TEST_F(EacXmlReader, ToleratesWhatThePartLeavesOpen) {
  // An element the reader does not know is dropped with a trace; when it is the only part of a
  // condition, the condition and then the rule end up empty.
  const std::string unknown_only = "<Condition Type=\"Include\"><Shape Kind=\"x\"/></Condition>";
  const struct {
    const char* what;
    std::string document;
    std::vector<std::u16string> names;
  } cases[] = {
      {"an empty rule before another is erased", Collection("<Rule State=\"Enabled\" Name=\"E\" Action=\"Deny\"/>" +
                                                            Rule("", hash_condition)), {u"R"}},
      {"an empty last rule is erased", Collection(Rule("", hash_condition) +
                                                  "<Rule State=\"Enabled\" Name=\"E\" Action=\"Deny\"/>"), {u"R"}},
      {"a rule left without conditions is erased", Collection(Rule("", unknown_only)), {}},
      {"empty conditions are erased",
       Collection(Rule("", "<Condition Type=\"Include\"/>" + hash_condition + "<Condition Type=\"Exclude\"/>")),
       {u"R"}},
      {"indented document",
       "<?xml version=\"1.0\"?>\n<ApplicationControl Version=\"\">\n  <RuleCollection>\n    " +
           Rule("", "\n      " + hash_condition + "\n    ") + "\n    " +
           "<Rule State=\"Enabled\" Name=\"S\" Action=\"Deny\">\n      <Condition Type=\"Include\">\n        "
           "<Hash SHA256=\"ab\"/>\n      </Condition>\n    </Rule>\n  </RuleCollection>\n</ApplicationControl>\n",
       {u"R", u"S"}},
      {"comments and processing instructions",
       "<?xml version=\"1.0\"?><!-- c --><?pi x?><ApplicationControl Version=\"\"><!-- c --><?pi?><RuleCollection>"
       "<!-- c -->" + Rule("", "<!-- c --><Condition Type=\"Include\"><!-- c --><?pi?><Hash SHA256=\"ab\"/>"
                               "<!-- c --></Condition><?pi?>") +
           "<!-- c --><?pi?>" + "<Rule State=\"Enabled\" Name=\"S\" Action=\"Deny\">" + hash_condition +
           "</Rule><?pi?></RuleCollection><!-- c --></ApplicationControl><!-- c --><?pi?>",
       {u"R", u"S"}},
      {"an empty rule list", "<ApplicationControl><RuleCollection/></ApplicationControl>", {}},
      {"unknown attributes", Collection(Rule(" Colour=\"blue\"", hash_condition)), {u"R"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const cEntAppControlRulesCollection read = Read(c.document);
    std::vector<std::u16string> names;
    // Names are compared in order, so an erased rule shows up as a missing entry rather than as an
    // empty one.
    for (const cEntAppControlRuleWithCategory& rule : read.m_rules) names.push_back(Text16(rule.m_rule.m_name));
    EXPECT_EQ(names, c.names);
  }
  // Level 500 traces come in case order: rule E from the first two cases, then the unknown part
  // and the emptied rule R from the third case; empty conditions and unknown attributes are
  // dropped without a trace.
  EXPECT_EQ(recording_->texts(500),
            (std::vector<std::string>{
                "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadFromStorage] Rule 'E' has no criterions. Will be erased",
                "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadFromStorage] Rule 'E' has no criterions. Will be erased",
                "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadCriterionParts]  unknown criterion part: 'Shape'. "
                "Will be ignored",
                "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::ReadFromStorage] Rule 'R' has no criterions. Will be erased"}));
}

TEST_F(EacXmlReader, ReadsTheEdgeCasesOfRulesAndConditions) {
  // Principals is split on commas, with empty items dropped and spaces kept, so this value gives
  // three SIDs, the last with a leading space; Action Deny sends both lists to the deny side.
  const cEntAppControlRulesCollection read = Read(Collection(
      Rule(" Target=\"ScriptOrMsi\" Principals=\",S-1-5-18,,S-1-5-19, S-1-1-0,\" Users=\"a,,b\"",
           "<Condition Type=\"Exclude\"><Certificate/></Condition>"
           "<Condition Type=\"Include\" SourceFilePath=\"s\"><Certificate Thumbprint=\"\" Subject=\"S\"/>"
           "<Path FilePath=\"p\" CmdLine=\"\"/></Condition>") +
      "<Rule State=\"Disabled\" Name=\"T\" Action=\"Allow\" Principals=\"x\" TrustedUpdater=\"False\">" +
      hash_condition + "</Rule>"));
  ASSERT_EQ(read.m_rules.count(), 2u);
  const cEntAppControlRuleWithCategory& first = read.m_rules[0];
  EXPECT_EQ(Texts(first.m_rule.m_denySids), (std::vector<std::u16string>{u"S-1-5-18", u"S-1-5-19", u" S-1-1-0"}));
  EXPECT_EQ(Texts(first.m_rule.m_denyUsers), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(first.m_rule.m_isSystem, 0u);
  ASSERT_EQ(first.m_category.m_criteria.count(), 2u);
  const cEntAppControlCriterion& exclude = first.m_category.m_criteria[0];
  EXPECT_EQ(exclude.m_applicationType, 3u);
  // An empty Certificate sets bit 0x01 with no certificate field in use, which together with 0x40
  // gives 0x41.
  EXPECT_EQ(exclude.m_criterionMask, 0x41u);
  EXPECT_EQ(exclude.m_fileInfo.m_useCertificateThumbprint, 0u);
  const cEntAppControlCriterion& include = first.m_category.m_criteria[1];
  EXPECT_EQ(include.m_applicationType, 2u);
  // Certificate plus Path give 0x01 | 0x02 | 0x40 = 0x43; an empty CmdLine adds no bit, an empty
  // Thumbprint leaves its field unused, and Subject="S" marks its field as used.
  EXPECT_EQ(include.m_criterionMask, 0x43u);
  EXPECT_EQ(include.m_fileInfo.m_useCertificateThumbprint, 0u);
  EXPECT_EQ(include.m_fileInfo.m_useCertificateSubject, 1u);
  EXPECT_EQ(Text16(include.m_sampleFilePath), u"s");
  EXPECT_EQ(Text16(include.m_fullName), u"p");

  const cEntAppControlRuleWithCategory& second = read.m_rules[1];
  // Disabled reads as state 0, and TrustedUpdater="False" reads as 0.
  EXPECT_EQ(second.m_rule.m_state, 0u);
  EXPECT_EQ(Texts(second.m_rule.m_allowSids), (std::vector<std::u16string>{u"x"}));
  EXPECT_EQ(second.m_rule.m_treatAsTrustedUpdater, 0u);
  // Without a Target the rule's target is Binary.
  EXPECT_EQ(second.m_category.m_criteria[0].m_applicationType, 1u);
}

TEST_F(EacXmlReader, EmptyBytesGiveNoReaderAndTheScopeIsTraced) {
  // Empty bytes give no reader, but CreateXmlReader's scope is still traced at level 800, on entry
  // and on exit.
  EXPECT_EQ(CreateXmlReader(tracer_, qor::blob_t()), nullptr);
  const std::string text = "EAC_IMPORT_EXPORT\t[`anonymous-namespace'::CreateXmlReader]  blob.size()= 0";
  EXPECT_EQ(recording_->texts(800), (std::vector<std::string>{text + " begin", text + " end"}));
  // A null tracer is accepted as well.
  EXPECT_EQ(CreateXmlReader(qor::objptr_t<qor::ITracer>(), qor::blob_t()), nullptr);
}

// A document type declaration is the first node and takes the root's place, so every such
// document fails at the rule collection; what matters is what was loaded on the way.
TEST_F(EacXmlReader, LoadsNoExternalDtdOrEntityAndKeepsStandardErrorQuiet) {
  const test_support::TempFolder folder;
  // Because the ATTLIST in this DTD is malformed, any attempt to parse it would leave a libxml2
  // error in the traces.
  const auto dtd = folder.write("rules.dtd", "<!ATTLIST Rule Name CDATA broken");
  const auto secret = folder.write("secret.txt", "SECRET");
  // The entity refers to a local file whose text must never appear in any trace.
  const std::string entity = "<!DOCTYPE ApplicationControl [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]>";

  // libxml2's error handlers are saved so the test can check afterwards that the reader left them
  // as it found them.
  const xmlStructuredErrorFunc structured = xmlStructuredError;
  const xmlGenericErrorFunc generic = xmlGenericError;
  // Everything written to standard error during the reads is captured and must come out empty.
  testing::internal::CaptureStderr();
  EXPECT_EQ(FailureLine("<!DOCTYPE ApplicationControl SYSTEM \"file://" + dtd.string() + "\">" +
                        Collection(Rule("", hash_condition))),
            103);
  // The broken external subset was never parsed.
  EXPECT_TRUE(recording_->texts(500).empty());
  // Used inside an attribute, the external entity fails at the same check as the undeclared-entity
  // refusal case.
  EXPECT_EQ(FailureLine(entity + Collection(Rule(" Description=\"&x;\"", hash_condition))), 36);
  // Used in content, the entity does not stop the parse, and the document fails at the root check
  // like every other DOCTYPE document.
  EXPECT_EQ(FailureLine(entity + Collection(Rule("", "&x;" + hash_condition))), 103);
  // Bad bytes in an attribute, in the opening of the input and in a document that declares
  // SHIFT_JIS all fail at the parse check without printing anything.
  EXPECT_EQ(FailureLine(Collection("<Rule State=\"\xFF\"/>")), 36);
  // Encoding failures bypass the reader's own handler inside libxml2.
  EXPECT_EQ(FailureLine(std::string("\x00\x00\x3C\x00\x00\x00\x61\x00", 8)), 36);
  EXPECT_EQ(FailureLine("<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?>" + Collection("<Rule State=\"\x81\"/>")), 36);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The thread keeps its own handlers.
  EXPECT_EQ(xmlStructuredError, structured);
  EXPECT_EQ(xmlGenericError, generic);

  const std::vector<std::string> errors = recording_->texts(500);
  // At least two errors reach the tracer at level 500; each must come through the reader's libxml2
  // handler and none may quote the referenced file.
  EXPECT_GE(errors.size(), 2u);
  for (const std::string& text : errors) {
    EXPECT_TRUE(text.starts_with("EAC_IMPORT_EXPORT\t[`anonymous-namespace'::XmlReader] libxml2 error ")) << text;
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
  }
}

}  // namespace
