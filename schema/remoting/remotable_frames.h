#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "call_frame.h"
#include "qor/interfaces/remoting_connection.h"
#include "stub_base.h"

// The frames of the stub side: a method of the table with its arguments, called on the
// target through the stub, inside the caller's call scope where the table asks for it.
namespace qor::remoting {

enum class CallScope { unscoped, scoped };

template <typename Method>
struct MethodParameters;
template <typename C, typename... P>
struct MethodParameters<result_t (QOR_CALL C::*)(P...)> {
  using type = std::tuple<P...>;
};

// An argument as the target's parameter of type T takes it: the value, its address for a
// pointer parameter, or the enumeration that a uint32_t stands for.
template <typename T, typename Arg>
decltype(auto) Pass(Arg& arg) {
  if constexpr (!std::is_reference_v<decltype(arg.value())>) {
    // An interface pointer: a copy of it.
    return static_cast<T>(arg.value());
  } else {
    auto& value = arg.value();
    if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(value);
    } else if constexpr (std::is_pointer_v<T> && !std::is_convertible_v<decltype(value), T>) {
      return &value;
    } else {
      return (value);
    }
  }
}

template <typename I, auto Method, CallScope Scope, typename... Args>
class StubFrame final : public ArgumentFrame<Args...> {
  using Parameters = typename MethodParameters<decltype(Method)>::type;
  static_assert(std::tuple_size_v<Parameters> == sizeof...(Args), "one argument kind per parameter");

 public:
  StubFrame(StubBase& stub, uint16_t methodId, IStubCallContext* context)
      : ArgumentFrame<Args...>(Side::stub), stub_(stub), methodId_(methodId) {
    if constexpr (Scope == CallScope::scoped) {
      if (context && failed(context->QueryInterface(ICallScope::iid, reinterpret_cast<void**>(&scope_))))
        scope_ = nullptr;
    }
  }
  ~StubFrame() override {
    if (scope_) scope_->Release();
  }

  result_t Invoke(IObject* target) override {
    struct Call {
      StubFrame* frame;
      I* target;
    } call{this, static_cast<I*>(target)};
    const Invocation invocation{[](void* context) {
                                  auto& c = *static_cast<Call*>(context);
                                  return c.frame->CallMethod(c.target, std::index_sequence_for<Args...>());
                                },
                                &call};
    this->result() = stub_.CallTarget(methodId_, *this, invocation);
    return results::ok;
  }

 private:
  template <std::size_t... Is>
  result_t CallMethod(I* target, std::index_sequence<Is...>) {
    if (scope_) scope_->Enter();
    try {
      const result_t answer =
          (target->*Method)(Pass<std::tuple_element_t<Is, Parameters>>(this->template arg<Is>())...);
      if (scope_) scope_->Leave();
      return answer;
    } catch (...) {
      if (scope_) scope_->Leave();
      throw;
    }
  }

  StubBase& stub_;
  uint16_t methodId_;
  ICallScope* scope_ = nullptr;
};

}  // namespace qor::remoting
