#pragma once

// The change notifications of the registry (RegNotifyChangeKeyValue): one-shot watches that
// signal their event once and are then forgotten, as on Windows. The store reports its
// changes here under its own lock; the events are signalled after the lock is released.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel_object.h"

namespace hostenv::win32::detail {

// A key of the store, by identity. A watch needs an open handle, and a key lives at least as
// long as its handles, so an identity never names a newer key while a watch refers to it.
using KeyIdentity = const void*;

// Events to signal once the store's lock is released.
using RegistrySignals = std::vector<std::shared_ptr<KernelObject>>;

void signal_all(const RegistrySignals& signals);

class RegistryWatches {
 public:
  void arm(uintptr_t handle, KeyIdentity key, bool subtree, DWORD filter, std::shared_ptr<KernelObject> event);
  // A change of one kind (a REG_NOTIFY_CHANGE_ bit) at the last key of `path`, the keys from
  // the root down to the changed one.
  void changed(const std::vector<KeyIdentity>& path, DWORD kind, RegistrySignals& signals);
  // A deleted key ends every watch on it, whatever it watches for.
  void deleted(KeyIdentity key, RegistrySignals& signals);
  // Closing a handle ends the watches armed through it.
  void closed(uintptr_t handle, RegistrySignals& signals);

  uint32_t pending() const { return static_cast<uint32_t>(watches_.size()); }

 private:
  struct Watch {
    uintptr_t handle;
    KeyIdentity key;
    bool subtree;
    DWORD filter;
    std::shared_ptr<KernelObject> event;
  };

  // Moves the events of the watches that `fires` selects into `signals`.
  template <typename Fires>
  void fire(Fires&& fires, RegistrySignals& signals);

  std::vector<Watch> watches_;
};

}  // namespace hostenv::win32::detail
