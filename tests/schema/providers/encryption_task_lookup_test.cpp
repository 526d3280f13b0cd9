// The encryption task record through the loaded module's providers: the task provider finds it,
// and the disk encryption record it holds by value is found by no provider.
#include <gtest/gtest.h>

#include <filesystem>

#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/service_locator.h"

namespace {

// The serId of the encryption task's Settings record.
constexpr uint32_t encryption_task_settings = 0xab8d0fc7;
// The serId of the disk encryption record that the task holds by value.
constexpr uint32_t disk_encryption = 0xfc5597a2;

// Creates a provider through the module's factory for clsid and releases the factory again. The
// caller owns the provider it gets back and must Release it.
qor::IMetaInfoProvider* provider(const qorhost::Module& module, qor::IServiceLocator* locator, uint32_t clsid) {
  qor::IObjectFactory* factory = nullptr;
  EXPECT_EQ(module.get_object_factory(locator, clsid, &factory), 0);
  void* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(locator, qor::IMetaInfoProvider::iid, &object), 0);
  factory->Release();
  return static_cast<qor::IMetaInfoProvider*>(object);
}

TEST(EncryptionTaskLookup, TaskProviderFindsTheTaskButNoProviderItsDiskEncryption) {
  const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so");
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  // The allocator is registered before any factory is used, because creating a provider draws its
  // allocator from this locator.
  locator->provide(qor::IAllocator::iid, allocator.get());

  qor::IMetaInfoProvider* const tasks = provider(module, locator.get(), 0x7bcd1f8d);
  const qor::StructDescriptor* task = nullptr;
  ASSERT_EQ(tasks->FindDescriptor(encryption_task_settings, &task), 0);
  EXPECT_STREQ(task->name, "Settings");
  const qor::FieldDescriptor& held = task->fields[0];
  EXPECT_STREQ(held.name, "diskEncryption");
  EXPECT_EQ(held.code, disk_encryption);
  EXPECT_EQ(held.flags, qor::field_flags::nested_structure);
  // The field's slot leads straight to the disk encryption descriptor, even though no provider can
  // look it up by serId.
  const qor::StructDescriptor* const wrapper = *held.nested()->slot;
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->serId, disk_encryption);
  EXPECT_STREQ(wrapper->name, "DiskEncryption");
  tasks->Release();

  // The main, task and statistics classes each report not found for the disk encryption serId and
  // leave found as null.
  for (const uint32_t clsid : {0x69fdebc9u, 0x7bcd1f8du, 0xe3b6a52eu}) {
    qor::IMetaInfoProvider* const p = provider(module, locator.get(), clsid);
    const qor::StructDescriptor* found = nullptr;
    EXPECT_EQ(p->FindDescriptor(disk_encryption, &found), qor::make_result(0x8000004C)) << std::hex << clsid;
    EXPECT_EQ(found, nullptr);
    p->Release();
  }
  // With every provider released, the module reports 0 from can_unload, and the allocator holds no
  // blocks.
  EXPECT_EQ(module.can_unload(), 0);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

}  // namespace
