#pragma once

// Test controls of the stand-in registry. The system's code never includes this header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/registry.h"

namespace hostenv::win32 {

// One successful RegOpenKeyExW: the root the key lies under, its full path from that root
// (as the keys were named when created) and the access asked for.
struct RegistryOpen {
  HKEY root;
  std::u16string path;
  REGSAM access;
};

// Deletes every key under both roots (which signals every pending change notification),
// forgets the open log and pending answers. Handles still open keep working on their (now
// deleted) keys.
WINBASEAPI void registry_clear();
// Creates the keys of the path as needed.
WINBASEAPI void registry_create_key(HKEY root, std::u16string_view path);
// Stores raw bytes under a value of any type, so odd sizes and missing or doubled
// terminators can be stored; creates the keys as needed.
WINBASEAPI void registry_set_value(HKEY root, std::u16string_view path, std::u16string_view name, DWORD type,
                                   const void* data, DWORD bytes);
// A text value stored with one terminator.
WINBASEAPI void registry_set_string(HKEY root, std::u16string_view path, std::u16string_view name,
                                    std::u16string_view text, DWORD type = REG_SZ);
WINBASEAPI void registry_set_dword(HKEY root, std::u16string_view path, std::u16string_view name, DWORD value);
// Deletes one value; false when the key or the value does not exist.
WINBASEAPI bool registry_delete_value(HKEY root, std::u16string_view path, std::u16string_view name);
// Deletes the key and its subtree; false when it does not exist.
WINBASEAPI bool registry_delete_key(HKEY root, std::u16string_view path);
// The next `times` RegQueryValueExW calls that pass a data buffer answer ERROR_MORE_DATA
// with the size the value needs, whether or not it fits.
WINBASEAPI void registry_answer_more_data(uint32_t times);
// Successful opens since the last clear, oldest first.
WINBASEAPI std::vector<RegistryOpen> registry_opens();
// Key handles open right now (the predefined roots not counted).
WINBASEAPI uint32_t registry_open_handles();
// Change notifications armed and not yet signalled.
WINBASEAPI uint32_t registry_pending_notifications();
// Waits up to `milliseconds` until exactly `count` change notifications are pending; false
// when that did not happen in time. Lets a test know that another thread has armed its
// notification, without sleeping.
WINBASEAPI bool registry_wait_for_pending_notifications(uint32_t count, DWORD milliseconds);

}  // namespace hostenv::win32
