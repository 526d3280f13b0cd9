#pragma once

// What the settings importer and exporter share: one call of the host's list import or
// export service, with the failed-check traces of the look-up and of the call.
#include <cstdint>

#include "components/compatibility_layer/error_codes.h"
#include "qor/interfaces/list_services.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/objclient.h"
#include "qor/trace/trace_stream.h"

namespace compatibility_layer::orvo {

// Where the calling operation reports its failures.
struct ListServiceSite {
  const char* file;
  int32_t lookupLine;
  int32_t callLine;
  const char* callExpression;
  // The implementation's name and the text that follows it when the service fails.
  const char* implName;
  const char* failedText;
};

inline constexpr int32_t list_service_failure_level = 300;
inline constexpr const char* list_service_succeeded_check = "QOR_SUCCEEDED(_result)";

// The result of a failed check in a trace: its code with the code's text.
inline qor::detail::result_text_t ListServiceResultText(qor::result_t result) {
  return {result, error_codes::DescribeResult(result).text};
}

// Asks the locator for the service, hands it to `call` and releases it. A failed look-up or
// a service handed out as null answers the failure; a negative answer of the service is
// returned as it is, any other answer as 0.
template <typename Service, typename Call>
qor::result_t CallListService(qor::IServiceLocator* locator, qor::ITracer* tracer, const ListServiceSite& site,
                              Call&& call) {
  qor::objptr_t<Service> impl;
  qor::result_t looked_up = qor::TryGetInterface(locator, impl);
  if (qor::succeeded(looked_up) && !impl) looked_up = qor::results::not_found;
  if (qor::failed(looked_up)) {
    qor::trace_parts(tracer, list_service_failure_level,
                     qor::detail::check_result_site_t{site.file, site.lookupLine, "qor::GetInterface(sl, impl.Ref())",
                                                      list_service_succeeded_check},
                     "result = ", ListServiceResultText(looked_up));
    return looked_up;
  }
  const qor::result_t answered = call(*impl);
  if (qor::failed(answered)) {
    qor::trace_parts(
        tracer, list_service_failure_level,
        qor::detail::check_result_site_t{site.file, site.callLine, site.callExpression, list_service_succeeded_check},
        "result = ", ListServiceResultText(answered), site.implName, site.failedText);
    return answered;
  }
  return qor::results::ok;
}

// The failed check of an empty file path: answered 0x80000046.
inline qor::result_t RefuseEmptyPath(qor::ITracer* tracer, const char* file, int32_t line) {
  qor::trace_parts(tracer, list_service_failure_level,
                   qor::detail::check_result_site_t{file, line, "!filePath.empty()", "bool"}, "result = false",
                   "filePath is empty");
  return qor::results::invalid_argument;
}

}  // namespace compatibility_layer::orvo
