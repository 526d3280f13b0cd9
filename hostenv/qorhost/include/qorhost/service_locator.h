#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "qor/interfaces/service_locator.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's service locator. Each interface id has an entry: a present service, a
// failure with a chosen code, or a success that hands out null. Ids without an entry
// answer 0x8000004C ("Not found").
class ServiceLocator final : public RefCounted<ServiceLocator, qor::IServiceLocator> {
 public:
  qor::result_t QOR_CALL GetInterface(uint32_t iid, uint32_t serviceKey, void** out) override;

  // Serves `service` for `iid`; the locator keeps a reference.
  void provide(uint32_t iid, qor::IObject* service);
  void fail(uint32_t iid, qor::result_t code);
  void succeed_with_null(uint32_t iid);
  void remove(uint32_t iid);
  // The next provide throws std::bad_alloc, as when memory runs out for its entry, and takes no
  // reference: a test of a host whose memory runs out as it lends a service.
  void fail_next_provide();

  // The entry of `iid` as it stands, to be put back later: whether there is one, the service
  // it serves (held) and the code it fails with.
  struct Saved {
    bool present = false;
    Ref<qor::IObject> service;
    qor::result_t code = 0;
  };
  Saved save(uint32_t iid) const;
  void restore(uint32_t iid, const Saved& saved);

  // How often GetInterface was asked for `iid`.
  unsigned requests(uint32_t iid) const;
  // Every interface id asked for since the last forget_requests(), in the order of the first
  // request of each.
  std::vector<uint32_t> requested() const;
  void forget_requests();

 private:
  ~ServiceLocator() override;
  friend class RefCounted<ServiceLocator, qor::IServiceLocator>;

  struct Entry {
    qor::IObject* service = nullptr;
    qor::result_t code = 0;
  };
  mutable std::mutex mutex_;
  std::map<uint32_t, Entry> entries_;
  std::map<uint32_t, unsigned> requests_;
  std::vector<uint32_t> order_;
  bool fail_next_provide_ = false;
};

}  // namespace qorhost
