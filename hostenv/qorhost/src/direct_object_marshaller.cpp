/*
 * Registers objects under 64-bit handles and gives them back by handle within the same process.
 * Each registration holds one reference, which the destructor releases. A repeated object and iid
 * pair gets its earlier handle back. fail() sets a result that later marshalling and unmarshalling
 * calls return instead; the mutex guards the map, the counter and that result.
 */
#include "qorhost/direct_object_marshaller.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

DirectObjectMarshaller::~DirectObjectMarshaller() {
  for (const auto& [handle, entry] : objects_) entry.object->Release();
}

qor::result_t DirectObjectMarshaller::CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  return MarshalObject(iid, object, handle);
}

qor::result_t DirectObjectMarshaller::MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  if (object == nullptr || handle == nullptr) return qor::results::invalid_argument;
  const std::lock_guard lock(mutex_);
  if (qor::failed(failure_)) return failure_;
  // The scan is linear because the map is keyed by handle, not by object.
  for (const auto& [known, entry] : objects_) {
    if (entry.object == object && entry.iid == iid) {
      *handle = known;
      return qor::results::ok;
    }
  }
  // The reference is taken once the entry is kept: a registration whose memory runs out holds
  // none.
  return AnswerMemoryFailure([&] {
    // The entry goes in under last_handle_ + 1 before the counter moves, so a failed insert leaves
    // the counter unchanged.
    objects_.emplace(last_handle_ + 1, Entry{object, iid});
    object->AddRef();
    *handle = ++last_handle_;
    return qor::results::ok;
  });
}

qor::result_t DirectObjectMarshaller::CreateProxy(uint32_t, uint32_t, uint32_t, void** out) {
  // No proxy is made; the out pointer is cleared so that callers see none.
  if (out) *out = nullptr;
  return qor::results::not_implemented;
}

qor::result_t DirectObjectMarshaller::UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid,
                                                      void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  // The handle arrives as two halves: low 5 and high 1 rebuild handle 4294967301.
  const uint64_t handle = uint64_t{handle_high} << 32 | handle_low;
  if (handle == 0) return qor::results::invalid_argument;
  const std::lock_guard lock(mutex_);
  if (qor::failed(failure_)) return failure_;
  const auto found = objects_.find(handle);
  if (found == objects_.end()) return qor::results::not_found;
  return found->second.object->QueryInterface(iid, out);
}

uint32_t DirectObjectMarshaller::KeepProxy(uint32_t, uint32_t) { return 0; }

void DirectObjectMarshaller::fail(qor::result_t code) {
  const std::lock_guard lock(mutex_);
  failure_ = code;
}

std::size_t DirectObjectMarshaller::registered() const {
  const std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace qorhost
