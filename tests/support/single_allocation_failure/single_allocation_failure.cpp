// The replaced allocation functions: the sanitizer's allocator or the C library's does the
// work, and the allocation chosen fails before it, noting where it was for an abort that may
// follow.
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "abort_marker.h"
#include "single_allocation_failure.h"

// The allocator under these replacements: the sanitizer's, where the build has one, else the
// C library's own.
extern "C" {
void* __interceptor_malloc(std::size_t) __attribute__((weak));
void* __interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
void* __interceptor_realloc(void*, std::size_t) __attribute__((weak));
int __interceptor_posix_memalign(void**, std::size_t, std::size_t) __attribute__((weak));
void __interceptor_free(void*) __attribute__((weak));
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
// The leak checker's, where the build has one.
void __lsan_ignore_object(const void*) __attribute__((weak));
}

namespace {

constexpr char control[] = "QORHOST_TEST_FAILED_ALLOCATION";
// The point of an allocation that fails none.
constexpr uint64_t no_failure = 0;

std::atomic<uint64_t> failing_point{no_failure};
// Whether every allocation after the failing point fails too, as when memory stays exhausted.
std::atomic<bool> failing_on{false};
std::atomic<uint64_t> allocations{0};
std::atomic<bool> failed{false};

// Read as the program starts, before its other constructors run: allocations of the
// sanitizer's and the C library's start-up, before the environment can be read, are counted
// but never fail.
__attribute__((constructor(101))) void ReadControl() {
  const char* digit = std::getenv(control);
  uint64_t asked = 0;
  for (; digit != nullptr && *digit >= '0' && *digit <= '9'; ++digit) asked = asked * 10 + uint64_t(*digit - '0');
  if (digit == nullptr || asked == no_failure) return;
  if (*digit == '+') {
    failing_on.store(true);
    ++digit;
  }
  if (*digit != '\0') return;
  failing_point.store(asked);
  single_allocation_failure::MarkAborts();
}

// Counts the allocation; true for one that fails. `caller` is the return address into the
// allocation function's caller, or null. The phase noted is that of the first failure.
bool Fails(const void* caller) {
  const uint64_t point = failing_point.load(std::memory_order_relaxed);
  const uint64_t number = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  // The process may have counted past the point before the control was read: exhaustion
  // from there on starts at the next allocation.
  if (point == no_failure || number < point || (number > point && !failing_on.load(std::memory_order_relaxed)))
    return false;
  if (!failed.exchange(true, std::memory_order_relaxed)) single_allocation_failure::NoteFailedAllocation(number, caller);
  return true;
}

// The dynamic loader's mapping. The leak checker counts every block that the loader allocates
// as reachable, as the loader keeps its only pointers to some of them in records it made at
// start-up, where the checker does not look (the search list of a library that a dlopen takes
// again, as the first backtrace does with libgcc_s). It knows such a block by the return address
// of its allocation, which these replacements take the place of: they tell it themselves.
struct AddressRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

AddressRange LoaderRange() {
  AddressRange range;
  const uintptr_t base = getauxval(AT_BASE);
  if (base == 0) return range;
  const auto* const header = reinterpret_cast<const ElfW(Ehdr)*>(base);
  const auto* const segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
  for (unsigned n = 0; n < header->e_phnum; ++n) {
    if (segments[n].p_type != PT_LOAD) continue;
    const uintptr_t begin = base + segments[n].p_vaddr;
    const uintptr_t end = begin + segments[n].p_memsz;
    if (range.begin == 0 || begin < range.begin) range.begin = begin;
    if (end > range.end) range.end = end;
  }
  return range;
}

// The block, as the loader's when the loader asked for it.
void* Attributed(void* block, const void* caller) {
  static const AddressRange loader = LoaderRange();
  const auto at = reinterpret_cast<uintptr_t>(caller);
  if (block != nullptr && __lsan_ignore_object && at >= loader.begin && at < loader.end) __lsan_ignore_object(block);
  return block;
}

void* Allocate(std::size_t size) { return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size); }

void* AllocateAligned(std::size_t alignment, std::size_t size) {
  if (!__interceptor_posix_memalign) return __libc_memalign(alignment, size);
  void* block = nullptr;
  return __interceptor_posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void Free(void* block) {
  if (__interceptor_free)
    __interceptor_free(block);
  else
    __libc_free(block);
}

void* New(std::size_t size) {
  void* const block = Fails(nullptr) ? nullptr : Allocate(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* NewAligned(std::size_t size, std::align_val_t alignment) {
  void* const block =
      Fails(nullptr) ? nullptr : AllocateAligned(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The count, for a sweep: after every destructor of the program, as the last thing it does.
__attribute__((destructor(101))) void WriteCount() {
  const char* const value = std::getenv(control);
  if (value == nullptr || std::strcmp(value, "count") != 0) return;
  char line[48];
  const int length = std::snprintf(line, sizeof line, "allocations: %llu\n",
                                   static_cast<unsigned long long>(allocations.load()));
  if (length > 0 && ::write(STDERR_FILENO, line, static_cast<std::size_t>(length)) < 0) std::_Exit(2);
}

}  // namespace

namespace test_support {

void FailAllocation(uint64_t n) {
  failed.store(false);
  failing_on.store(false);
  failing_point.store(n == 0 ? no_failure : allocations.load() + n);
}

void FailAllocationsFrom(uint64_t n) {
  FailAllocation(n);
  failing_on.store(n != 0);
}

bool AllocationFailed() { return failed.load(); }

}  // namespace test_support

// The program is built with hidden symbols: these replace the allocator for the modules it
// loads only when they are seen from outside.
#pragma GCC visibility push(default)

extern "C" {

void* malloc(std::size_t size) {
  if (Fails(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return Attributed(Allocate(size), __builtin_return_address(0));
}

void* calloc(std::size_t count, std::size_t size) {
  if (Fails(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return Attributed(__interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size),
                    __builtin_return_address(0));
}

void* realloc(void* block, std::size_t size) {
  if (Fails(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return Attributed(__interceptor_realloc ? __interceptor_realloc(block, size) : __libc_realloc(block, size),
                    __builtin_return_address(0));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (Fails(__builtin_return_address(0))) return ENOMEM;
  void* const aligned = AllocateAligned(alignment, size);
  if (aligned == nullptr) return ENOMEM;
  *block = Attributed(aligned, __builtin_return_address(0));
  return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (Fails(__builtin_return_address(0))) {
    errno = ENOMEM;
    return nullptr;
  }
  return Attributed(AllocateAligned(alignment, size), __builtin_return_address(0));
}

void free(void* block) { Free(block); }

}  // extern "C"

void* operator new(std::size_t size) { return New(size); }
void* operator new[](std::size_t size) { return New(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return New(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return NewAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return NewAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }

#pragma GCC visibility pop
