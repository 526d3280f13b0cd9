// Every operation of the module table, run once per allocation it makes, with exactly that
// allocation of the process heap or of the host's allocator failing, from the same stored
// profiles, policies, tasks and schedules each time. A run answers "Out of memory" with its
// out argument unwritten, the store exactly as before and nothing leaked, or succeeds with
// the store exactly as the run without failures left it and, for a read, the same answer as
// the run without failures; an apply or a read that fails traces the lack of memory as its
// reason, whatever code it answers. The few points where the failure follows a write the operation
// cannot take back are listed below with what they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "allocation_sweep.h"
#include "helpers/qor_struct_to_json.h"
#include "hostenv/win32_controls.h"
#include "module_operations.h"
#include "qor/exception/handle_exception.h"

namespace {

using allocation_sweep::Point;
using module_operations::Operation;
using module_operations::OperationHost;
using module_operations::Outcome;
using Contents = tollenhost::TaskManager::Contents;
using Changes = std::vector<std::string>;

// What a run at some point leaves other than the two whole outcomes, as the sweep may meet it.
enum class Departure {
  // The run answers its failure after the task manager has taken a write: the write stands.
  failedAfterAWrite,
  // The run succeeds without a part of the good run's work, which it traced as failed.
  succeededWithLess,
};

struct Listed {
  // The operation's name in the table.
  std::string operation;
  Departure departure;
  // How the store differs: from the store before the run when it failed, from the good run's
  // store when it succeeded.
  Changes changes;
};

// Both departures, by operation. A failure after the task manager has taken a write is one
// the order of the writes makes unavoidable:
// - a policy's containers are switched on from the policies as written, so their recompute
//   follows the write; a failure there leaves the policy written whole;
// - a save of several profiles writes them one after the other: once the first is written, the
//   task manager's own copy of the next one, or the trace scope of the container check before
//   it, may run out of memory; the profiles written stay written.
// No success with less is listed: a part of the work that ran out of memory fails the run.
const std::vector<Listed>& ListedDepartures() {
  static const std::vector<Listed> list = {
      {"setmorph 0xb2559cea ApplySettings(AMSI, 1)", Departure::failedAfterAWrite, {"policy amsi added"}},
      {"setmorph_schema 0x03d885ad remoted ApplySettings(AMSI, 1)", Departure::failedAfterAWrite,
       {"policy amsi added"}},
      {"setmorph 0xb2559cea ApplySettings(cloud reputation, 5)", Departure::failedAfterAWrite,
       {"profile YeltInfoProvider rewritten"}},
      {"setmorph 0xb2559cea ApplySettings(application, 5)", Departure::failedAfterAWrite,
       {"profile TrustedZoneTask rewritten"}},
  };
  return list;
}

// The failure codes specified for a run out of memory: "Out of memory"; "Conversion failed"
// from an apply through the converters (the level comparison applies each preset), whose
// functors answer it for every failure of a converter; "Compatibility specific not found"
// from the reads of a task, which answer it for every failure of the task manager's read; the
// remoting failures of the request and of the reply side from a call through a proxy.
std::set<qor::result_t> SpecifiedFailures(const Operation& operation) {
  std::set<qor::result_t> codes = {qor::results::out_of_memory};
  const auto named = [&](const char* part) { return operation.name.find(part) != std::string::npos; };
  if (named(" Apply") || named(" GetLevelBySettings")) codes.insert(qor::make_result(0xA07F0001));
  if (named(" GetTask") || named(" IsSupportedTaskStatistics")) codes.insert(qor::make_result(0xA07F0003));
  if (named(" remoted ")) codes.insert({qor::make_result(0x80020224), qor::make_result(0x80020226)});
  return codes;
}

std::string Hex(qor::result_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(value));
  return text;
}

// What a read answered, as the host's serializer writes it.
std::string Json(OperationHost& host, const qor::any_struct_t& answer) {
  const qor::string8_t text =
      meta::helpers::ToJson(host.facade().locator.get(), qor::struct_view_t{answer.object(), answer.descriptor(), nullptr});
  return std::string(text.data(), text.size());
}

// Applies and reads of the module's objects that fail under a failing allocation must say why
// in their failure traces, also where the answer is fixed ("Conversion failed" for an apply), so
// that the host's trace tells a lack of memory from bad input. Left out: the calls through the
// proxy, whose failures the remoting answers with its own codes; and the facade's task read
// refused by the task manager (also as the adapter's), whose record is fixed without the task
// manager's result.
bool TracesItsLackOfMemory(const Operation& operation, qor::result_t answer) {
  const auto named = [&](const char* part) { return operation.name.find(part) != std::string::npos; };
  if (named(" remoted ")) return false;
  if (named(" GetTaskSettings") && answer == qor::make_result(0xA07F0003)) return false;
  return named(" Apply") || named(" Get");
}

bool TracesLackOfMemory(const qorhost::RecordingTracer& tracer) {
  for (const auto& record : tracer.records()) {
    if (record.level > qor::expected_failure_trace_level) continue;
    std::string text = record.text;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* reason : {"out of memory", "0x80000041", "bad alloc", "bad_alloc"})
      if (text.find(reason) != std::string::npos) return true;
  }
  return false;
}

std::string LastFailure(const qorhost::RecordingTracer& tracer) {
  const auto texts = tracer.texts(300);
  return texts.empty() ? std::string("none traced") : texts.back();
}

// How a sweep treats a departure: listed, as in the table's sweep, where each is named; or
// reported, as over every listed id, where none is named beforehand: a failure after a write must
// then leave each entry it changed exactly as the good run writes it (a part of the good run's
// writes, nothing else), and each departure met is printed for the record.
enum class Departures { listed, reported };

// Sweeps one operation in a host of its own.
void Sweep(const Operation& operation, Departures departures = Departures::listed) {
  SCOPED_TRACE(operation.name);
  std::map<Departure, std::set<Changes>> listed;
  for (const Listed& entry : ListedDepartures())
    if (entry.operation == operation.name) listed[entry.departure].insert(entry.changes);
  std::map<Departure, std::set<Changes>> met;
  const std::set<qor::result_t> specified = SpecifiedFailures(operation);

  OperationHost host;
  tollenhost::TaskManager& tasks = host.facade().task_manager;
  qorhost::CountingAllocator& allocator = *host.facade().allocator;
  const Contents initial = tasks.contents();
  qor::IObject* object = nullptr;
  Contents before;
  std::optional<Contents> applied;
  // What a read answered in the first run, which no allocation fails.
  std::optional<std::string> goodAnswer;
  const auto release = [&] {
    if (object != nullptr) object->Release();
    object = nullptr;
  };
  // Each run starts from the store as the host was made, then the operation's preparation.
  const auto fresh = [&] {
    if (!goodAnswer && !host.answered.empty()) goodAnswer = Json(host, host.answered);
    host.answered = qor::any_struct_t();
    release();
    tasks.restore(initial);
    object = operation.prepare(host);
    before = tasks.contents();
    host.facade().tracer->clear();
  };
  const auto run = [&] {
    const Outcome outcome = operation.run(host, object);
    if (!applied && qor::succeeded(outcome.result)) applied = tasks.contents();
    return outcome;
  };
  const auto judge = [&](Departure departure, const Changes& changes, const char* what) {
    if (changes.empty()) return;
    const bool first = met[departure].insert(changes).second;
    if (departures == Departures::listed) {
      EXPECT_TRUE(listed[departure].count(changes) != 0)
          << what << testing::PrintToString(changes) << "; its failure: " << LastFailure(*host.facade().tracer);
      return;
    }
    if (first)
      std::cout << "departure of " << operation.name << ": " << what << testing::PrintToString(changes)
                << "; its failure: " << LastFailure(*host.facade().tracer) << std::endl;
    if (departure == Departure::failedAfterAWrite) {
      const Changes fromGood = tollenhost::TaskManager::differences(*applied, tasks.contents());
      for (const std::string& change : changes)
        EXPECT_EQ(std::find(fromGood.begin(), fromGood.end(), change), fromGood.end())
            << "a failed run wrote other than the good run: " << change;
    }
  };
  const auto inspect = [&](const Point& point, const Outcome& outcome) {
    const int64_t heap_at_start = hostenv::win32::heap_live_blocks() - point.heap_blocks_left;
    const int64_t allocator_at_start = allocator.live_blocks() - point.allocator_blocks_left;
    {
      const Contents after = tasks.contents();
      if (qor::succeeded(outcome.result)) {
        ASSERT_TRUE(applied);
        judge(Departure::succeededWithLess, tollenhost::TaskManager::differences(*applied, after),
              "a success stored other than the good run: ");
        if (goodAnswer && !host.answered.empty()) {
          EXPECT_EQ(Json(host, host.answered), *goodAnswer) << "a read that succeeded answered other than the good read";
        }
      } else {
        ASSERT_TRUE(applied);
        EXPECT_TRUE(specified.count(outcome.result) != 0) << Hex(outcome.result);
        EXPECT_FALSE(outcome.outputWritten) << "a failed run wrote its out argument";
        if (TracesItsLackOfMemory(operation, outcome.result)) {
          EXPECT_TRUE(TracesLackOfMemory(*host.facade().tracer))
              << Hex(outcome.result) << " traced without its lack of memory: " << LastFailure(*host.facade().tracer);
        }
        judge(Departure::failedAfterAWrite, tollenhost::TaskManager::differences(before, after),
              "a failed run changed the store: ");
      }
    }
    // What the run stored goes with the store it replaced, what it answered with its run; all
    // else it made must be gone.
    host.answered = qor::any_struct_t();
    tasks.restore(before);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_at_start) << "the heap leaks";
    EXPECT_EQ(allocator.live_blocks(), allocator_at_start) << "the host's allocator leaks";
  };
  if (departures == Departures::reported) {
    // Over every listed id, a row that fails in this host without any failure injected has no
    // whole outcome to hold its points to: it is named, not swept.
    fresh();
    const Outcome trial = operation.run(host, object);
    if (qor::failed(trial.result)) {
      std::cout << "not swept: " << operation.name << " answers " << Hex(trial.result) << " here" << std::endl;
      release();
      return;
    }
  }
  const auto good = allocation_sweep::FailEachAllocation(&allocator, fresh, run, inspect);
  release();
  EXPECT_TRUE(qor::succeeded(good.outcome.result)) << Hex(good.outcome.result);
  // Every departure listed is one the sweep still meets.
  if (departures == Departures::listed) {
    EXPECT_EQ(met, listed);
  }
}

// Rows that the default run leaves to the slow one, for their cost: each operation of the table
// keeps a row in the default run, over the largest settings kind, the one with rule lists and
// the objects-scan task. The adapter's reads of settings and its task operations hand the call
// to the facade's, which the default run sweeps; the calls through the proxy keep the read,
// which crosses the proxy and the stub both ways.
const std::set<std::string>& SlowRows() {
  static const std::set<std::string> rows = {
      "setmorph 0xb2559cea GetSettings(cloud reputation, 5)",
      "setmorph 0xb2559cea ApplySettings(AMSI, 1)",
      "setmorph 0xb2559cea ApplySettings(AMSI, 5)",
      "setmorph 0xb2559cea ApplySettings(cloud reputation, 5)",
      "setmorph 0xb2559cea ApplySettings(application, 5)",
      "setmorph 0xb2559cea GetTaskSettings(fb5602ca@iocscan@IocScanTask)",
      "setmorph 0xb2559cea ApplyTaskSettings(fb5602ca@iocscan@IocScanTask)",
      "setmorph 0xb2559cea ApplyTaskSettings(09cd4838@ods@Scan_New)",
      "setmorph 0xa3061b82 GetSettings(cloud reputation)",
      "setmorph 0xa3061b82 GetTaskSettings",
      "setmorph 0xa3061b82 ApplyTaskSettings",
      "setmorph_schema 0x03d885ad remoted ApplySettings(AMSI, 1)",
  };
  return rows;
}

// One process for the whole table, as for the host's answers: each row gets a host of its own.
TEST(AllocationSweep, EveryOperationOfTheModuleTableFailsWholeOrSucceedsWhole) {
  for (const auto* rows : {&module_operations::Operations(), &module_operations::RemotedOperations()})
    for (const Operation& operation : *rows)
      if (SlowRows().count(operation.name) == 0) Sweep(operation);
}

TEST(TableAllocationSweepSlowTest, TheRowsLeftOutOfTheDefaultRunFailWholeOrSucceedWhole) {
  for (const auto* rows : {&module_operations::Operations(), &module_operations::RemotedOperations()})
    for (const Operation& operation : *rows)
      if (SlowRows().count(operation.name) != 0) Sweep(operation);
}

// The settings ids that the facade lists for the type, as a host of the table's product asks.
std::vector<uint32_t> ListedIds(dremo_settings_compatibility::SettingsType type) {
  OperationHost host;
  qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> list;
  EXPECT_EQ(host.facade().Facade()->GetSupportedSettings(&list, type), 0);
  std::vector<uint32_t> ids;
  for (const auto& entry : list) ids.push_back(entry.id);
  return ids;
}

void SweepEveryListedId(uint32_t type) {
  const dremo_settings_compatibility::SettingsType settingsType{type};
  for (const uint32_t id : ListedIds(settingsType))
    for (const Operation& operation : module_operations::SettingsRows(id, settingsType))
      Sweep(operation, Departures::reported);
}

// The same sweep over every settings id of every type the facade lists, and every task of its
// task list: long, so out of the default run, one suite per type so that they run side by side.
TEST(LocalSettingsAllocationSweepSlowTest, EveryListedIdFailsWholeOrSucceedsWhole) { SweepEveryListedId(0); }
TEST(PolicyAllocationSweepSlowTest, EveryListedIdFailsWholeOrSucceedsWhole) { SweepEveryListedId(1); }
TEST(LevelSettingsAllocationSweepSlowTest, EveryListedIdFailsWholeOrSucceedsWhole) { SweepEveryListedId(5); }
TEST(AggregatedSettingsAllocationSweepSlowTest, EveryListedIdFailsWholeOrSucceedsWhole) { SweepEveryListedId(6); }

TEST(TaskAllocationSweepSlowTest, EveryListedTaskFailsWholeOrSucceedsWhole) {
  std::vector<std::string> taskIds;
  {
    OperationHost host;
    qor::types::vector_t<dremo_settings_compatibility::TaskInfo> list;
    ASSERT_EQ(host.facade().Facade()->GetCurrentTaskList(&list), 0);
    for (const auto& task : list) {
      char id[12];
      std::snprintf(id, sizeof id, "%08x@", task.id);
      taskIds.push_back(id + std::string(task.profileType.c_str()) + "@" + task.profileName.c_str());
    }
  }
  for (const std::string& taskId : taskIds)
    for (const Operation& operation : module_operations::TaskRows(taskId))
      Sweep(operation, Departures::reported);
}

}  // namespace
