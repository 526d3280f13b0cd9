#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "legacy_settings_facade.h"
#include "policy_secrets.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/ref_counted.h"
#include "qorhost/tracer.h"
#include "single_allocation_failure.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace dremo_settings_compatibility;
using qorhost::Ref;

// Stored policies with a secret of each kind that a read decrypts, read and saved with one
// allocation of the process failed at a time.
class PolicySecretsWithOneFailedAllocation : public ProductStructuresTest {
 protected:
  PolicySecretsWithOneFailedAllocation() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(ISensitiveDataCrypto::iid, crypto_.get());
    // A policy save switches on the product's container profiles.
    tm_.add(tollenhost::ProfileBuilder("Protection", "protection"));
    policy_secrets::AddProfiles(tm_, dependents_);
    policy_secrets::StorePolicies(locator_.get(), tm_, dependents_);
    stored_ = tm_.contents();
  }

  std::vector<std::string> StoredSecrets(const char* profileType) {
    return policy_secrets::StoredSecrets(locator_.get(), tm_, crypto_.get(), profileType);
  }

  // Runs `action` on a policy facade made before, with the allocation `point` failing;
  // `judge` sees the result (std::bad_alloc counts as out of memory) after the failure is
  // disarmed. Answers whether the run still reached the point.
  bool RunWithFailedAllocation(uint64_t point, const std::function<void(LegacySettingsFacade&)>& action,
                               const std::function<void(qor::result_t)>& judge) {
    tm_.restore(stored_);
    LegacySettingsFacade facade(locator_.get(), SettingsType{1}, dependents_, &tm_, std::nullopt, std::nullopt, false,
                                LegacySettingsFacade::no_level);
    qor::result_t answer = qor::results::ok;
    test_support::FailAllocation(point);
    try {
      action(facade);
    } catch (const std::bad_alloc&) {
      answer = qor::results::out_of_memory;
    } catch (const qor::exception& e) {
      answer = e.result();
    } catch (...) {
      answer = qor::results::unexpected;
    }
    const bool reached = test_support::AllocationFailed();
    test_support::FailAllocation(0);
    judge(answer);
    return reached;
  }

  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::SensitiveDataCrypto> crypto_ = Ref<qorhost::SensitiveDataCrypto>::make();
  tollenhost::TaskManager tm_;
  DependentProfiles dependents_;
  tollenhost::TaskManager::Contents stored_;
};

// A read fails with out of memory or answers every secret whole, never one emptied; a save of
// another member after the read fails or succeeds, and each stored secret still decrypts to
// what it was.
TEST_F(PolicySecretsWithOneFailedAllocation, EveryPointFailsWithOutOfMemoryOrKeepsEverySecretWhole) {
  for (const policy_secrets::Profile& profile : policy_secrets::profiles) {
    SCOPED_TRACE(profile.name);
    const std::vector<std::string> plain = policy_secrets::PlainSecrets(profile.name);
    const cTmProfileInfo* read = nullptr;
    const auto readSecrets = [&](LegacySettingsFacade& facade) { read = &facade[profile.name]; };
    const auto changeAndSave = [&](LegacySettingsFacade& facade) {
      cTmProfileInfo& record = facade.GetProfileForWrite(profile.name);
      record.m_settings.m_enabled = record.m_settings.m_enabled == 0 ? 1 : 0;
      facade.SaveChanges();
    };
    unsigned readFailures = 0;
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 5000; ++point) {
      SCOPED_TRACE("allocation " + std::to_string(point) + " failed");
      read = nullptr;
      completed = !RunWithFailedAllocation(point, readSecrets, [&](qor::result_t answer) {
        if (qor::succeeded(answer)) {
          ASSERT_NE(read, nullptr);
          EXPECT_EQ(policy_secrets::Secrets(read->m_settings), plain);
          return;
        }
        ++readFailures;
        EXPECT_EQ(answer, qor::results::out_of_memory);
      });
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(readFailures, 0u);

    completed = false;
    for (uint64_t point = 1; !completed && point < 5000; ++point) {
      SCOPED_TRACE("allocation " + std::to_string(point) + " failed in the save");
      completed = !RunWithFailedAllocation(point, changeAndSave, [&](qor::result_t answer) {
        EXPECT_TRUE(qor::succeeded(answer) || answer == qor::results::out_of_memory) << std::hex << answer;
        EXPECT_EQ(StoredSecrets(profile.type), plain);
      });
    }
    EXPECT_TRUE(completed);
  }
}

}  // namespace
