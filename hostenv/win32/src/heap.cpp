#include <malloc.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "hostenv/win32_controls.h"
#include "internal/thread_end.h"

namespace {

// A stand-in handle: the process heap is the C heap.
int process_heap_tag;

using counter = std::atomic<uint64_t>;

// Small blocks that a thread frees stay with it for its next allocations of the same size
// class, as the real heap's front end keeps them, so that a short-lived block costs no trip
// through malloc. Under the sanitizers every block goes straight back to malloc, so that
// they still see each use after free and each leak, and each race on a block.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool keep_small_blocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool keep_small_blocks = false;
#else
constexpr bool keep_small_blocks = true;
#endif
#else
constexpr bool keep_small_blocks = true;
#endif

// Size classes of 16 bytes, up to 512 bytes; a thread keeps at most 16 blocks of a class.
constexpr size_t class_step = 16;
constexpr size_t size_classes = 32;
constexpr uint32_t kept_per_class = 16;

// Each block starts with its size class, where it may be kept; malloc's alignment stays.
struct alignas(std::max_align_t) block_header {
  // size_classes for a block of no class: one that was reallocated, or a large one.
  size_t size_class;
};
constexpr size_t header_size = keep_small_blocks ? sizeof(block_header) : 0;

size_t size_class_of(size_t bytes) { return keep_small_blocks ? (bytes - 1) / class_step : size_classes; }

block_header* header_of(void* block) {
  return reinterpret_cast<block_header*>(static_cast<char*>(block) - header_size);
}

void* block_after(void* header) { return static_cast<char*>(header) + header_size; }

// What a block holds, the rest of a kept block's size class included.
int64_t bytes_of(void* block) { return int64_t(malloc_usable_size(header_of(block)) - header_size); }

// A kept block links to the next one of its class through its first bytes.
struct kept_block {
  kept_block* next;
};

struct kept_blocks {
  kept_block* first[size_classes];
  uint32_t count[size_classes];
};

// The heap's counts of one thread. Only that thread adds to them, so counting takes no
// locked instruction; the readers add up every thread's counts under the registry's lock.
struct thread_counts {
  // HeapAlloc and HeapReAlloc calls, failed ones included.
  counter calls;
  // Calls that made no new block: failures and reallocations.
  counter calls_without_new_block;
  counter frees;
  // Clear until the thread is registered, and on every thread while a failure is armed:
  // the thread's calls then take the locked path.
  std::atomic<bool> fast;
  bool registered;
  // The thread has ended and its counts went to those of ended threads.
  bool ended;
  // Set while the thread is registered: its kept blocks go back to malloc when it ends.
  bool keeps_blocks;
  kept_blocks kept;
  thread_counts* next;
  thread_counts* previous;
};

// Initial-exec: the programs that use this library load it at start, so a thread's counts
// lie at a fixed offset from its thread pointer.
constinit thread_local thread_counts own_counts __attribute__((tls_model("initial-exec"))){};

// What follows changes only under this lock.
std::mutex registry_lock;
thread_counts* registered_threads = nullptr;
// The counts of ended threads, and of the calls that a thread makes after its end (from
// destructors that run later).
thread_counts ended_threads{};
// Calls left until an armed failure; 0 when none is armed.
uint64_t calls_until_failure = 0;
bool fail_persistently = false;
// While a test measures them: the bytes of live blocks, counted from 0 when it began, and
// their highest count since. The flag is read without the lock as well.
std::atomic<bool> measuring_bytes = false;
int64_t measured_bytes = 0;
int64_t peak_bytes = 0;
// While a test watches them: what each block holds just before it is freed. The watcher has
// a lock of its own, so that it may be called while the thread counts.
std::atomic<bool> watching_frees = false;
std::mutex watcher_lock;
std::function<void(const void*, uint64_t)> freed_block_watcher;

// Every thread counts without the lock only while nothing is armed, measured or watched.
bool counting_is_fast() {
  return calls_until_failure == 0 && !measuring_bytes.load(std::memory_order_relaxed) &&
         !watching_frees.load(std::memory_order_relaxed);
}

// Only the counter's own thread, or a holder of the lock for the ended threads' counts, adds.
void add(counter& to, uint64_t n = 1) { to.store(to.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

uint64_t read(const counter& from) { return from.load(std::memory_order_relaxed); }

void make_every_thread_fast(bool fast) {
  for (thread_counts* t = registered_threads; t != nullptr; t = t->next) t->fast.store(fast, std::memory_order_relaxed);
}

void free_kept_blocks(thread_counts& mine) {
  mine.keeps_blocks = false;
  for (size_t c = 0; c < size_classes; ++c) {
    while (kept_block* const block = mine.kept.first[c]) {
      mine.kept.first[c] = block->next;
      std::free(header_of(block));
    }
    mine.kept.count[c] = 0;
  }
}

// Hands a thread's counts over when the thread ends.
void thread_ended(void* counts) {
  thread_counts& mine = *static_cast<thread_counts*>(counts);
  free_kept_blocks(mine);
  const std::lock_guard lock(registry_lock);
  add(ended_threads.calls, read(mine.calls));
  add(ended_threads.calls_without_new_block, read(mine.calls_without_new_block));
  add(ended_threads.frees, read(mine.frees));
  (mine.previous ? mine.previous->next : registered_threads) = mine.next;
  if (mine.next) mine.next->previous = mine.previous;
  mine.fast.store(false, std::memory_order_relaxed);
  mine.registered = false;
  mine.ended = true;
}

// The counts that the calling thread adds to, registering it on its first call. Under the lock.
// A thread whose end cannot be watched for want of memory counts with the ended threads, on
// the locked path, until it can be.
thread_counts& own_counts_locked() {
  thread_counts& mine = own_counts;
  if (mine.ended) return ended_threads;
  if (!mine.registered) {
    static hostenv::win32::detail::ThreadEnd thread_end(thread_ended);
    if (!thread_end.hold(&mine)) return ended_threads;
    mine.registered = true;
    mine.next = registered_threads;
    if (registered_threads) registered_threads->previous = &mine;
    registered_threads = &mine;
    mine.keeps_blocks = keep_small_blocks;
    mine.fast.store(counting_is_fast(), std::memory_order_relaxed);
  }
  return mine;
}

[[gnu::noinline]] void count_locked(counter thread_counts::*which) {
  const std::lock_guard lock(registry_lock);
  add(own_counts_locked().*which);
}

// Counts one event of the calling thread. While nothing is armed that is one relaxed store
// to the thread's own counter, behind one branch that only the thread's first call takes.
inline void count(counter thread_counts::*which) {
  thread_counts& mine = own_counts;
  if (mine.fast.load(std::memory_order_relaxed)) [[likely]] {
    add(mine.*which);
    return;
  }
  count_locked(which);
}

[[gnu::noinline]] bool injected_failure_locked() {
  const std::lock_guard lock(registry_lock);
  add(own_counts_locked().calls);
  if (calls_until_failure == 0) return false;
  if (calls_until_failure > 1) {
    --calls_until_failure;
    return false;
  }
  if (!fail_persistently) {
    calls_until_failure = 0;
    make_every_thread_fast(counting_is_fast());
  }
  return true;
}

// Counts an allocation call; true when it must fail by test control.
inline bool injected_failure() {
  thread_counts& mine = own_counts;
  if (mine.fast.load(std::memory_order_relaxed)) [[likely]] {
    add(mine.calls);
    return false;
  }
  return injected_failure_locked();
}

void arm(uint64_t n, bool persistent) {
  const std::lock_guard lock(registry_lock);
  calls_until_failure = n;
  fail_persistently = persistent && n != 0;
  make_every_thread_fast(counting_is_fast());
}

// The thread counts under the lock: a test may be measuring bytes.
inline bool counts_slowly() { return !own_counts.fast.load(std::memory_order_relaxed); }

// Counts the bytes of a block made, then those of a block freed, while a test measures them.
[[gnu::noinline]] void measure_locked(int64_t made, int64_t freed) {
  if (!measuring_bytes.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(registry_lock);
  if (!measuring_bytes.load(std::memory_order_relaxed)) return;
  measured_bytes += made;
  if (measured_bytes > peak_bytes) peak_bytes = measured_bytes;
  measured_bytes -= freed;
}

// Shows the watcher a block about to be freed or moved, while a test watches.
[[gnu::noinline]] void watch_locked(const void* block, int64_t bytes) {
  if (!watching_frees.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(watcher_lock);
  if (freed_block_watcher) freed_block_watcher(block, static_cast<uint64_t>(bytes));
}

struct totals {
  uint64_t calls = 0;
  uint64_t blocks_made = 0;
  uint64_t frees = 0;

  void add_up(const thread_counts& t) {
    calls += read(t.calls);
    blocks_made += read(t.calls) - read(t.calls_without_new_block);
    frees += read(t.frees);
  }
};

totals every_threads_totals() {
  const std::lock_guard lock(registry_lock);
  totals sum;
  sum.add_up(ended_threads);
  for (const thread_counts* t = registered_threads; t != nullptr; t = t->next) sum.add_up(*t);
  return sum;
}

bool valid_heap(HANDLE heap) { return heap == &process_heap_tag; }

// A block of at least `bytes` bytes (not 0), zeroed on request: one the thread keeps, or a new one.
void* take_block(size_t bytes, bool zeroed) {
  const size_t size_class = size_class_of(bytes);
  if (size_class < size_classes) {
    thread_counts& mine = own_counts;
    if (kept_block* const block = mine.kept.first[size_class]) {
      mine.kept.first[size_class] = block->next;
      --mine.kept.count[size_class];
      if (zeroed) std::memset(block, 0, bytes);
      return block;
    }
    // A block that the thread may keep later holds its whole class.
    bytes = (size_class + 1) * class_step;
  } else if (bytes > SIZE_MAX - header_size) [[unlikely]] {
    return nullptr;
  }
  const size_t total = header_size + bytes;
  void* const header = zeroed ? std::calloc(1, total) : std::malloc(total);
  if (header == nullptr) [[unlikely]]
    return nullptr;
  if constexpr (keep_small_blocks) static_cast<block_header*>(header)->size_class = size_class;
  return block_after(header);
}

void give_back_block(void* block) {
  block_header* const header = header_of(block);
  if constexpr (keep_small_blocks) {
    const size_t size_class = header->size_class;
    thread_counts& mine = own_counts;
    if (size_class < size_classes && mine.keeps_blocks && mine.kept.count[size_class] < kept_per_class) {
      auto* const kept = static_cast<kept_block*>(block);
      kept->next = mine.kept.first[size_class];
      mine.kept.first[size_class] = kept;
      ++mine.kept.count[size_class];
      return;
    }
  }
  std::free(header);
}

}  // namespace

extern "C" {

HANDLE WINAPI GetProcessHeap() { return &process_heap_tag; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!valid_heap(heap)) [[unlikely]] {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (injected_failure()) [[unlikely]] {
    count(&thread_counts::calls_without_new_block);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Like the Windows heap, a zero-byte request yields a distinct block.
  void* const block = take_block(bytes ? bytes : 1, (flags & HEAP_ZERO_MEMORY) != 0);
  if (block == nullptr) [[unlikely]] {
    count(&thread_counts::calls_without_new_block);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (counts_slowly()) [[unlikely]]
    measure_locked(bytes_of(block), 0);
  return block;
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  if (!valid_heap(heap) || block == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool injected = injected_failure();
  count(&thread_counts::calls_without_new_block);
  if (injected) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  (void)flags;
  const bool slowly = counts_slowly();
  const int64_t bytes_before = slowly ? bytes_of(block) : 0;
  if (slowly) watch_locked(block, bytes_before);
  const size_t wanted = bytes ? bytes : 1;
  void* const moved = wanted > SIZE_MAX - header_size ? nullptr : std::realloc(header_of(block), header_size + wanted);
  if (moved == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Its size no longer fits a class.
  if constexpr (keep_small_blocks) static_cast<block_header*>(moved)->size_class = size_classes;
  // Counted as a new block next to the old one, as a block that moves is for a moment.
  if (slowly) measure_locked(bytes_of(block_after(moved)), bytes_before);
  return block_after(moved);
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  (void)flags;
  if (!valid_heap(heap)) [[unlikely]] {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block == nullptr) return TRUE;
  if (counts_slowly()) [[unlikely]] {
    const int64_t bytes = bytes_of(block);
    watch_locked(block, bytes);
    measure_locked(0, bytes);
  }
  give_back_block(block);
  count(&thread_counts::frees);
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

int64_t heap_live_blocks() {
  const totals sum = every_threads_totals();
  return int64_t(sum.blocks_made - sum.frees);
}

uint64_t heap_allocations() { return every_threads_totals().calls; }

void heap_fail_nth_allocation(uint64_t n) { arm(n, false); }

void heap_fail_from_allocation(uint64_t n) { arm(n, true); }

void heap_start_measuring_bytes() {
  const std::lock_guard lock(registry_lock);
  measuring_bytes.store(true, std::memory_order_relaxed);
  measured_bytes = 0;
  peak_bytes = 0;
  make_every_thread_fast(false);
}

int64_t heap_stop_measuring_bytes() {
  const std::lock_guard lock(registry_lock);
  measuring_bytes.store(false, std::memory_order_relaxed);
  make_every_thread_fast(counting_is_fast());
  return peak_bytes;
}

void heap_watch_freed_blocks(std::function<void(const void* block, uint64_t bytes)> watcher) {
  std::function<void(const void*, uint64_t)> replaced;
  {
    const std::lock_guard lock(watcher_lock);
    replaced = std::exchange(freed_block_watcher, std::move(watcher));
    watching_frees.store(static_cast<bool>(freed_block_watcher), std::memory_order_relaxed);
  }
  const std::lock_guard lock(registry_lock);
  make_every_thread_fast(counting_is_fast());
}

}  // namespace hostenv::win32
