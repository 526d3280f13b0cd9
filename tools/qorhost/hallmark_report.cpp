/*
 * Reports hallmark's product information in two parts: two resolved exports print the product
 * version record and a few environment values, then the product information provider, made through
 * the module's object factory, prints its names and trace settings. Each step that fails adds one
 * line with its answer to the run's failures, and the report goes on where it can. Exceptions from
 * the provider's operations are caught in one place and become a single failure line.
 */
#include "hallmark_report.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "failure_reason.h"
#include "platform/hallmark/hallmark.h"
#include "platform/hallmark/product_info_provider.h"
#include "qor/interfaces/object_factory.h"
#include "qor/text/code_point.h"
#include "qorhost/ref_counted.h"

namespace {

// Environment values that the product's components ask for.
const char* const environment_names[] = {"ProductType", "DataFolder", "%DataFolder%\\log"};

// Decodes one code point at a time and appends its UTF-8 bytes; utf8_encode gives the byte count,
// at most four, and the position moves by the decoded length in UTF-16 units.
std::string Utf8(const qor::string16_t& text) {
  std::string out;
  const char16_t* position = text.data();
  const char16_t* const end = position + text.size();
  while (position < end) {
    const auto decoded = qor::text::utf16_decode(position, end);
    char bytes[4];
    out.append(bytes, qor::text::utf8_encode(decoded.code_point, bytes));
    position += decoded.length;
  }
  return out;
}

void ReportVersionAndEnvironment(const qorhost::Module& module, RunFailures& failures) {
  const auto version_info = module.function<GetProductVersionInfo2_fn>("GetProductVersionInfo2");
  const auto environment_value = module.function<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  // Both exports are needed: if either is missing, one failure line is added and nothing of this
  // part is printed.
  if (version_info == nullptr || environment_value == nullptr)
    return failures.Add("hallmark: product information exports missing");
  ProductVersionInfo info;
  const qor::result_t result = version_info(&info);
  // The answer is printed before it is checked, so a failed answer also shows in the report.
  std::printf("hallmark: GetProductVersionInfo2 answers 0x%08x\n", static_cast<unsigned>(result));
  // On failure the record's fields are not printed, as nothing says they were filled.
  if (qor::failed(result)) return failures.Add("hallmark: GetProductVersionInfo2 answers " + Hex(result));
  for (uint32_t n = 0; n < ProductVersionInfo::string_count; ++n)
    std::printf("hallmark:   field %2u \"%s\"\n", static_cast<unsigned>(n), Utf8(info.strings[n]).c_str());
  std::printf("hallmark:   rpc interface %s, version %u.%u, registry root 0x%08x\n",
              Utf8(qor::text::guid_to_text(info.rpcInterfaceId)).c_str(), static_cast<unsigned>(info.majorVersion),
              static_cast<unsigned>(info.minorVersion), static_cast<unsigned>(info.registryRoot));
  for (const char* name : environment_names) {
    qor::string16_t value;
    const qor::result_t read = environment_value(name, value);
    std::printf("hallmark: environment value %s = \"%s\" (0x%08x)\n", name, Utf8(value).c_str(),
                static_cast<unsigned>(read));
    // A failed read adds its own line and the loop goes on, so each name is printed and several
    // failures may be added.
    if (qor::failed(read))
      failures.Add(std::string("hallmark: environment value ") + name + " not read: GetProductEnvironmentValue answers " +
                   Hex(read));
  }
}

// The product name and version and the trace settings, as framework components ask the
// provider for them. The provider's operations may throw.
void ReportProvider(const qorhost::Module& module, qor::IServiceLocator* locator, RunFailures& failures) {
  qor::IObjectFactory* factory = nullptr;
  if (const qor::result_t got = module.get_object_factory(locator, hallmark::product_information_provider_clsid, &factory);
      qor::failed(got))
    return failures.Add("hallmark: no factory of the product information provider: qorGetObjectFactory answers " +
                        Hex(got));
  void* object = nullptr;
  const qor::result_t created = factory->CreateInstance(locator, IProductInfo::iid, &object);
  // The factory is needed only for this one object, so it is released whether or not the creation
  // succeeded.
  factory->Release();
  if (qor::failed(created)) {
    std::printf("hallmark: provider not created: 0x%08x\n", static_cast<unsigned>(created));
    return failures.Add("hallmark: provider not created: CreateInstance answers " + Hex(created));
  }
  // Held, as memory that runs out may end the report by exception.
  const qorhost::Ref<IProductInfo> info(static_cast<IProductInfo*>(object));
  try {
    // The first operation that failed fails the run: its answer shows in the report only as
    // what it left empty.
    qor::result_t failure = qor::results::ok;
    // Keeps only the first failed answer and returns whether this one succeeded, so a step that
    // depends on it can be skipped. With answers ok, 0x80004005 and 0x80000001, failure ends as
    // 0x80004005.
    const auto check = [&failure](qor::result_t answer) {
      if (qor::failed(answer) && qor::succeeded(failure)) failure = answer;
      return qor::succeeded(answer);
    };
    qor::string16_t name, version;
    check(info->GetProductName(&name));
    check(info->GetProductVersion(&version));
    std::printf("hallmark: provider: product \"%s\", version \"%s\"\n", Utf8(name).c_str(), Utf8(version).c_str());
    IDebugInfo* debug = nullptr;
    // When the debug information provider is not had, its trace settings are neither read nor
    // printed.
    if (check(info->GetDebugInfoProvider(&debug))) {
      // Its operations may throw too: the reference goes either way.
      const qorhost::Ref<IDebugInfo> held(debug);
      bool file = false, to_debugger = false;
      uint32_t file_level = 0, debugger_level = 0;
      check(debug->IsTraceFileEnabled(&file));
      check(debug->GetTraceFileMaxLevel(&file_level));
      check(debug->IsTraceDebugEnabled(&to_debugger));
      check(debug->GetTraceDebugMaxLevel(&debugger_level));
      qor::string16_t log;
      // The answer is kept apart so that it prints beside the log path it was meant to fill.
      const qor::result_t named = debug->GetLogFilePath(qor::string16_t(u"qorhost"), &log);
      check(named);
      std::printf("hallmark: provider: trace file %s up to %u, debugger %s up to %u, log file \"%s\" (0x%08x)\n",
                  file ? "on" : "off", static_cast<unsigned>(file_level), to_debugger ? "on" : "off",
                  static_cast<unsigned>(debugger_level), Utf8(log).c_str(), static_cast<unsigned>(named));
    }
    // One line for the whole provider, added only if no exception came first.
    if (qor::failed(failure)) failures.Add("hallmark: provider answers " + Hex(failure));
  } catch (const std::exception& e) {
    const std::string reason = FailureReason(e);
    std::printf("hallmark: provider failed: %s\n", reason.c_str());
    failures.Add("hallmark: provider failed: " + ReasonExcerpt(reason));
  }
}

}  // namespace

// The provider part runs even when the version part failed.
void ReportProduct(const qorhost::Module& hallmark, qor::IServiceLocator* locator, RunFailures& failures) {
  ReportVersionAndEnvironment(hallmark, failures);
  ReportProvider(hallmark, locator, failures);
}
