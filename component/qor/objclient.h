#pragma once

#include <cstdint>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/service_locator.h"
#include "qor/objptr.h"

namespace qor {

namespace detail {
constexpr const char* objclient_file = "objclient";
constexpr int32_t get_interface_line = 103;
}  // namespace detail

// The locator's look-up of I without throwing: the locator's answer, with `out` holding
// whatever the locator handed out (null after a failure).
template <typename I>
result_t TryGetInterface(IServiceLocator* locator, objptr_t<I>& out) {
  return locator->GetInterface(I::iid, 0, out.put_void());
}

// The throwing look-up of a host service. A success that hands out null is answered as a
// null holder; callers that need the service check it.
template <typename I>
objptr_t<I> GetInterface(IServiceLocator* locator) {
  objptr_t<I> holder;
  const result_t answer = TryGetInterface(locator, holder);
  if (failed(answer)) {
    holder.reset();
    throw GetInterfaceException(detail::objclient_file, detail::get_interface_line, I::iid, 0, answer);
  }
  return holder;
}

// The look-up of a service the caller cannot do without. A host that answers success but
// hands out null has not given the service: that throws the same exception as a missing
// service, with "Not found" (0x8000004C) as the locator's answer.
template <typename I>
objptr_t<I> GetRequiredInterface(IServiceLocator* locator) {
  objptr_t<I> holder = GetInterface<I>(locator);
  if (!holder)
    throw GetInterfaceException(detail::objclient_file, detail::get_interface_line, I::iid, 0,
                                results::not_found);
  return holder;
}

}  // namespace qor
