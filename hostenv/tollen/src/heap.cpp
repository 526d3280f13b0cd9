#include "heap.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "tollenhost/heap_controls.h"

namespace tollenhost {
namespace {

// Each block starts with its size, padded so that what follows stays aligned for any type.
struct alignas(16) BlockHeader {
  uint32_t bytes;
};

std::mutex watcher_mutex;
std::function<void(const void*, uint32_t)> freed_block_watcher;

BlockHeader* header_of(void* block) noexcept { return static_cast<BlockHeader*>(block) - 1; }

void Release(BlockHeader* header, bool wipe) noexcept {
  {
    std::lock_guard lock(watcher_mutex);
    if (freed_block_watcher) freed_block_watcher(header + 1, header->bytes);
  }
  if (wipe) {
    volatile unsigned char* p = reinterpret_cast<unsigned char*>(header + 1);
    for (uint32_t i = 0; i < header->bytes; ++i) p[i] = 0;
  }
  HeapFree(GetProcessHeap(), 0, header);
}

}  // namespace

void WatchFreedBlocks(std::function<void(const void* block, uint32_t bytes)> watcher) {
  std::lock_guard lock(watcher_mutex);
  freed_block_watcher = std::move(watcher);
}

namespace heap {

void* Allocate(uint32_t bytes) noexcept {
  auto* header = static_cast<BlockHeader*>(HeapAlloc(GetProcessHeap(), 0, sizeof(BlockHeader) + bytes));
  if (header == nullptr) return nullptr;
  header->bytes = bytes;
  return header + 1;
}

void* Reallocate(void* old, uint32_t bytes) noexcept {
  void* block = Allocate(bytes);
  if (block == nullptr || old == nullptr) return block;
  BlockHeader* old_header = header_of(old);
  std::memcpy(block, old, old_header->bytes < bytes ? old_header->bytes : bytes);
  // A string that grows leaves its old text behind; it may have been a secret.
  Release(old_header, true);
  return block;
}

void Free(void* block) noexcept {
  if (block != nullptr) Release(header_of(block), false);
}

}  // namespace heap
}  // namespace tollenhost
