/*
 * Loads a shared library with dlopen, resolving its symbols at load time and keeping them local,
 * and requires it to export qorGetObjectFactory and qorCanUnloadModule; otherwise it throws
 * ModuleLoadError. The module closes the library when destroyed, and a move leaves the source with
 * no handle, so only one of the two closes it.
 */
#include "qorhost/module_loader.h"

#include <dlfcn.h>

#include <utility>

namespace qorhost {

Module::Module(const std::filesystem::path& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw ModuleLoadError("cannot load " + path.string() + ": " + (why ? why : "unknown error"));
  }
  get_object_factory_ = function<qorGetObjectFactory_fn>("qorGetObjectFactory");
  can_unload_ = function<qorCanUnloadModule_fn>("qorCanUnloadModule");
  if (get_object_factory_ == nullptr || can_unload_ == nullptr) {
    // The library is closed before throwing because a constructor that throws runs no destructor.
    dlclose(handle_);
    throw ModuleLoadError(path.string() + " does not export qorGetObjectFactory and qorCanUnloadModule");
  }
}

Module::Module(Module&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      get_object_factory_(other.get_object_factory_),
      can_unload_(other.can_unload_) {}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

void* Module::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace qorhost
