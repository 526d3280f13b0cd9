/*
 * Implements Win32 directory and attribute queries on the host file system. Each exported function
 * first asks enter_call whether a failure is injected for it, then runs its body inside
 * answer_memory_failure. Paths are turned into host form by to_host_path and checked with stat,
 * and errno is mapped to a Windows error. Text results go out through answer_buffer_query, so a
 * buffer that is too small gets the needed length, terminator included.
 */
#include <windows.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/host_paths.h"
#include "internal/text16.h"

namespace {

using namespace hostenv::win32::detail;

// The Windows error of a path that cannot be examined.
DWORD path_error(const std::string& path, int error) {
  switch (error) {
    // For "/a/b/c", an existing folder "/a/b" gives ERROR_FILE_NOT_FOUND, while a missing "/a/b",
    // or one that is a file, gives ERROR_PATH_NOT_FOUND; a bare name with no parent counts as file
    // not found.
    case ENOENT: {
      const auto parent = std::filesystem::path(path).parent_path();
      struct stat info {};
      const bool parent_is_folder = parent.empty() || (stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
      return parent_is_folder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Answers the attributes of an existing path, or sets the last error.
std::optional<DWORD> attributes(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const auto host = to_host_path(path);
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    SetLastError(path_error(host, errno));
    return std::nullopt;
  }
  // Only two attributes are reported: directory, or normal for anything else that stat accepts,
  // with links followed.
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

extern "C" {

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  if (const auto injected = enter_call("GetCurrentDirectoryW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    if (error) {
      SetLastError(ERROR_GEN_FAILURE);
      return 0;
    }
    // The host path is reported as given by the file system, with '/' separators and no drive
    // letter.
    return answer_buffer_query(from_utf8(current.string()), size, buffer);
  });
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer) {
  if (const auto injected = enter_call("GetTempPathW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    const char* variable = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::u16string path = from_utf8(variable && *variable ? variable : "/tmp");
    // Adds a trailing separator, so "/tmp" is answered as "/tmp/".
    if (!is_separator(path.back())) path += u'/';
    return answer_buffer_query(path, size, buffer);
  });
}

DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
  if (const auto injected = enter_call("GetLongPathNameW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    if (!attributes(shortPath)) return 0;
    // The long name is the input unchanged; only the existence of its host form is checked.
    return answer_buffer_query(shortPath, size, longPath);
  });
}

DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
  if (const auto injected = enter_call("GetFileAttributesW")) {
    SetLastError(*injected);
    return INVALID_FILE_ATTRIBUTES;
  }
  return answer_memory_failure<DWORD>(INVALID_FILE_ATTRIBUTES, [&]() -> DWORD {
    // Any failure inside attributes has already set the last error.
    return attributes(path).value_or(INVALID_FILE_ATTRIBUTES);
  });
}

}  // extern "C"
