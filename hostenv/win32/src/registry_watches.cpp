/*
 * Keeps the registry's one-shot watches in a list. The store reports changes, deletions and closes
 * here while it holds its lock. fire moves each matching watch's event into the caller's signals
 * and drops the watch, for signal_all to signal later.
 */
#include "registry_watches.h"

#include <algorithm>

namespace hostenv::win32::detail {

void signal_all(const RegistrySignals& signals) {
  for (const auto& event : signals) signal_event(event);
}

void RegistryWatches::arm(uintptr_t handle, KeyIdentity key, bool subtree, DWORD filter,
                          std::shared_ptr<KernelObject> event) {
  watches_.push_back(Watch{handle, key, subtree, filter, std::move(event)});
}

template <typename Fires>
void RegistryWatches::fire(Fires&& fires, RegistrySignals& signals) {
  // The unfired watches stay at the front in arming order; the fired ones move to the tail, which
  // is emptied of events and then erased.
  const auto kept = std::stable_partition(watches_.begin(), watches_.end(),
                                          [&](const Watch& watch) { return !fires(watch); });
  for (auto it = kept; it != watches_.end(); ++it) signals.push_back(std::move(it->event));
  watches_.erase(kept, watches_.end());
}

void RegistryWatches::changed(const std::vector<KeyIdentity>& path, DWORD kind, RegistrySignals& signals) {
  if (path.empty()) return;
  fire(
      [&](const Watch& watch) {
        if ((watch.filter & kind) == 0) return false;
        if (watch.key == path.back()) return true;
        // A subtree watch also fires for changes below its key. With path root, A, B, a subtree
        // watch on A fires, but a plain watch on A does not.
        return watch.subtree && std::find(path.begin(), path.end() - 1, watch.key) != path.end() - 1;
      },
      signals);
}

void RegistryWatches::deleted(KeyIdentity key, RegistrySignals& signals) {
  fire([&](const Watch& watch) { return watch.key == key; }, signals);
}

void RegistryWatches::closed(uintptr_t handle, RegistrySignals& signals) {
  fire([&](const Watch& watch) { return watch.handle == handle; }, signals);
}

}  // namespace hostenv::win32::detail
