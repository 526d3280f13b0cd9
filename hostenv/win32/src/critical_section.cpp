#include <windows.h>

#include <mutex>

namespace {

struct SectionLock {
  std::recursive_mutex mutex;
};

SectionLock& lock_of(LPCRITICAL_SECTION section) { return *static_cast<SectionLock*>(section->DebugInfo); }

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  *section = CRITICAL_SECTION{};
  section->LockCount = -1;
  section->DebugInfo = new SectionLock;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) { lock_of(section).mutex.lock(); }

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) { lock_of(section).mutex.unlock(); }

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<SectionLock*>(section->DebugInfo);
  section->DebugInfo = nullptr;
}

}  // extern "C"
