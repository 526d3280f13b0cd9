#pragma once

#include <cstdint>

// The older framework's four text functions over product strings.
namespace tollenhost {

// The function of that id, or null.
void* TextFunction(uint32_t id) noexcept;

}  // namespace tollenhost
