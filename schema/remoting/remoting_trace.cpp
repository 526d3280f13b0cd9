/*
 * Writes one call into a trace line: the method id, the interface id in hexadecimal, the static
 * attributes, and the handle only when the call carries one.
 */
#include "remoting_trace.h"

#include "trace_texts.h"

namespace qor::remoting {

trace_stream_t& operator<<(trace_stream_t& stream, const CallText& call) {
  const uint32_t iid = call.method->iid;
  stream << texts::method_id_label << uint32_t{call.method->methodId} << texts::interface_label << text::hex_id_t(iid)
         << texts::static_attr_label << uint32_t{call.method->staticAttr};
  if (call.handle) stream << texts::handle_label << FormatHandle(*call.handle).text;
  return stream;
}

}  // namespace qor::remoting
