// The trace dump of a large application-control settings structure (500 rules, each with a
// category of criteria and principals): through the dump guard, the secret masking and the
// host's document services, through ToJson alone, and the same document built and written
// with jsoncpp directly by code that knows the structure.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdint>
#include <string>

#include "helpers/qor_struct_to_json.h"
#include "helpers/settings_trace_dump.h"
#include "qor/text/code_point.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

namespace eac = dremo_settings_compatibility::orvo::EnterpriseApplicationControl;

// Together with criteria_per_rule this sizes the dump: 500 rules of 3 criteria each give 1,500
// criterion objects, each holding a full file-info object with two version objects.
constexpr int rule_count = 500;
constexpr int criteria_per_rule = 3;

// Widens each char to one char16_t unit, so it holds only for ASCII input, where every byte is a
// whole code point.
qor::string16_t Wide(const std::string& ascii) {
  qor::string16_t text;
  for (const char c : ascii) text.push_back(static_cast<char16_t>(c));
  return text;
}

// Fills only the fields the dump needs to carry real text; every other member keeps its default
// and is still written by all three forms. Even-numbered rules are deny rules (0, 2, 4, ...), each
// rule has one allow principal and no deny principals, and the category's uid repeats the rule's
// categoryUid.
eac::Settings LargeSettings() {
  eac::Settings settings;
  settings.enabled.QXPOLV_Val = true;
  settings.whiteListRules.QXPOLV_Mnd = true;
  for (int i = 0; i < rule_count; ++i) {
    eac::RuleWithCategory rule;
    const std::string n = std::to_string(i);
    rule.name = Wide("Rule " + n);
    rule.description = Wide("Allows the tools of department " + n);
    rule.categoryUid = Wide("{category-" + n + "}");
    rule.isDeny = i % 2 == 0;
    eac::Principal principal;
    principal.sid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
    principal.login = Wide("DOMAIN\\user" + n);
    rule.allowPrincipals.push_back(principal);
    rule.category.uid = rule.categoryUid;
    rule.category.name = Wide("Category " + n);
    for (int c = 0; c < criteria_per_rule; ++c) {
      eac::Criterion criterion;
      criterion.criterionType = static_cast<uint32_t>(c);
      criterion.fullName = Wide("C:\\Program Files\\Vendor " + n + "\\tool" + std::to_string(c) + ".exe");
      criterion.fileHash = Wide("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
      criterion.fileInfo.useVendor = true;
      criterion.fileInfo.vendor = Wide("Vendor " + n);
      criterion.fileInfo.fileVersion.major = 10;
      criterion.fileInfo.fileVersion.rawValue = Wide("10.0.19041.1");
      rule.category.criteria.push_back(criterion);
    }
    settings.whiteListRules.QXPOLV_Val.push_back(rule);
  }
  settings.messageTemplates.messageDeny.QXPOLV_Val = Wide("Blocked by the application control");
  return settings;
}

// The document as jsoncpp would hold it when built directly from the structure.
class DirectBuilder {
 public:
  // Walks the members in declaration order, but a jsoncpp object keeps its keys sorted, so
  // insertion order does not change the written text; what must match the other dumps is the set
  // of keys and their values.
  static Json::Value Settings(const eac::Settings& s) {
    Json::Value v(Json::objectValue);
    v["enabled"] = Pv(Json::Value(s.enabled.QXPOLV_Val), s.enabled);
    v["defaultDenyMode"] = Pv(Json::Value(s.defaultDenyMode.QXPOLV_Val), s.defaultDenyMode);
    v["testMode"] = Pv(Json::Value(s.testMode.QXPOLV_Val), s.testMode);
    v["moduleControl"] = Pv(Json::Value(s.moduleControl.QXPOLV_Val), s.moduleControl);
    v["whiteListRules"] = Pv(Rules(s.whiteListRules.QXPOLV_Val), s.whiteListRules);
    v["whiteListRulesCollection"] = Pv(Bytes(s.whiteListRulesCollection.QXPOLV_Val), s.whiteListRulesCollection);
    v["blockInterpretersWhenCliEmpty"] =
        Pv(Json::Value(s.blockInterpretersWhenCliEmpty.QXPOLV_Val), s.blockInterpretersWhenCliEmpty);
    v["useCache"] = Pv(Json::Value(s.useCache.QXPOLV_Val), s.useCache);
    v["trustToExpiredCertificateMetadata"] =
        Pv(Json::Value(s.trustToExpiredCertificateMetadata.QXPOLV_Val), s.trustToExpiredCertificateMetadata);
    v["applyRulesToExecutableFiles"] =
        Pv(Json::Value(s.applyRulesToExecutableFiles.QXPOLV_Val), s.applyRulesToExecutableFiles);
    v["applyRulesToScriptsAndMsiPackages"] =
        Pv(Json::Value(s.applyRulesToScriptsAndMsiPackages.QXPOLV_Val), s.applyRulesToScriptsAndMsiPackages);
    v["localRules"] = Pv(Rules(s.localRules.QXPOLV_Val), s.localRules);
    v["localRulesCollection"] = Pv(Bytes(s.localRulesCollection.QXPOLV_Val), s.localRulesCollection);
    v["strategy"] = Pv(Json::Value(s.strategy.QXPOLV_Val), s.strategy);
    v["denyLocalRulesChangeByUser"] =
        Pv(Json::Value(s.denyLocalRulesChangeByUser.QXPOLV_Val), s.denyLocalRulesChangeByUser);
    v["useTrustedInstaller"] = Pv(Json::Value(s.useTrustedInstaller.QXPOLV_Val), s.useTrustedInstaller);
    v["trustWindowsInstaller"] = Pv(Json::Value(s.trustWindowsInstaller.QXPOLV_Val), s.trustWindowsInstaller);
    v["trustBackgroundIntelligentTransferService"] = Pv(
        Json::Value(s.trustBackgroundIntelligentTransferService.QXPOLV_Val), s.trustBackgroundIntelligentTransferService);
    v["trustedPackagesRules"] = Pv(Rules(s.trustedPackagesRules.QXPOLV_Val), s.trustedPackagesRules);
    v["trustedPackagesRulesCollection"] =
        Pv(Bytes(s.trustedPackagesRulesCollection.QXPOLV_Val), s.trustedPackagesRulesCollection);
    // The message templates are a plain nested object: the container itself gets no policy
    // wrapper, only each template inside it.
    const eac::MessageTemplates& m = s.messageTemplates;
    Json::Value templates(Json::objectValue);
    templates["messageDeny"] = Pv(Text(m.messageDeny.QXPOLV_Val), m.messageDeny);
    templates["messageWarn"] = Pv(Text(m.messageWarn.QXPOLV_Val), m.messageWarn);
    templates["complainBody"] = Pv(Text(m.complainBody.QXPOLV_Val), m.complainBody);
    templates["complainRecipient"] = Pv(Text(m.complainRecipient.QXPOLV_Val), m.complainRecipient);
    templates["complainSubject"] = Pv(Text(m.complainSubject.QXPOLV_Val), m.complainSubject);
    v["messageTemplates"] = templates;
    v["enableExclusions"] = Pv(Json::Value(s.enableExclusions.QXPOLV_Val), s.enableExclusions);
    return v;
  }

 private:
  // Wraps a member's value in the policy-value object with its mandatory and lock flags; for
  // whiteListRules, whose QXPOLV_Mnd LargeSettings sets, this writes "QXPOLV_Mnd": true beside the
  // 500-rule array.
  template <typename P>
  static Json::Value Pv(Json::Value value, const P& policy) {
    Json::Value v(Json::objectValue);
    v["QXPOLV_Val"] = std::move(value);
    v["QXPOLV_Mnd"] = policy.QXPOLV_Mnd;
    v["QXPOLV_ValLck"] = policy.QXPOLV_ValLck;
    return v;
  }

  // Decodes one code point at a time with utf16_decode and re-encodes it as UTF-8, moving by
  // unit.length so a surrogate pair advances two units; four bytes is the longest UTF-8 sequence,
  // which sizes the buffer.
  static Json::Value Text(const qor::string16_t& text) {
    std::string utf8;
    const char16_t* at = text.data();
    const char16_t* const end = at + text.size();
    while (at < end) {
      const qor::text::decoded_t unit = qor::text::utf16_decode(at, end);
      char bytes[4];
      utf8.append(bytes, qor::text::utf8_encode(unit.code_point, bytes));
      at += unit.length;
    }
    return Json::Value(utf8);
  }

  // Encodes a blob as base64 with '=' padding, as the other dumps write blobs.
  static Json::Value Bytes(const qor::blob_t& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::size_t i = 0;
    // Whole three-byte groups first: the 12-byte sid from LargeSettings is four groups, giving 16
    // characters and no padding.
    for (; i + 3 <= bytes.size(); i += 3) {
      // Packs the three bytes into 24 bits; each 6-bit slice then indexes the alphabet, highest
      // slice first.
      const uint32_t g = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
      text += {alphabet[g >> 18], alphabet[(g >> 12) & 63], alphabet[(g >> 6) & 63], alphabet[g & 63]};
    }
    // One byte left gives two characters and "==", two bytes left give three characters and "=";
    // an empty blob writes an empty string.
    if (const std::size_t left = bytes.size() - i; left != 0) {
      const uint32_t g = uint32_t{bytes[i]} << 16 | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
      text += {alphabet[g >> 18], alphabet[(g >> 12) & 63], left == 2 ? alphabet[(g >> 6) & 63] : '=', '='};
    }
    return Json::Value(text);
  }

  // Writes every version field, including minor, revision, build and suffix that LargeSettings
  // leaves unset, so the object has the same keys as the generic dumps.
  static Json::Value Version(const eac::FileVersion& f) {
    Json::Value v(Json::objectValue);
    v["major"] = f.major;
    v["minor"] = f.minor;
    v["revision"] = f.revision;
    v["build"] = f.build;
    v["suffix"] = Text(f.suffix);
    v["rawValue"] = Text(f.rawValue);
    return v;
  }

  // Each use flag is written beside its value whatever the flag says; only useVendor is set in the
  // benchmark data.
  static Json::Value FileInfo(const eac::CriterionFileInfo& f) {
    Json::Value v(Json::objectValue);
    v["useFileName"] = f.useFileName;
    v["fileName"] = Text(f.fileName);
    v["useFileVersion"] = f.useFileVersion;
    v["fileVersion"] = Version(f.fileVersion);
    v["fileVersionOperation"] = f.fileVersionOperation;
    v["useProductName"] = f.useProductName;
    v["productName"] = Text(f.productName);
    v["useProductVersion"] = f.useProductVersion;
    v["productVersion"] = Version(f.productVersion);
    v["productVersionOperation"] = f.productVersionOperation;
    v["useVendor"] = f.useVendor;
    v["vendor"] = Text(f.vendor);
    v["useCertificateThumbprint"] = f.useCertificateThumbprint;
    v["certificateThumbprint"] = Text(f.certificateThumbprint);
    v["useCertificatePublicKey"] = f.useCertificatePublicKey;
    v["certificatePublicKey"] = Text(f.certificatePublicKey);
    v["useCertificateIssuer"] = f.useCertificateIssuer;
    v["certificateIssuer"] = Text(f.certificateIssuer);
    v["useCertificateSerial"] = f.useCertificateSerial;
    v["certificateSerial"] = Text(f.certificateSerial);
    v["useCertificateSubject"] = f.useCertificateSubject;
    v["certificateSubject"] = Text(f.certificateSubject);
    v["useYeltStatus"] = f.useYeltStatus;
    v["yeltStatus"] = f.yeltStatus;
    v["yeltStatusOperation"] = f.yeltStatusOperation;
    return v;
  }

  static Json::Value CriterionValue(const eac::Criterion& c) {
    Json::Value v(Json::objectValue);
    v["inclusionType"] = c.inclusionType;
    v["criterionType"] = c.criterionType;
    v["fileInfo"] = FileInfo(c.fileInfo);
    v["fullName"] = Text(c.fullName);
    v["fileHash"] = Text(c.fileHash);
    v["qxCategory"] = Text(c.qxCategory);
    v["storageType"] = c.storageType;
    v["sampleFilePath"] = Text(c.sampleFilePath);
    v["commandLineOperation"] = c.commandLineOperation;
    v["commandLine"] = Text(c.commandLine);
    v["criterionMask"] = c.criterionMask;
    v["applicationTypeOperation"] = c.applicationTypeOperation;
    v["applicationType"] = c.applicationType;
    return v;
  }

  // Starts from an empty array, so an empty list such as every rule's denyPrincipals is written as
  // [] rather than null.
  static Json::Value Principals(const qor::types::vector_t<eac::Principal>& principals) {
    Json::Value list(Json::arrayValue);
    for (const eac::Principal& p : principals) {
      Json::Value v(Json::objectValue);
      v["sid"] = Bytes(p.sid);
      v["login"] = Text(p.login);
      list.append(std::move(v));
    }
    return list;
  }

  // Builds the category inline with its criteria array; with the benchmark data each rule yields
  // three criterion objects.
  static Json::Value Rules(const qor::types::vector_t<eac::RuleWithCategory>& rules) {
    Json::Value list(Json::arrayValue);
    for (const eac::RuleWithCategory& r : rules) {
      Json::Value v(Json::objectValue);
      v["state"] = r.state;
      v["name"] = Text(r.name);
      v["description"] = Text(r.description);
      v["categoryUid"] = Text(r.categoryUid);
      v["isSystem"] = r.isSystem;
      v["treatAsTrustedUpdater"] = r.treatAsTrustedUpdater;
      v["forceInheritTrustedUpdater"] = r.forceInheritTrustedUpdater;
      v["isDeny"] = r.isDeny;
      v["allowPrincipals"] = Principals(r.allowPrincipals);
      v["denyPrincipals"] = Principals(r.denyPrincipals);
      Json::Value category(Json::objectValue);
      category["uid"] = Text(r.category.uid);
      category["name"] = Text(r.category.name);
      category["description"] = Text(r.category.description);
      Json::Value criteria(Json::arrayValue);
      for (const eac::Criterion& c : r.category.criteria) criteria.append(CriterionValue(c));
      category["criteria"] = std::move(criteria);
      v["category"] = std::move(category);
      list.append(std::move(v));
    }
    return list;
  }
};

std::string WriteDirectly(const eac::Settings& settings) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  builder["commentStyle"] = "None";
  return Json::writeString(builder, DirectBuilder::Settings(settings));
}

// Copies a string8_t's bytes into a std::string so the dumps can be compared with the direct text.
std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

// The host is declared first, so it is built before settings, whose initializer uses the host's
// allocator.
struct Fixture {
  test_schema::Host host;
  qor::any_struct_t settings = test_schema::Hold(host.allocator.get(), LargeSettings());
  // The cast holds only because settings was made from an eac::Settings by LargeSettings.
  const eac::Settings& typed() const { return *static_cast<const eac::Settings*>(settings.object()); }
};

// The three forms must agree, or the comparison means nothing.
bool SameDocument(Fixture& fixture) {
  // Writes the direct text once and compares both other forms with it byte for byte; the && stops
  // at the first mismatch, so ToJson runs only if the trace dump already matched.
  const std::string direct = WriteDirectly(fixture.typed());
  return Text(dremo_settings_compatibility::SettingsToJsonForTrace(fixture.host.services(), fixture.settings)) ==
             direct &&
         Text(meta::helpers::ToJson(fixture.host.services(), meta::helpers::ViewOf(fixture.settings))) == direct;
}

// Each benchmark builds its own fixture and checks agreement before the loop, so neither the setup
// nor the check is timed.
void BM_SettingsDump_TraceDump(benchmark::State& state) {
  Fixture fixture;
  // Returning at once leaves the loop unrun, so a disagreement yields a skipped benchmark instead
  // of a timing.
  if (!SameDocument(fixture)) return state.SkipWithError("the dumps differ");
  for (auto _ : state) {
    // Times the whole trace path: the dump guard, secret masking and the host's document services;
    // since SameDocument demands equal text, masking must leave this structure's document
    // unchanged or the benchmark is skipped.
    benchmark::DoNotOptimize(dremo_settings_compatibility::SettingsToJsonForTrace(fixture.host.services(), fixture.settings));
  }
}
BENCHMARK(BM_SettingsDump_TraceDump)->Unit(benchmark::kMillisecond);

// Times the generic conversion through the struct view alone, without the guard and masking of the
// trace dump.
void BM_SettingsDump_ToJson(benchmark::State& state) {
  Fixture fixture;
  if (!SameDocument(fixture)) return state.SkipWithError("the dumps differ");
  for (auto _ : state) {
    benchmark::DoNotOptimize(meta::helpers::ToJson(fixture.host.services(), meta::helpers::ViewOf(fixture.settings)));
  }
}
BENCHMARK(BM_SettingsDump_ToJson)->Unit(benchmark::kMillisecond);

// Builds the jsoncpp tree and writes it on every iteration, so the figure covers both building and
// writing, like the other two forms.
void BM_SettingsDump_JsoncppDirect(benchmark::State& state) {
  Fixture fixture;
  if (!SameDocument(fixture)) return state.SkipWithError("the dumps differ");
  for (auto _ : state) benchmark::DoNotOptimize(WriteDirectly(fixture.typed()));
}
BENCHMARK(BM_SettingsDump_JsoncppDirect)->Unit(benchmark::kMillisecond);

}  // namespace
