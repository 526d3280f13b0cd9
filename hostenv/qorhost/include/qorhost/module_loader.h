#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "qor/interfaces/object_factory.h"

namespace qorhost {

class ModuleLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One framework module opened the way the host opens it: by path, resolving its exports.
class Module {
 public:
  // Throws ModuleLoadError when the file cannot be opened or lacks either framework export.
  explicit Module(const std::filesystem::path& path);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  Module(Module&& other) noexcept;
  Module& operator=(Module&&) = delete;
  ~Module();

  const std::filesystem::path& path() const { return path_; }

  qor::result_t get_object_factory(qor::IServiceLocator* locator, uint32_t clsid, qor::IObjectFactory** out) const {
    return get_object_factory_(locator, clsid, out);
  }
  qor::result_t can_unload() const { return can_unload_(); }

  // Address of an exported symbol, or null.
  void* symbol(const char* name) const;
  template <typename Fn>
  Fn function(const char* name) const {
    return reinterpret_cast<Fn>(symbol(name));
  }

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  qorGetObjectFactory_fn get_object_factory_ = nullptr;
  qorCanUnloadModule_fn can_unload_ = nullptr;
};

}  // namespace qorhost
