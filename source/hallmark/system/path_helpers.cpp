/*
 * Carries out the result-code helpers. query_growing drives a buffer-filling Windows call with a
 * buffer that grows to the size the call asks for. GetModuleFileName adapts GetModuleFileNameW,
 * which only cuts its text, to that convention. The remaining functions wrap file attributes, path
 * joining, resizing and FreeLibrary, turning Windows errors into result codes.
 */
#include "system/path_helpers.h"

#include <algorithm>
#include <new>

#include "qor/win32_result.h"

namespace qor::system {

namespace {

constexpr uint32_t initial_capacity = 260;
constexpr int attempts = 5;

// The growing-buffer loop over one query step (capacity, buffer) -> count.
template <typename Step>
result_t query_growing(string16_t& out, Step step) {
  string16_t work;
  uint32_t capacity = initial_capacity;
  for (int left = attempts; left > 0; --left) {
    if (const result_t resized = ResizeString(work, capacity); failed(resized)) return resized;
    const DWORD answer = step(capacity, work.data());
    if (answer == 0) return LastErrorToResult();
    // A text that fits is answered in units without the terminator. A larger answer is the room
    // needed, used as the next capacity; for example, 260 then 400.
    if (answer <= capacity) {
      work.resize(answer);
      out.swap(work);
      return results::ok;
    }
    capacity = answer;
  }
  return results::buffer_too_small;
}

}  // namespace

result_t GetStringFromApi(string16_t& out, buffer_query_t query) {
  return query_growing(out, query);
}

result_t GetModuleFileName(string16_t& out, HMODULE module) {
  return query_growing(out, [module](uint32_t capacity, char16_t* buffer) -> DWORD {
    const DWORD answer = GetModuleFileNameW(module, buffer, capacity);
    // A name that fills the buffer exactly was cut.
    if (answer == capacity) return std::max(2 * capacity, initial_capacity);
    return answer;
  });
}

result_t GetModuleFileNameByAddress(const void* address, string16_t& out) {
  HMODULE module = nullptr;
  // A null address skips the lookup and leaves module null, which names the program.
  // UNCHANGED_REFCOUNT means no FreeLibrary is owed.
  if (address != nullptr &&
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return LastErrorToResult();
  }
  return GetModuleFileName(out, module);
}

result_t GetFileAttributes(const char16_t* path, uint32_t& attributes) {
  attributes = GetFileAttributesW(path);
  return attributes == INVALID_FILE_ATTRIBUTES ? LastErrorToResult() : results::ok;
}

result_t FileExists(const char16_t* path) {
  uint32_t attributes = 0;
  const result_t result = GetFileAttributes(path, attributes);
  // Only the two not-found results become false_; for example, access denied still comes back as a
  // failure.
  if (result == results::file_not_found || result == results::path_not_found) return results::false_;
  return result;
}

bool IsPathSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

bool EndsWithPathSeparator(const string16_t& path) { return !path.empty() && IsPathSeparator(path[path.size() - 1]); }

string16_t& AppendPath(string16_t& base, const string16_t& tail) {
  if (tail.empty()) return base;
  const bool separator = !base.empty() && !EndsWithPathSeparator(base);
  base.reserve(base.size() + (separator ? 1 : 0) + tail.size());
  if (separator) base.push_back(u'\\');
  return base.append(tail);
}

result_t ResizeString(string16_t& text, uint32_t n) noexcept {
  try {
    text.resize(n, u'\0');
    return results::ok;
  } catch (const std::bad_alloc&) {
    return results::out_of_memory;
  } catch (...) {
    return results::unspecified_error;
  }
}

result_t FreeModule(HMODULE module) noexcept { return FreeLibrary(module) ? results::ok : LastErrorToResult(); }

}  // namespace qor::system
