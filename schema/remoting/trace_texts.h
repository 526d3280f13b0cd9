#pragma once

#include <cstdint>

// The remoting traces, letter for letter, and the source places that their check-failure
// prefix names.
namespace qor::remoting::texts {

inline constexpr int32_t failure_level = 300;
inline constexpr int32_t detail_level = 800;

// Check-failure prefix: source ":" line "(" expression "),(" result check ") failed: ".
inline constexpr char proxy_source[] = "component/qor/include/component/qor/util/rtl_impl/remote/proxy_base_impl";
inline constexpr char stub_source[] = "component/qor/include/component/qor/util/rtl_impl/remote/stub_base_impl";
inline constexpr int32_t proxy_reader_line = 269;
inline constexpr int32_t stub_reader_line = 136;
inline constexpr int32_t stub_priority_line = 143;
inline constexpr char reader_assign_expression[] = "reader.Assign(in, stream_ids::RequestData)";
inline constexpr char priority_expression[] = "priority.DeserializeFromRope(reader)";
inline constexpr char result_check[] = "QOR_SUCCEEDED(_result)";
inline constexpr char result_label[] = "result = ";

// The values after a proxy's texts: ". methodId = " id ", interface = " iid ", staticAttr = "
// attributes ", handle = " handle.
inline constexpr char method_id_label[] = ". methodId = ";
inline constexpr char interface_label[] = ", interface = ";
inline constexpr char static_attr_label[] = ", staticAttr = ";
inline constexpr char handle_label[] = ", handle = ";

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
inline constexpr char proxy_consumed[] = "QOR remoting, SyncMethodProxy5: Deserialization of output arguments consumed ";
inline constexpr char proxy_consumed_middle[] = " bytes, while reply size is ";
inline constexpr char proxy_consumed_end[] = " bytes";
inline constexpr char proxy_demarshal_out[] =
    "QOR remoting, SyncMethodProxy5: Failed to demarshal output arguments, errCode = ";

// Marshalling of the arguments.
inline constexpr char marshal_object[] = "QOR_remoting: Unable to marshal an object @";
inline constexpr char marshal_object_iid[] = " with iid ";
inline constexpr char by_value[] = " by value";
inline constexpr char unmarshal_object[] = "QOR remoting: Unable to re-create an object with iid ";
inline constexpr char unmarshal_object_handle[] = " for handle ";
inline constexpr char no_meta_info[] = "QOR remoting: no metainfo for serid ";
inline constexpr char no_descriptor[] = "QOR remoting: metainfo provider failed to return a valid descriptor for serid ";
inline constexpr char no_instance[] = "QOR remoting: cannot create an instance of the structure with serid ";

}  // namespace qor::remoting::texts
