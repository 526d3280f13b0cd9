/*
 * Loads the setmorph module into a host that offers only a tracer, a counting allocator and a root
 * provider, gets the converter class's factory, and checks the converter object it makes. The
 * tests cover which interface ids the object answers, that rules become XML and come back in
 * order, that empty input converts both ways, and that each failure is traced once and leaves the
 * output unchanged. The constructor provides the services before any factory is asked for.
 * TearDown needs every object and factory released, because it checks that the module can unload
 * and that the heap and allocator are back to their counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "components/compatibility_layer/eac_rules_converter.h"
#include "hostenv/win32_controls.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"
#include "tollenhost/root_object.h"

namespace {

namespace eac = dremo_settings_compatibility::orvo::EnterpriseApplicationControl;
using compatibility_layer::orvo::EacRules;
using compatibility_layer::orvo::IEacRulesConverter;
using qorhost::Ref;

// Class id handed to get_object_factory to reach the converter's factory.
constexpr uint32_t rules_converter_class = 0x91d90686;
// The result that QueryInterface and CreateInstance return for an interface id they do not answer.
constexpr qor::result_t no_interface = qor::make_result(0x80000001);
// Prefixes of the converter's traces. Each already ends in a space and each expected trace adds
// another, so the matched texts carry two spaces before "rules.size" or "blob.size".
const std::string to_blob = "EAC_RULES_CONVERTER\t[compatibility_layer::orvo::EacRulesConverter::ConvertRulesToBlob] ";
const std::string to_rules = "EAC_RULES_CONVERTER\t[compatibility_layer::orvo::EacRulesConverter::ConvertBlobToRules] ";
// The exact bytes written for no rules: an empty Version attribute, a self-closed RuleCollection
// and a final newline.
const std::string empty_collection =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ApplicationControl Version=\"\"><RuleCollection/></ApplicationControl>\n";

std::string Text(const qor::blob_t& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Narrows each char16_t to a char, so only ASCII names compare meaningfully.
std::string Text(const qor::string16_t& text) { return std::string(text.begin(), text.end()); }

// Appends the characters as they are; no terminating zero is added to the blob.
qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// A rule the XML keeps: a name and a hash criterion.
eac::RuleWithCategory NamedRule(const char16_t* name) {
  eac::RuleWithCategory rule;
  rule.name = name;
  // emplace_back returns a reference to the new criterion, so it is filled in place inside the
  // rule.
  eac::Criterion& criterion = rule.category.criteria.emplace_back();
  criterion.criterionType = 5;
  criterion.criterionMask = 0x04;
  criterion.fileHash = u"0f1e2d";
  return rule;
}

// Keeps the rules' order, so comparing the names also checks the order of a round trip.
std::vector<std::string> Names(const EacRules& rules) {
  std::vector<std::string> names;
  for (const eac::RuleWithCategory& rule : rules) names.push_back(Text(rule.name));
  return names;
}

// The loaded module over a host with the older framework's root; every block of the heap and
// of the host's allocator is back and the module unloadable when a test ends.
class EacRulesConverterModule : public testing::Test {
 protected:
  // The module finds its services through this locator when a factory or object is created, so
  // they must be in it first.
  EacRulesConverterModule() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(qor::IAllocator::iid, allocator_.get());
    locator_->provide(IGRootProvider::iid, roots_.get());
  }
  void TearDown() override {
    // can_unload needs the loaded module, so it is asked before the reset; 0 means no factory or
    // object of the module is alive.
    EXPECT_EQ(module_->can_unload(), 0);
    // Unloading frees the module's static data, so the heap count can be compared with the one
    // taken before loading.
    module_.reset();
    EXPECT_EQ(allocator_->live_blocks(), 0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  qor::IObjectFactory* Factory() {
    qor::IObjectFactory* factory = nullptr;
    // The factory comes with one reference that the caller must release.
    EXPECT_EQ(module_->get_object_factory(locator_.get(), rules_converter_class, &factory), 0);
    return factory;
  }

  // A new converter object; the factory is let go at once.
  IEacRulesConverter* Create() {
    qor::IObjectFactory* factory = Factory();
    void* out = nullptr;
    // The locator is passed again here; a locator without a tracer makes this creation fail.
    EXPECT_EQ(factory->CreateInstance(locator_.get(), IEacRulesConverter::iid, &out), 0);
    factory->Release();
    return static_cast<IEacRulesConverter*>(out);
  }

  std::vector<std::string> Traces(int32_t level) const { return tracer_->texts(level); }

  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator_ = Ref<qorhost::CountingAllocator>::make();
  // Member order matters: root_ needs locator_, roots_ needs root_, and heap_before_ is read
  // before module_ loads.
  tollenhost::RootObject root_{locator_.get()};
  Ref<qorhost::RootProvider> roots_ = Ref<qorhost::RootProvider>::make(root_.root());
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<qorhost::Module> module_{std::in_place, std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so"};
};

TEST_F(EacRulesConverterModule, TheObjectAnswersItsOwnInterfaceOnly) {
  qor::IObjectFactory* factory = Factory();
  // Both 0 and the converter's own id create the object.
  for (const uint32_t iid : {0u, IEacRulesConverter::iid}) {
    SCOPED_TRACE(iid);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(locator_.get(), iid, &out), 0);
    auto* converter = static_cast<IEacRulesConverter*>(out);
    void* same = nullptr;
    for (const uint32_t asked : {0u, IEacRulesConverter::iid}) {
      // Each successful QueryInterface adds a reference, and the Release below takes it off again;
      // the count of 1 left is the creation's own.
      ASSERT_EQ(converter->QueryInterface(asked, &same), 0);
      EXPECT_EQ(same, out);
      EXPECT_EQ(converter->Release(), 1u);
    }
    for (const uint32_t other : {qor::IObjectFactory::iid, 0x624df1b6u, 0x69fc2ec3u}) {
      // Preset to a known address, so any write by a failing query would show.
      void* untouched = &same;
      EXPECT_EQ(converter->QueryInterface(other, &untouched), no_interface);
      EXPECT_EQ(untouched, &same);
    }
    EXPECT_EQ(converter->Release(), 0u);
  }
  void* out = nullptr;
  // The factory refuses an id the object does not answer, just as the object does.
  EXPECT_EQ(factory->CreateInstance(locator_.get(), 0x624df1b6u, &out), no_interface);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(EacRulesConverterModule, RulesBecomeXmlAndComeBackInOrder) {
  IEacRulesConverter* converter = Create();
  EacRules rules;
  for (const char16_t* name : {u"second", u"first", u"third"}) rules.push_back(NamedRule(name));
  // The blob's former bytes are replaced.
  qor::blob_t blob = Bytes("former bytes");
  ASSERT_EQ(converter->ConvertRulesToBlob(rules, &blob), 0);
  const std::string xml = Text(blob);
  // rfind with position 0 matches only at the start, so this checks that the text begins with this
  // prefix.
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ApplicationControl Version=\"\"><RuleCollection>", 0), 0u)
      << xml;
  EXPECT_EQ(xml.find("former"), std::string::npos);

  EacRules back;
  // Preloaded so that the result shows the output is replaced rather than appended to.
  back.push_back(NamedRule(u"replaced"));
  ASSERT_EQ(converter->ConvertBlobToRules(blob, &back), 0);
  EXPECT_EQ(Names(back), (std::vector<std::string>{"second", "first", "third"}));
  // Level 700 holds the sizes: ConvertRulesToBlob traces the rule count and then the blob size,
  // and ConvertBlobToRules traces the blob size and then the rule count. Three rules give
  // "rules.size = 3" on both sides.
  EXPECT_EQ(Traces(700), (std::vector<std::string>{
                             to_blob + " rules.size = 3", to_blob + " blob.size = " + std::to_string(xml.size()),
                             to_rules + " blob.size = " + std::to_string(xml.size()), to_rules + " rules.size = 3"}));
  // Level 300 is where the failure tests find their traces; a success leaves it empty.
  EXPECT_TRUE(Traces(300).empty());
  EXPECT_EQ(converter->Release(), 0u);
}

TEST_F(EacRulesConverterModule, NoRulesAndNoBytesConvertIntoEachOther) {
  IEacRulesConverter* converter = Create();
  qor::blob_t blob;
  ASSERT_EQ(converter->ConvertRulesToBlob(EacRules(), &blob), 0);
  // No rules still give a document, not an empty blob.
  EXPECT_EQ(Text(blob), empty_collection);
  EXPECT_EQ(Traces(700).front(), to_blob + " rules.size = 0");

  EacRules rules;
  rules.push_back(NamedRule(u"replaced"));
  // No bytes give no rules, and the preloaded rule is cleared.
  ASSERT_EQ(converter->ConvertBlobToRules(qor::blob_t(), &rules), 0);
  EXPECT_TRUE(rules.empty());
  EXPECT_EQ(Traces(700).back(), to_rules + " rules.size = 0");
  EXPECT_EQ(converter->Release(), 0u);
}

TEST_F(EacRulesConverterModule, FailuresAreTracedAndLeaveTheOutputAsItWas) {
  IEacRulesConverter* converter = Create();
  // Input that is not XML, a collection that is never closed, and a different root element.
  for (const char* malformed : {"not xml", "<ApplicationControl Version=\"\"><RuleCollection>", "<Other/>"}) {
    SCOPED_TRACE(malformed);
    // Cleared on each pass, so the count of one failure trace holds for each input alone.
    tracer_->clear();
    EacRules rules;
    rules.push_back(NamedRule(u"kept"));
    const qor::result_t result = converter->ConvertBlobToRules(Bytes(malformed), &rules);
    EXPECT_TRUE(qor::failed(result));
    EXPECT_EQ(Names(rules), std::vector<std::string>{"kept"});
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(to_rules + " ", 0), 0u) << failures[0];
  }

  // A rule without a name cannot be written.
  EacRules rules;
  rules.push_back(NamedRule(u""));
  qor::blob_t blob = Bytes("kept");
  tracer_->clear();
  EXPECT_TRUE(qor::failed(converter->ConvertRulesToBlob(rules, &blob)));
  EXPECT_EQ(Text(blob), "kept");
  ASSERT_EQ(Traces(300).size(), 1u);
  EXPECT_EQ(Traces(300)[0].rfind(to_blob + " ", 0), 0u);

  // A null output is refused with the same result in both directions; the blob passed here still
  // holds "kept".
  EXPECT_EQ(converter->ConvertRulesToBlob(rules, nullptr), qor::make_result(0x80000046));
  EXPECT_EQ(converter->ConvertBlobToRules(blob, nullptr), qor::make_result(0x80000046));
  EXPECT_EQ(converter->Release(), 0u);
}

// What the server sends between rules never shortens the list: comments and processing
// instructions are passed over, any other foreign node fails the whole conversion.
TEST_F(EacRulesConverterModule, NoNodeBetweenRulesCutsTheListShort) {
  IEacRulesConverter* converter = Create();
  EacRules rules;
  for (const char16_t* name : {u"first", u"second"}) rules.push_back(NamedRule(name));
  qor::blob_t blob;
  ASSERT_EQ(converter->ConvertRulesToBlob(rules, &blob), 0);
  const std::string xml = Text(blob);
  // "<RuleCollection" also begins with "<Rule", so list lands on the collection's start tag and
  // second on the next tag that begins with "<Rule" after it.
  const size_t list = xml.find("<Rule");
  const size_t second = xml.find("<Rule", list + 1);
  ASSERT_NE(second, std::string::npos);
  // Builds a copy of the XML with the node text spliced in at the offset.
  const auto with = [&](size_t at, const std::string& node) {
    return Bytes(xml.substr(0, at) + node + xml.substr(at));
  };

  for (const char* skipped : {"<!-- note -->", "<?note?>"}) {
    SCOPED_TRACE(skipped);
    EacRules back;
    // A comment or processing instruction is skipped, and both rules still come back.
    ASSERT_EQ(converter->ConvertBlobToRules(with(second, skipped), &back), 0);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"first", "second"}));
  }
  const struct {
    const char* what;
    qor::blob_t bytes;
  } foreign[] = {
      {"character data between rules", with(second, "<![CDATA[note]]>")},
      {"an unknown element before the rules", with(list, "<Note/>")},
      {"a rule with a namespace prefix",
       with(list, "<p:Rule xmlns:p=\"urn:p\" State=\"Enabled\" Name=\"prefixed\" Action=\"Deny\"/>")},
  };
  for (const auto& c : foreign) {
    SCOPED_TRACE(c.what);
    tracer_->clear();
    EacRules back;
    back.push_back(NamedRule(u"kept"));
    // Each of these nodes fails the whole conversion, and the preloaded rule stays.
    EXPECT_TRUE(qor::failed(converter->ConvertBlobToRules(c.bytes, &back)));
    EXPECT_EQ(Names(back), std::vector<std::string>{"kept"});
    ASSERT_EQ(Traces(300).size(), 1u);
    // The single failure trace must contain this path text.
    EXPECT_NE(Traces(300)[0].find("appcontrol/xml/eac_xml_reader"), std::string::npos) << Traces(300)[0];
  }
  EXPECT_EQ(converter->Release(), 0u);
}

TEST_F(EacRulesConverterModule, ALocatorWithoutTracerFailsTheCreation) {
  qor::IObjectFactory* factory = Factory();
  // Offers the allocator but no tracer.
  const auto bare = Ref<qorhost::ServiceLocator>::make();
  bare->provide(qor::IAllocator::iid, allocator_.get());
  void* out = nullptr;
  EXPECT_TRUE(qor::failed(factory->CreateInstance(bare.get(), IEacRulesConverter::iid, &out)));
  // A failed creation leaves the out pointer null.
  EXPECT_EQ(out, nullptr);
  // The factory taken above still holds the module.
  EXPECT_EQ(module_->can_unload(), 1) << "the factory is alive";
  EXPECT_EQ(factory->Release(), 0u);
  // Back to its own reference only, so the failed creation kept none of the locator.
  EXPECT_EQ(bare->references(), 1u);
}

}  // namespace
