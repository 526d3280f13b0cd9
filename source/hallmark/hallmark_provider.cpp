/*
 * Implements the product information provider: Create places it in a block from the host's
 * allocator, the constructor takes the allocator, tracer and locator and makes the single
 * debug-info provider, and Release destroys it and frees the block at a count of zero. Getters
 * read the library product record on every call.
 */
#include "hallmark_provider.h"

#include <new>

#include "debug_info_provider.h"
#include "platform/hallmark/hallmark.h"
#include "provider_source.h"
#include "qor/allocator.h"
#include "qor/exception/handle_exception.h"
#include "qor/module_objects.h"
#include "qor/objclient.h"
#include "qor/trace/trace_stream.h"

namespace hallmark {

HallmarkProvider* HallmarkProvider::Create(qor::IServiceLocator* locator, qor::IAllocator* allocator) {
  // Without the host's allocator there is no memory to live in: the process heap would be
  // the wrong one to give it back to.
  if (allocator == nullptr) throw std::bad_alloc();
  const qor::abi_v1_allocator memory(allocator);
  void* block = memory.allocate(sizeof(HallmarkProvider), alignof(HallmarkProvider));
  if (block == nullptr) throw std::bad_alloc();
  // Should the constructor throw, the block goes back to the same allocator before the exception
  // passes on.
  try {
    return ::new (block) HallmarkProvider(locator);
  } catch (...) {
    memory.deallocate(block, sizeof(HallmarkProvider), alignof(HallmarkProvider));
    throw;
  }
}

HallmarkProvider::HallmarkProvider(qor::IServiceLocator* locator)
    : allocator_(qor::GetInterface<qor::IAllocator>(locator)),
      tracer_(qor::GetRequiredInterface<qor::ITracer>(locator)),
      locator_(locator),
      debugInfoProvider_(qor::objptr_t<IDebugInfo>::attach(qor::Object<DebugInfoProvider>::Create())) {
  // The locator may answer without an allocator, yet the provider cannot be freed without one, so
  // that case is thrown as out of memory.
  if (!allocator_) throw std::bad_alloc();
  // Counted only once every member is built, so a throwing constructor leaves the module count
  // unchanged; Release lowers it again.
  qor::module_object_count_increment();
}

HallmarkProvider::~HallmarkProvider() = default;

uint32_t HallmarkProvider::AddRef() { return static_cast<uint32_t>(++references_); }

uint32_t HallmarkProvider::Release() {
  const int32_t left = --references_;
  if (left == 0) {
    // The memory goes back to the allocator the provider was made from, which the provider
    // itself no longer holds once destroyed.
    const qor::abi_v1_allocator memory(allocator_.get());
    this->~HallmarkProvider();
    qor::module_object_count_decrement();
    memory.deallocate(this, sizeof(HallmarkProvider), alignof(HallmarkProvider));
  }
  // Only the local count is used, since after a zero both the object and its memory are gone.
  return static_cast<uint32_t>(left);
}

qor::result_t HallmarkProvider::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  // An iid of 0 is taken as IProductInfo; an unknown iid clears out and fails, and success adds
  // the caller's reference straight onto the count.
  if (iid == 0 || iid == IProductInfo::iid) {
    *out = static_cast<IProductInfo*>(this);
  } else if (iid == IProductRootInfo::iid) {
    *out = static_cast<IProductRootInfo*>(this);
  } else {
    *out = nullptr;
    return qor::results::no_interface;
  }
  ++references_;
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetRpcInterfaceId(qor::text::guid_bytes_t* id) {
  *id = GetLibraryProductInfo().Info().rpcInterfaceId;
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetDebugInfoProvider(IDebugInfo** provider) {
  if (provider == nullptr) {
    // A null out argument is traced as a failed check only when the tracer opens a record at
    // failure level; the call fails either way.
    qor::trace_record_t record;
    if (record.open(tracer_.get(), qor::failure_trace_level)) {
      qor::trace_stream_t stream(record);
      stream << qor::detail::check_result_site_t{provider_source::file, provider_source::debug_info_out_line,
                                                 "debugInfoProvider", "bool"}
             << "result = false";
      stream.submit();
    }
    return qor::results::invalid_argument;
  }
  // Each caller gets a new reference to the same debug-info provider and must release it; the
  // provider keeps its own until destroyed.
  debugInfoProvider_->AddRef();
  *provider = debugInfoProvider_.get();
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetProductName(qor::string16_t* name) {
  *name = GetLibraryProductInfo().Info().strings[product_field::display_name];
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetProductVersion(qor::string16_t* version) {
  *version = GetLibraryProductInfo().GetValue("ProductVersion");
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetBaseFolder(qor::string16_t* folder) {
  *folder = GetLibraryProductInfo().GetValue("%BaseFolder%");
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetDataFolder(qor::string16_t* folder) {
  *folder = GetLibraryProductInfo().GetValue("%DataFolder%");
  return qor::results::ok;
}

qor::result_t HallmarkProvider::GetProductRoot(qor::string16_t* root) {
  // The key is the product registry root field with \BREL\environment appended.
  const qor::string16_t path =
      GetLibraryProductInfo().Info().strings[product_field::product_registry_root] + u"\\BREL\\environment";
  *root = ReadMachineString(path.c_str(), u"ProductRoot", u"");
  return qor::results::ok;
}

}  // namespace hallmark
