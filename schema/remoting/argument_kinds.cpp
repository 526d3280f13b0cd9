/*
 * Turns the serId an OutAnyStruct receives into a default instance for the target to fill.
 */
#include "argument_kinds.h"

#include "trace_texts.h"

namespace qor::remoting::kinds {

OutAnyStruct::OutAnyStruct(any_struct_t* caller) noexcept : pointer_(caller ? caller : &value_) {
  // An empty caller structure, or one without a descriptor, sends serId 0, and the stub then hands
  // the target an empty value.
  if (!pointer_->empty() && pointer_->descriptor() != nullptr) serId_ = pointer_->descriptor()->serId;
}

result_t OutAnyStruct::Demarshal(MarshalContext& context, Direction direction, bool is_null) noexcept {
  if (direction == Direction::in) {
    if (serId_ == 0) {
      value_ = any_struct_t();
    } else {
      const StructDescriptor* descriptor = nullptr;
      const result_t found =
          context.provider ? context.provider->FindDescriptor(serId_, &descriptor) : results::no_interface;
      if (failed(found)) {
        TraceSerIdFailure(context.tracer, texts::no_meta_info, serId_);
        return found;
      }
      if (descriptor == nullptr || descriptor->typeOps == nullptr) {
        TraceSerIdFailure(context.tracer, texts::no_descriptor, serId_);
        return results::unexpected;
      }
      void* const instance = descriptor->typeOps->Create(nullptr, context.allocator);
      if (instance == nullptr) {
        TraceSerIdFailure(context.tracer, texts::no_instance, serId_);
        return results::out_of_memory;
      }
      value_.reset(instance, descriptor, context.allocator);
    }
  }
  // Runs in either direction, on the proxy's caller value or on the stub's own.
  if (is_null) ResetValue(*pointer_);
  return results::ok;
}

}  // namespace qor::remoting::kinds
