/*
 * Tests a converter that moves OVAL scan task settings between their compatibility form and the
 * product's settings object, which is kept in a profile of a settings store. The fixture creates
 * that object in one profile and provides a fake OVAL service and a package host through the
 * locator. Each test writes with Apply or reads with Read, each through a fresh Converter. It then
 * checks the product's members and flags, the blobs the fake service keeps under the profile's
 * owner name, the trace lines, or the file, line, result and message that RunOperation captures
 * from a failure. Package content and variables travel as blob references whose id is the text
 * between the last underscore and the question mark. A failed write must keep the old package list
 * and leave the members after it unwritten.
 */
#include "converters/oval_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "qorhost/oval_service.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace oval = dsc::orvo::OvalScanTask;
using Converter = dsc::orvo::OvalScanSettingsConverter;
using Operation = qorhost::OvalService::Operation;

// Passed to Holding, which wraps a settings value so that written and read settings compare as
// JSON.
constexpr uint32_t settings_id = 0x20cb9910;
// Key of the profile in store_ that holds the product object.
constexpr char profile_name[] = "OvalScanTask";
// Profile name given to the product in the constructor; expected blob references embed it, and the
// fake service's kept blobs are looked up under it.
constexpr char owner[] = "OvalScanTask-3";
// File expected in failures raised by the converter itself, as opposed to failures raised while a
// reference is parsed.
const std::string converter_file = ConvertersFile("oval_scan_settings_converter");
// File expected when reading a malformed reference fails.
constexpr char helpers_file[] = "components/oval/include/oval/helpers";
// Result the fake service is told to return, so a test can check that the converter passes the
// service's own result through.
constexpr qor::result_t refusal = qor::make_result(0x80000042);

// Copies each listed byte in order; an empty list gives an empty blob.
qor::blob_t Bytes(std::initializer_list<uint8_t> bytes) {
  qor::blob_t blob;
  for (const uint8_t byte : bytes) blob.push_back(byte);
  return blob;
}
// Copies the characters of a qor string so gtest can compare it with a u16 literal and print it.
std::u16string Std(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
qor::string16_t Text(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }

// Every package built here has the same description and defLink, so a write test can expect those
// two values on every record.
oval::Package Package(const char16_t* url, qor::blob_t data, bool useVariables, qor::blob_t variables) {
  oval::Package package;
  package.url = url;
  package.description = u"description";
  package.defLink = u"https://oval.example/def";
  package.data = data;
  package.useVariables = useVariables;
  package.variables = variables;
  return package;
}

// Product record with only its location and variables reference set, used to seed reads.
cOvalPackageRecord Record(const std::u16string& location, const std::u16string& variables) {
  cOvalPackageRecord record;
  record.m_location = Text(location);
  record.m_variablesReference = Text(variables);
  return record;
}

// Fixture built on SettingsRoundTripTest, which supplies store_, host_ and helpers such as Json,
// Holding, SetFlags and RunOperation.
class OvalScanConverter : public SettingsRoundTripTest {
 protected:
  // The settings object must be created before Product can cast it; create returning 0 is taken as
  // success.
  OvalScanConverter() {
    cTmProfileInfo& profile = store_.profiles[profile_name];
    EXPECT_EQ(profile.m_settings.m_settingsObject.create(cStructF2951EBF::ser_id), 0);
    profile.m_profileName.assign(owner, tollen::code_pages::narrow_text);
    // Both services are provided before any converter is built, because the converter looks them
    // up from host_.services().
    host_.locator->provide(IOvalService::iid, service_.get());
    host_.locator->provide(IOvalPackageHost::iid, packageHost_.get());
  }
  // Runs after every test, including the failing cases, so each of them must release every blob
  // storage it opened and must never call the package host.
  ~OvalScanConverter() override {
    EXPECT_EQ(service_->open_storages(), 0u) << "every blob storage is released";
    EXPECT_TRUE(packageHost_->calls().empty()) << "the package host is held, never called";
  }

  // Valid only while the object created under ser_id exists; the out-of-memory test recreates it
  // at each sweep point.
  cStructF2951EBF& Product() {
    return *static_cast<cStructF2951EBF*>(store_.profiles[profile_name].m_settings.m_settingsObject.get());
  }
  // A new Converter is built for each call, so every Apply repeats the service look-ups; the first
  // test counts them.
  oval::OvalScanTaskSettings Read() { return Converter(host_.services()).GetSettings(store_); }
  void Apply(const oval::OvalScanTaskSettings& settings) { Converter(host_.services()).ApplySettings(settings, store_); }
  // Trace texts the package test compares line by line and in order.
  std::vector<std::string> Traces() { return host_.tracer->texts(700); }

  // Fake service that keeps blobs per owner and id, issues ids, counts open storages and blobs,
  // and can be told to fail an operation with a given result.
  qorhost::Ref<qorhost::OvalService> service_ = qorhost::Ref<qorhost::OvalService>::make();
  qorhost::Ref<qorhost::OvalPackageHost> packageHost_ = qorhost::Ref<qorhost::OvalPackageHost>::make();
};

// Round-trips all five members once per flag pair, rotating the pairs so that no two members share
// one, and checks both the JSON of the read-back settings and the flags on each product member.
TEST_F(OvalScanConverter, EveryMemberRoundTripsWithItsFlags) {
  for (size_t shift = 0; shift < std::size(flag_pairs); ++shift) {
    SCOPED_TRACE(shift);
    // Each member takes another pair, so that a bit written to the wrong member shows.
    const auto flags = [&](size_t member) { return flag_pairs[(member + shift) % std::size(flag_pairs)]; };
    oval::OvalScanTaskSettings settings;
    // One package with content and variables on, one with only a URL, so both reference forms are
    // written.
    settings.packages.QXPOLV_Val.push_back(Package(u"", Bytes({1, 2, 3}), true, Bytes({4})));
    settings.packages.QXPOLV_Val.push_back(Package(u"https://oval.example/p.zip", {}, false, {}));
    SetFlags(settings.packages, flags(0));
    // Cycles the scan mode through 0, 1 and 2 across the shifts.
    settings.scan_mode.QXPOLV_Val = static_cast<uint32_t>(shift % 3);
    SetFlags(settings.scan_mode, flags(1));
    // Two definitions with classes 0 and 5, whose versions become 7 and 12.
    for (uint32_t definitionClass : {0u, 5u}) {
      oval::Definition definition;
      definition.id = u"oval:org.example:def:1";
      definition.description = u"a definition";
      definition.version = 7 + definitionClass;
      definition.definitionClass = definitionClass;
      settings.definitions.QXPOLV_Val.push_back(definition);
    }
    SetFlags(settings.definitions, flags(2));
    settings.useDirectives.QXPOLV_Val = shift % 2 == 0;
    SetFlags(settings.useDirectives, flags(3));
    oval::Directive directive;
    directive.includeFalseDefinition = true;
    directive.includeNotApplicableDefinition = true;
    directive.definitionClass = 3;
    directive.useDirective = true;
    // At shift 0 the directive list stays empty, which is the case the m_word112 check below
    // covers.
    if (shift != 0) settings.directives.QXPOLV_Val.push_back(directive);
    SetFlags(settings.directives, flags(4));

    Apply(settings);
    // Both sides are wrapped with the same id, so any difference comes from the settings
    // themselves.
    EXPECT_EQ(Json(Holding(settings_id, Read())), Json(Holding(settings_id, settings)));
    const cStructF2951EBF& product = Product();
    ExpectMemberFlags(product, product.m_packages, flags(0));
    ExpectMemberFlags(product, product.m_scanMode, flags(1));
    ExpectMemberFlags(product, product.m_definitions, flags(2));
    ExpectMemberFlags(product, product.m_useDirectives, flags(3));
    ExpectMemberFlags(product, product.m_directives, flags(4));
    EXPECT_EQ(product.m_word112, 1u) << "also for an empty directive list";
    ExpectMemberFlags(product, product.m_word112, flags(4));
  }
  // Each loop pass does one Apply and one Read, and MissingHostServices shows that a read needs no
  // package host, so the count equals the number of passes.
  EXPECT_EQ(host_.locator->requests(IOvalPackageHost::iid), std::size(flag_pairs)) << "one look-up per write";
}

// The blob a reference of the owner's names: the id runs from the last "_" to the "?".
std::optional<std::vector<uint8_t>> StoredAt(const qorhost::OvalService& service, const qor::string16_t& reference) {
  const std::u16string text = Std(reference);
  // Example: "blob:\\\\\\OvalScanTask-3__oval-1?format=zip" gives start at the underscore before
  // "oval-1" and end at the "?", so the id is "oval-1".
  const size_t start = text.rfind(u'_');
  const size_t end = text.find(u'?', start);
  // If no underscore is found, find starting from npos also returns npos, so checking end alone
  // would be enough, but both checks are kept.
  if (start == std::u16string::npos || end == std::u16string::npos) return std::nullopt;
  return service.stored(owner, std::string(text.begin() + static_cast<ptrdiff_t>(start) + 1,
                                           text.begin() + static_cast<ptrdiff_t>(end)));
}

// Gives every field its own value and flags and checks each direction separately, so a write or
// read that mixes up fields or their flags is caught.
TEST_F(OvalScanConverter, EveryFieldTravelsWithItsOwnValueAndFlags) {
  cStructF2951EBF& product = Product();
  // Switch i of directive k is bit k of i + 1: no two switches are alike in every directive,
  // and each is on in one of them.
  constexpr size_t directive_count = 3;
  // Classes differ per directive, so a directive that lands at the wrong index fails its class
  // check as well.
  constexpr uint32_t directive_classes[directive_count] = {4, 1, 5};
  // Example: switch 0 is on only in directive 0, because (1 >> 0) & 1 is 1 and (1 >> 1) & 1 is 0;
  // switch 6 uses 7, so it is on in all three.
  const auto switchOn = [](size_t directive, unsigned index) { return (((index + 1) >> directive) & 1) != 0; };
  // Both switch lists use the same order, so a compatibility directive and a product directive
  // compare as vectors.
  const auto compatibilitySwitches = [](const oval::Directive& d) {
    return std::vector<bool>{d.includeTrueDefinition,  d.includeFalseDefinition,        d.includeUnknownDefinition,
                             d.includeErrorDefinition, d.includeNotEvaluatedDefinition, d.includeNotApplicableDefinition,
                             d.useDirective};
  };
  const auto productSwitches = [](const cOvalScanDirective& d) {
    return std::vector<bool>{d.m_includeTrue != 0,         d.m_includeFalse != 0,         d.m_includeUnknown != 0,
                             d.m_includeError != 0,        d.m_includeNotEvaluated != 0, d.m_includeNotApplicable != 0,
                             d.m_useDirective != 0};
  };
  const auto expectedSwitches = [&](size_t directive) {
    std::vector<bool> switches;
    for (unsigned i = 0; i < 7; ++i) switches.push_back(switchOn(directive, i));
    return switches;
  };
  // Blobs that the read-side records reference by the ids "read-content" and "read-variables".
  service_->keep(owner, "read-content", {5, 6});
  service_->keep(owner, "read-variables", {7});

  DistinctFieldTable<oval::OvalScanTaskSettings> table;
  // For each field, AddWith takes a name, the settings member, the product member, then four
  // steps: fill the value, check the written product, seed the product, and check the read value.
  table
      .AddWith(
          "packages", [](auto& s) -> auto& { return s.packages; }, [&] { return FieldOf(product, product.m_packages); },
          [](auto& packages) {
            // The stored package has content and no URL; the linked package has a URL and
            // variables, so each reference form is written once.
            packages.clear();
            oval::Package stored = Package(u"", Bytes({1, 2}), false, {});
            stored.description = u"stored description";
            stored.defLink = u"https://oval.example/stored-def";
            packages.push_back(stored);
            oval::Package linked = Package(u"https://oval.example/linked.zip", {}, true, Bytes({3}));
            linked.description = u"linked description";
            linked.defLink = u"https://oval.example/linked-def";
            packages.push_back(linked);
          },
          [&](const auto& records) {
            ASSERT_EQ(records.size(), 2u);
            // The first record's location must name a blob that holds the written content; its
            // variables reference stays empty because variables are off.
            EXPECT_EQ(StoredAt(*service_, records[0].m_location), std::vector<uint8_t>({1, 2}));
            EXPECT_EQ(Std(records[0].m_variablesReference), u"");
            EXPECT_EQ(Std(records[0].m_description), u"stored description");
            EXPECT_EQ(Std(records[0].m_definitionLink), u"https://oval.example/stored-def");
            EXPECT_EQ(Std(records[1].m_location), u"https://oval.example/linked.zip");
            // The second record keeps its URL and references a blob holding its variables.
            EXPECT_EQ(StoredAt(*service_, records[1].m_variablesReference), std::vector<uint8_t>({3}));
            EXPECT_EQ(Std(records[1].m_description), u"linked description");
            EXPECT_EQ(Std(records[1].m_definitionLink), u"https://oval.example/linked-def");
          },
          [](auto& records) {
            records.clear();
            cOvalPackageRecord& stored = records.emplace_back();
            // The ids after the last underscore, "read-content" and "read-variables", match the
            // blobs kept at the start of the test.
            stored.m_location = u"blob:\\\\\\OvalScanTask-3__read-content?format=zip";
            stored.m_description = u"read stored description";
            stored.m_definitionLink = u"https://oval.example/read-stored-def";
            cOvalPackageRecord& linked = records.emplace_back();
            linked.m_location = u"https://oval.example/read-linked.zip";
            linked.m_variablesReference = u"blob:\\\\\\OvalScanTask-3__read-variables?format=variable";
            linked.m_description = u"read linked description";
            linked.m_definitionLink = u"https://oval.example/read-linked-def";
          },
          [](const auto& packages) {
            ASSERT_EQ(packages.size(), 2u);
            EXPECT_EQ(Std(packages[0].url), u"");
            // A stored package reads back with the loaded bytes and no URL.
            EXPECT_EQ(packages[0].data, Bytes({5, 6}));
            EXPECT_FALSE(packages[0].useVariables);
            EXPECT_EQ(Std(packages[0].description), u"read stored description");
            EXPECT_EQ(Std(packages[0].defLink), u"https://oval.example/read-stored-def");
            EXPECT_EQ(Std(packages[1].url), u"https://oval.example/read-linked.zip");
            EXPECT_TRUE(packages[1].data.empty());
            // useVariables comes back true only for the record that has a variables reference.
            EXPECT_TRUE(packages[1].useVariables);
            EXPECT_EQ(packages[1].variables, Bytes({7}));
            EXPECT_EQ(Std(packages[1].description), u"read linked description");
            EXPECT_EQ(Std(packages[1].defLink), u"https://oval.example/read-linked-def");
          })
      // 2 and 1 are the values a swap of the two non-default rows of the mode table would exchange.
      .Add(
          "scan_mode", [](auto& s) -> auto& { return s.scan_mode; },
          [&] { return FieldOf(product, product.m_scanMode); }, 2u, 2u)
      .AddWith(
          "definitions", [](auto& s) -> auto& { return s.definitions; },
          [&] { return FieldOf(product, product.m_definitions); },
          [](auto& definitions) {
            definitions.clear();
            // Versions 20 and 21 with classes 3 and 4 are all distinct from the read-side values.
            for (uint32_t i = 0; i < 2; ++i) {
              oval::Definition& definition = definitions.emplace_back();
              definition.id = i == 0 ? u"oval:org.example:def:10" : u"oval:org.example:def:11";
              definition.description = i == 0 ? u"first definition" : u"second definition";
              definition.version = 20 + i;
              definition.definitionClass = 3 + i;
            }
          },
          [](const auto& records) {
            ASSERT_EQ(records.size(), 2u);
            for (uint32_t i = 0; i < 2; ++i) {
              EXPECT_EQ(Std(records[i].m_id), i == 0 ? u"oval:org.example:def:10" : u"oval:org.example:def:11");
              EXPECT_EQ(Std(records[i].m_description), i == 0 ? u"first definition" : u"second definition");
              EXPECT_EQ(records[i].m_version, 20 + i);
              EXPECT_EQ(records[i].m_class, 3 + i);
            }
          },
          [](auto& records) {
            records.clear();
            for (uint32_t i = 0; i < 2; ++i) {
              cOvalScanDefinition& record = records.emplace_back();
              record.m_id = i == 0 ? u"oval:org.example:def:30" : u"oval:org.example:def:31";
              record.m_description = i == 0 ? u"first read" : u"second read";
              record.m_version = 40 + i;
              // Classes 1 and 5, which differ from the written classes 3 and 4.
              record.m_class = 1 + 4 * i;
            }
          },
          [](const auto& definitions) {
            ASSERT_EQ(definitions.size(), 2u);
            for (uint32_t i = 0; i < 2; ++i) {
              EXPECT_EQ(Std(definitions[i].id), i == 0 ? u"oval:org.example:def:30" : u"oval:org.example:def:31");
              EXPECT_EQ(Std(definitions[i].description), i == 0 ? u"first read" : u"second read");
              EXPECT_EQ(definitions[i].version, 40 + i);
              EXPECT_EQ(definitions[i].definitionClass, 1 + 4 * i);
            }
          })
      .Add(
          "useDirectives", [](auto& s) -> auto& { return s.useDirectives; },
          [&] { return FieldOf(product, product.m_useDirectives); }, true, uint8_t{1})
      .AddRaw({"directives",
               [&](oval::OvalScanTaskSettings& settings, FlagPair flags) {
                 auto& directives = settings.directives.QXPOLV_Val;
                 for (size_t k = 0; k < directive_count; ++k) {
                   oval::Directive& d = directives.emplace_back();
                   d.includeTrueDefinition = switchOn(k, 0);
                   d.includeFalseDefinition = switchOn(k, 1);
                   d.includeUnknownDefinition = switchOn(k, 2);
                   d.includeErrorDefinition = switchOn(k, 3);
                   d.includeNotEvaluatedDefinition = switchOn(k, 4);
                   d.includeNotApplicableDefinition = switchOn(k, 5);
                   d.useDirective = switchOn(k, 6);
                   d.definitionClass = directive_classes[k];
                 }
                 // Flags are set after the list is filled, on the member as a whole.
                 SetFlags(settings.directives, flags);
               },
               [&](FlagPair flags) {
                 // Exactly one product directive for each written directive, in the same order.
                 ASSERT_EQ(product.m_directives.size(), directive_count);
                 for (size_t k = 0; k < directive_count; ++k) {
                   SCOPED_TRACE(k);
                   EXPECT_EQ(productSwitches(product.m_directives[k]), expectedSwitches(k));
                   EXPECT_EQ(product.m_directives[k].m_class, directive_classes[k]);
                 }
                 ExpectMemberFlags(product, product.m_directives, flags);
                 // The marker of a written directive list carries the list's flags.
                 EXPECT_EQ(product.m_word112, 1u);
                 ExpectMemberFlags(product, product.m_word112, flags);
               },
               [&](FlagPair flags) {
                 product.m_directives.clear();
                 // The written directives in reverse: the read must follow the product's order.
                 for (size_t k = directive_count; k-- > 0;) {
                   cOvalScanDirective& d = product.m_directives.emplace_back();
                   const std::vector<bool> on = expectedSwitches(k);
                   d.m_includeTrue = on[0];
                   d.m_includeFalse = on[1];
                   d.m_includeUnknown = on[2];
                   d.m_includeError = on[3];
                   d.m_includeNotEvaluated = on[4];
                   d.m_includeNotApplicable = on[5];
                   d.m_useDirective = on[6];
                   d.m_class = directive_classes[k];
                 }
                 // The flags go on the product member as bits, for the read to turn back into
                 // compatibility flags.
                 SetMemberBits(product, product.m_directives, flags);
               },
               [&](const oval::OvalScanTaskSettings& settings, FlagPair flags) {
                 const auto& directives = settings.directives.QXPOLV_Val;
                 ASSERT_EQ(directives.size(), directive_count);
                 for (size_t k = 0; k < directive_count; ++k) {
                   SCOPED_TRACE(k);
                   // Read index k maps to the directive written at index directive_count - 1 - k;
                   // for example, k 0 gets the switches of directive 2.
                   const size_t written = directive_count - 1 - k;
                   EXPECT_EQ(compatibilitySwitches(directives[k]), expectedSwitches(written));
                   EXPECT_EQ(directives[k].definitionClass, directive_classes[written]);
                 }
                 ExpectFlags(settings.directives, flags);
               }});
  // Check drives every field through Apply and Read with the table's values and flags.
  table.Check([&](const oval::OvalScanTaskSettings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(OvalScanConverter, PackagesTravelAsReferencesToStoredBlobs) {
  oval::OvalScanTaskSettings settings;
  // Content and a URL: only the content's reference is kept.
  settings.packages.QXPOLV_Val.push_back(Package(u"https://oval.example/a.zip", Bytes({1, 2}), false, Bytes({9})));
  // Variables switched on but empty: an empty blob is stored and referenced.
  settings.packages.QXPOLV_Val.push_back(Package(u"https://oval.example/b.zip", {}, true, {}));
  // The fake service issues "oval-1" and then "oval-2" for the two stores, as the expected
  // references below show.
  Apply(settings);

  const auto& records = Product().m_packages;
  ASSERT_EQ(records.size(), 2u);
  // Content is referenced with format=zip under the owner's name, and the URL "a.zip" is dropped.
  EXPECT_EQ(Std(records[0].m_location), u"blob:\\\\\\OvalScanTask-3__oval-1?format=zip");
  EXPECT_EQ(Std(records[0].m_variablesReference), u"") << "variables are kept only when switched on";
  // Without content, the URL is kept as the location.
  EXPECT_EQ(Std(records[1].m_location), u"https://oval.example/b.zip");
  // Variables are referenced with format=variable, even though the stored blob is empty.
  EXPECT_EQ(Std(records[1].m_variablesReference), u"blob:\\\\\\OvalScanTask-3__oval-2?format=variable");
  for (const cOvalPackageRecord& record : records) {
    // Every record carries the same report reference, built from the owner's name.
    EXPECT_EQ(Std(record.m_reportReference), u"report:///OvalScanTask-3?format=report");
    EXPECT_EQ(Std(record.m_definitionLink), u"https://oval.example/def");
    EXPECT_EQ(Std(record.m_description), u"description");
  }
  EXPECT_EQ(service_->stored(owner, "oval-1"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(service_->stored(owner, "oval-2"), std::vector<uint8_t>());
  // Only two blobs: the first package's variables, Bytes({9}), are not stored because useVariables
  // is false.
  EXPECT_EQ(service_->blob_count(), 2u);

  const oval::OvalScanTaskSettings read = Read();
  ASSERT_EQ(read.packages.QXPOLV_Val.size(), 2u);
  const oval::Package& stored = read.packages.QXPOLV_Val[0];
  EXPECT_EQ(Std(stored.url), u"") << "a stored package reads back without its URL";
  EXPECT_EQ(stored.data, Bytes({1, 2}));
  EXPECT_FALSE(stored.useVariables);
  const oval::Package& linked = read.packages.QXPOLV_Val[1];
  EXPECT_EQ(Std(linked.url), u"https://oval.example/b.zip");
  EXPECT_TRUE(linked.data.empty());
  EXPECT_TRUE(linked.useVariables);
  EXPECT_TRUE(linked.variables.empty());

  // Writes trace from to_tollen::ConvertPackage and reads from to_qor::ConvertPackage; both
  // prefixes are compared verbatim.
  const std::string to_tollen = "[dremo_settings_compatibility::orvo::`anonymous-namespace'::to_tollen::ConvertPackage] ";
  const std::string to_qor = "[dremo_settings_compatibility::orvo::`anonymous-namespace'::to_qor::ConvertPackage] ";
  // For each package the trace holds the processing line then the blob id, all writes first and
  // then all reads.
  EXPECT_EQ(Traces(), (std::vector<std::string>{
                          to_tollen + "processing url: https://oval.example/a.zip, data blob not empty",
                          to_tollen + "blob id: oval-1",
                          to_tollen + "processing url: https://oval.example/b.zip, data blob empty",
                          to_tollen + "blob id: oval-2",
                          to_qor + "processing url: blob:\\\\\\OvalScanTask-3__oval-1?format=zip",
                          to_qor + "blob id: oval-1",
                          to_qor + "processing url: https://oval.example/b.zip",
                          to_qor + "blob id: oval-2",
                      }));
}

// Covers which location forms a read treats as blob references, and which malformed ones fail in
// the helpers.
TEST_F(OvalScanConverter, ReadingTakesTheIdAfterTheLastUnderscoreInTheStoresFormOnly) {
  service_->keep(owner, "k1", {7});
  service_->keep(owner, "v2", {8, 9});
  // A case gives the expected line of the helper failure, or 0 for a successful read, in which
  // case blob and useVariables say what the read must return.
  struct Case {
    std::u16string location;
    std::u16string variables;
    int32_t helperLine;  // 0: the read succeeds
    bool blob;
    bool useVariables;
  };
  // "blobby_k1" still loads k1 and "report_v2" loads v2, "Blob:" with a capital letter is kept as
  // a plain URL, and an id with no underscore, an id such as "../k1", or a variables reference
  // with no underscore fails in the helpers.
  const Case cases[] = {
      // The kind word and the owner are not checked.
      {u"blob:\\\\\\someone_else__k1?format=zip", u"", 0, true, false},
      {u"blobby_k1", u"report_v2", 0, true, true},
      {u"Blob:\\\\\\x__k1?format=zip", u"", 0, false, false},
      {u"blob:\\\\\\owner-without-separator?format=zip", u"", 30, true, false},
      {u"blob:\\\\\\x__../k1?format=zip", u"", 30, true, false},
      {u"https://oval.example/c.zip", u"variables-without-separator", 30, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location.begin(), c.location.end()));
    // Each case reads exactly one record, so package index 0 is that case's.
    Product().m_packages.clear();
    Product().m_packages.push_back(Record(c.location, c.variables));
    if (c.helperLine != 0) {
      // The failing read is run through RunOperation, which captures where it failed instead of
      // letting it end the test.
      const Outcome outcome = RunOperation([&] { Read(); });
      EXPECT_EQ(outcome.file, helpers_file);
      EXPECT_EQ(outcome.line, c.helperLine);
      continue;
    }
    const oval::Package package = Read().packages.QXPOLV_Val[0];
    EXPECT_EQ(package.data, c.blob ? Bytes({7}) : qor::blob_t());
    // A loaded blob drops the location, while any other location comes back unchanged as the URL.
    EXPECT_EQ(Std(package.url), c.blob ? u"" : c.location);
    EXPECT_EQ(package.useVariables, c.useVariables);
    EXPECT_EQ(package.variables, c.useVariables ? Bytes({8, 9}) : qor::blob_t());
  }
}

// Makes each open, load and store step of a read and of a write fail in turn, and checks the
// converter's failing line and result and that nothing partial is left behind.
TEST_F(OvalScanConverter, AFailingBlobStorageFailsAtItsLineWithTheServicesResult) {
  const qor::blob_t content = Bytes({1});
  struct Case {
    const char* name;
    Operation operation;
    bool write;
    // line: expected line in the converter of the step that fails.
    bool variablesOnly;  // a package without content whose variables are stored or loaded
    int32_t line;
  };
  const Case cases[] = {
      {"read, content open", Operation::open, false, false, 82},
      {"read, content load", Operation::load, false, false, 86},
      {"read, variables open", Operation::open, false, true, 97},
      {"read, variables load", Operation::load, false, true, 101},
      {"write, content open", Operation::open, true, false, 173},
      {"write, content store", Operation::store, true, false, 176},
      {"write, variables open", Operation::open, true, true, 189},
      {"write, variables store", Operation::store, true, true, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass first sets a result of 0 for all three operations, so only the refusal set below
    // applies to this case.
    service_->fail(Operation::open, 0);
    service_->fail(Operation::store, 0);
    service_->fail(Operation::load, 0);
    // The blob the seeded references point to, under the id "k1".
    service_->keep(owner, "k1", {7});
    cStructF2951EBF& product = Product();
    product.m_packages.clear();
    // Seeded record that a read loads; a write must leave it in place when it fails.
    product.m_packages.push_back(Record(c.variablesOnly ? u"https://oval.example/v" : u"blob:\\\\\\x__k1?format=zip",
                                        c.variablesOnly ? u"blob:\\\\\\x__k1?format=variable" : u""));
    // Seeded scan mode 1 while the settings ask for 2, so a write that went on past the packages
    // would show here.
    product.m_scanMode = 1;
    // The blob count before the operation; a failed write must not leave a new blob stored.
    const size_t blobs = service_->blob_count();
    service_->fail(c.operation, refusal);
    oval::OvalScanTaskSettings settings;
    settings.packages.QXPOLV_Val.push_back(
        Package(c.variablesOnly ? u"https://oval.example/v" : u"", c.variablesOnly ? qor::blob_t() : content,
                c.variablesOnly, content));
    settings.scan_mode.QXPOLV_Val = 2;
    const Outcome outcome = RunOperation([&] { c.write ? Apply(settings) : static_cast<void>(Read()); });
    EXPECT_EQ(outcome.file, converter_file);
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_EQ(outcome.result, refusal);
    EXPECT_EQ(service_->blob_count(), blobs);
    EXPECT_EQ(Std(product.m_packages[0].m_location),
              c.variablesOnly ? u"https://oval.example/v" : u"blob:\\\\\\x__k1?format=zip")
        << "the package list is replaced only when it is complete";
    EXPECT_EQ(product.m_scanMode, 1u) << "members after the packages are not written";
  }
}

// Checks that a write fails, and writes no package, whenever the reference it would record could
// later load other data than the package's own.
TEST_F(OvalScanConverter, AWriteRefusesAReferenceItCannotStandBehind) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    oval::Package package;
    int32_t line;
    qor::result_t result;  // 0: qor::CheckFailedException
  };
  const Case cases[] = {
      // The URL would pick which of the profile's stored blobs a later read loads.
      {"blob URL without content", [] {}, Package(u"blob:\\\\\\OvalScanTask-3__oval-1?format=zip", {}, false, {}), 168, 0},
      {"blob URL without content, bare", [] {}, Package(u"blob", {}, false, {}), 168, 0},
      {"content stored under no id", [&] { service_->issue_id(""); }, Package(u"", Bytes({1}), false, {}), 176,
       qor::results::unexpected},
      {"variables stored under no id", [&] { service_->issue_id(""); }, Package(u"https://x", {}, true, Bytes({1})),
       192, qor::results::unexpected},
      // A read would take the part after the last "_", "1", and load another blob.
      {"content stored under an id that reads back as another", [&] { service_->issue_id("x_1"); },
       Package(u"", Bytes({1}), false, {}), 176, qor::results::unexpected},
      {"variables stored under an id that reads back as another", [&] { service_->issue_id("x_1"); },
       Package(u"https://x", {}, true, Bytes({1})), 192, qor::results::unexpected},
      // U+00E9 in UTF-8: embedded as one UTF-16 unit, of a form that a read refuses.
      {"content stored under an id beyond ASCII", [&] { service_->issue_id("\xC3\xA9"); },
       Package(u"", Bytes({1}), false, {}), 176, qor::results::unexpected},
      {"content stored under an id that is not UTF-8", [&] { service_->issue_id("\xFF"); },
       Package(u"", Bytes({1}), false, {}), 176, qor::results::unexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases make the fake service issue a chosen id for the next store.
    c.setUp();
    oval::OvalScanTaskSettings settings;
    settings.packages.QXPOLV_Val.push_back(c.package);
    const Outcome outcome = RunOperation([&] { Apply(settings); });
    EXPECT_EQ(outcome.file, converter_file);
    EXPECT_EQ(outcome.line, c.line);
    // A case result of 0 stands for the result of a failed check.
    EXPECT_EQ(outcome.result, c.result == 0 ? qor::make_result(0x80000151) : c.result);
    // A refused write leaves the package list empty, as created by the fixture.
    EXPECT_TRUE(Product().m_packages.empty());
  }
  // A blob URL with content is no reference: the content is stored and referenced.
  service_->issue_id("fresh-1");
  oval::OvalScanTaskSettings settings;
  settings.packages.QXPOLV_Val.push_back(Package(u"blob:\\\\\\x__old?format=zip", Bytes({5}), false, {}));
  Apply(settings);
  // The old id in the URL is ignored, and the new content is referenced by the id just issued.
  EXPECT_EQ(Std(Product().m_packages[0].m_location), u"blob:\\\\\\OvalScanTask-3__fresh-1?format=zip");
}

// Makes allocations fail during a write and checks that the package list is either the old one or
// the complete new one.
TEST_F(OvalScanConverter, AWriteThatRunsOutOfMemoryKeepsTheOldPackageListOrTheWholeNewOne) {
  // Recreates the product with a single old record before each run, so every run starts from the
  // same state.
  const auto fresh = [&] {
    ASSERT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cStructF2951EBF::ser_id), 0);
    Product().m_packages.push_back(Record(u"https://oval.example/old.zip", u""));
  };
  oval::OvalScanTaskSettings settings;
  settings.packages.QXPOLV_Val.push_back(Package(u"", Bytes({1, 2, 3}), true, Bytes({4})));
  settings.packages.QXPOLV_Val.push_back(Package(u"https://oval.example/new.zip", {}, false, {}));
  oval::Definition definition;
  definition.id = u"oval:org.example:def:2";
  settings.definitions.QXPOLV_Val.push_back(definition);
  // An allocation failure shows up as std::bad_alloc and is reported as not applied.
  const auto apply = [&] {
    try {
      Apply(settings);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  // The check gets each sweep point and whether apply completed; the sweep's result is kept in
  // good.
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), fresh, apply, [&](const allocation_sweep::Point&, bool applied) {
        EXPECT_EQ(service_->open_storages(), 0u);
        const auto& packages = Product().m_packages;
        // A failed write that kept the old list must have kept its one record unchanged.
        if (!applied && packages.size() == 1) {
          EXPECT_EQ(Std(packages[0].m_location), u"https://oval.example/old.zip");
          return;
        }
        // Otherwise the list has been replaced, even when the write then failed later, and it must
        // hold both new records.
        ASSERT_EQ(packages.size(), 2u);
        EXPECT_EQ(Std(packages[1].m_location), u"https://oval.example/new.zip");
        if (applied) {
          // Definitions are checked only after a complete write, because a failure after the
          // packages may stop before them.
          EXPECT_EQ(Product().m_definitions.size(), 1u);
        }
      });
  // The sweep must have reached an outcome without a check failing.
  EXPECT_TRUE(good.outcome);
}

// Checks which operations need which of the two services.
TEST_F(OvalScanConverter, MissingHostServices) {
  // Without the OVAL service the converter cannot be built: nothing is read or written.
  host_.locator->remove(IOvalService::iid);
  // The converter's constructor itself throws when the OVAL service is missing.
  EXPECT_THROW(Converter{host_.services()}, qor::GetInterfaceException);
  host_.locator->provide(IOvalService::iid, service_.get());

  // Without the package host a write fails before its first member; a read needs none.
  host_.locator->remove(IOvalPackageHost::iid);
  oval::OvalScanTaskSettings settings;
  settings.packages.QXPOLV_Val.push_back(Package(u"", Bytes({1}), false, {}));
  settings.scan_mode.QXPOLV_Val = 2;
  // Throws before any member is written, so no blob is stored, no package is listed and the scan
  // mode stays 0.
  EXPECT_THROW(Apply(settings), qor::GetInterfaceException);
  EXPECT_EQ(service_->blob_count(), 0u);
  EXPECT_TRUE(Product().m_packages.empty());
  EXPECT_EQ(Product().m_scanMode, 0u);
  // The read succeeds and gives empty settings.
  EXPECT_EQ(Json(Holding(settings_id, Read())), Json(Hold(settings_id)));
}

// Checks the message and source of a failure for each enum value that a table cannot convert.
TEST_F(OvalScanConverter, ValuesOutsideTheEnumTablesFailWithTheConversionMessage) {
  const std::string file = "enum_conversion";
  const std::string scan_mode =
      "enum dremo_settings_compatibility::orvo::OvalScanTask::ScanMode -> enum "
      "app_ctrl::oval_scanner::oval_scan_task::ScanMode]";
  const std::string definition_class =
      "enum dremo_settings_compatibility::orvo::OvalScanTask::DefinitionClass -> enum "
      "app_ctrl::oval_scanner::oval_scan_task::DefinitionClass]";
  // Swaps the two types of a message tail; for example, "A -> B]" has the arrow at 1 and becomes
  // "B -> A]".
  const auto reversed = [](const std::string& types) {
    const size_t arrow = types.find(" -> ");
    return types.substr(arrow + 4, types.size() - arrow - 5) + " -> " + types.substr(0, arrow) + "]";
  };
  oval::Directive directive;
  // 6 is outside the definition class table in both directions, as 3 is for the scan mode.
  directive.definitionClass = 6;
  oval::Definition definition;
  definition.definitionClass = 6;
  struct Case {
    const char* name;
    std::function<void()> operation;
    std::string message;
  };
  const Case cases[] = {
      {"scan mode written",
       [&] {
         oval::OvalScanTaskSettings settings;
         settings.scan_mode.QXPOLV_Val = 3;
         Apply(settings);
       },
       "Unsupported value \"3\" for conversion[" + scan_mode},
      {"definition class written",
       [&] {
         oval::OvalScanTaskSettings settings;
         settings.definitions.QXPOLV_Val.push_back(definition);
         Apply(settings);
       },
       "Unsupported value \"6\" for conversion[" + definition_class},
      {"directive class written",
       [&] {
         oval::OvalScanTaskSettings settings;
         settings.directives.QXPOLV_Val.push_back(directive);
         Apply(settings);
       },
       "Unsupported value \"6\" for conversion[" + definition_class},
      {"scan mode read",
       [&] {
         Product().m_scanMode = 3;
         Read();
       },
       "Unsupported value \"3\" for conversion[" + reversed(scan_mode)},
      {"directive class read",
       [&] {
         // The previous case left the scan mode at 3, so it is reset here to let the read reach
         // the directive class.
         Product().m_scanMode = 0;
         Product().m_directives.emplace_back().m_class = 6;
         Read();
       },
       "Unsupported value \"6\" for conversion[" + reversed(definition_class)},
  };
  // Every conversion failure is expected at the same line of enum_conversion, whatever the
  // direction or enum.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunOperation(c.operation);
    EXPECT_EQ(outcome.file, file);
    EXPECT_EQ(outcome.line, 62);
    EXPECT_EQ(outcome.message, U16(c.message));
  }
}

// Sends settings through both the typed dispatch and a whole task round trip, with a package blob
// and some flags set.
TEST_F(OvalScanConverter, ThroughTheDispatchOfEachListedType) {
  oval::OvalScanTaskSettings settings;
  settings.packages.QXPOLV_Val.push_back(Package(u"", Bytes({1, 2}), true, Bytes({3})));
  // Flags on members, such as the mandatory flag on packages and the lock on directives, must
  // survive both paths.
  settings.packages.QXPOLV_Mnd = true;
  settings.scan_mode.QXPOLV_Val = 1;
  settings.directives.QXPOLV_ValLck = true;
  ExpectDispatchRoundTrip(Holding(settings_id, settings), {2, 3}, store_);
  // The task round trip under "ovalscan" must give back exactly the held settings.
  EXPECT_EQ(Json(TaskRoundTrip(Holding(settings_id, settings), profile_name, "ovalscan")),
            Json(Holding(settings_id, settings)));
}

}  // namespace
