/*
 * Tests SettingsManager's operations over the fixture's host: how calls and results are traced at
 * level 700, how secrets in the general application settings are masked in those traces depending
 * on the manager type and a sensitive-data policy, how holders without a structure are refused,
 * which types refuse task operations, how statistics convert into a product record, and how the
 * manager takes and releases host services. The ManagerOperations fixture can offer a policy with
 * a chosen answer, extract the data part of traced records, and check that no secret form appears
 * in any record.
 */
#include "components/compatibility_layer/settings_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manager_fixture.h"
#include "qorhost/sensitive_data_policy.h"

namespace {

using dremo_settings_compatibility::SettingsManager;
using ApplicationSettings = dremo_settings_compatibility::orvo::ApplicationSettings::Settings;

constexpr uint32_t application_settings = 0xcbf6705b;
constexpr uint32_t file_av = 0xa33d34e0;
constexpr uint32_t task_envelope = 0x4ab9be17;
// Every manager trace starts with this prefix, then the method name and a closing bracket.
const std::string prefix = "[dremo_settings_compatibility::SettingsManager::";
const std::string application_struct =
    "struct = dremo_settings_compatibility__orvo__ApplicationSettings__Settings (0xcbf6705b); data = ";
const std::string hidden = "<sensitive data was hidden>";

// Secrets of the general application settings, and how a dump could show them: as text, or
// base64 for byte fields.
const std::string proxy_password = "proxy-secret";
const std::string syslog_password = "syslog-secret";
const std::u16string password_hash = u"hash-secret";
const std::vector<std::string> secret_forms = {proxy_password, "cHWpzNugv8AfixO1", syslog_password,
                                               "c3yqrH0pWTPgO7MwiI", "hash-secret"};

// Copies the text's characters into a blob, the form the byte fields take.
qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// Sets all three secrets; only the proxy password varies, so tests can also cover an empty one.
void FillSecrets(ApplicationSettings& settings, const std::string& proxy) {
  settings.proxy.userPassword.QXPOLV_Val = Bytes(proxy);
  settings.syslogReports.clientPKSPassword.QXPOLV_Val = Bytes(syslog_password);
  settings.passwordProtection.passwordHash.QXPOLV_Val = qor::string16_t(password_hash.c_str());
}

class ManagerOperations : public ManagerTest {
 protected:
  // With no answer the policy is left unoffered, so the manager finds no policy service; otherwise
  // it is set to answer with the given result and made available.
  void OfferPolicy(std::optional<qor::result_t> answer) {
    if (!answer) return;
    policy_->answer(*answer);
    host_.locator->provide(ISensitiveDataPolicy::iid, policy_.get());
  }

  // The data part of the last level-700 record of the method.
  std::string LastData(const std::string& method) {
    // Scans all level-700 records and keeps the text after "; data = " of the last one starting
    // with the method's head; nine is that separator's length, and an empty result means no such
    // record.
    std::string data;
    for (const std::string& text : host_.tracer->texts(700)) {
      const std::string head = prefix + method + "] ";
      const auto at = text.find("; data = ");
      if (text.rfind(head, 0) == 0 && at != std::string::npos) data = text.substr(at + 9);
    }
    return data;
  }

  void ExpectNoSecretTraced() {
    // Checks every record, at any level, against every secret form.
    for (const auto& record : host_.tracer->records())
      for (const std::string& secret : secret_forms) EXPECT_EQ(record.text.find(secret), std::string::npos) << record.text;
  }

  qorhost::Ref<qorhost::SensitiveDataPolicy> policy_ = qorhost::Ref<qorhost::SensitiveDataPolicy>::make();
};

TEST_F(ManagerOperations, ApplicationSettingsReadUnderTypeZeroShowOnlyWhatThePolicyAllows) {
  // Under type 0 the data is shown only when an offered policy answers ok, and the policy is asked
  // once; with no policy, access_denied or any other result it is hidden. Types 1 and 6 show it
  // without asking.
  const struct {
    uint32_t type;
    std::optional<qor::result_t> policy;
    bool shown;
    unsigned asked;
  } rows[] = {
      {0, std::nullopt, false, 0},
      {0, qor::results::ok, true, 1},
      {0, qor::results::access_denied, false, 1},
      {0, qor::make_result(1), false, 1},
      {1, std::nullopt, true, 0},
      {1, qor::results::access_denied, true, 0},
      {6, std::nullopt, true, 0},
  };
  // The fake converter fills the secrets into the structure it reads, so GetSettings results carry
  // them.
  fakes::log.fillRead = [](uint32_t, void* settings) {
    FillSecrets(*static_cast<ApplicationSettings*>(settings), proxy_password);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << row.type << ", policy " << (row.policy ? *row.policy : -1));
    // Each row starts with no policy service and a fresh policy, so call counts do not carry over.
    host_.locator->remove(ISensitiveDataPolicy::iid);
    policy_ = qorhost::Ref<qorhost::SensitiveDataPolicy>::make();
    OfferPolicy(row.policy);
    host_.tracer->clear();
    const qor::any_struct_t settings = Manager(row.type).GetSettings(application_settings, store_);
    const auto& read = *static_cast<const ApplicationSettings*>(settings.object());
    // Masking touches only the trace: the returned structure still holds the proxy secret.
    EXPECT_EQ(read.proxy.userPassword.QXPOLV_Val, Bytes(proxy_password)) << "the result is whole";
    const std::vector<std::string> texts = host_.tracer->texts(700);
    // The three records are the constructor's type trace, the call with its id, and the result
    // with its struct header.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], prefix + "GetSettings] id: 0xcbf6705b");
    EXPECT_EQ(texts[2].rfind(prefix + "GetSettings] " + application_struct, 0), 0u);
    const std::string data = LastData("GetSettings");
    if (row.shown) {
      EXPECT_EQ(data.front(), '{');
    } else {
      EXPECT_EQ(data, hidden);
    }
    EXPECT_EQ(policy_->calls(), row.asked);
    // A policy that was asked must have been asked with kind 1 and flags 0.
    if (row.asked != 0) {
      EXPECT_EQ(policy_->last_kind(), 1u);
      EXPECT_EQ(policy_->last_flags(), 0u);
    }
    // Even shown data must contain no secret form.
    ExpectNoSecretTraced();
  }
}

TEST_F(ManagerOperations, ThePolicyIsNotAskedWhileCallsAreNotTraced) {
  // The policy is offered and would allow, but with level 700 off the manager neither asks it nor
  // traces.
  OfferPolicy(qor::results::ok);
  host_.tracer->enable_level(700, false);
  Manager(0).GetSettings(application_settings, store_);
  EXPECT_EQ(policy_->calls(), 0u);
  EXPECT_TRUE(host_.tracer->records().empty());
}

TEST_F(ManagerOperations, OtherSettingsAreShownUnderTypeZero) {
  // File_av settings are shown under type 0 without asking the policy.
  Manager(0).GetSettings(file_av, store_);
  EXPECT_EQ(LastData("GetSettings").front(), '{');
  EXPECT_EQ(policy_->calls(), 0u);
}

TEST_F(ManagerOperations, UnderTypeOneTheProxyPasswordIsTracedAsOneByteWhileTheConverterGetsItWhole) {
  const struct {
    uint32_t type;
    std::string password;
    std::string traced;
  } rows[] = {
      // One byte 1 when set, 0 when empty (base64 "AQ==" and "AA=="); other types mask it.
      {1, proxy_password, "\"userPassword\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"AQ==\""},
      {1, "", "\"userPassword\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"AA==\""},
      {0, proxy_password, "\"userPassword\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"Kioq\""},
      {4, proxy_password, "\"userPassword\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"Kioq\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << row.type << ", password '" << row.password << "'");
    host_.tracer->clear();
    qor::any_struct_t settings = Hold(application_settings);
    FillSecrets(*static_cast<ApplicationSettings*>(settings.object()), row.password);
    Manager(row.type).ApplySettings(settings, store_);
    // The converter must receive the very structure passed in, with the password unmasked, while
    // only the trace is masked.
    ASSERT_EQ(fakes::log.applied, settings.object());
    EXPECT_EQ(static_cast<const ApplicationSettings*>(fakes::log.applied)->proxy.userPassword.QXPOLV_Val,
              Bytes(row.password));
    const std::string data = LastData("ApplySettings");
    EXPECT_NE(data.find(row.traced), std::string::npos);
    // The other two secrets show a fixed masked value under every type tried.
    EXPECT_NE(data.find("\"clientPKSPassword\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"Kioq\""), std::string::npos);
    EXPECT_NE(data.find("\"passwordHash\":{\"QXPOLV_Mnd\":false,\"QXPOLV_Val\":\"***\""), std::string::npos);
    ExpectNoSecretTraced();
  }
}

TEST_F(ManagerOperations, AdjustTracesMaskedInputAndResult) {
  fakes::log.fillRead = [](uint32_t, void* settings) {
    FillSecrets(*static_cast<ApplicationSettings*>(settings), proxy_password);
  };
  // Both the input and the read-back result carry secrets, so both of adjust's traces must mask
  // them.
  qor::any_struct_t settings = Hold(application_settings);
  FillSecrets(*static_cast<ApplicationSettings*>(settings.object()), proxy_password);
  const qor::any_struct_t adjusted = Manager(0).AdjustSettingsToLevel(settings, store_);
  const std::vector<std::string> texts = host_.tracer->texts(700);
  ASSERT_EQ(texts.size(), 3u);
  for (uint32_t i : {1u, 2u}) {
    // The second and third records are the input and the result, each with the struct header and
    // JSON data.
    EXPECT_EQ(texts[i].rfind(prefix + "AdjustSettingsToLevel] " + application_struct + "{", 0), 0u) << texts[i];
  }
  ExpectNoSecretTraced();
}

TEST_F(ManagerOperations, HoldersWithoutStructureAreRefusedBeforeAnyTraceOrConverter) {
  // A holder that keeps its descriptor but has had its structure destroyed.
  const auto descriptor_only = [&] {
    qor::any_struct_t holder = Hold(file_av);
    holder.destroy_object();
    return holder;
  };
  SettingsManager manager = Manager(1);
  host_.tracer->clear();
  // An empty holder and a structure-less holder are refused with invalid_argument before any trace
  // or converter call.
  const Outcome outcomes[] = {
      RunOperation([&] { manager.ApplySettings(qor::any_struct_t(), store_); }),
      RunOperation([&] { manager.ApplySettings(descriptor_only(), store_); }),
      RunOperation([&] { manager.AdjustSettingsToLevel(descriptor_only(), store_); }),
  };
  for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.result, qor::results::invalid_argument);
  EXPECT_TRUE(host_.tracer->records().empty());
  EXPECT_TRUE(fakes::log.calls.empty());

  // With level 700 off, adjusting an empty holder reports an unsupported id 0 instead of
  // invalid_argument.
  host_.tracer->enable_level(700, false);
  EXPECT_EQ(RunOperation([&] { manager.AdjustSettingsToLevel(qor::any_struct_t(), store_); }).message,
            u"Unsupported settings id: 0x0");
}

TEST_F(ManagerOperations, OperationsTraceTheirCallAndResult) {
  SettingsManager manager = Manager(2);
  manager.GetSettings(file_av, store_);
  manager.ApplySettings(Hold(file_av), store_);
  const std::string file_av_struct = "struct = dremo_settings_compatibility__orvo__FileAv__Settings (0xa33d34e0); data = {";
  const std::vector<std::string> texts = host_.tracer->texts(700);
  // Four records: construction, the get call and its result, and the apply result; apply traces no
  // separate call record.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], prefix + "SettingsManager] type = 2");
  EXPECT_EQ(texts[1], prefix + "GetSettings] id: 0xa33d34e0");
  EXPECT_EQ(texts[2].rfind(prefix + "GetSettings] " + file_av_struct, 0), 0u) << texts[2];
  EXPECT_EQ(texts[3].rfind(prefix + "ApplySettings] " + file_av_struct, 0), 0u) << texts[3];

  host_.tracer->clear();
  // An unbound id fails at dispatch with a message naming it.
  EXPECT_EQ(RunOperation([&] { manager.GetSettings(0x10be7501, store_); }).message,
            u"Unsupported settings id: 0x10be7501");
  EXPECT_EQ(host_.tracer->texts(700), std::vector<std::string>{prefix + "GetSettings] id: 0x10be7501"})
      << "no result trace after a failed dispatch";
}

TEST_F(ManagerOperations, TypesWithoutTaskListsRefuseTaskOperations) {
  const dremo_settings_compatibility::DisplayNameFunction no_name;
  const dremo_settings_compatibility::ProfileInfo profile;
  for (const uint32_t type : {0u, 1u, 4u, 5u, 9u}) {
    SCOPED_TRACE(type);
    SettingsManager manager = Manager(type);
    host_.tracer->clear();
    // GetTaskSettings traces its call with the id and then fails as not implemented.
    EXPECT_EQ(RunOperation([&] { manager.GetTaskSettings(file_av, store_, profile, no_name); }).message,
              u"SettingsManager::GetTaskSettings: Not implemented");
    EXPECT_EQ(host_.tracer->texts(700), std::vector<std::string>{prefix + "GetTaskSettings] id: 0xa33d34e0"});
    // The envelope check comes first.
    EXPECT_EQ(RunOperation([&] { manager.ApplyTaskSettings(Hold(task_envelope), store_); }).message,
              u"SettingsManager::ApplyTaskSettings: Not implemented");
    // A holder other than the envelope fails at a different check, identified by the line it
    // reports.
    EXPECT_EQ(RunOperation([&] { manager.ApplyTaskSettings(Hold(file_av), store_); }).line, 396);
  }
}

TEST_F(ManagerOperations, StatisticsConversionWritesTheProductRecordOfTheHeldKind) {
  // Holds an integrity-check statistics structure whose fields the type-3 manager copies into the
  // product record.
  qor::any_struct_t statistics = Hold(0x1ccb05b2);
  auto& check = *static_cast<dremo_settings_compatibility::orvo::Statistics::IntegrityCheck*>(statistics.object());
  check.lastResult = 0x80000041;
  check.percentCompleted = 40;
  // The start is 90 units of 10'000'000 past the base 116444736000000000, and the record expects
  // 90, so the conversion subtracts that base and divides by 10'000'000.
  check.timeStart = 116444736000000000 + 90 * 10'000'000;
  check.scannedFiles = 12;
  check.invalidFiles = 3;
  cStructB8541968 record;
  Manager(3).ConvertStatistics(statistics, record);
  EXPECT_EQ(record.m_lastResult, 0x80000041u);
  EXPECT_EQ(record.m_percentCompleted, 40u);
  EXPECT_EQ(record.m_timeStart, 90u);
  EXPECT_EQ(record.m_scannedFiles, 12u);
  EXPECT_EQ(record.m_invalidFiles, 3u);

  // An empty holder has no common part to write.
  cStructB8541968 untouched;
  EXPECT_THROW(Manager(3).ConvertStatistics(qor::any_struct_t(), untouched), qor::exception);
  // The failed conversion leaves the record as it was, with lastResult still 0.
  EXPECT_EQ(untouched.m_lastResult, 0u);
}

// A host service that notes its name in a shared log each time a reference to it is released.
// It lives on the test's stack, so its count never frees it.
template <typename Interface>
class NotedService : public Interface {
 public:
  NotedService(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}

  uint32_t QOR_CALL AddRef() override { return ++references_; }
  // Release logs every call, even ones that leave references above zero, so the log shows the
  // order of releases.
  uint32_t QOR_CALL Release() override {
    log_.push_back(name_);
    return --references_;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    // Answers for iid 0 and its own interface only, adding a reference for the pointer it hands
    // out.
    if (iid != 0 && iid != Interface::iid) return qor::results::no_interface;
    AddRef();
    *out = this;
    return qor::results::ok;
  }

 private:
  const char* name_;
  std::vector<std::string>& log_;
  // Starts at 1 for the reference the test itself holds.
  uint32_t references_ = 1;
};

class NotedTracer final : public NotedService<qor::ITracer> {
 public:
  using NotedService::NotedService;
  // Answers false_, so no record is allocated through this tracer.
  qor::result_t QOR_CALL AllocateRecord(int32_t, qor::trace_record_t*, uint32_t) override {
    return qor::results::false_;
  }
  void QOR_CALL SubmitRecord(char*, uint32_t) override {}
};

class NotedPolicy final : public NotedService<ISensitiveDataPolicy> {
 public:
  using NotedService::NotedService;
  qor::result_t QOR_CALL CheckAccess(uint32_t, uint32_t) override { return qor::results::ok; }
};

// Answers the noted tracer and policy; the host answers every other service.
class NotedLocator final : public NotedService<qor::IServiceLocator> {
 public:
  NotedLocator(std::vector<std::string>& log, qor::IServiceLocator* host, qor::ITracer* tracer,
               ISensitiveDataPolicy* policy)
      : NotedService("locator", log), host_(host), tracer_(tracer), policy_(policy) {}

  qor::result_t QOR_CALL GetInterface(uint32_t iid, uint32_t serviceKey, void** out) override {
    if (iid == qor::ITracer::iid) return tracer_->QueryInterface(iid, out);
    if (iid == ISensitiveDataPolicy::iid) return policy_->QueryInterface(iid, out);
    return host_->GetInterface(iid, serviceKey, out);
  }

 private:
  qor::IServiceLocator* host_;
  qor::ITracer* tracer_;
  ISensitiveDataPolicy* policy_;
};

TEST_F(ManagerOperations, ConstructionNeedsATracerAndDestructionReleasesPolicyTracerAndLocatorInThatOrder) {
  std::vector<std::string> released;
  NotedTracer tracer("tracer", released);
  NotedPolicy policy("policy", released);
  NotedLocator locator(released, host_.services(), &tracer, &policy);
  {
    // Type 9 with the recording routes; clearing the log after construction keeps only the
    // releases made by destruction.
    const SettingsManager manager(&locator, dremo_settings_compatibility::SettingsType(9),
                                  dremo_settings_compatibility::SettingsDispatch<fakes::RecordingConverterFor>::routes);
    released.clear();
  }
  // Destruction releases policy, tracer and locator once each, in that order.
  EXPECT_EQ(released, (std::vector<std::string>{"policy", "tracer", "locator"}));

  OfferPolicy(qor::results::ok);
  {
    SettingsManager manager = Manager(9);
    EXPECT_EQ(policy_->references(), 3u) << "the test, the locator and the manager";
  }
  EXPECT_EQ(policy_->references(), 2u);
  // Without a tracer, constructing even a type-0 manager throws GetInterfaceException.
  host_.locator->remove(qor::ITracer::iid);
  EXPECT_THROW(Manager(0), qor::GetInterfaceException);
}

}  // namespace
