/*
 * Serves version resources that are registered per path through set_file_version_resource rather
 * than read from files. Registration builds a block and stores it under a case-folded path key.
 * GetFileVersionInfoSizeW and GetFileVersionInfoW copy that block out, while VerQueryValueW
 * searches a block the caller already holds. A path with no registered block fails with
 * ERROR_RESOURCE_TYPE_NOT_FOUND when the file exists on disk, and with ERROR_FILE_NOT_FOUND
 * otherwise.
 */
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "hostenv/win32_version_controls.h"
#include "internal/memory_failure.h"
#include "version_block.h"

namespace {

using hostenv::win32::detail::answer_memory_failure;
using hostenv::win32::detail::build_version_block;
using hostenv::win32::detail::find_version_value;
using hostenv::win32::detail::VersionValue;

// Folds only ASCII A to Z, so "C:\App.EXE" and "c:\app.exe" share a key, while non-ASCII letters,
// or '\' against '/', still give different keys.
std::u16string folded(std::u16string_view path) {
  std::u16string key(path);
  for (auto& unit : key) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
  }
  return key;
}

class VersionResources {
 public:
  static VersionResources& instance() {
    // Never deleted, so the registry stays usable while other statics are destroyed.
    static auto* resources = new VersionResources;
    return *resources;
  }

  void set(std::u16string_view path, std::vector<uint8_t> block) {
    std::lock_guard guard(lock_);
    blocks_[folded(path)] = std::move(block);
  }

  void remove(std::u16string_view path) {
    std::lock_guard guard(lock_);
    blocks_.erase(folded(path));
  }

  // A copy of the file's block; false with the last error set when it has none.
  bool find(LPCWSTR path, std::vector<uint8_t>& block) {
    if (path == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    const std::u16string name(path);
    {
      std::lock_guard guard(lock_);
      auto found = blocks_.find(folded(name));
      if (found != blocks_.end()) {
        // Copied under the lock, so the caller's block stays intact if the path is later replaced
        // or removed.
        block = found->second;
        return true;
      }
    }
    // The error_code overload keeps exists from throwing; an error while checking counts as the
    // file not existing.
    std::error_code error;
    SetLastError(std::filesystem::exists(std::filesystem::path(name), error) ? ERROR_RESOURCE_TYPE_NOT_FOUND
                                                                             : ERROR_FILE_NOT_FOUND);
    return false;
  }

 private:
  std::mutex lock_;
  std::map<std::u16string, std::vector<uint8_t>> blocks_;
};

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle) {
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    // The handle is zeroed even when the lookup then fails.
    if (handle != nullptr) *handle = 0;
    std::vector<uint8_t> block;
    if (!VersionResources::instance().find(file_name, block)) return 0;
    // Size of the whole block, which GetFileVersionInfoW then requires as its length.
    return static_cast<DWORD>(block.size());
  });
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR file_name, DWORD, DWORD length, LPVOID data) {
  return answer_memory_failure<BOOL>(FALSE, [&]() -> BOOL {
    std::vector<uint8_t> block;
    if (!VersionResources::instance().find(file_name, block)) return FALSE;
    // A short length copies nothing at all; the second parameter is ignored.
    if (data == nullptr || length < block.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
  });
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, PUINT length) {
  return answer_memory_failure<BOOL>(FALSE, [&]() -> BOOL {
    VersionValue value{};
    if (block == nullptr || sub_block == nullptr || buffer == nullptr || length == nullptr ||
        !find_version_value(block, sub_block, value)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *buffer = const_cast<void*>(value.data);
    *length = value.length;
    return TRUE;
  });
}

}  // extern "C"

namespace hostenv::win32 {

void set_file_version_resource(std::u16string_view path, const FileVersionResource& resource) {
  // Replaces any block already registered under a path with the same folded key.
  VersionResources::instance().set(path, build_version_block(resource));
}

// Removing a path that has no block does nothing.
void remove_file_version_resource(std::u16string_view path) { VersionResources::instance().remove(path); }

}  // namespace hostenv::win32
