#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "argument_kinds.h"
#include "argument_type.h"
#include "marshal_context.h"
#include "qor/interfaces/remoting_serializer.h"
#include "rope.h"
#include "stream_reader.h"

namespace qor::remoting {

// One remoted call's arguments on one side, as the proxy and stub bases drive them.
class CallFrame {
 public:
  virtual ~CallFrame() = default;

  // Before the side's arguments are serialized: interface pointers become handles.
  virtual result_t Marshal(MarshalContext& context) noexcept = 0;
  // After the other side's arguments were deserialized: handles become objects, held
  // structures are made, null bits are honoured.
  virtual result_t Demarshal(MarshalContext& context) noexcept = 0;
  virtual void* InArguments() noexcept = 0;
  virtual void* OutArguments() noexcept = 0;
  // Calls the target's method (stub side); nothing on the proxy side.
  virtual result_t Invoke(IObject* target) = 0;
  // The arguments of `direction` through the serializer's flat form; the buffer comes from
  // the connection's allocator.
  virtual result_t SerializeFlat(const SerializerConnection& connection, Direction direction, uint8_t** buffer,
                                 uint32_t* size) noexcept = 0;
  virtual result_t DeserializeFlat(const SerializerConnection& connection, Direction direction,
                                   const remoting_data_t& data, uint32_t* consumed) noexcept = 0;
  // Into the rope: through the rope form when the serializer has it (stream 1, and stream 2
  // for what the serializer puts there), else as one stream-1 node of the flat form.
  virtual result_t Serialize(const SerializerConnection& connection, Direction direction, Rope& rope) noexcept = 0;
  // From the reader's stream 1 (and stream 2 of the same rope in the rope form); the reader
  // is left after what was read.
  virtual result_t Deserialize(const SerializerConnection& connection, Direction direction,
                               StreamReader& reader) noexcept = 0;

 protected:
  CallFrame() = default;
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // The serializer's steps over a signature's block.
  static result_t SerializeFlatBlock(const SerializerConnection& connection, const ArgumentEntry* signature,
                                     void* block, uint8_t** buffer, uint32_t* size) noexcept;
  static result_t DeserializeFlatBlock(const SerializerConnection& connection, const ArgumentEntry* signature,
                                       void* block, const remoting_data_t& data, uint32_t* consumed) noexcept;
  static result_t SerializeBlock(const SerializerConnection& connection, Direction direction,
                                 const ArgumentEntry* signature, void* block, Rope& rope) noexcept;
  static result_t DeserializeBlock(const SerializerConnection& connection, Direction direction,
                                   const ArgumentEntry* signature, void* block, StreamReader& reader) noexcept;
};

// Which side a frame serves: the proxy sends the in-direction, the stub the out-direction.
enum class Side { proxy, stub };

// A frame over argument kinds (the result code first): the frame is the argument block, and
// its two signatures point at the kinds' members.
template <typename... Args>
class ArgumentFrame : public CallFrame {
  static_assert(sizeof...(Args) + 1 <= max_signature_entries, "a signature holds at most 10 entries");

 public:
  // The stub's frame: every argument a local value.
  explicit ArgumentFrame(Side side) : side_(side) { Describe(); }
  // The proxy's frame over its caller's arguments, one per kind after the result.
  template <typename... Callers>
  explicit ArgumentFrame(Side side, Callers&&... callers)
    requires(sizeof...(Callers) > 0)
      : side_(side), args_(std::forward<Callers>(callers)...) {
    Describe();
  }

  result_t Marshal(MarshalContext& context) noexcept override {
    const Direction direction = side_ == Side::proxy ? Direction::in : Direction::out;
    result_t answer = MarshalOne(result_, context, direction);
    std::apply(
        [&](auto&... arg) {
          (..., (answer = succeeded(answer) ? MarshalOne(arg, context, direction) : answer));
        },
        args_);
    return answer;
  }

  result_t Demarshal(MarshalContext& context) noexcept override {
    const Direction direction = side_ == Side::proxy ? Direction::out : Direction::in;
    result_t answer = DemarshalOne(result_, context, direction);
    std::apply(
        [&](auto&... arg) {
          (..., (answer = succeeded(answer) ? DemarshalOne(arg, context, direction) : answer));
        },
        args_);
    return answer;
  }

  void* InArguments() noexcept override { return this; }
  void* OutArguments() noexcept override { return this; }
  result_t Invoke(IObject*) override { return results::ok; }

  result_t SerializeFlat(const SerializerConnection& connection, Direction direction, uint8_t** buffer,
                         uint32_t* size) noexcept override {
    return SerializeFlatBlock(connection, signature(direction), this, buffer, size);
  }
  result_t DeserializeFlat(const SerializerConnection& connection, Direction direction, const remoting_data_t& data,
                           uint32_t* consumed) noexcept override {
    return DeserializeFlatBlock(connection, signature(direction), this, data, consumed);
  }
  result_t Serialize(const SerializerConnection& connection, Direction direction, Rope& rope) noexcept override {
    return SerializeBlock(connection, direction, signature(direction), this, rope);
  }
  result_t Deserialize(const SerializerConnection& connection, Direction direction,
                       StreamReader& reader) noexcept override {
    return DeserializeBlock(connection, direction, signature(direction), this, reader);
  }

  const ArgumentEntry* signature(Direction direction) const noexcept {
    return direction == Direction::in ? in_ : out_;
  }
  // Argument I after the result code.
  template <std::size_t I>
  auto& arg() noexcept {
    return std::get<I>(args_);
  }
  result_t& result() noexcept { return result_.value(); }

 private:
  template <typename Arg>
  static result_t MarshalOne(Arg& arg, MarshalContext& context, Direction direction) noexcept {
    bool is_null = false;
    const result_t answer = arg.Marshal(context, direction, is_null);
    context.flags.Consume(is_null);
    return answer;
  }

  template <typename Arg>
  static result_t DemarshalOne(Arg& arg, MarshalContext& context, Direction direction) noexcept {
    const bool is_null = context.flags.IsSet(context.flags.count);
    context.flags.Consume(false);
    return arg.Demarshal(context, direction, is_null);
  }

  void Describe() noexcept {
    in_[0] = Entry(result_, Direction::in);
    out_[0] = Entry(result_, Direction::out);
    std::size_t i = 1;
    std::apply(
        [&](auto&... arg) {
          (..., (in_[i] = Entry(arg, Direction::in), out_[i] = Entry(arg, Direction::out), ++i));
        },
        args_);
  }

  template <typename Arg>
  ArgumentEntry Entry(Arg& arg, Direction direction) noexcept {
    const auto offset = static_cast<const char*>(arg.member(direction)) - reinterpret_cast<const char*>(this);
    return {arg.type(direction), static_cast<uint32_t>(offset)};
  }

  Side side_;
  kinds::Result result_;
  std::tuple<Args...> args_;
  ArgumentEntry in_[sizeof...(Args) + 2] = {};
  ArgumentEntry out_[sizeof...(Args) + 2] = {};
};

}  // namespace qor::remoting
