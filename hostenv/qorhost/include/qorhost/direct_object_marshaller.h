#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "qor/interfaces/object_marshaller.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The object marshaller of a connection inside one process: MarshalObject registers an object
// under a handle (the same handle for the same object and iid, holding a reference until the
// marshaller goes), and UnmarshalObject gives that object back, referenced, asked for `iid`.
// Handle 0 answers 0x80000046, a handle never given out 0x8000004C.
class DirectObjectMarshaller final : public RefCounted<DirectObjectMarshaller, qor::IObjectMarshaller> {
 public:
  qor::result_t QOR_CALL CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL Reserved9() override { return qor::results::not_implemented; }
  uint32_t QOR_CALL KeepProxy(uint32_t handle_low, uint32_t handle_high) override;

  // Makes every MarshalObject and UnmarshalObject fail with `code`; 0 restores them.
  void fail(qor::result_t code);
  std::size_t registered() const;

 private:
  ~DirectObjectMarshaller() override;
  friend class RefCounted<DirectObjectMarshaller, qor::IObjectMarshaller>;

  struct Entry {
    qor::IObject* object;
    uint32_t iid;
  };
  mutable std::mutex mutex_;
  std::map<uint64_t, Entry> objects_;
  uint64_t last_handle_ = 0;
  qor::result_t failure_ = qor::results::ok;
};

}  // namespace qorhost
