#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "argument_type.h"
#include "marshal_context.h"
#include "qor/any_struct.h"
#include "qor/interfaces/object.h"

// The argument kinds of remoted methods. Each holds one argument on one side of a call: the
// proxy's refers to its caller's value, the stub's holds a local value. Each names the type
// record and block member it sends in each direction (the placeholder where it sends
// nothing), and what marshalling does with it before sending and after receiving.
namespace qor::remoting::kinds {

// Which directions an argument carries a value in.
enum class Travel { in, out, in_out };

// Marshalling that only counts the argument's null-flag index.
class CountOnly {
 public:
  result_t Marshal(MarshalContext&, Direction, bool& is_null) noexcept {
    is_null = false;
    return results::ok;
  }
  result_t Demarshal(MarshalContext&, Direction, bool) noexcept { return results::ok; }
};

// A received null bit empties a held structure, a vector or a blob.
inline void ResetValue(any_struct_t& value) noexcept { value = any_struct_t(); }
template <typename T>
void ResetValue(vector_t<T>& value) noexcept {
  value.clear();
}

// A value the block reaches through a pointer: primitives, strings, held structures, vectors
// and blobs.
template <typename T, const ArgumentType& Type, Travel travel>
class ValueArg : public CountOnly {
 public:
  // Stub side.
  ValueArg() noexcept : pointer_(&value_) {}
  // Proxy side, over the caller's value; a null out pointer gets a local value.
  explicit ValueArg(T* caller) noexcept : pointer_(caller ? caller : &value_) {}
  // A primitive is copied, so that a converted argument (an enumeration passed as uint32_t)
  // does not leave the frame pointing at a temporary.
  explicit ValueArg(const T& caller) noexcept : pointer_(const_cast<T*>(&caller)) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      value_ = caller;
      pointer_ = &value_;
    }
  }
  ValueArg(const ValueArg&) = delete;
  ValueArg& operator=(const ValueArg&) = delete;

  const ArgumentType* type(Direction direction) const noexcept {
    const bool sends = direction == Direction::in ? travel != Travel::out : travel != Travel::in;
    return sends ? &Type : &argument_types::placeholder;
  }
  void* member(Direction) noexcept { return &pointer_; }

  result_t Demarshal(MarshalContext&, Direction, bool is_null) noexcept {
    if constexpr (requires { ResetValue(*pointer_); }) {
      if (is_null) ResetValue(*pointer_);
    }
    return results::ok;
  }

  T& value() noexcept { return *pointer_; }

 private:
  T value_{};
  T* pointer_;
};

// The method's result code, argument 0: sent back only.
class Result : public CountOnly {
 public:
  Result() noexcept = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  const ArgumentType* type(Direction direction) const noexcept {
    return direction == Direction::out ? &argument_types::u32_through_pointer : &argument_types::placeholder;
  }
  void* member(Direction) noexcept { return &pointer_; }
  result_t& value() noexcept { return value_; }

 private:
  result_t value_ = 0;
  result_t* pointer_ = &value_;
};

using InU32 = ValueArg<uint32_t, argument_types::u32_through_pointer, Travel::in>;
using OutU32 = ValueArg<uint32_t, argument_types::u32_through_pointer, Travel::out>;
using InBool = ValueArg<bool, argument_types::bool_through_pointer, Travel::in>;
using OutBool = ValueArg<bool, argument_types::bool_through_pointer, Travel::out>;
using InString8 = ValueArg<string8_t, argument_types::string8_through_pointer, Travel::in>;
using InString16 = ValueArg<string16_t, argument_types::string16_through_pointer, Travel::in>;
using InOutString16 = ValueArg<string16_t, argument_types::string16_through_pointer, Travel::in_out>;
using InAnyStruct = ValueArg<any_struct_t, argument_types::any_struct, Travel::in>;
using InOutAnyStruct = ValueArg<any_struct_t, argument_types::any_struct, Travel::in_out>;
template <typename S>
using InVector = ValueArg<vector_t<S>, argument_types::structure_vector<S>, Travel::in>;
template <typename S>
using InOutVector = ValueArg<vector_t<S>, argument_types::structure_vector<S>, Travel::in_out>;
using InVectorAny = ValueArg<vector_t<any_struct_t>, argument_types::any_struct_vector, Travel::in>;
using InBlob = ValueArg<blob_t, argument_types::blob, Travel::in>;
using InOutBlob = ValueArg<blob_t, argument_types::blob, Travel::in_out>;

// A structure the caller wants filled: the request carries only the serId it holds (0 when
// empty), and the stub makes a default instance of that structure for the target.
class OutAnyStruct {
 public:
  // Stub side.
  OutAnyStruct() noexcept : pointer_(&value_) {}
  // Proxy side.
  explicit OutAnyStruct(any_struct_t* caller) noexcept;
  OutAnyStruct(const OutAnyStruct&) = delete;
  OutAnyStruct& operator=(const OutAnyStruct&) = delete;

  const ArgumentType* type(Direction direction) const noexcept {
    return direction == Direction::in ? &argument_types::u32 : &argument_types::any_struct;
  }
  void* member(Direction direction) noexcept {
    return direction == Direction::in ? static_cast<void*>(&serId_) : static_cast<void*>(&pointer_);
  }

  result_t Marshal(MarshalContext&, Direction, bool& is_null) noexcept {
    is_null = false;
    return results::ok;
  }
  // Received request: the instance the target fills. Received reply: emptied by a null bit.
  result_t Demarshal(MarshalContext& context, Direction direction, bool is_null) noexcept;

  any_struct_t& value() noexcept { return *pointer_; }
  uint32_t serId() const noexcept { return serId_; }

 private:
  any_struct_t value_;
  any_struct_t* pointer_;
  uint32_t serId_ = 0;
};

// A structure of type S passed by pointer: filled in place on both sides.
template <typename S>
class InOutStruct : public CountOnly {
 public:
  // Stub side: a default local structure, reached through a pointer to its reference.
  InOutStruct() : reference_{&value_, schema::ser_id_v<S>, nullptr}, through_(&reference_) {}
  // Proxy side, over the caller's structure.
  explicit InOutStruct(S* caller) noexcept : reference_{caller, schema::ser_id_v<S>, nullptr}, through_(nullptr) {}
  InOutStruct(const InOutStruct&) = delete;
  InOutStruct& operator=(const InOutStruct&) = delete;
  ~InOutStruct() {
    if (reference_.keeper) reference_.keeper->Release();
  }

  const ArgumentType* type(Direction) const noexcept {
    return through_ ? &argument_types::structure_reference_through_pointer<S>
                    : &argument_types::structure_reference<S>;
  }
  void* member(Direction) noexcept { return through_ ? static_cast<void*>(&through_) : static_cast<void*>(&reference_); }

  result_t Demarshal(MarshalContext&, Direction, bool is_null) noexcept {
    if (is_null && reference_.object) *static_cast<S*>(reference_.object) = S();
    return results::ok;
  }

  S& value() noexcept { return *static_cast<S*>(reference_.object); }

 private:
  S value_{};
  StructRef reference_;
  StructRef* through_;
};

// An interface pointer of I, sent by value as the handle the connection's marshaller gives it.
template <typename I>
class InInterface {
 public:
  // Stub side.
  InInterface() noexcept = default;
  // Proxy side: the caller's pointer, not held.
  explicit InInterface(I* caller) noexcept : object_(caller) {}
  InInterface(const InInterface&) = delete;
  InInterface& operator=(const InInterface&) = delete;
  ~InInterface() {
    if (held_ && object_) object_->Release();
  }

  const ArgumentType* type(Direction direction) const noexcept {
    return direction == Direction::in ? &argument_types::u64 : &argument_types::placeholder;
  }
  void* member(Direction) noexcept { return &handle_; }

  result_t Marshal(MarshalContext& context, Direction direction, bool& is_null) noexcept {
    is_null = false;
    if (direction != Direction::in) return results::ok;
    if (object_ == nullptr) {
      is_null = true;
      handle_ = 0;
      return results::ok;
    }
    const result_t marshalled = context.marshaller ? context.marshaller->MarshalObject(I::iid, object_, &handle_)
                                                   : results::no_interface;
    if (failed(marshalled)) TraceMarshalObjectFailure(context.tracer, object_, I::iid);
    return marshalled;
  }

  result_t Demarshal(MarshalContext& context, Direction direction, bool is_null) noexcept {
    if (direction != Direction::in || handle_ == 0) return results::ok;
    void* found = nullptr;
    const result_t unmarshalled =
        context.marshaller
            ? context.marshaller->UnmarshalObject(HandleLow(handle_), HandleHigh(handle_), I::iid, &found)
            : results::no_interface;
    if (failed(unmarshalled)) {
      TraceUnmarshalObjectFailure(context.tracer, I::iid, handle_);
      return unmarshalled;
    }
    object_ = static_cast<I*>(found);
    held_ = true;
    if (is_null && object_) {
      object_->Release();
      object_ = nullptr;
    }
    return results::ok;
  }

  I* value() const noexcept { return object_; }
  RemoteHandle handle() const noexcept { return handle_; }

 private:
  I* object_ = nullptr;
  bool held_ = false;
  RemoteHandle handle_ = 0;
};

}  // namespace qor::remoting::kinds
