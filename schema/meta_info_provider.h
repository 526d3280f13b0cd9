#pragma once

#include <atomic>
#include <cstdint>

#include "qor/class_factory.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/service_locator.h"
#include "qor/objptr.h"
#include "schema/descriptor_tables.h"

namespace schema {

using TableFunction = const DescriptorTable& (*)() noexcept;

// A metainfo provider over one descriptor table: its identity and the enumerator interface
// first, the provider interface second, the host allocator it lives in, its reference count.
// It lives in memory from the host's allocator and counts itself among the module's live
// objects.
template <TableFunction Table>
class MetaInfoProvider final : public qor::IMetaInfoEnumerator, public qor::IMetaInfoProvider {
 public:
  // A new provider queried for `iid`. Fails with the locator's answer when it has no
  // allocator; any other failure is traced and answered as its result code. A null locator
  // or `out` answers 0x80000046.
  static qor::result_t CreateInstance(qor::IServiceLocator* locator, uint32_t iid, void** out);

  uint32_t QOR_CALL AddRef() override;
  uint32_t QOR_CALL Release() override;
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  qor::result_t QOR_CALL EnumSerIds(qor::types::vector_t<uint32_t>* out) override;
  qor::result_t QOR_CALL FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) override;
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }

 private:
  explicit MetaInfoProvider(qor::objptr_t<qor::IAllocator> allocator) noexcept;
  ~MetaInfoProvider();

  qor::objptr_t<qor::IAllocator> allocator_;
  std::atomic<int32_t> references_{1};
};

// The three classes the module serves.
using MainTableProvider = MetaInfoProvider<&MainTable>;
using StatisticsTableProvider = MetaInfoProvider<&StatisticsTable>;
using TaskTableProvider = MetaInfoProvider<&TaskTable>;

// The class factory of one provider class; its QueryInterface writes null on a miss.
template <typename Provider>
class MetaInfoProviderFactory final : public qor::ClassFactory<qor::QueryMiss::write_null> {
 public:
  qor::result_t QOR_CALL CreateInstance(qor::IServiceLocator* locator, uint32_t iid, void** out) override {
    return Provider::CreateInstance(locator, iid, out);
  }
};

}  // namespace schema
