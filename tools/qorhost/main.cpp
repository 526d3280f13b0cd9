// The host program: loads the three modules as the framework host does and reports what
// each answers for the class ids it serves, and for hallmark its product version record, a
// few environment values and what its product information provider answers. Then it applies
// a policy read from a JSON file through setmorph's facade and reads it back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure_reason.h"
#include "hallmark_report.h"
#include "host_services.h"
#include "hosted_schema.h"
#include "policy_file.h"
#include "policy_job.h"
#include "reporting_tracer.h"
#include "run_failures.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "tollenhost/root_object.h"

namespace {

struct ModuleClasses {
  const char* name;
  std::vector<uint32_t> classes;
};

const ModuleClasses modules[] = {
    {"setmorph_schema", {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d, 0x03d885ad}},
    {"setmorph", {0xa3061b82, 0x1688ad63, 0x74c10b45, 0x91d90686, 0x61a46b6c, 0xb2559cea, 0xc4039a24}},
    {"hallmark", {0xe52e8685}},
};

// What a metainfo provider lists, and the first structures it describes.
void report_metainfo(qor::IObject* object, const char* name, RunFailures& failures) {
  qor::IMetaInfoEnumerator* enumerator = nullptr;
  if (qor::failed(object->QueryInterface(qor::IMetaInfoEnumerator::iid, reinterpret_cast<void**>(&enumerator))))
    return;
  // Held, as memory that runs out ends the report by exception.
  const qorhost::Ref<qor::IMetaInfoEnumerator> held(enumerator);
  qor::types::vector_t<uint32_t> ids;
  const qor::result_t listed = enumerator->EnumSerIds(&ids);
  std::printf("    EnumSerIds 0x%08x: %u rows\n", static_cast<unsigned>(listed), static_cast<unsigned>(ids.size()));
  if (qor::failed(listed)) failures.Add(std::string(name) + ": EnumSerIds answers " + Hex(listed));
  unsigned shown = 0;
  for (uint32_t id : ids) {
    const qor::StructDescriptor* descriptor = nullptr;
    if (qor::failed(enumerator->FindDescriptor(id, &descriptor))) continue;
    unsigned fields = 0;
    for (const qor::FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) ++fields;
    std::printf("    0x%08x %s: %u bytes, %u field rows\n", static_cast<unsigned>(id), descriptor->name,
                static_cast<unsigned>(descriptor->size), fields);
    if (++shown == 3) break;
  }
}

void report_class(const char* name, const qorhost::Module& module, qor::IServiceLocator* locator, uint32_t clsid,
                  RunFailures& failures) {
  qor::IObjectFactory* factory = nullptr;
  const qor::result_t got = module.get_object_factory(locator, clsid, &factory);
  std::printf("%s: class 0x%08x: factory 0x%08x", name, clsid, static_cast<unsigned>(got));
  if (qor::succeeded(got) && factory) {
    // Held, as memory that runs out ends the report by exception.
    const qorhost::Ref<qor::IObjectFactory> heldFactory(factory);
    void* object = nullptr;
    const qor::result_t created = factory->CreateInstance(locator, 0, &object);
    const qorhost::Ref<qor::IObject> heldObject(static_cast<qor::IObject*>(object));
    std::printf(", object 0x%08x\n", static_cast<unsigned>(created));
    if (qor::succeeded(created) && object) {
      report_metainfo(heldObject.get(), name, failures);
    } else if (qor::failed(created)) {
      failures.Add(std::string(name) + ": class " + Hex(clsid) + ": CreateInstance answers " + Hex(created));
    }
  } else {
    std::printf("\n");
    if (qor::failed(got))
      failures.Add(std::string(name) + ": class " + Hex(clsid) + ": qorGetObjectFactory answers " + Hex(got));
  }
}

void report(const std::filesystem::path& dir, const ModuleClasses& entry, qor::IServiceLocator* locator,
            RunFailures& failures) {
  const auto path = dir / (std::string(entry.name) + ".so");
  try {
    qorhost::Module module(path);
    std::printf("%s: loaded %s, exports resolved\n", entry.name, path.c_str());
    for (uint32_t clsid : entry.classes) report_class(entry.name, module, locator, clsid, failures);
    std::printf("%s: qorCanUnloadModule answers 0x%08x\n", entry.name, static_cast<unsigned>(module.can_unload()));
    if (std::string(entry.name) != "hallmark") return;
    ReportProduct(module, locator, failures);
  } catch (const qorhost::ModuleLoadError& e) {
    failures.Add(std::string(entry.name) + ": " + ReasonExcerpt(e.what()));
  }
}

// Test control of the program: with QORHOST_TEST_FAILING_TASK_MANAGER_CALL=OPERATION, every call
// of the task manager's OPERATION (named as in its interface) fails from the policy job on, as
// when the product's task manager cannot serve it. The module reports before the job keep their
// answers, so that the job's own failure is the one the run ends with.
constexpr char failing_task_manager_call[] = "QORHOST_TEST_FAILING_TASK_MANAGER_CALL";
constexpr auto task_manager_failure = static_cast<tollen::error_t>(qor::results::unexpected);

// A list in the summary shows this many elements and its count, unless all are asked for.
constexpr std::size_t elements_shown = 3;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: qorhost [--trace-level=N] [--all-values] [module folder [policy file]]\n"
               "Loads setmorph_schema, setmorph and hallmark from the module folder (default %s), reports what\n"
               "each serves, then applies the policy file (default %s) as file anti-virus settings through\n"
               "setmorph's facade and reads it back. The policy file is JSON text of at most %s and %s list\n"
               "elements, a regular file or a stream; an empty text or one holding a NUL byte is refused, and so\n"
               "is a text that is no JSON as RFC 8259 defines it or does not fit the kind, with one line that\n"
               "says where and why. Exit code 0 when every step succeeds and the settings read back as applied,\n"
               "else 1.\n"
               "  --trace-level=N  print the system's trace records of level N and below (more severe); the\n"
               "                   default %d shows failures and expected failures, 700 adds the calls\n"
               "  --all-values     list every element of the settings; by default a list shows its first %zu\n",
               QOR_MODULE_DIR, SETMORPH_EXAMPLE_POLICY, policy_size_limit_text, policy_element_limit_text,
               static_cast<int>(qor::expected_failure_trace_level), elements_shown);
}

// What the command line asks for; `refusal` says why it is no valid command line.
struct Options {
  bool help = false;
  int32_t traceLevel = qor::expected_failure_trace_level;
  std::size_t elementsShown = elements_shown;
  std::vector<const char*> operands;
  std::string refusal;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  constexpr std::string_view trace_level = "--trace-level=";
  bool operandsOnly = false;
  for (int n = 1; n < argc; ++n) {
    const std::string_view arg = argv[n];
    if (operandsOnly || arg.substr(0, 2) != "--") {
      options.operands.push_back(argv[n]);
    } else if (arg == "--") {
      operandsOnly = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--all-values") {
      options.elementsShown = SIZE_MAX;
    } else if (arg.substr(0, trace_level.size()) == trace_level) {
      const std::string_view number = arg.substr(trace_level.size());
      int32_t level = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
      if (number.empty() || error != std::errc() || end != number.data() + number.size())
        options.refusal = "--trace-level needs a whole number";
      options.traceLevel = level;
    } else {
      options.refusal = "unknown option " + std::string(arg);
    }
  }
  if (options.refusal.empty() && options.operands.size() > 2) options.refusal = "too many operands";
  return options;
}

// The failures of the whole run; the program's exit code comes from their count, and a
// failed run ends with one line on stderr that says what happened.
int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (options.help || (argc > 1 && std::strcmp(argv[1], "-h") == 0)) {
    RunFailures failures;
    PrintUsage(stdout);
    failures.PrintClosingLine();
    return failures.count();
  }
  if (!options.refusal.empty()) {
    PrintUsage(stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "qorhost: %s\n", ReasonExcerpt(options.refusal).c_str());
    return 1;
  }
  const std::filesystem::path dir = options.operands.size() > 0 ? options.operands[0] : QOR_MODULE_DIR;
  const std::filesystem::path policy = options.operands.size() > 1 ? options.operands[1] : SETMORPH_EXAMPLE_POLICY;
  // What is no policy is refused before any module is loaded, so nothing is applied.
  const PolicyFile policyFile = ReadPolicyFile(policy);
  if (!policyFile.refusal.empty()) {
    std::fprintf(stderr, "qorhost: policy file %s %s; nothing applied\n", PathExcerpt(policy.native()).c_str(),
                 policyFile.refusal.c_str());
    return 1;
  }

  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  auto tracer = qorhost::Ref<ReportingTracer>::make(options.traceLevel);
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  locator->provide(qor::IAllocator::iid, allocator.get());
  tollenhost::RootObject older_framework(locator.get());
  auto roots = qorhost::Ref<qorhost::RootProvider>::make(older_framework.root());
  locator->provide(qor::ITracer::iid, tracer.get());
  locator->provide(IGRootProvider::iid, roots.get());
  HostServices services(*locator);

  RunFailures failures;
  // Served before any object of the other modules exists, withdrawn after they are gone.
  std::optional<HostedSchema> schema;
  try {
    schema.emplace(dir, *locator);
    if (qor::failed(schema->served()))
      failures.Add("setmorph_schema: not every table of the schema was served: " + Hex(schema->served()));
  } catch (const qorhost::ModuleLoadError& e) {
    failures.Add("setmorph_schema: " + ReasonExcerpt(e.what()));
  }
  for (const auto& entry : modules) report(dir, entry, locator.get(), failures);
  if (const char* operation = std::getenv(failing_task_manager_call))
    services.task_manager().fail(operation, task_manager_failure);
  if (schema) {
    RunPolicyJob(dir, policy, policyFile.text, *locator, services, *tracer, options.elementsShown, failures);
  } else {
    std::printf("job: no schema served, nothing applied\n");
    failures.Add("no schema served; nothing applied");
  }
  failures.PrintClosingLine();
  return failures.count();
}

// A standard stream that the program was started without gets /dev/null opened the way it
// cannot be used, as command-line tools do: a file that the run opens later does not take its
// descriptor, and the report's writes fail as they would on the closed stream.
void KeepStandardStreamsFromReuse() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: the stream's own, as those below it are open.
    const int placeholder = open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (placeholder != stream && placeholder != -1) close(placeholder);
  }
}

// The line of a failure that ended the run by exception, after the report, where both streams
// go to one place. Memory that runs out for the line is what it says.
void PrintEndingLine(const std::exception* failure) noexcept {
  std::fflush(stdout);
  try {
    std::fprintf(stderr, "qorhost: %s\n", failure ? ReasonExcerpt(FailureReason(*failure)).c_str() : "unknown failure");
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qorhost: out of memory\n");
  }
}

}  // namespace

// Every way the program ends passes here: exit code 0 for a run without failures, else 1.
int main(int argc, char** argv) {
  KeepStandardStreamsFromReuse();
  try {
    return Run(argc, argv) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    PrintEndingLine(&e);
  } catch (...) {
    PrintEndingLine(nullptr);
  }
  return 1;
}
