/*
 * Tests the XML rule writer on the exact bytes it produces for collections that cover every rule
 * attribute and condition part. It also covers the version and last-index arguments, scope
 * tracing, the checks that refuse rules the document cannot represent, and how much memory libxml2
 * still holds when the output blob is taken. Each case builds rules with the shared builders and
 * compares WriteRulesXml's output with Document wrapped around the expected rule elements. A
 * counting allocator installed into libxml2 records its live bytes, their peak and their value
 * when the process heap last gave out a block.
 */
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appcontrol/xml/eac_xml_writer.h"
#include "eac_rules_builders.h"
#include "hostenv/win32_controls.h"
#include "qor/exception/exception.h"

namespace {

using appcontrol::import_export::WriteRulesXml;
using Rules = cVector<cEntAppControlRuleWithCategory>;

using EacXmlWriter = EacXmlTest;

// Each case holds a description for SCOPED_TRACE, a builder that fills an empty rule list, and the
// expected elements that go between the RuleCollection tags.
struct write_case {
  const char* what;
  std::function<void(Rules&)> build;
  std::string rules;
};

// Every part of a criterion in use, with each text present.
void FillEveryPart(cEntAppControlCriterion& c) {
  cEntAppControlCriterionFileInfo& info = c.m_fileInfo;
  info.m_useFileName = 1;
  Assign(info.m_fileName, u"app.exe");
  info.m_useFileVersion = 1;
  Assign(info.m_fileVersion.m_rawValue, u"1.2");
  // Operation 7 is written as GreaterOrEqual, and the product operation 9 as LessOrEqual.
  info.m_fileVersionOperation = 7;
  info.m_useProductName = 1;
  Assign(info.m_productName, u"App");
  info.m_useProductVersion = 1;
  Assign(info.m_productVersion.m_rawValue, u"3.4");
  info.m_productVersionOperation = 9;
  info.m_useVendor = 1;
  Assign(info.m_vendor, u"Vendor");
  info.m_useYeltStatus = 1;
  // Status 4 is written as Yellow.
  info.m_yeltStatus = 4;
  info.m_useCertificateThumbprint = 1;
  Assign(info.m_certificateThumbprint, u"AB");
  info.m_useCertificateSubject = 1;
  Assign(info.m_certificateSubject, u"CN=S");
  info.m_useCertificateIssuer = 1;
  Assign(info.m_certificateIssuer, u"CN=I");
  // Not carried by the document.
  info.m_useCertificateSerial = 1;
  Assign(info.m_certificateSerial, u"01");
  // The hash, path, command line and category texts are written only when their mask bits are set.
  Assign(c.m_fileHash, u"ab12");
  Assign(c.m_fullName, u"C:\\app.exe");
  Assign(c.m_commandLine, u"-x");
  Assign(c.m_qxCategory, u"{cat}");
  Assign(c.m_sampleFilePath, u"C:\\sample.exe");
}

// This is FillEveryPart's output under mask 0x7F: Metadata, Yelt and Certificate first, then Hash,
// Path with CmdLine, QxCategory and Storage; the certificate serial is absent, and RemovableDrive
// comes from the criterion's constructed storage type.
const std::string every_part =
    "<Condition Type=\"Include\" SourceFilePath=\"C:\\sample.exe\">"
    "<Metadata FileName=\"app.exe\" FileVersion=\"1.2\" FileVersionOperation=\"GreaterOrEqual\" "
    "ApplicationName=\"App\" ApplicationVersion=\"3.4\" ApplicationVersionOperation=\"LessOrEqual\" Vendor=\"Vendor\"/>"
    "<Yelt Status=\"Yellow\"/><Certificate Thumbprint=\"AB\" Subject=\"CN=S\" Issuer=\"CN=I\"/>"
    "<Hash SHA256=\"ab12\"/><Path FilePath=\"C:\\app.exe\" CmdLine=\"-x\"/><QxCategory Uid=\"{cat}\"/>"
    "<Storage Type=\"RemovableDrive\"/></Condition>";

TEST_F(EacXmlWriter, WritesEachCollectionAsItsExactDocument) {
  const write_case cases[] = {
      {"no rules", [](Rules&) {}, ""},
      {"a plain rule",
       [](Rules& r) { AddHashCriterion(AddRule(r, u"R")); },
       "<Rule State=\"Enabled\" Name=\"R\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Hash SHA256=\"ab12\"/></Condition></Rule>"},
      {"every rule attribute, the allow side, target of the first include criterion",
       [](Rules& r) {
         cEntAppControlRuleWithCategory& rule = AddRule(r, u"N");
         // State 2 is written as Test.
         rule.m_rule.m_state = 2;
         Assign(rule.m_rule.m_description, u"D");
         Append(rule.m_rule.m_allowSids, u"S-1-5-18");
         Append(rule.m_rule.m_allowSids, u"S-1-1-0");
         Append(rule.m_rule.m_allowUsers, u"u1");
         Append(rule.m_rule.m_denySids, u"S-1-5-7");
         rule.m_rule.m_isSystem = 1;
         rule.m_rule.m_treatAsTrustedUpdater = 1;
         rule.m_rule.m_forceInheritTrustedUpdater = 1;
         // With m_isDeny at 0, Action is Allow and only the allow lists are written, so the deny
         // SID is left out.
         rule.m_rule.m_isDeny = 0;
         // The first criterion is an Exclude, so the rule's Target comes from the second
         // criterion, whose target 1 is written as Binary.
         AddHashCriterion(rule).m_inclusionType = 1;
         r[0].m_category.m_criteria[0].m_applicationType = 2;
         AddHashCriterion(rule).m_applicationType = 1;
       },
       "<Rule State=\"Test\" Name=\"N\" Description=\"D\" Target=\"Binary\" Action=\"Allow\" "
       "Principals=\"S-1-5-18,S-1-1-0\" Users=\"u1\" IsSystem=\"True\" TrustedUpdater=\"True\" "
       "FiTrustedUpdater=\"True\"><Condition Type=\"Exclude\"><Hash SHA256=\"ab12\"/></Condition>"
       "<Condition Type=\"Include\"><Hash SHA256=\"ab12\"/></Condition></Rule>"},
      {"users alone choose the allow side",
       [](Rules& r) {
         cEntAppControlRuleWithCategory& rule = AddRule(r, u"U");
         // Allow users alone are enough to make the rule Allow and to leave the deny users out;
         // target 2 is written as ScriptOrMsi.
         Append(rule.m_rule.m_allowUsers, u"alice");
         Append(rule.m_rule.m_denyUsers, u"bob");
         AddHashCriterion(rule).m_applicationType = 2;
       },
       "<Rule State=\"Enabled\" Name=\"U\" Target=\"ScriptOrMsi\" Action=\"Allow\" Users=\"alice\">"
       "<Condition Type=\"Include\"><Hash SHA256=\"ab12\"/></Condition></Rule>"},
      {"the deny side, and Binary without an include criterion",
       [](Rules& r) {
         cEntAppControlRuleWithCategory& rule = AddRule(r, u"X");
         Append(rule.m_rule.m_denySids, u"S-1-5-18");
         Append(rule.m_rule.m_denySids, u"S-1-5-19");
         Append(rule.m_rule.m_denyUsers, u"bob");
         // When the rule has only an Exclude criterion, Target falls back to Binary.
         AddHashCriterion(rule).m_inclusionType = 1;
       },
       "<Rule State=\"Enabled\" Name=\"X\" Target=\"Binary\" Action=\"Deny\" Principals=\"S-1-5-18,S-1-5-19\" "
       "Users=\"bob\"><Condition Type=\"Exclude\"><Hash SHA256=\"ab12\"/></Condition></Rule>"},
      {"every part in the order 0x01, 0x04, 0x02, 0x08, 0x10",
       [](Rules& r) { FillEveryPart(AddCriterion(AddRule(r, u"P"), 0x7F)); },
       "<Rule State=\"Enabled\" Name=\"P\" Target=\"All\" Action=\"Deny\">" + every_part + "</Rule>"},
      {"a bare Certificate for file information without anything in use",
       [](Rules& r) { AddCriterion(AddRule(r, u"C"), 0x01); },
       "<Rule State=\"Enabled\" Name=\"C\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Certificate/></Condition></Rule>"},
      {"certificate texts in use are written also when empty; Metadata alone leaves out Certificate",
       [](Rules& r) {
         cEntAppControlRuleWithCategory& rule = AddRule(r, u"E");
         // An issuer marked in use is written even when empty, while mask 0x01 with nothing in use
         // gives a bare Certificate element.
         AddCriterion(rule, 0x01).m_fileInfo.m_useCertificateIssuer = 1;
         // Bit 0x40 on this criterion writes nothing, and Metadata alone leaves Certificate out.
         cEntAppControlCriterion& vendor = AddCriterion(rule, 0x41);
         vendor.m_fileInfo.m_useVendor = 1;
         Assign(vendor.m_fileInfo.m_vendor, u"V");
         cEntAppControlCriterion& yelt = AddCriterion(rule, 0x01);
         // Reputation in use with its constructed status is written as Trusted.
         yelt.m_fileInfo.m_useYeltStatus = 1;
       },
       "<Rule State=\"Enabled\" Name=\"E\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Certificate Issuer=\"\"/></Condition>"
       "<Condition Type=\"Include\"><Metadata Vendor=\"V\"/></Condition>"
       "<Condition Type=\"Include\"><Yelt Status=\"Trusted\"/></Condition></Rule>"},
      {"Path without command line; a command line bit alone writes no part",
       [](Rules& r) {
         cEntAppControlRuleWithCategory& rule = AddRule(r, u"L");
         // Mask 0x02 writes FilePath even when empty and ignores the command line text; CmdLine
         // appears only with 0x20 as well, and 0x20 alone leaves the condition empty.
         Assign(AddCriterion(rule, 0x02).m_commandLine, u"ignored");
         AddCriterion(rule, 0x22);
         AddCriterion(rule, 0x20);
       },
       "<Rule State=\"Enabled\" Name=\"L\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Path FilePath=\"\"/></Condition>"
       "<Condition Type=\"Include\"><Path FilePath=\"\" CmdLine=\"\"/></Condition>"
       "<Condition Type=\"Include\"/></Rule>"},
      {"a rule without criteria is an empty element",
       [](Rules& r) { AddRule(r, u"Empty").m_rule.m_state = 0; },
       "<Rule State=\"Disabled\" Name=\"Empty\" Target=\"Binary\" Action=\"Deny\"/>"},
      {"markup, white space and characters beyond ASCII",
       [](Rules& r) {
         // Tab, newline and carriage return become character references, and the apostrophe stays
         // literal because attribute values are quoted with double quotes.
         AddHashCriterion(AddRule(r, u"a<b>&c\"d'e\tf\ng\rh"));
         // Characters beyond ASCII are written as raw UTF-8 bytes.
         AddHashCriterion(AddRule(r, u"\u00dc\u20ac\U0001F600"));
       },
       "<Rule State=\"Enabled\" Name=\"a&lt;b&gt;&amp;c&quot;d'e&#9;f&#10;g&#13;h\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Hash SHA256=\"ab12\"/></Condition></Rule>"
       "<Rule State=\"Enabled\" Name=\"\xC3\x9C\xE2\x82\xAC\xF0\x9F\x98\x80\" Target=\"All\" Action=\"Deny\">"
       "<Condition Type=\"Include\"><Hash SHA256=\"ab12\"/></Condition></Rule>"},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.what);
    Rules rules;
    c.build(rules);
    // Each case writes with an empty version and the largest last index, then compares the whole
    // output, declaration and trailing newline included.
    EXPECT_EQ(Text(WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF)), Document(c.rules));
  }
}

TEST_F(EacXmlWriter, WritesTheVersionAndTheRulesUpToTheLastIndex) {
  Rules rules;
  for (const char16_t* name : {u"A", u"B", u"C"}) AddHashCriterion(AddRule(rules, name));
  const std::string rule = "\" Target=\"All\" Action=\"Deny\"><Condition Type=\"Include\"><Hash SHA256=\"ab12\"/>"
                           "</Condition></Rule>";
  const auto named = [&](const char* name) { return "<Rule State=\"Enabled\" Name=\"" + std::string(name) + rule; };
  // Index 1 writes the first two rules, 0 only the first, and 7, past the end, all three; the
  // version is written in UTF-8.
  EXPECT_EQ(Text(WriteRulesXml(tracer_, rules, cStringObj(u"2.0 \u00e9"), 1)),
            Document(named("A") + named("B"), "2.0 \xC3\xA9"));
  EXPECT_EQ(Text(WriteRulesXml(tracer_, rules, cStringObj(), 0)), Document(named("A")));
  EXPECT_EQ(Text(WriteRulesXml(tracer_, rules, cStringObj(), 7)), Document(named("A") + named("B") + named("C")));
}

TEST_F(EacXmlWriter, TracesItsScopeAt800WithTheRuleCount) {
  Rules rules;
  AddHashCriterion(AddRule(rules, u"A"));
  AddHashCriterion(AddRule(rules, u"B"));
  const qor::blob_t traced = WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF);
  // The scope is traced under CreateXmlWriter's name at level 800, with the count of all rules in
  // the collection.
  const std::string text = "EAC_IMPORT_EXPORT\t[appcontrol::import_export::CreateXmlWriter] rules.size() = 2";
  EXPECT_EQ(recording_->texts(800), (std::vector<std::string>{text + " begin", text + " end"}));

  recording_->clear();
  // With level 800 turned off nothing at all is recorded, and a null tracer gives the same bytes.
  recording_->enable_level(800, false);
  WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF);
  EXPECT_TRUE(recording_->records().empty());
  EXPECT_EQ(Text(WriteRulesXml(qor::objptr_t<qor::ITracer>(), rules, cStringObj(), 0xFFFFFFFF)), Text(traced));
}

// The bytes libxml2 holds while installed, counted from 0, with their peak and what they were
// when the process heap last gave out a block. libxml2's own blocks pass through to malloc, so
// blocks from before and after the count mix freely.
class libxml_memory_t {
 public:
  libxml_memory_t() {
    // The current libxml2 allocator functions are saved before the counting ones are installed,
    // and the destructor puts them back.
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    xmlMemSetup(Free, Malloc, Realloc, Strdup);
  }
  libxml_memory_t(const libxml_memory_t&) = delete;
  libxml_memory_t& operator=(const libxml_memory_t&) = delete;
  ~libxml_memory_t() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }

  int64_t peak() const { return peak_; }
  // Look is called first so that a heap block taken after libxml2's last allocator call is still
  // noticed; live_ has not changed since that call.
  int64_t at_last_heap_block() {
    Look();
    return at_heap_block_;
  }

 private:
  // libxml2's bytes change only in these calls, so the first call after the heap moved sees
  // what they were when it moved.
  static void Look() {
    // When the heap count has moved since the last look, live_ has not yet been changed by the
    // current call, so it still holds libxml2's bytes from the moment the heap block was taken.
    const uint64_t heap = hostenv::win32::heap_allocations();
    if (heap == heap_seen_) return;
    heap_seen_ = heap;
    at_heap_block_ = live_;
  }
  static void Add(void* block, int64_t sign) {
    if (block == nullptr) return;
    // malloc_usable_size measures the block itself rather than the requested size, so a free
    // subtracts exactly what the allocation added.
    live_ += sign * static_cast<int64_t>(malloc_usable_size(block));
    peak_ = std::max(peak_, live_);
  }
  static void Free(void* block) {
    Look();
    Add(block, -1);
    std::free(block);
  }
  static void* Malloc(size_t size) {
    Look();
    void* block = std::malloc(size);
    Add(block, 1);
    return block;
  }
  static void* Realloc(void* block, size_t size) {
    Look();
    // The old size is removed before realloc because the block may move; if realloc fails the old
    // block stays valid and its size is added back.
    Add(block, -1);
    void* moved = std::realloc(block, size);
    Add(moved != nullptr ? moved : block, 1);
    return moved;
  }
  static char* Strdup(const char* text) {
    const size_t size = std::strlen(text) + 1;
    // Going through Malloc means the copy is counted and checked against the heap like any other
    // block.
    auto* copy = static_cast<char*>(Malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
  }

  // The counters are static because libxml2 calls plain function pointers that carry no object.
  static inline int64_t live_ = 0;
  static inline int64_t peak_ = 0;
  static inline int64_t at_heap_block_ = 0;
  static inline uint64_t heap_seen_ = 0;
  xmlFreeFunc free_ = nullptr;
  xmlMallocFunc malloc_ = nullptr;
  xmlReallocFunc realloc_ = nullptr;
  xmlStrdupFunc strdup_ = nullptr;
};

// The element tree takes many times the memory of its text; the blob, the last block the call
// takes from the heap, comes after the tree is gone, when libxml2 holds only the dumped text.
TEST_F(EacXmlWriter, TakesTheBlobAfterTheTreeIsFreed) {
  Rules rules;
  // With 200 rules the tree is large enough for its peak to stand clearly above the dumped text.
  for (int i = 0; i < 200; ++i) AddHashCriterion(AddRule(rules, u"Rule"));
  int64_t at_blob = 0;
  int64_t peak = 0;
  qor::blob_t document;
  {
    libxml_memory_t memory;
    document = WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF);
    // Both values are read inside the scope, before the destructor restores libxml2's allocator.
    at_blob = memory.at_last_heap_block();
    peak = memory.peak();
  }
  std::string written;
  for (int i = 0; i < 200; ++i)
    written += "<Rule State=\"Enabled\" Name=\"Rule\" Target=\"All\" Action=\"Deny\"><Condition Type=\"Include\">"
               "<Hash SHA256=\"ab12\"/></Condition></Rule>";
  ASSERT_EQ(Text(document), Document(written));
  // The bytes libxml2 held when the blob was allocated must be under a third of the peak.
  EXPECT_LT(at_blob, peak / 3) << "libxml2 held " << at_blob << " bytes when the blob was taken, at most " << peak;
}

struct failure_case {
  const char* what;
  std::function<void(Rules&)> build;
  // This is the line of the writer check expected to throw, as reported by CheckFailedException.
  int32_t line;
};

TEST_F(EacXmlWriter, RefusesWhatTheDocumentCannotCarry) {
  // Each builder made by metadata marks one metadata field in use on a 0x01 criterion and leaves
  // its text empty.
  const auto metadata = [](uint32_t cEntAppControlCriterionFileInfo::*use) {
    return [use](Rules& r) { (AddCriterion(AddRule(r, u"M"), 0x01).m_fileInfo.*use) = 1; };
  };
  // Each builder made by criterion_with starts from a valid hash criterion and changes what its
  // function sets.
  const auto criterion_with = [](auto set) {
    return [set](Rules& r) { set(AddHashCriterion(AddRule(r, u"R"))); };
  };
  // Values missing from the writer's enumerations share one check, each empty metadata text has
  // its own check, and characters that XML cannot carry share another.
  const failure_case cases[] = {
      {"state missing from its table", [](Rules& r) { AddRule(r, u"R").m_rule.m_state = 3; }, 132},
      {"target missing from its table", criterion_with([](cEntAppControlCriterion& c) { c.m_applicationType = 0; }), 132},
      {"inclusion missing from its table", criterion_with([](cEntAppControlCriterion& c) { c.m_inclusionType = 2; }), 132},
      {"version operation missing from its table",
       criterion_with([](cEntAppControlCriterion& c) {
         c.m_criterionMask = 0x01;
         c.m_fileInfo.m_useFileVersion = 1;
         Assign(c.m_fileInfo.m_fileVersion.m_rawValue, u"1");
         // Operation 10 is not in the table; the version text is set so that the empty-text check
         // does not fire first.
         c.m_fileInfo.m_fileVersionOperation = 10;
       }),
       132},
      {"storage missing from its table", criterion_with([](cEntAppControlCriterion& c) {
         c.m_criterionMask = 0x10;
         // Storage type 0 is only consulted when mask 0x10 is set.
         c.m_storageType = 0;
       }), 132},
      {"reputation status missing from its table", criterion_with([](cEntAppControlCriterion& c) {
         c.m_criterionMask = 0x01;
         c.m_fileInfo.m_useYeltStatus = 1;
         // Status 5 is not in the table.
         c.m_fileInfo.m_yeltStatus = 5;
       }), 132},
      {"empty file name in use", metadata(&cEntAppControlCriterionFileInfo::m_useFileName), 199},
      {"empty file version in use", metadata(&cEntAppControlCriterionFileInfo::m_useFileVersion), 204},
      {"empty application name in use", metadata(&cEntAppControlCriterionFileInfo::m_useProductName), 210},
      {"empty application version in use", metadata(&cEntAppControlCriterionFileInfo::m_useProductVersion), 215},
      {"empty vendor in use", metadata(&cEntAppControlCriterionFileInfo::m_useVendor), 221},
      {"criterion of another kind", criterion_with([](cEntAppControlCriterion& c) { c.m_criterionType = 4; }), 279},
      {"criterion without a part", criterion_with([](cEntAppControlCriterion& c) { c.m_criterionMask = 0x40; }), 281},
      {"empty rule name", [](Rules& r) { AddHashCriterion(AddRule(r, u"")); }, 92},
      {"empty hash", criterion_with([](cEntAppControlCriterion& c) { Assign(c.m_fileHash, u""); }), 240},
      {"empty category", criterion_with([](cEntAppControlCriterion& c) { c.m_criterionMask = 0x08; }), 262},
      {"control character in a name", [](Rules& r) { AddHashCriterion(AddRule(r, u"a\u0001b")); }, 58},
      {"lone surrogate in a description", [](Rules& r) {
         AddHashCriterion(AddRule(r, u"R"));
         // A high surrogate with nothing after it.
         const char16_t lone[] = {u'x', 0xD800, 0};
         Assign(r[0].m_rule.m_description, lone);
       }, 58},
      {"U+FFFE in a path", criterion_with([](cEntAppControlCriterion& c) {
         c.m_criterionMask = 0x02;
         Assign(c.m_fullName, u"C:\\\uFFFE");
       }), 58},
      {"U+FFFF in a joined list", [](Rules& r) {
         AddHashCriterion(AddRule(r, u"R"));
         Append(r[0].m_rule.m_denyUsers, u"\uFFFF");
       }, 58},
      {"NUL in the hash", criterion_with([](cEntAppControlCriterion& c) {
         Assign(c.m_fileHash, u"abc");
         // This places a NUL inside the hash text after it has been assigned.
         c.m_fileHash.m_data[1] = 0;
       }), 58},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    Rules rules;
    c.build(rules);
    try {
      WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF);
      ADD_FAILURE() << "written";
    } catch (const qor::CheckFailedException& e) {
      // Every refusal must come from the writer's source file, with the line that the case
      // expects.
      EXPECT_STREQ(e.file(), "appcontrol/xml/eac_xml_writer");
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

TEST_F(EacXmlWriter, AFailureClosesTheScopeAndKeepsNothing) {
  Rules rules;
  // Criterion type 1 fails inside the writer's scope, and the begin and end scope traces are both
  // still recorded at level 800.
  AddHashCriterion(AddRule(rules, u"R")).m_criterionType = 1;
  EXPECT_THROW(WriteRulesXml(tracer_, rules, cStringObj(), 0xFFFFFFFF), qor::CheckFailedException);
  EXPECT_EQ(recording_->texts(800).size(), 2u);
}

}  // namespace
