#pragma once

#include <cstdint>

#include "qor/exception/exception.h"

namespace app_core::helpers {

template <typename Derived, typename Base>
class ExceptionBase : public qor::ExceptionBase<Derived, Base> {
 public:
  using qor::ExceptionBase<Derived, Base>::ExceptionBase;
};

// A schema look-up that failed for a serialization id.
class SerializableObjectError : public ExceptionBase<SerializableObjectError, qor::ResultCodeException> {
 public:
  // "Can't get metainfo" with 0x8000004B; the thrower sets the real result and location.
  explicit SerializableObjectError(uint32_t serialization_id);

  // '"' message '" {serid:0x' id '}: ', "failed" or "succeeded", and the result's text and code.
  qor::string16_t description() const override;
  uint32_t serialization_id() const noexcept { return serialization_id_; }

 private:
  uint32_t serialization_id_;
};

}  // namespace app_core::helpers
