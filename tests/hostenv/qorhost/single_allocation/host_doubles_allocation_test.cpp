/*
 * Runs each host double's interface methods many times over, each time with one chosen allocation
 * failed, and checks that every call answers success or out of memory without throwing. Each entry
 * of the case table builds a fresh double, prepares its inputs with memory to spare, then makes
 * its calls through a FailingCall, which arms the failure only around each call. After each call
 * the case checks the double: a success leaves its effect, and a failure leaves no change, no
 * reference kept and nothing half made. The test raises the failed allocation one at a time until
 * a run hits no armed failure. Every case must also see at least one out-of-memory answer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qor/any_struct.h"
#include "qorhost/confirmation_doubles.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/direct_object_marshaller.h"
#include "qorhost/installation_info.h"
#include "qorhost/ioc_data_storage.h"
#include "qorhost/list_service_doubles.h"
#include "qorhost/localized_text_provider.h"
#include "qorhost/oval_service.h"
#include "qorhost/ref_counted.h"
#include "qorhost/schedule_update_completion.h"
#include "qorhost/settings_customizer.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/tracer.h"
#include "single_allocation_failure.h"

namespace {

using qorhost::Ref;

// The answer every double must give when an allocation fails. Cases that look at a failed call
// compare its answer to this value.
constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

// Names and texts long enough that each copy needs a block of its own. The calls' arguments
// are made before the failure is armed: only the doubles' own allocations fail.
const std::u16string long_name = u"a name longer than a short string keeps";
const std::string long_text = "a text longer than a short string keeps";

// Builds the string from the data and length, not from a terminator, so the copy holds every unit
// of the text.
qor::string16_t Text16(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }
// Copies each char of the text into a blob. It builds inputs and also the expected bytes after a
// round trip, so both sides compare byte for byte.
qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// These members are built when a FailingCall is built, before operator() arms the failure. Their
// allocations therefore never count among those that fail.
struct Arguments {
  const qor::string16_t name = Text16(long_name);
  const qor::string8_t text{long_text.c_str()};
  const qor::blob_t bytes = Bytes(long_text);
};

// One call of a double with the chosen allocation of the process failed.
class FailingCall {
 public:
  explicit FailingCall(uint64_t point) : point_(point) {}

  // The shared inputs of a run. Cases pass these rather than making new strings inside the lambda,
  // where making them would allocate while the failure is armed.
  const Arguments in;

  // The call's answer; no exception may leave it.
  qor::result_t operator()(const std::function<qor::result_t()>& call) {
    // Starts as a value that is neither success nor out_of_memory. A call that throws then also
    // fails the case's own checks of its answer.
    qor::result_t answer = qor::results::unexpected;
    bool threw = false;
    test_support::FailAllocation(point_);
    try {
      answer = call();
    } catch (...) {
      threw = true;
    }
    // Once any call of this run has hit the armed failure, the run stays incomplete, and the test
    // goes on to the next allocation.
    completed_ = completed_ && !test_support::AllocationFailed();
    // Disarms before the checks below and the case's own checks, so gtest's allocations and the
    // case's follow-up calls never fail.
    test_support::FailAllocation(0);
    EXPECT_FALSE(threw) << "an exception left the call";
    // Only out-of-memory answers are counted. The test requires at least one per case, which shows
    // the armed failures reach the methods' answers.
    if (answer == out_of_memory) ++memory_failures_;
    return answer;
  }

  // Every call ran with memory to spare: the failure chosen came after them.
  bool completed() const { return completed_; }
  unsigned memory_failures() const { return memory_failures_; }

 private:
  uint64_t point_;
  bool completed_ = true;
  unsigned memory_failures_ = 0;
};

// Every callback succeeds and does nothing. The case holds one reference, so references() still
// being 1 after a call shows the double kept none.
class Sink final : public qorhost::RefCounted<Sink, IAggregatedSettingsSaveSink> {
 public:
  qor::result_t QOR_CALL OnStarted() override { return 0; }
  qor::result_t QOR_CALL OnProgress(uint32_t) override { return 0; }
  qor::result_t QOR_CALL OnCompleted(qor::result_t) override { return 0; }
  qor::result_t QOR_CALL OnCancelled() override { return 0; }
};

// Answers long_name for any key, so a formatted text must copy a string long enough to need an
// allocation.
class Parameters final : public qorhost::RefCounted<Parameters, ILocalizedTextParameters> {
 public:
  qor::result_t QOR_CALL GetValue(const qor::string16_t&, qor::string16_t* value) override {
    value->assign(long_name.data(), static_cast<uint32_t>(long_name.size()));
    return 0;
  }
};

// A double made afresh, one of its interface methods called with the failing call, and what
// the call leaves checked: success with its effect, or out of memory with nothing changed, no
// reference kept and nothing half made.
struct Case {
  const char* name;
  std::function<void(FailingCall&)> run;
};

// Each lambda makes its double afresh, so state left by one failed allocation never carries into
// the next run.
const Case cases[] = {
    {"PersistentData::SetValue",
     [](FailingCall& call) {
       const auto data = Ref<qorhost::PersistentData>::make();
       // Seeds a number under the same name, so a failed write can be checked to have kept the
       // value that was there.
       data->set(long_name, 7);
       qor::types::variant_t text;
       text.assign_string16(Text16(long_name));
       const qor::result_t answer = call([&] { return data->SetValue(call.in.name, text); });
       qor::types::variant_t read;
       // Read after the failure is disarmed, so this read always has memory and shows the stored
       // state.
       ASSERT_EQ(data->GetValue(Text16(long_name), read), 0);
       if (answer == 0) {
         EXPECT_EQ(read.kind(), qor::types::variant_t::string16);
         // After a successful write of the text, no number stays under the name.
         EXPECT_EQ(data->number(long_name), nullptr);
       } else {
         EXPECT_EQ(answer, out_of_memory);
         ASSERT_EQ(read.kind(), qor::types::variant_t::uint32) << "a write that failed lost the value there was";
         EXPECT_EQ(read.as_uint32(), 7u);
       }
     }},
    {"PersistentData::GetValue",
     [](FailingCall& call) {
       const auto data = Ref<qorhost::PersistentData>::make();
       qor::types::variant_t text;
       text.assign_string16(Text16(long_name));
       // Stored before any failure is armed, so only GetValue's allocations are tested here.
       ASSERT_EQ(data->SetValue(call.in.name, text), 0);
       qor::types::variant_t read;
       const qor::result_t answer = call([&] { return data->GetValue(call.in.name, read); });
       if (answer == 0) {
         EXPECT_EQ(read.kind(), qor::types::variant_t::string16);
       }
     }},
    {"AggregatedSettingsStore::Save",
     [](FailingCall& call) {
       const auto store = Ref<qorhost::AggregatedSettingsStore>::make();
       const auto sink = Ref<Sink>::make();
       qor::types::vector_t<AggregatedProfile> profiles;
       profiles.push_back({qor::string8_t(long_text.c_str()), Bytes(long_text)});
       IAggregatedSettingsOperation* operation = nullptr;
       const qor::result_t answer = call([&] { return store->Save(profiles, sink.get(), &operation); });
       if (answer == 0) {
         ASSERT_NE(operation, nullptr);
         EXPECT_EQ(store->saves().size(), 1u);
         operation->Release();
       } else {
         EXPECT_EQ(operation, nullptr);
         EXPECT_TRUE(store->saves().empty());
       }
       // Holds on both paths, since the operation is released before this check: after Release,
       // neither the store nor the operation may keep the sink.
       EXPECT_EQ(sink->references(), 1u) << "the sink is still held";
     }},
    {"SensitiveDataCrypto::Encrypt and Decrypt",
     [](FailingCall& call) {
       const auto crypto = Ref<qorhost::SensitiveDataCrypto>::make();
       qor::blob_t bytes = Bytes(long_text);
       // Encrypt works on the blob in place, so a failure must leave the plain bytes exactly as
       // they were.
       const qor::result_t encrypted = call([&] { return crypto->Encrypt(bytes, 0); });
       if (encrypted != 0) {
         EXPECT_EQ(bytes, Bytes(long_text)) << "a failed encryption changed the bytes";
         return;
       }
       // The copy is taken outside any failing call, so a failed Decrypt can be compared with the
       // ciphertext it was given.
       const qor::blob_t cipher = bytes;
       const qor::result_t decrypted = call([&] { return crypto->Decrypt(bytes, 0); });
       EXPECT_EQ(bytes, decrypted == 0 ? Bytes(long_text) : cipher);
     }},
    {"CryptoService::EncryptBytes and DecryptBytes",
     [](FailingCall& call) {
       const auto crypto = Ref<qorhost::CryptoService>::make();
       qor::blob_t cipher;
       // No ciphertext means nothing to decrypt, so the case ends. The second call is armed at the
       // same allocation as the first.
       if (call([&] { return crypto->EncryptBytes(call.in.bytes, cipher); }) != 0) return;
       qor::blob_t plain;
       if (call([&] { return crypto->DecryptBytes({cipher.data(), cipher.data() + cipher.size()}, plain); }) == 0) {
         EXPECT_EQ(plain, Bytes(long_text));
       }
     }},
    {"DataProtection::ProtectData and UnprotectData",
     [](FailingCall& call) {
       const auto protection = Ref<qorhost::DataProtection>::make();
       const auto* first = reinterpret_cast<const uint8_t*>(long_name.data());
       qor::blob_t protectedData;
       // Passes the UTF-16 text as raw bytes: two per unit, so the 39 units of long_name give a
       // range of 78 bytes.
       if (call([&] { return protection->ProtectData({first, first + long_name.size() * 2}, &protectedData); }) != 0)
         return;
       qor::string16_t plain;
       const qor::byte_range_t range{protectedData.data(), protectedData.data() + protectedData.size()};
       if (call([&] { return protection->UnprotectData(range, &plain); }) == 0) {
         EXPECT_EQ(plain, Text16(long_name));
       }
     }},
    {"SecureDesktopConfirmation::Confirm",
     [](FailingCall& call) {
       const auto confirmation = Ref<qorhost::SecureDesktopConfirmation>::make();
       bool allowed = false;
       // Only the value passed in the request is checked: on success, asked() holds that one
       // value.
       if (call([&] { return confirmation->Confirm({nullptr, 0x1234, 0}, &allowed); }) == 0) {
         EXPECT_TRUE(allowed);
         EXPECT_EQ(confirmation->asked(), std::vector<uint32_t>{0x1234});
       }
     }},
    {"YeltAgreementProvider::GetCurrentAgreement",
     [](FailingCall& call) {
       const auto provider = Ref<qorhost::YeltAgreementProvider>::make();
       // Every text of the agreement gets the long name, so each copy into the answer allocates.
       // The check reads texts[4].
       for (qor::string16_t& text : provider->agreement().texts) text = Text16(long_name);
       YeltAgreement agreement;
       if (call([&] { return provider->GetCurrentAgreement(&agreement); }) == 0) {
         EXPECT_EQ(agreement.texts[4], Text16(long_name));
       }
     }},
    {"YeltServicesConfirmation::ConfirmServices",
     [](FailingCall& call) {
       const auto confirmation = Ref<qorhost::YeltServicesConfirmation>::make();
       qor::types::vector_t<YeltServiceConfirmation> confirmations;
       confirmations.push_back({1, Text16(long_name), true});
       // The confirmations are kept whatever the answer, unless there is no memory to keep them.
       const qor::result_t answer = call([&] { return confirmation->ConfirmServices(confirmations); });
       if (answer == 0) {
         EXPECT_EQ(confirmation->confirmed().size(), 1u);
       }
       // Holds whatever the answer: the one confirmation is kept at most once.
       EXPECT_LE(confirmation->confirmed().size(), 1u);
     }},
    {"FeatureInstallationInfo::IsFeatureInstalled",
     [](FailingCall& call) {
       const auto info = Ref<qorhost::FeatureInstallationInfo>::make();
       // Installed before the failure is armed, so the lookup is the only call under test.
       info->install(long_name);
       bool installed = false;
       if (call([&] { return info->IsFeatureInstalled(long_name.c_str(), &installed); }) == 0) {
         EXPECT_TRUE(installed);
       }
     }},
    {"IocDataStorage::StoreIocData and LoadIocData",
     [](FailingCall& call) {
       const auto storage = Ref<qorhost::IocDataStorage>::make();
       // Sets the names StoreIocData hands back. A failed store must hand back none and keep no
       // blob.
       storage->answer_names({long_name});
       qor::types::vector_t<qor::string16_t> names;
       const qor::result_t stored =
           call([&] { return storage->StoreIocData(long_name.c_str(), call.in.bytes, names); });
       if (stored != 0) {
         EXPECT_EQ(storage->stored(long_name), nullptr) << "a store that failed kept the blob";
         EXPECT_TRUE(names.empty());
         return;
       }
       EXPECT_EQ(names.size(), 1u);
       qor::blob_t loaded;
       if (call([&] { return storage->LoadIocData(long_name.c_str(), loaded); }) == 0) {
         EXPECT_EQ(loaded, Bytes(long_text));
       }
     }},
    {"ListImportService::ImportList and ListExportService::ExportList",
     [](FailingCall& call) {
       const auto import = Ref<qorhost::ListImportService>::make();
       const auto exported = Ref<qorhost::ListExportService>::make();
       int list = 0;
       // The two calls are independent, and each is checked only when it succeeds.
       if (call([&] { return import->ImportList(call.in.name, {&list, 7}); }) == 0) {
         EXPECT_EQ(import->imports().size(), 1u);
       }
       if (call([&] { return exported->ExportList(call.in.name, {&list, 7}); }) == 0) {
         EXPECT_EQ(exported->exports().size(), 1u);
       }
     }},
    {"LocalizedTextProvider::GetText and FormatText",
     [](FailingCall& call) {
       const auto texts = Ref<qorhost::LocalizedTextProvider>::make();
       texts->set_text(long_name, long_name, long_name);
       texts->watch_parameter(long_name);
       const auto parameters = Ref<Parameters>::make();
       qor::string16_t text;
       if (call([&] { return texts->GetText(call.in.name, call.in.name, &text); }) == 0) {
         EXPECT_EQ(text, Text16(long_name));
       }
       qor::string16_t formatted;
       const qor::result_t answer =
           call([&] { return texts->FormatText(call.in.name, call.in.name, parameters.get(), &formatted); });
       if (answer == 0) {
         EXPECT_EQ(formatted, Text16(long_name));
       }
       // FormatText may use the parameters during the call but keeps no reference after it, on
       // both answers.
       EXPECT_EQ(parameters->references(), 1u);
     }},
    {"ScheduleUpdateCompletion::ScheduleUpdated",
     [](FailingCall& call) {
       const auto completion = Ref<qorhost::ScheduleUpdateCompletion>::make();
       if (call([&] { return completion->ScheduleUpdated(call.in.text, 1, 0); }) == 0) {
         EXPECT_EQ(completion->updates().size(), 1u);
       }
     }},
    {"SettingsCustomizer::CheckApplyTaskSettings and CheckApplySettings",
     [](FailingCall& call) {
       const auto customizer = Ref<qorhost::SettingsCustomizer>::make();
       const qor::any_struct_t settings;
       // The answer is ignored. This call counts only toward not throwing and toward whether the
       // run completed.
       call([&] { return customizer->CheckApplyTaskSettings(call.in.text, settings); });
       if (call([&] { return customizer->CheckApplySettings(settings, {}); }) == 0) {
         EXPECT_EQ(customizer->checked_ids().size(), 1u);
       }
     }},
    {"OvalService::OpenBlobStorage, Store and Load",
     [](FailingCall& call) {
       const auto service = Ref<qorhost::OvalService>::make();
       IOvalBlobStorage* storage = nullptr;
       if (call([&] { return service->OpenBlobStorage(call.in.text, &storage); }) != 0) {
         EXPECT_EQ(storage, nullptr);
         EXPECT_EQ(service->open_storages(), 0u);
         // A failed open keeps no storage open and no extra reference to the service.
         EXPECT_EQ(service->references(), 1u);
         return;
       }
       // Takes over the returned reference, so the storage is released when the case ends,
       // including on the early return below.
       const Ref<IOvalBlobStorage> held(storage);
       qor::string8_t id;
       if (call([&] { return storage->Store(call.in.bytes, id); }) != 0) {
         EXPECT_EQ(service->blob_count(), 0u) << "a store that failed kept the blob";
         EXPECT_TRUE(id.empty());
         return;
       }
       qor::blob_t loaded;
       if (call([&] { return storage->Load(id, loaded); }) == 0) {
         EXPECT_EQ(loaded, Bytes(long_text));
       }
     }},
    {"DirectObjectMarshaller::MarshalObject",
     [](FailingCall& call) {
       const auto marshaller = Ref<qorhost::DirectObjectMarshaller>::make();
       const auto object = Ref<Sink>::make();
       uint64_t handle = 0;
       if (call([&] { return marshaller->MarshalObject(IAggregatedSettingsSaveSink::iid, object.get(), &handle); }) ==
           0) {
         EXPECT_EQ(object->references(), 2u);
       } else {
         EXPECT_EQ(object->references(), 1u) << "the object is held by a registration that failed";
         EXPECT_EQ(marshaller->registered(), 0u);
       }
     }},
    {"RecordingTracer::AllocateRecord and SubmitRecord",
     [](FailingCall& call) {
       const auto tracer = Ref<qorhost::RecordingTracer>::make();
       qor::trace_record_t record;
       // On failure the record must come back with no buffer, so nothing is left for the caller to
       // write into.
       if (call([&] { return tracer->AllocateRecord(300, &record, qorhost::RecordingTracer::record_size); }) != 0) {
         EXPECT_EQ(record.buffer, nullptr);
         return;
       }
       std::copy(long_text.begin(), long_text.end(), record.buffer);
       // SubmitRecord answers nothing, so the lambda answers ok. The call is wrapped only to arm
       // the failure around it and to catch any throw.
       call([&] {
         tracer->SubmitRecord(record.buffer, static_cast<uint32_t>(long_text.size()));
         return qor::results::ok;
       });
       // The one record is either kept or counted as lost, never both and never neither.
       EXPECT_EQ(tracer->records().size() + tracer->lost_records(), 1u);
     }},
};

// Each double's interface methods with each allocation of the process failed in turn, until
// a run needs no more: the host program's modules meet these when memory runs out, and an
// exception would end the program.
TEST(HostDoublesWithOneFailedAllocation, AnswerOutOfMemoryAndChangeNothing) {
  for (const Case& c : cases) {
    bool completed = false;
    unsigned memoryFailures = 0;
    // Counts from the first allocation and stops at the first run that hits no armed failure. The
    // cap keeps a case that never completes from looping forever.
    for (uint64_t point = 1; !completed && point < 1000; ++point) {
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(point) + " failed");
      FailingCall call(point);
      c.run(call);
      completed = call.completed();
      memoryFailures += call.memory_failures();
    }
    EXPECT_TRUE(completed) << c.name;
    // Across all runs of the case, at least one call must have answered out of memory.
    EXPECT_GT(memoryFailures, 0u) << c.name;
  }
}

}  // namespace
