/*
 * Holds the trace levels and the fixed texts of the remoting traces. The stub writes a text, then
 * the error's text, then the method description, so a text ending in "errCode = " is followed
 * directly by the error. Split texts take numbers between their pieces, and check-failure prefixes
 * are built from a source name, a line constant and an expression text exactly as they stand here.
 */
#pragma once

#include <cstdint>

// The remoting traces, letter for letter, and the source places that their check-failure
// prefix names.
namespace qor::remoting::texts {

// The stub traces failed checks and a failed null-flag read at failure_level and all its other
// call traces at detail_level.
inline constexpr int32_t failure_level = 300;
inline constexpr int32_t detail_level = 800;

// Check-failure prefix: source ":" line "(" expression "),(" result check ") failed: ".
inline constexpr char proxy_source[] = "component/qor/include/component/qor/util/rtl_impl/remote/proxy_base_impl";
// The stub pairs this with stub_reader_line or stub_priority_line and the matching expression in
// its check-failure prefix.
inline constexpr char stub_source[] = "component/qor/include/component/qor/util/rtl_impl/remote/stub_base_impl";
inline constexpr int32_t proxy_reader_line = 269;
// The line constants are only text in the prefix: the stub inserts them as numbers and nothing
// looks them up.
inline constexpr int32_t stub_reader_line = 136;
inline constexpr int32_t stub_priority_line = 143;
// Placed inside the prefix's parentheses; the stub pairs the first with stub_reader_line and the
// second with stub_priority_line.
inline constexpr char reader_assign_expression[] = "reader.Assign(in, stream_ids::RequestData)";
inline constexpr char priority_expression[] = "priority.DeserializeFromRope(reader)";
// The result check closes the prefix; result_label comes after it and before the error text.
inline constexpr char result_check[] = "QOR_SUCCEEDED(_result)";
inline constexpr char result_label[] = "result = ";

// The values after a proxy's texts: ". methodId = " id ", interface = " iid ", staticAttr = "
// attributes ", handle = " handle.
inline constexpr char method_id_label[] = ". methodId = ";
// The special method's trace uses only the method id and interface labels, with the interface id
// written in hex.
inline constexpr char interface_label[] = ", interface = ";
inline constexpr char static_attr_label[] = ", staticAttr = ";
inline constexpr char handle_label[] = ", handle = ";

// Each text ends where a value is appended: an error text after "errCode = ", nothing after a full
// sentence.
inline constexpr char proxy_marshal_in[] =
    "QOR remoting, SyncMethodProxy5: Cannot marshal input arguments. errCode = ";
inline constexpr char proxy_serialize_in[] =
    "QOR remoting, SyncMethodProxy5: Serialization of input arguments failed, errCode = ";
inline constexpr char proxy_append_null_flags[] =
    "QOR remoting, SyncMethodProxy5: Cannot append a collection of null flags to the serialized in-arguments, "
    "errCode = ";
inline constexpr char proxy_priority[] = "QOR remoting, SyncMethodProxy5: priority will be set for call";
inline constexpr char proxy_send_receive[] = "QOR remoting, SyncMethodProxy5: SendReceive failed, errCode = ";
inline constexpr char proxy_cannot_process_reply[] = "QOR remoting, SyncMethodProxy5: cannot process reply";
inline constexpr char proxy_empty_reply[] = "QOR remoting, SyncMethodProxy5: Illegal reply size = 0";
inline constexpr char proxy_reply_null_flags[] =
    "QOR remoting, SyncMethodProxy5: Cannot append a collection of null flags to the serialized arguments. errCode = ";
inline constexpr char proxy_deserialize_out[] =
    "QOR remoting, SyncMethodProxy5: Failed to deserialize output arguments, errCode = ";
// Split around two byte counts, consumed first and reply size second; the stub also closes its own
// consumed message with proxy_consumed_end.
inline constexpr char proxy_consumed[] = "QOR remoting, SyncMethodProxy5: Deserialization of output arguments consumed ";
inline constexpr char proxy_consumed_middle[] = " bytes, while reply size is ";
inline constexpr char proxy_consumed_end[] = " bytes";
inline constexpr char proxy_demarshal_out[] =
    "QOR remoting, SyncMethodProxy5: Failed to demarshal output arguments, errCode = ";

// Further line constants for check-failure prefixes, inserted as plain numbers like the ones
// above.
inline constexpr int32_t query_reader_line = 152;
inline constexpr int32_t flatten_request_line = 332;
inline constexpr int32_t unwrap_reply_line = 337;
// Expression texts quote the checked call letter for letter, line breaks of the source excepted.
inline constexpr char flatten_request_expression[] =
    "ReadStreamToVector(out, remoting::stream_ids::RequestData, outData)";
inline constexpr char unwrap_reply_expression[] =
    "in.AddNodeWithData(std::move(inData), remoting::stream_ids::RequestData)";
inline constexpr char flatten_request[] = "QOR remoting, DoSendReceiveWithRopes: cannot place data in out packet";
inline constexpr char unwrap_reply[] = "QOR remoting, DoSendReceiveWithRopes: cannot unwrap reply";

// The proxy's remote QueryInterface: after the values, ", handle = " handle and
// ", queried interface = " iid (", facet handle = " handle where named).
inline constexpr char queried_interface_label[] = ", queried interface = ";
inline constexpr char facet_handle_label[] = ", facet handle = ";
inline constexpr char query_send[] =
    "QOR remoting, InternalQueryInterface: Cannot send a request to remote party, errCode = ";
inline constexpr char query_cannot_process_reply[] = "QOR remoting, InternalQueryInterface: cannot process reply";
// Three pieces around two byte counts: the size received, then the size expected.
inline constexpr char query_reply_short[] = "QOR remoting, InternalQueryInterface: QueryInterface reply is too short: ";
inline constexpr char query_reply_short_of[] = " of ";
inline constexpr char query_reply_short_end[] = " expected bytes.";
inline constexpr char query_remote_failure[] =
    "QOR remoting, InternalQueryInterface: QueryInterface failed on remote side, errCode = ";
inline constexpr char query_no_proxy[] =
    "QOR remoting, InternalQueryInterface: Cannot create a proxy for a queried interface, errCode = ";

// The stub's texts; after them ". methodId = " id ", interface = " iid ", staticAttr = "
// attributes (the special method's without the attributes).
inline constexpr char stub_cannot_process_request[] =
    "QOR remoting, InvokeAbstractedMethod6: cannot process incoming packet";
inline constexpr char stub_cannot_read_priority[] = "QOR remoting, InvokeAbstractedMethod6: cannot deserialize priority";
inline constexpr char stub_priority[] = "QOR remoting, InvokeAbstractedMethod6: priority flag detected in method.";
inline constexpr char stub_null_flags[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to read the array of null argument flags, errCode = ";
inline constexpr char stub_deserialize_in[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to deserialize input arguments, errCode = ";
// The stub joins this and stub_consumed_middle with the reader position and the total request
// size, both cast to 32 bits.
inline constexpr char stub_consumed[] = "QOR remoting, InvokeAbstractedMethod6: Deserialization of input arguments consumed ";
inline constexpr char stub_consumed_middle[] = " bytes, while data size is ";
inline constexpr char stub_demarshal_in[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to demarshal input arguments, errCode = ";
inline constexpr char stub_thrown[] = "QOR remoting, InvokeAbstractedMethod6: Invoked method has thrown an exception";
inline constexpr char stub_marshal_out[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to marshal output arguments, errCode = ";
inline constexpr char stub_serialize_out[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to serialize output arguments, errCode = ";
inline constexpr char stub_append_null_flags[] =
    "QOR remoting, InvokeAbstractedMethod6: Failed to append a collection of null flags to the serialized "
    "out-arguments, errCode = ";
// The special method's texts are followed by the method id and the interface id only.
inline constexpr char special_unknown_method[] = "QOR remoting, InvokeSpecialMethod4: Unknown method id";
inline constexpr char special_request_size[] = "QOR remoting, InvokeSpecialMethod4: invalid size of request data = ";
// The pair encloses the requested interface id in hex, and the error text follows the closing
// piece.
inline constexpr char special_query_failed[] = "QOR remoting, InvokeSpecialMethod4: QueryInterface(";
inline constexpr char special_query_failed_end[] = ") failed with errCode = ";
// Used like the query pair: requested id in hex, then the closing piece and the error text.
inline constexpr char special_no_stub_handle[] =
    "QOR remoting, InvokeSpecialMethod4: Cannot create stub handle for the requested interface ";
inline constexpr char special_no_stub_handle_end[] = ", errCode = ";

// Marshalling of the arguments.
inline constexpr char marshal_object[] = "QOR_remoting: Unable to marshal an object @";
// Each piece ends with a space or a marker before the value that follows it.
inline constexpr char marshal_object_iid[] = " with iid ";
inline constexpr char by_value[] = " by value";
inline constexpr char unmarshal_object[] = "QOR remoting: Unable to re-create an object with iid ";
inline constexpr char unmarshal_object_handle[] = " for handle ";
inline constexpr char no_meta_info[] = "QOR remoting: no metainfo for serid ";
inline constexpr char no_descriptor[] = "QOR remoting: metainfo provider failed to return a valid descriptor for serid ";
inline constexpr char no_instance[] = "QOR remoting: cannot create an instance of the structure with serid ";

}  // namespace qor::remoting::texts
