/*
 * Answers VerifyVersionInfoW from a version that set_os_version stores under one mutex.
 * VerSetConditionMask builds the condition mask the check reads, three bits per field, shifted by
 * three times the bit index of the field's flag. Major, minor and the two service pack numbers are
 * compared as one ordered hierarchy. The build number is compared on its own, and it must pass as
 * well.
 */
#include <windows.h>

#include <array>
#include <bit>
#include <mutex>
#include <tuple>

#include "hostenv/win32_version_controls.h"

namespace {

std::mutex version_lock;
hostenv::win32::OsVersion running_version;

constexpr DWORD hierarchy_fields = VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
constexpr DWORD supported_fields = hierarchy_fields | VER_BUILDNUMBER;

BYTE condition_of(ULONGLONG condition_mask, DWORD field) {
  // Example: a flag at bit 2 keeps its condition in bits 6 to 8 of the mask.
  return static_cast<BYTE>((condition_mask >> (std::countr_zero(field) * 3)) & 7);
}

// True when the comparison of actual with requested (<0, 0, >0) meets the condition.
bool meets(int comparison, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return comparison == 0;
    case VER_GREATER:
      return comparison > 0;
    case VER_GREATER_EQUAL:
      return comparison >= 0;
    case VER_LESS:
      return comparison < 0;
    case VER_LESS_EQUAL:
      return comparison <= 0;
    default:
      // Any other condition value, including 0, never matches.
      return false;
  }
}

template <class T>
int compare(T actual, T requested) {
  return actual < requested ? -1 : (actual > requested ? 1 : 0);
}

// Major, minor, service pack major and minor, each present only when tested, compared in
// that order under the condition of the first one tested.
bool meets_hierarchy(const hostenv::win32::OsVersion& actual, const OSVERSIONINFOEXW& requested, DWORD type_mask,
                     ULONGLONG condition_mask) {
  const std::array<std::tuple<DWORD, DWORD, DWORD>, 4> fields{{
      {VER_MAJORVERSION, actual.major, requested.dwMajorVersion},
      {VER_MINORVERSION, actual.minor, requested.dwMinorVersion},
      {VER_SERVICEPACKMAJOR, actual.service_pack_major, requested.wServicePackMajor},
      {VER_SERVICEPACKMINOR, actual.service_pack_minor, requested.wServicePackMinor},
  }};
  int comparison = 0;
  BYTE condition = 0;
  for (const auto& [field, mine, theirs] : fields) {
    if ((type_mask & field) == 0) continue;
    // Only the first tested field's condition is used; conditions set on later fields are ignored.
    if (condition == 0) condition = condition_of(condition_mask, field);
    // The first field that differs decides. Example: with major 10 against 10 and minor 0 against
    // 2, the result is -1, which fails VER_GREATER_EQUAL.
    if (comparison == 0) comparison = compare(mine, theirs);
  }
  return meets(comparison, condition);
}

}  // namespace

extern "C" {

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG condition_mask, DWORD type_mask, BYTE condition) {
  // A zero condition leaves the mask unchanged.
  if (condition == 0) return condition_mask;
  // rest &= rest - 1 clears the lowest set flag, so every flag in type_mask is visited. The old
  // three bits are cleared first, so a later call replaces the condition rather than ORing into
  // it.
  for (DWORD rest = type_mask; rest != 0; rest &= rest - 1) {
    const int shift = std::countr_zero(rest) * 3;
    condition_mask = (condition_mask & ~(ULONGLONG{7} << shift)) | (ULONGLONG{condition & 7u} << shift);
  }
  return condition_mask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW version, DWORD type_mask, ULONGLONG condition_mask) {
  if (version == nullptr || type_mask == 0 || condition_mask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Any field flag outside the five compared here is refused outright.
  if ((type_mask & ~supported_fields) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  hostenv::win32::OsVersion actual;
  {
    std::lock_guard guard(version_lock);
    // The version is copied under the lock, so a concurrent set_os_version cannot tear it.
    actual = running_version;
  }
  bool matches = true;
  if ((type_mask & hierarchy_fields) != 0) matches = meets_hierarchy(actual, *version, type_mask, condition_mask);
  // The build number is tested only when the hierarchy passed or was not requested.
  if (matches && (type_mask & VER_BUILDNUMBER) != 0) {
    matches = meets(compare(actual.build, version->dwBuildNumber), condition_of(condition_mask, VER_BUILDNUMBER));
  }
  if (!matches) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

void set_os_version(const OsVersion& version) {
  std::lock_guard guard(version_lock);
  running_version = version;
}

}  // namespace hostenv::win32
