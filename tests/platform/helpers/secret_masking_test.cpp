/*
 * Tests that dumps meant for tracing replace secret fields with a marker, while ordinary dumps and
 * the source records keep them. The fixture fills a Vault with secret-bearing accounts in a nested
 * record, a list, a held structure and a list of held structures, plus a task run-as entry. Each
 * test dumps it through the trace helpers and scans both the output and every record the host
 * tracer captured for the known secret texts. The cases cover texts, bytes, policy values, lists
 * with empty entries, a task envelope, records without secrets, and an allocation failing at each
 * point of the masking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "helpers/qor_struct_to_json.h"
#include "helpers/settings_trace_dump.h"
#include "hostenv/win32_controls.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

using dremo_settings_compatibility::SettingsToJsonForTrace;
using dremo_settings_compatibility::orvo::DumpTest::Account;
using dremo_settings_compatibility::orvo::DumpTest::Vault;

// Copies the 8-bit text into a std::string for comparing and searching.
std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

// The secrets as the dump would show them: texts as they are, bytes in base64.
const std::vector<std::string> secrets = {"hunter2", "tok-9f3", "3q2+7w==", "AQID", "4711", "rc-1", "rc-2", "swordfish"};

// Puts a listed secret into every secret field of an account, keyed by login so the accounts can
// be told apart in the dump; one recovery code stays empty.
Account WithSecrets(const char16_t* login) {
  Account account;
  account.login = login;
  account.password = u"hunter2";
  account.token = "tok-9f3";
  account.keyBytes = {0xde, 0xad, 0xbe, 0xef};
  account.passwordHash.QXPOLV_Val = {1, 2, 3};
  account.passwordHash.QXPOLV_Mnd = true;
  account.pin.QXPOLV_Val = u"4711";
  account.recoveryCodes = {u"rc-1", u"", u"rc-2"};
  return account;
}

// Counts occurrences of part; each search restarts one past the last match, so overlapping matches
// count too.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Holds a test host whose allocator builds the held structures and whose tracer records what the
// dumps trace.
class SecretMasking : public testing::Test {
 protected:
  // Secrets in a nested record, a list, a held structure, and a list of held structures
  // (one of them the task's run-as account of the shared records).
  Vault Populated() {
    Vault vault;
    vault.owner = WithSecrets(u"owner");
    vault.accounts.push_back(WithSecrets(u"first"));
    vault.accounts.push_back(Account());
    // The held copy and the listed copy below each carry a full set of secrets.
    vault.held = test_schema::Hold(host.allocator.get(), WithSecrets(u"held"));
    dremo_settings_compatibility::Task::RunAs runAs;
    runAs.account = u"svc";
    runAs.password = u"swordfish";
    vault.helds.push_back(test_schema::Hold(host.allocator.get(), runAs));
    vault.helds.push_back(test_schema::Hold(host.allocator.get(), WithSecrets(u"listed")));
    return vault;
  }

  void ExpectNoSecretIn(const std::string& text) {
    // Any listed secret found in text fails the test and reports both the secret and the whole
    // text.
    for (const std::string& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }

  void ExpectNoSecretTraced() {
    // Applies the same check to every traced record, so a secret leaking into a failure trace is
    // caught as well.
    for (const auto& record : host.tracer->records()) ExpectNoSecretIn(record.text);
  }

  test_schema::Host host;
};

TEST_F(SecretMasking, TraceDumpsShowTheMarkerWhereverASecretIs) {
  // The vault is wrapped in a holder so the settings dump reaches it as a held structure.
  const qor::any_struct_t vault = test_schema::Hold(host.allocator.get(), Populated());
  const std::string dumped = Text(SettingsToJsonForTrace(host.services(), vault));
  ExpectNoSecretIn(dumped);
  // Four accounts with six secrets each, the third recovery code empty; the run-as password.
  EXPECT_EQ(Count(dumped, R"("password":"***")"), 5u) << dumped;
  EXPECT_EQ(Count(dumped, R"("token":"***")"), 4u);
  // Byte secrets of different lengths all become the same fixed base64 text.
  EXPECT_EQ(Count(dumped, R"("keyBytes":"Kioq")"), 4u);
  EXPECT_EQ(Count(dumped, R"("passwordHash":{"QXPOLV_Mnd":true,"QXPOLV_Val":"Kioq","QXPOLV_ValLck":false})"), 4u);
  EXPECT_EQ(Count(dumped, R"("pin":{"QXPOLV_Mnd":false,"QXPOLV_Val":"***","QXPOLV_ValLck":false})"), 4u);
  EXPECT_EQ(Count(dumped, R"("recoveryCodes":["***","","***"])"), 4u);
  // Non-secret fields such as logins and the run-as account name are written unchanged.
  EXPECT_EQ(Count(dumped, R"("login":"first")"), 1u) << "what is not secret stays";
  EXPECT_EQ(Count(dumped, R"("account":"svc")"), 1u);
  // The default account in the list keeps its empty secret fields empty instead of masking them.
  EXPECT_NE(dumped.find(R"({"keyBytes":"","login":"","password":"","passwordHash":{"QXPOLV_Mnd":false,"QXPOLV_Val":"")"),
            std::string::npos)
      << "empty secrets stay empty: " << dumped;
  ExpectNoSecretTraced();
}

TEST_F(SecretMasking, StoredDumpsAndTheOriginalKeepTheSecrets) {
  Vault vault = Populated();
  // Both dumps below read the same view of the vault.
  const qor::struct_view_t view = test_schema::ViewOf(vault);
  const std::string traced = Text(meta::helpers::ToJsonForTrace(host.services(), view));
  ExpectNoSecretIn(traced);
  // After the trace dump the vault, including the account inside its held structure, still holds
  // its secrets.
  EXPECT_EQ(vault.owner.password, u"hunter2");
  EXPECT_EQ(static_cast<const Account*>(vault.held.object())->pin.QXPOLV_Val, u"4711");
  const std::string stored = Text(meta::helpers::ToJson(host.services(), view));
  // The stored dump must contain every secret, the byte fields in their base64 form.
  for (const std::string& secret : secrets) EXPECT_NE(stored.find(secret), std::string::npos) << secret;
}

TEST_F(SecretMasking, TheRunAsPasswordOfATaskIsMaskedInsideTheEnvelope) {
  dremo_settings_compatibility::Task::Settings envelope;
  envelope.header.runAs.enable = true;
  envelope.header.runAs.password = u"swordfish";
  // The envelope holds a component account with secrets, next to the run-as password in its
  // header.
  envelope.settings = test_schema::Hold(host.allocator.get(), WithSecrets(u"component"));
  const std::string dumped =
      Text(SettingsToJsonForTrace(host.services(), test_schema::Hold(host.allocator.get(), std::move(envelope))));
  ExpectNoSecretIn(dumped);
  // Within the header's run-as only the password is masked; account and enable come through
  // unchanged.
  EXPECT_NE(dumped.find(R"("runAs":{"account":"","enable":true,"password":"***"})"), std::string::npos) << dumped;
}

TEST_F(SecretMasking, StructuresWithoutSecretsAreDumpedAsTheyAre) {
  dremo_settings_compatibility::SettingsInfo info;
  info.id = 5;
  // A structure without secret fields dumps as usual; SettingsInfo is passed as a plain pointer.
  EXPECT_EQ(Text(meta::helpers::ToJsonForTrace(host.services(), &info)), R"({"dependentProfiles":[],"id":5})");
  Account empty;
  empty.login = u"nobody";
  // For an account with only a login set, the trace dump and the stored dump are the same text.
  EXPECT_EQ(Text(meta::helpers::ToJsonForTrace(host.services(), test_schema::ViewOf(empty))),
            Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(empty))));
}

TEST_F(SecretMasking, WhenNoMaskedCopyCanBeMadeNothingIsDumped) {
  const Vault vault = Populated();
  const auto dump = [&] {
    // Clearing the tracer before each attempt judges each attempt's traces on their own.
    host.tracer->clear();
    return Text(meta::helpers::ToJsonForTrace(host.services(), test_schema::ViewOf(vault)));
  };
  // Runs dump with the host allocator failing one allocation at a time; for every point the
  // callback checks that neither the output nor the traces expose a secret and that no block is
  // left allocated.
  const auto good = allocation_sweep::FailEachAllocation(
      host.allocator.get(), [] {}, dump, [&](const allocation_sweep::Point& point, const std::string& dumped) {
        ExpectNoSecretIn(dumped);
        ExpectNoSecretTraced();
        EXPECT_TRUE(point.leaves_no_block());
        // An empty dump means the masked copy could not be made, and exactly one level-300 record
        // must then say so.
        if (dumped.empty()) {
          EXPECT_EQ(host.tracer->texts(300).size(), 1u);
        }
      });
  // The run without a failed allocation must still produce secret-free text, and the vault keeps
  // its password.
  EXPECT_FALSE(good.outcome.empty());
  ExpectNoSecretIn(good.outcome);
  EXPECT_EQ(vault.owner.password, u"hunter2");
}

}  // namespace
