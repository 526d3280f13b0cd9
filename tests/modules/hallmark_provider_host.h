#pragma once

// A host for the product information provider of a private hallmark copy: a service locator
// with a tracer and a counting allocator, and the provider's objects created through the
// module's factory as the framework host creates them.
#include <gtest/gtest.h>

#include <string>

#include "hallmark_module.h"
#include "platform/hallmark/product_info_provider.h"
#include "qorhost/allocator.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace hallmark_test {

using qorhost::Ref;

// The registry path of the product's trace settings with the built-in defaults.
inline constexpr char16_t default_trace_path[] = u"Software\\VarnholtLab\\protected\\SELV.4.0\\trace";

// Text of ASCII characters, for test messages.
inline std::string ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Holds one reference to an interface of the module's objects; released before the module.
template <typename I>
class Held {
 public:
  Held() = default;
  explicit Held(I* owned) : p_(owned) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { reset(); }
  void reset(I* owned = nullptr) {
    if (p_) p_->Release();
    p_ = owned;
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  I* p_ = nullptr;
};

class ProviderHost : public HallmarkModule {
 protected:
  ProviderHost() {
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IAllocator::iid, allocator.get());
  }

  // A new provider asked for `iid` through a new factory: the factory's answer.
  qor::result_t create(uint32_t iid, void** out) {
    qor::IObjectFactory* factory = nullptr;
    const qor::result_t got =
        module().get_object_factory(locator.get(), hallmark::product_information_provider_clsid, &factory);
    EXPECT_EQ(got, 0);
    if (qor::failed(got)) return got;
    const qor::result_t created = factory->CreateInstance(locator.get(), iid, out);
    factory->Release();
    return created;
  }

  // The provider's interface I, failing the test when it cannot be had.
  template <typename I>
  I* make() {
    void* object = nullptr;
    EXPECT_EQ(create(I::iid, &object), 0);
    return static_cast<I*>(object);
  }

  // An interface of the trace and dump settings provider.
  template <typename I>
  I* debug_info(IProductInfo* provider) {
    Held<IDebugInfo> debug;
    EXPECT_EQ(provider->GetDebugInfoProvider(reinterpret_cast<IDebugInfo**>(debug.put())), 0);
    void* out = nullptr;
    EXPECT_EQ(debug->QueryInterface(I::iid, &out), 0);
    return static_cast<I*>(out);
  }

  void set_trace_value(std::u16string_view subkey, std::u16string_view name, DWORD value) {
    std::u16string path(default_trace_path);
    if (!subkey.empty()) path += u"\\" + std::u16string(subkey);
    hostenv::win32::registry_set_dword(HKEY_LOCAL_MACHINE, path, name, value);
  }

  Ref<qorhost::ServiceLocator> locator = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator = Ref<qorhost::CountingAllocator>::make();
};

}  // namespace hallmark_test
