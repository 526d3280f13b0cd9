/*
 * Keeps a map from interface id to an entry that holds a service object, a failure code, or a null
 * success, and answers GetInterface from that map. Each request is counted, and order_ records the
 * order in which ids were first asked for. The locator holds one reference on each stored service:
 * provide takes it, and it is given back on replacement, on removal or in the destructor. save and
 * restore let a caller take an entry out and later rebuild it. Every member except the destructor
 * takes the mutex, and remove releases the old service only after dropping it.
 */
#include "qorhost/service_locator.h"

#include <new>
#include <utility>

namespace qorhost {

ServiceLocator::~ServiceLocator() {
  for (auto& [iid, entry] : entries_)
    if (entry.service) entry.service->Release();
}

qor::result_t ServiceLocator::GetInterface(uint32_t iid, uint32_t /*serviceKey*/, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  std::lock_guard lock(mutex_);
  // A request that cannot be counted answers as a locator whose memory runs out: no exception
  // reaches the module that asked.
  try {
    // The request is counted before the lookup, so an id that turns out not to be found is still
    // recorded. Only the first request for an id appends it to order_.
    if (requests_[iid]++ == 0) order_.push_back(iid);
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
  auto it = entries_.find(iid);
  if (it == entries_.end()) return qor::results::not_found;
  // An entry set by fail answers with its code and leaves out untouched.
  if (qor::failed(it->second.code)) return it->second.code;
  *out = nullptr;
  // out has already been cleared, so an entry made by succeed_with_null answers ok with a null
  // pointer.
  if (it->second.service) return it->second.service->QueryInterface(iid, out);
  return qor::results::ok;
}

void ServiceLocator::provide(uint32_t iid, qor::IObject* service) {
  // remove takes the mutex on its own and releases the old service, so the lock is taken again
  // only afterwards.
  remove(iid);
  std::lock_guard lock(mutex_);
  // When fail_next_provide was called, this one call throws bad_alloc, and the flag is cleared.
  // The previous entry has already been removed by that point.
  if (std::exchange(fail_next_provide_, false)) throw std::bad_alloc();
  // The entry first: a reference taken for an entry that memory did not hold would never go.
  Entry& entry = entries_[iid];
  if (service) service->AddRef();
  entry = Entry{service, 0};
}

void ServiceLocator::fail_next_provide() {
  std::lock_guard lock(mutex_);
  fail_next_provide_ = true;
}

void ServiceLocator::fail(uint32_t iid, qor::result_t code) {
  remove(iid);
  std::lock_guard lock(mutex_);
  entries_[iid] = Entry{nullptr, code};
}

void ServiceLocator::succeed_with_null(uint32_t iid) {
  remove(iid);
  std::lock_guard lock(mutex_);
  entries_[iid] = Entry{nullptr, 0};
}

void ServiceLocator::remove(uint32_t iid) {
  qor::IObject* old = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(iid);
    if (it == entries_.end()) return;
    old = it->second.service;
    entries_.erase(it);
  }
  // Release runs after the lock is dropped, so a Release that calls back into the locator does not
  // find the mutex still held.
  if (old) old->Release();
}

ServiceLocator::Saved ServiceLocator::save(uint32_t iid) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(iid);
  if (it == entries_.end()) return {};
  // The extra reference is taken under the lock, so the saved service stays alive even if the
  // entry is removed afterwards.
  if (it->second.service) it->second.service->AddRef();
  return Saved{true, Ref<qor::IObject>(it->second.service), it->second.code};
}

// Rebuilds the entry through the same setters a caller would use. For example, a saved service
// goes back through provide, which takes a fresh reference of its own.
void ServiceLocator::restore(uint32_t iid, const Saved& saved) {
  if (!saved.present) {
    remove(iid);
  } else if (saved.service) {
    provide(iid, saved.service.get());
  } else if (qor::failed(saved.code)) {
    fail(iid, saved.code);
  } else {
    succeed_with_null(iid);
  }
}

unsigned ServiceLocator::requests(uint32_t iid) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(iid);
  return it == requests_.end() ? 0 : it->second;
}

std::vector<uint32_t> ServiceLocator::requested() const {
  std::lock_guard lock(mutex_);
  return order_;
}

void ServiceLocator::forget_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  order_.clear();
}

}  // namespace qorhost
