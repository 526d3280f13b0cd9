/*
 * Answers a serializer's requests for the two streams of a call by key, handing back the stored
 * IIO pointers without taking references.
 */
#include "stream_provider.h"

namespace qor::remoting {

result_t StreamProvider::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  if (iid != IObject::iid && iid != IStreamProvider::iid) {
    *out = nullptr;
    return results::no_interface;
  }
  *out = static_cast<IStreamProvider*>(this);
  return results::ok;
}

result_t StreamProvider::GetStream(uint32_t key, void** out) {
  if (out == nullptr) return results::invalid_argument;
  switch (key) {
    // Whatever pointer was stored, null included, is returned with success.
    case request_data:
      *out = request_data_;
      return results::ok;
    case secondary_data:
      *out = secondary_data_;
      return results::ok;
    default:
      return results::not_supported;
  }
}

}  // namespace qor::remoting
