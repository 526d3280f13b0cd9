/*
 * Emulates a small in-memory Windows registry with two roots, local machine and current user. It
 * serves RegOpenKeyExW, RegQueryValueExW, RegCloseKey and RegNotifyChangeKeyValue, plus functions
 * that let tests fill, clear and inspect the store. A single Registry, reached through registry(),
 * guards its key tree, handle table, open log and watches with one mutex. Keys and values are
 * looked up by folded names, while each key keeps its path as the caller spelled it. Every change
 * that can fire watches goes through notifying, which collects the fired events under the lock and
 * signals them, and wakes notification waiters, only after the store's method has returned.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "hostenv/win32_registry_controls.h"
#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/text16.h"
#include "registry_watches.h"

namespace hostenv::win32 {

namespace {

using detail::folded;
using detail::KeyIdentity;
using detail::RegistrySignals;

// A stored value: its registry type and raw bytes, handed back unchanged by query.
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// A node of the tree. `path` is the backslash-joined path from its root in the caller's spelling.
// `deleted` is set when the key or an ancestor is removed or the store is cleared; after that,
// handles that still share the key answer ERROR_KEY_DELETED.
struct Key {
  HKEY root;
  std::u16string path;
  std::map<std::u16string, std::shared_ptr<Key>> subkeys;  // by folded name
  std::map<std::u16string, Value> values;                  // by folded name
  bool deleted = false;
};

// An entry of the handle table. It holds the opened key, shared so that the key outlives its
// removal from the tree, and the access asked for at open, which query and notify check.
struct OpenKey {
  std::shared_ptr<Key> key;
  REGSAM access;
};

// Handle values are multiples of 4 and the lowest free one is reused, as Windows reuses
// handles, so a stale handle can name another key.
constexpr uintptr_t first_handle = 0x40;
constexpr uintptr_t handle_step = 4;

// Splits at every backslash and keeps the empty pieces that doubled or leading separators produce.
// A single trailing backslash adds no piece, because the loop stops once the remainder is empty.
// For example, a, two separators, b, then a trailing separator gives a, an empty piece and b. An
// empty path gives no parts.
std::vector<std::u16string_view> split_path(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  while (!path.empty()) {
    const auto separator = path.find(u'\\');
    parts.push_back(path.substr(0, separator));
    if (separator == std::u16string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  return parts;
}

// A path needs a name between separators; one separator at its end is accepted.
bool well_formed(const std::vector<std::u16string_view>& parts) {
  return std::none_of(parts.begin(), parts.end(), [](std::u16string_view part) { return part.empty(); });
}

// Every public method holds mutex_ for its whole run, so calls from several threads are
// serialised. The methods that can fire watches fill a RegistrySignals instead of signalling under
// the lock.
class Registry {
 public:
  Registry() { reset_roots(); }

  // Resolves the parent, then walks each part as a folded subkey lookup; an empty path opens the
  // parent itself. The handle is the lowest free value counting up from first_handle in steps of
  // handle_step. For example, with 0x40 and 0x44 open and 0x40 then closed, the next open gets
  // 0x40 again.
  LSTATUS open(HKEY parent, std::u16string_view path, REGSAM access, HKEY* result) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Key> key;
    if (const auto error = resolve(parent, key, nullptr)) return error;
    if (key->deleted) return ERROR_KEY_DELETED;
    const auto parts = split_path(path);
    // Checked after the parent, so a bad handle or a deleted parent is reported before a malformed
    // path.
    if (!well_formed(parts)) return ERROR_BAD_PATHNAME;
    for (const auto part : parts) {
      const auto found = key->subkeys.find(folded(part));
      if (found == key->subkeys.end()) return ERROR_FILE_NOT_FOUND;
      key = found->second;
    }
    uintptr_t value = first_handle;
    while (handles_.count(value)) value += handle_step;
    handles_[value] = OpenKey{key, access};
    // Every successful open is logged with its root, stored path and requested access for
    // registry_opens. Only clear empties the log.
    opens_.push_back(RegistryOpen{key->root, key->path, access});
    *result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
  }

  // With no buffer, only the type and size are reported. With a buffer, *bytes is its capacity;
  // RegQueryValueExW has already rejected a buffer without a size pointer.
  LSTATUS query(HKEY handle, std::u16string_view name, LPDWORD type, LPBYTE data, LPDWORD bytes) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Key> key;
    REGSAM access = 0;
    if (const auto error = resolve(handle, key, &access)) return error;
    if ((access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (key->deleted) return ERROR_KEY_DELETED;
    const auto found = key->values.find(folded(name));
    if (found == key->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    const auto size = static_cast<DWORD>(value.data.size());
    if (type) *type = value.type;
    if (data == nullptr) {
      if (bytes) *bytes = size;
      return ERROR_SUCCESS;
    }
    // Each pending forced answer makes one buffered query report ERROR_MORE_DATA with the true
    // size, even when the buffer fits. After answer_more_data(2), the first two buffered queries
    // fail this way and the third copies the data. Size-only queries do not use them up.
    const bool forced = more_data_answers_ > 0;
    if (forced) --more_data_answers_;
    if (forced || *bytes < size) {
      *bytes = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, value.data.data(), size);
    *bytes = size;
    return ERROR_SUCCESS;
  }

  // Arms a one-shot watch keyed by the handle value and the key's identity; the event must name a
  // known event object. Several watches may be armed through one handle. The caller announces the
  // new pending count.
  LSTATUS notify(HKEY handle, bool subtree, DWORD filter, HANDLE event) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Key> key;
    REGSAM access = 0;
    if (const auto error = resolve(handle, key, &access)) return error;
    if ((access & KEY_NOTIFY) == 0) return ERROR_ACCESS_DENIED;
    if (key->deleted) return ERROR_KEY_DELETED;
    auto target = detail::event_of(event);
    if (target == nullptr) return ERROR_INVALID_HANDLE;
    watches_.arm(reinterpret_cast<uintptr_t>(handle), key.get(), subtree, filter, std::move(target));
    return ERROR_SUCCESS;
  }

  // Closing a predefined root succeeds and changes nothing, because roots are never in the handle
  // table. Any other value must be open: its watches end, their events are signalled, and the
  // value becomes free for the next open.
  LSTATUS close(HKEY handle, RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    if (is_root(handle)) return ERROR_SUCCESS;
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (handles_.erase(value) == 0) return ERROR_INVALID_HANDLE;
    watches_.closed(value, signals);
    return ERROR_SUCCESS;
  }

  // Marks every key of both trees deleted, which fires all watches on them, then starts again from
  // empty roots. Open handles stay in the table and keep their old keys alive, so they now answer
  // ERROR_KEY_DELETED. Forced MORE_DATA answers are dropped.
  void clear(RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    mark_deleted(*local_machine_, signals);
    mark_deleted(*current_user_, signals);
    reset_roots();
    opens_.clear();
    more_data_answers_ = 0;
  }

  // Creates any missing keys on the way and replaces a value of the same folded name. It fires
  // LAST_SET watches on the key and subtree watches on its ancestors, even when the bytes are
  // unchanged.
  void set_value(HKEY root, std::u16string_view path, std::u16string_view name, Value value,
                 RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    std::vector<KeyIdentity> chain;
    Key& key = create(root, path, chain, signals);
    key.values[folded(name)] = std::move(value);
    watches_.changed(chain, REG_NOTIFY_CHANGE_LAST_SET, signals);
  }

  // Returns false and fires nothing when the key or the value does not exist.
  bool delete_value(HKEY root, std::u16string_view path, std::u16string_view name, RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    std::vector<KeyIdentity> chain;
    Key* key = find(root, split_path(path), chain);
    if (key == nullptr || key->values.erase(folded(name)) == 0) return false;
    watches_.changed(chain, REG_NOTIFY_CHANGE_LAST_SET, signals);
    return true;
  }

  void create_key(HKEY root, std::u16string_view path, RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    std::vector<KeyIdentity> chain;
    create(root, path, chain, signals);
  }

  // An empty path would name the root, so it is refused. The removed key and its whole subtree are
  // marked deleted first, which ends their watches; then a NAME change fires along the parent's
  // chain.
  bool delete_key(HKEY root, std::u16string_view path, RegistrySignals& signals) {
    std::lock_guard lock(mutex_);
    auto parts = split_path(path);
    if (parts.empty()) return false;
    const auto last = parts.back();
    parts.pop_back();
    std::vector<KeyIdentity> chain;
    Key* parent = find(root, parts, chain);
    if (parent == nullptr) return false;
    const auto found = parent->subkeys.find(folded(last));
    if (found == parent->subkeys.end()) return false;
    mark_deleted(*found->second, signals);
    parent->subkeys.erase(found);
    watches_.changed(chain, REG_NOTIFY_CHANGE_NAME, signals);
    return true;
  }

  // Replaces the count of forced ERROR_MORE_DATA answers rather than adding to it.
  void answer_more_data(uint32_t times) {
    std::lock_guard lock(mutex_);
    more_data_answers_ = times;
  }

  // Returns a copy, so the caller reads it without holding the lock.
  std::vector<RegistryOpen> opens() {
    std::lock_guard lock(mutex_);
    return opens_;
  }

  uint32_t open_handles() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(handles_.size());
  }

  uint32_t pending_notifications() {
    std::lock_guard lock(mutex_);
    return watches_.pending();
  }

  // Waits until the number of armed watches equals count exactly, or until the time runs out. It
  // returns true only if the count matched, and the predicate is also tested before any waiting.
  bool wait_for_pending_notifications(uint32_t count, DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    return watches_changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                     [&] { return watches_.pending() == count; });
  }

  // Wakes whoever waits for the number of pending notifications; called after any change.
  void announce_watches() { watches_changed_.notify_all(); }

 private:
  static bool is_root(HKEY handle) { return handle == HKEY_LOCAL_MACHINE || handle == HKEY_CURRENT_USER; }

  // Any handle other than HKEY_CURRENT_USER maps to the local-machine tree.
  std::shared_ptr<Key>& root_key(HKEY root) { return root == HKEY_CURRENT_USER ? current_user_ : local_machine_; }

  // Roots are granted KEY_READ, KEY_SET_VALUE and KEY_CREATE_SUB_KEY. KEY_READ includes
  // KEY_QUERY_VALUE and KEY_NOTIFY, so a root can be queried and watched. Other handles get the
  // access recorded at open, and unknown values give ERROR_INVALID_HANDLE.
  LSTATUS resolve(HKEY handle, std::shared_ptr<Key>& key, REGSAM* access) {
    if (is_root(handle)) {
      key = root_key(handle);
      if (access) *access = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
      return ERROR_SUCCESS;
    }
    const auto found = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles_.end()) return ERROR_INVALID_HANDLE;
    key = found->second.key;
    if (access) *access = found->second.access;
    return ERROR_SUCCESS;
  }

  // The key at the end of the path, creating the missing keys; `chain` receives the keys
  // from the root down to it.
  Key& create(HKEY root, std::u16string_view path, std::vector<KeyIdentity>& chain, RegistrySignals& signals) {
    Key* key = root_key(root).get();
    chain.push_back(key);
    for (const auto part : split_path(path)) {
      // Unlike open and find, empty pieces are skipped here, so doubled or leading separators are
      // tolerated.
      if (part.empty()) continue;
      auto& child = key->subkeys[folded(part)];
      if (!child) {
        // The stored path keeps the caller's spelling: creating Software\App under a root gives
        // keys with paths Software and Software\App.
        auto full = key->path.empty() ? std::u16string(part) : key->path + u'\\' + std::u16string(part);
        child = std::make_shared<Key>(Key{root, std::move(full), {}, {}, false});
        // A new subkey is a NAME change of its parent. At this point chain ends at the parent, so
        // the parent's watches and the subtree watches above it fire.
        watches_.changed(chain, REG_NOTIFY_CHANGE_NAME, signals);
      }
      key = child.get();
      chain.push_back(key);
    }
    return *key;
  }

  // The existing key at the end of the path, or null; `chain` as for create.
  Key* find(HKEY root, const std::vector<std::u16string_view>& parts, std::vector<KeyIdentity>& chain) {
    Key* key = root_key(root).get();
    chain.push_back(key);
    // Empty pieces are looked up as names, not skipped.
    for (const auto part : parts) {
      const auto found = key->subkeys.find(folded(part));
      if (found == key->subkeys.end()) return nullptr;
      key = found->second.get();
      chain.push_back(key);
    }
    return key;
  }

  // Recurses through the whole subtree, so every watch on a descendant ends too. The keys are only
  // marked here; the caller detaches them.
  void mark_deleted(Key& key, RegistrySignals& signals) {
    key.deleted = true;
    watches_.deleted(&key, signals);
    for (auto& [name, child] : key.subkeys) mark_deleted(*child, signals);
  }

  void reset_roots() {
    local_machine_ = std::make_shared<Key>(Key{HKEY_LOCAL_MACHINE, {}, {}, {}, false});
    current_user_ = std::make_shared<Key>(Key{HKEY_CURRENT_USER, {}, {}, {}, false});
  }

  std::mutex mutex_;
  std::shared_ptr<Key> local_machine_;
  std::shared_ptr<Key> current_user_;
  std::map<uintptr_t, OpenKey> handles_;
  std::vector<RegistryOpen> opens_;
  uint32_t more_data_answers_ = 0;
  detail::RegistryWatches watches_;
  std::condition_variable watches_changed_;
};

// One store for the process, built on first use.
Registry& registry() {
  static Registry instance;
  return instance;
}

// A null name is read as the empty name.
std::u16string_view text_or_empty(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Runs a change of the store, then signals the notifications it fired, outside the store's
// lock.
template <typename Change>
auto notifying(Change&& change) {
  RegistrySignals signals;
  struct SignalOnExit {
    RegistrySignals& signals;
    // Runs on the way out even if change throws, so events collected before a failure are still
    // signalled and waiters are woken.
    ~SignalOnExit() {
      detail::signal_all(signals);
      registry().announce_watches();
    }
  } signal_on_exit{signals};
  // change may return void or a value. The guard's destructor runs after the result is produced,
  // by which time the store method has released its lock.
  return change(signals);
}

}  // namespace

void registry_clear() {
  notifying([](RegistrySignals& signals) { registry().clear(signals); });
}

void registry_create_key(HKEY root, std::u16string_view path) {
  notifying([&](RegistrySignals& signals) { registry().create_key(root, path, signals); });
}

// Copies the bytes before taking the lock; a byte count of zero stores an empty value.
void registry_set_value(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type,
                        const void* data, DWORD bytes) {
  const auto* first = static_cast<const BYTE*>(data);
  Value value{type, std::vector<BYTE>(first, first + bytes)};
  notifying([&](RegistrySignals& signals) { registry().set_value(root, path, name, std::move(value), signals); });
}

void registry_set_string(HKEY root, std::u16string_view path, std::u16string_view name, std::u16string_view text,
                         DWORD type) {
  // Stores the text with one terminating null counted in the size, so ab is stored as 6 bytes.
  std::u16string terminated(text);
  terminated += u'\0';
  registry_set_value(root, path, name, type, terminated.data(),
                     static_cast<DWORD>(terminated.size() * sizeof(char16_t)));
}

void registry_set_dword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value) {
  // Stored as four bytes in the host's byte order.
  registry_set_value(root, path, name, REG_DWORD, &value, sizeof(value));
}

bool registry_delete_value(HKEY root, std::u16string_view path, std::u16string_view name) {
  return notifying([&](RegistrySignals& signals) { return registry().delete_value(root, path, name, signals); });
}

bool registry_delete_key(HKEY root, std::u16string_view path) {
  return notifying([&](RegistrySignals& signals) { return registry().delete_key(root, path, signals); });
}

// Not run through notifying, because it changes nothing a watch sees.
void registry_answer_more_data(uint32_t times) { registry().answer_more_data(times); }

std::vector<RegistryOpen> registry_opens() { return registry().opens(); }

uint32_t registry_open_handles() { return registry().open_handles(); }

uint32_t registry_pending_notifications() { return registry().pending_notifications(); }

bool registry_wait_for_pending_notifications(uint32_t count, DWORD milliseconds) {
  return registry().wait_for_pending_notifications(count, milliseconds);
}

}  // namespace hostenv::win32

using hostenv::win32::detail::answer_memory_failure;
using hostenv::win32::detail::enter_call;

extern "C" {

// The options argument is ignored. A failure injected for this call name is returned as the status
// before any other check.
LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (const auto injected = enter_call("RegOpenKeyExW")) return static_cast<LSTATUS>(*injected);
  return answer_memory_failure<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LSTATUS {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return hostenv::win32::registry().open(key, hostenv::win32::text_or_empty(subKey), desired, result);
  });
}

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataBytes) {
  if (const auto injected = enter_call("RegQueryValueExW")) return static_cast<LSTATUS>(*injected);
  return answer_memory_failure<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LSTATUS {
    // reserved must be null, and a buffer needs a size pointer, which query relies on.
    if (reserved != nullptr || (data != nullptr && dataBytes == nullptr)) return ERROR_INVALID_PARAMETER;
    return hostenv::win32::registry().query(key, hostenv::win32::text_or_empty(valueName), type, data, dataBytes);
  });
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (const auto injected = enter_call("RegCloseKey")) return static_cast<LSTATUS>(*injected);
  return answer_memory_failure<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LSTATUS {
    // Runs through notifying because closing ends the handle's watches and signals their events.
    return hostenv::win32::notifying(
        [&](hostenv::win32::RegistrySignals& signals) { return hostenv::win32::registry().close(key, signals); });
  });
}

LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event,
                                       BOOL asynchronous) {
  if (const auto injected = enter_call("RegNotifyChangeKeyValue")) return static_cast<LSTATUS>(*injected);
  return answer_memory_failure<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LSTATUS {
    // The thread-agnostic bit is dropped before checking. What remains must be non-zero and made
    // only of the four change bits, and only asynchronous watches with an event are accepted.
    constexpr DWORD known_filters = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET |
                                    REG_NOTIFY_CHANGE_SECURITY;
    const DWORD filter = notifyFilter & ~REG_NOTIFY_THREAD_AGNOSTIC;
    if (filter == 0 || (filter & ~known_filters) != 0) return ERROR_INVALID_PARAMETER;
    if (!asynchronous) return ERROR_NOT_SUPPORTED;
    if (event == nullptr) return ERROR_INVALID_PARAMETER;
    const LSTATUS status = hostenv::win32::registry().notify(key, watchSubtree != FALSE, filter, event);
    // Announced even when arming failed, so waiters recheck the pending count.
    hostenv::win32::registry().announce_watches();
    return status;
  });
}

}  // extern "C"
