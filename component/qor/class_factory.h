#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "qor/exception/handle_exception.h"
#include "qor/interfaces/object_factory.h"
#include "qor/module_objects.h"
#include "qor/object.h"

namespace qor {

// What a factory's QueryInterface does with `out` for an id it lacks: the translation
// module leaves it alone, the schema module writes null.
enum class QueryMiss { leave_out, write_null };

// The block a class factory hands to the constructor of the class it creates. Only the
// locator is read; an interface left in `pending_release` is released once construction
// ends.
struct ObjectCreationArgs {
  IServiceLocator* locator = nullptr;
  uint32_t reserved0[2] = {};
  IObject* pending_release = nullptr;
  uint32_t reserved1[6] = {};

  explicit ObjectCreationArgs(IServiceLocator* l) : locator(l) {}
  ObjectCreationArgs(const ObjectCreationArgs&) = delete;
  ObjectCreationArgs& operator=(const ObjectCreationArgs&) = delete;
  ~ObjectCreationArgs() {
    if (pending_release) pending_release->Release();
  }
};

// A class factory: its interface table and a reference count, on the process heap, counted
// in the module's live objects. Derived classes supply CreateInstance.
template <QueryMiss Miss = QueryMiss::leave_out>
class ClassFactory : public IObjectFactory {
 public:
  uint32_t QOR_CALL AddRef() override { return static_cast<uint32_t>(++references_); }

  uint32_t QOR_CALL Release() override {
    const int32_t left = --references_;
    if (left == 0) {
      this->~ClassFactory();
      module_object_count_decrement();
      ObjectHeapFree(this);
    }
    return static_cast<uint32_t>(left);
  }

  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (out == nullptr) return results::invalid_argument;
    if (iid != 0 && iid != IObjectFactory::iid) {
      if (Miss == QueryMiss::write_null) *out = nullptr;
      return results::no_interface;
    }
    ++references_;
    *out = static_cast<IObjectFactory*>(this);
    return results::ok;
  }

  // A new factory of type F with one reference; std::bad_alloc when it cannot be allocated.
  template <typename F, typename... Args>
  static F* New(Args&&... args) {
    void* memory = ObjectHeapAlloc(sizeof(F));
    module_object_count_increment();
    return ::new (memory) F(std::forward<Args>(args)...);
  }

  // The same, answered as a result: 0 with the factory in `out`, or 0x80000041 and null.
  template <typename F, typename... Args>
  static result_t Create(IObjectFactory** out, Args&&... args) {
    void* memory = ObjectHeapTryAlloc(sizeof(F));
    if (memory == nullptr) {
      *out = nullptr;
      return results::out_of_memory;
    }
    module_object_count_increment();
    *out = ::new (memory) F(std::forward<Args>(args)...);
    return results::ok;
  }

 protected:
  ClassFactory() = default;
  virtual ~ClassFactory() = default;

 private:
  std::atomic<int32_t> references_{1};
};

}  // namespace qor

namespace qor {

// What the host must hand to CreateInstance: the classes are built with the locator, and the
// new object goes to `out`.
inline bool CreationArgumentsGiven(const IServiceLocator* locator, void* const* out) noexcept {
  return locator != nullptr && out != nullptr;
}

// The factory of a class constructed from the creation block. A null locator or `out`
// answers 0x80000046.
template <typename T, QueryMiss Miss = QueryMiss::leave_out>
class Object2Factory final : public ClassFactory<Miss> {
 public:
  result_t QOR_CALL CreateInstance(IServiceLocator* locator, uint32_t iid, void** out) override {
    if (!CreationArgumentsGiven(locator, out)) return results::invalid_argument;
    try {
      Object<T>* object = nullptr;
      {
        ObjectCreationArgs args(locator);
        object = Object<T>::Create(args);
      }
      // An id the class lacks leaves the object without references: it is destroyed here.
      const result_t answer = object->QueryInterface(iid, out);
      object->Release();
      return answer;
    } catch (...) {
      return HandleCurrentException(locator, "Object2Factory");
    }
  }
};

// A creation function answers the new object with one reference, or a failure code.
struct CreationResult {
  IObject* object = nullptr;
  result_t result = results::ok;
};
using CreationFunction = CreationResult (*)(IServiceLocator* locator);

// Runs a creation function; a failure code becomes CreateInstanceException.
IObject* CreateThrough(CreationFunction create, IServiceLocator* locator);

// The factory of a class made by a creation function. A null locator or `out` answers
// 0x80000046.
template <CreationFunction Create, QueryMiss Miss = QueryMiss::leave_out>
class ObjectClsid2Factory final : public ClassFactory<Miss> {
 public:
  result_t QOR_CALL CreateInstance(IServiceLocator* locator, uint32_t iid, void** out) override {
    if (!CreationArgumentsGiven(locator, out)) return results::invalid_argument;
    try {
      IObject* object = nullptr;
      {
        ObjectCreationArgs args(locator);
        object = CreateThrough(Create, args.locator);
      }
      const result_t answer = object->QueryInterface(iid, out);
      object->Release();
      return answer;
    } catch (...) {
      return HandleCurrentException(locator, "ObjectClsid2Factory");
    }
  }
};

}  // namespace qor
