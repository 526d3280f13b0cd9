#pragma once

#include "qor/any_struct.h"
#include "qor/meta/meta_info.h"
#include "schema/struct_traits.h"

namespace schema {

// The structure of type T that a view shows, such as the task envelope a task request
// carries; qor::CheckResultFailedException 0x8000005D when the view holds another type.
template <typename T>
T* anyptr_cast(const qor::anyptr_t& view) {
  return static_cast<T*>(qor::meta_info::Cast(view, ser_id_v<T>));
}

}  // namespace schema
