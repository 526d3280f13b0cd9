#pragma once

// Test controls of the older framework's heap. The system's code never includes this header.
#include <cstdint>
#include <functional>

namespace tollenhost {

// Called with the contents of every block just before it is freed (or replaced by a larger
// one); an empty function stops watching.
void WatchFreedBlocks(std::function<void(const void* block, uint32_t bytes)> watcher);

}  // namespace tollenhost
