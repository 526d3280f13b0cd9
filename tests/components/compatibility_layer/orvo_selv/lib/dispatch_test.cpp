/*
 * Tests how SettingsManager dispatches GetSettings, ApplySettings and AdjustSettingsToLevel by
 * settings type and id, using fake converters that log each call. For each type,
 * settings_lists::Of gives the ids it supports. An id that is both listed and bound must run the
 * fakes in a fixed order. Any other id is refused with an "Unsupported settings id" message from
 * call_if_equal before any fake runs, and a type without a list answers "Not implemented". Further
 * tests check the hex form of the refusal and that a converter failure ends the operation at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "manager_fixture.h"
#include "settings_lists.h"

namespace {

using dremo_settings_compatibility::SettingsManager;
using fakes::Call;

constexpr uint32_t types[] = {0, 1, 2, 3, 4, 5, 6, 9};
constexpr const char* call_if_equal = "components/compatibility_layer/orvo_selv/lib/call_if_equal";

enum class Operation { get, apply, adjust };
constexpr Operation operations[] = {Operation::get, Operation::apply, Operation::adjust};

// Names the manager method, as it appears in the "Not implemented" message.
const char* MethodOf(Operation operation) {
  switch (operation) {
    case Operation::get:
      return "GetSettings";
    case Operation::apply:
      return "ApplySettings";
    case Operation::adjust:
      return "AdjustSettingsToLevel";
  }
  return "";
}

// The fake runs that an operation makes for one id.
std::vector<Call> RunsOf(Operation operation, uint32_t id) {
  switch (operation) {
    case Operation::get:
      return {{id, "make"}, {id, "read"}};
    case Operation::apply:
      return {{id, "make"}, {id, "apply"}};
    case Operation::adjust:
      return {{id, "make"}, {id, "apply"}, {id, "make"}, {id, "read"}};
  }
  return {};
}

std::u16string Unsupported(uint32_t id) {
  char hex[9];
  // %x writes lowercase hex without leading zeros; nine bytes hold eight digits and the
  // terminator, so 0x023dae9a prints as 23dae9a.
  std::snprintf(hex, sizeof hex, "%x", id);
  return U16(std::string("Unsupported settings id: 0x") + hex);
}

class Dispatch : public ManagerTest {
 protected:
  Dispatch() { host_.tracer->enable_level(700, false); }

  // Runs the operation; answers the serId of the structure it returned, 0 for a profile list.
  Outcome Run(SettingsManager& manager, Operation operation, uint32_t id, uint32_t& resultId) {
    resultId = 0;
    return RunOperation([&] {
      switch (operation) {
        case Operation::get:
          resultId = manager.GetSettings(id, store_).get_anyptr().serId;
          break;
        case Operation::apply:
          manager.ApplySettings(Hold(id), store_);
          break;
        case Operation::adjust:
          resultId = manager.AdjustSettingsToLevel(id == 0 ? qor::any_struct_t() : Hold(id), store_).get_anyptr().serId;
          break;
      }
    });
  }

  template <template <uint32_t> class Binding>
  void ExpectRuns(uint32_t type, uint32_t id, const std::vector<uint32_t>& bound) {
    SettingsManager manager = Manager<Binding>(type);
    const std::vector<uint32_t>* list = settings_lists::Of(type);
    // An id counts as listed only if the type's list and the bound ids both hold it exactly once.
    const bool listed = list != nullptr && std::count(list->begin(), list->end(), id) == 1 &&
                        std::count(bound.begin(), bound.end(), id) == 1;
    for (const Operation operation : operations) {
      // Structures are sent only of ids that the schema knows; adjust also takes a holder without
      // descriptor, which names id 0.
      const bool known = std::count(settings_lists::all_ids.begin(), settings_lists::all_ids.end(), id) == 1;
      if (operation == Operation::apply && !known) continue;
      if (operation == Operation::adjust && !known && id != 0) continue;
      SCOPED_TRACE(testing::Message() << "type " << type << ", id 0x" << std::hex << id << ", " << MethodOf(operation));
      fakes::log.Reset();
      uint32_t resultId = 0;
      const Outcome outcome = Run(manager, operation, id, resultId);
      // A type without a list fails before dispatch, with no source location and no fake calls.
      if (list == nullptr) {
        EXPECT_EQ(outcome.message, U16(std::string("SettingsManager::") + MethodOf(operation) + ": Not implemented"));
        EXPECT_EQ(outcome.file, "");
        EXPECT_EQ(outcome.line, 0);
        EXPECT_TRUE(fakes::log.calls.empty());
      } else if (listed) {
        EXPECT_TRUE(outcome.ok) << std::string(outcome.message.begin(), outcome.message.end());
        EXPECT_EQ(fakes::log.calls, RunsOf(operation, id));
        if (operation != Operation::apply) {
          EXPECT_EQ(resultId, id);
        }
      } else {
        // A refused id fails at the dispatch comparison before any fake is made.
        EXPECT_EQ(outcome.message, Unsupported(id));
        EXPECT_EQ(outcome.file, call_if_equal);
        EXPECT_EQ(outcome.line, 64);
        EXPECT_TRUE(fakes::log.calls.empty());
      }
    }
  }
};

TEST_F(Dispatch, EachTypeRunsTheFakesOfItsListAndRefusesEveryOtherId) {
  // Two extra ids, 0 and 0x12345678, are added so ids outside every list are covered too.
  std::vector<uint32_t> ids = settings_lists::all_ids;
  ids.push_back(0);
  ids.push_back(0x12345678);
  for (const uint32_t type : types)
    for (const uint32_t id : ids) ExpectRuns<fakes::RecordingConverterFor>(type, id, settings_lists::all_ids);
}

TEST_F(Dispatch, AnUnboundIdAnswersAsAnIdOutsideTheLists) {
  // Only two ids are bound; the other two, even when a type lists them, must be refused like
  // unknown ids.
  const std::vector<uint32_t> bound = {0x9bcb0c27, 0xab8d0fc7};
  for (const uint32_t type : types)
    for (const uint32_t id : {0x9bcb0c27u, 0xab8d0fc7u, 0xa33d34e0u, 0x13d87c0bu})
      ExpectRuns<fakes::TwoBound>(type, id, bound);
}

TEST_F(Dispatch, UnsupportedIdsAreWrittenWithoutLeadingZeros) {
  SettingsManager manager = Manager(0);
  EXPECT_EQ(RunOperation([&] { manager.GetSettings(0x023dae9a, store_); }).message, u"Unsupported settings id: 0x23dae9a");
  EXPECT_EQ(RunOperation([&] { manager.GetSettings(0, store_); }).message, u"Unsupported settings id: 0x0");
}

TEST_F(Dispatch, AConverterFailureLeavesAtOnceWithoutFurtherRuns) {
  SettingsManager manager = Manager(2);
  // The read fake throws, so the log must stop at that read; the outcome keeps the file that the
  // exception named.
  fakes::log.onRead = [](uint32_t, dremo_settings_compatibility::IProfileSettingsAccess&) {
    throw qor::CheckFailedException("converter", 7);
  };
  const Outcome outcome = RunOperation([&] { manager.GetSettings(0xa33d34e0, store_); });
  EXPECT_EQ(outcome.file, "converter");
  EXPECT_EQ(fakes::log.calls, (std::vector<Call>{{0xa33d34e0, "make"}, {0xa33d34e0, "read"}}));
}

}  // namespace
