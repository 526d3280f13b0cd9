// Every operation of the module table, run once for each service it looks up with that service
// missing, failing with a chosen code ("Not implemented" among them) and handed out as null:
// the module answers a failure, traced, writes neither its out argument nor the task manager,
// leaks nothing and does not crash. The services come from what the operation asked for in a
// good run, so a new look-up is swept without a change here.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "module_operations.h"

namespace {

using module_operations::Operation;
using module_operations::OperationHost;
using module_operations::Outcome;

enum class Answer { missing, not_implemented, null };

// A missing service fails the look-up with "Not found"; the chosen failure is "Not implemented",
// the code a module could take for an answer of its own.
const Answer answers[] = {Answer::missing, Answer::not_implemented, Answer::null};

const char* NameOf(Answer answer) {
  switch (answer) {
    case Answer::missing: return "missing";
    case Answer::not_implemented: return "failing with 0x80000043";
    case Answer::null: return "success with null";
  }
  return "";
}

void Arrange(qorhost::ServiceLocator& locator, uint32_t iid, Answer answer) {
  switch (answer) {
    case Answer::missing: locator.remove(iid); break;
    case Answer::not_implemented: locator.fail(iid, qor::results::not_implemented); break;
    case Answer::null: locator.succeed_with_null(iid); break;
  }
}

// What the locator answers the operation: its failure, or 0 when it hands out null.
qor::result_t AnsweredCode(Answer answer) {
  switch (answer) {
    case Answer::missing: return qor::results::not_found;
    case Answer::not_implemented: return qor::results::not_implemented;
    case Answer::null: return qor::results::ok;
  }
  return qor::results::ok;
}

std::string Hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::string LastFailure(const qorhost::RecordingTracer& tracer) {
  const auto texts = tracer.texts(300);
  return texts.empty() ? std::string("none traced") : texts.back();
}

// One run of the operation on a freshly prepared object: `before` runs once the object is
// made, `after` once the run has answered, while the object still lives.
Outcome RunOnce(const Operation& operation, OperationHost& host, const std::function<void()>& before,
                const std::function<void()>& after = [] {}) {
  qor::IObject* object = operation.prepare(host);
  before();
  const Outcome outcome = operation.run(host, object);
  after();
  if (object != nullptr) object->Release();
  return outcome;
}

// Sweeps one operation of the table.
void Sweep(const Operation& operation) {
  SCOPED_TRACE(operation.name);
  const int64_t heap_at_start = hostenv::win32::heap_live_blocks();
  {
    OperationHost host;
    qorhost::ServiceLocator& locator = host.locator();

    // The good run: it succeeds and names the services the operation asks for.
    const Outcome good = RunOnce(operation, host, [&] { locator.forget_requests(); });
    const std::vector<uint32_t> asked = locator.requested();
    ASSERT_TRUE(qor::succeeded(good.result)) << Hex(static_cast<uint32_t>(good.result)) << " "
                                             << testing::PrintToString(host.facade().tracer->texts(300));
    ASSERT_EQ(!asked.empty(), operation.asksHost) << "the table says whether the operation asks the host";

    for (const uint32_t iid : asked) {
      for (const Answer answer : answers) {
        SCOPED_TRACE("service " + Hex(iid) + " " + NameOf(answer));
        const qorhost::ServiceLocator::Saved saved = locator.save(iid);
        int64_t heap_before = 0;
        int64_t allocator_before = 0;
        int64_t heap_after = 0;
        int64_t allocator_after = 0;
        std::vector<std::string> writes_before;
        const Outcome outcome = RunOnce(
            operation, host,
            [&] {
              heap_before = hostenv::win32::heap_live_blocks();
              allocator_before = host.facade().allocator->live_blocks();
              writes_before = host.Writes();
              host.facade().tracer->clear();
              Arrange(locator, iid, answer);
            },
            [&] {
              locator.restore(iid, saved);
              heap_after = hostenv::win32::heap_live_blocks();
              allocator_after = host.facade().allocator->live_blocks();
            });
        // A success keeps what the operation is made to keep, such as the scheduler's requests.
        if (qor::succeeded(outcome.result)) {
          EXPECT_TRUE(operation.optional.contains(iid)) << "false success " << Hex(static_cast<uint32_t>(outcome.result));
          continue;
        }
        EXPECT_EQ(heap_after, heap_before) << "the heap leaks";
        EXPECT_EQ(allocator_after, allocator_before) << "the host's allocator leaks";
        EXPECT_FALSE(outcome.outputWritten) << "a failed run wrote its out argument";
        EXPECT_TRUE(host.LeftAsBefore(writes_before))
            << "a failed run changed the task manager: " << testing::PrintToString(host.Writes())
            << "; its failure: " << LastFailure(*host.facade().tracer);
        const std::optional<qor::result_t> specified =
            operation.specified ? operation.specified(iid, AnsweredCode(answer)) : std::nullopt;
        if (specified) {
          EXPECT_EQ(Hex(static_cast<uint32_t>(outcome.result)), Hex(static_cast<uint32_t>(*specified)));
        } else if (iid != qor::ITracer::iid) {
          // Without a tracer the failure has nowhere to go.
          const auto& tracer = *host.facade().tracer;
          EXPECT_FALSE(tracer.texts(300).empty() && tracer.texts(500).empty())
              << "the failure " << Hex(static_cast<uint32_t>(outcome.result)) << " is not traced";
        }
      }
    }
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_at_start);
}

// One process for the whole table: each row loads the modules anew in a host of its own, and
// a process per row would cost the run more than the rows do.
TEST(HostAnswersSweep, EveryOperationOfTheModuleTableFailsCleanlyWhateverTheHostAnswers) {
  for (const Operation& operation : module_operations::Operations()) Sweep(operation);
}

}  // namespace
