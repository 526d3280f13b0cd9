#pragma once

// A product settings structure that only the host's metainfo provider describes (the older
// framework's root does not know its id), and a fixture whose root keeps a locator with that
// provider.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "hostenv/win32_controls.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/tollen/product_fields.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/service_locator.h"
#include "tollenhost/root_object.h"

// Fields in descriptor order, with their field numbers: the base part's two masks (not
// numbered), first 0, hidden (not numbered, so it shares the number of) byte 1, the address
// record held by value (its address 2, scope 3, zone 4), list 5, wide 6, name 7, and the
// members of signed and framework types: signed 8, signedWide 9, text16 10, text8 11,
// bytes 12.
class cTestSettings : public cPolicyBitsStruct {
 public:
  static constexpr uint32_t ser_id = 0x7E570001u;

  uint32_t GetSerId() const override { return ser_id; }
  bool IsBasedOn(uint32_t serId) const override { return serId == ser_id || cPolicyBitsStruct::IsBasedOn(serId); }

  uint32_t m_first = 0;
  uint32_t m_hidden = 0;
  uint8_t m_byte = 0;
  cIpV6Address m_address;
  cVector<uint32_t> m_list;
  uint64_t m_wide = 0;
  cStringObj m_name;
  int32_t m_signed = 0;
  int64_t m_signedWide = 0;
  qor::string16_t m_text16;
  qor::string8_t m_text8;
  qor::blob_t m_bytes;
};

namespace product_test_structures {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline const qor::NestedTypeRecord base_record = {2, 0, qor::field_flags::base_entry, 2, sizeof(cPolicyBitsStruct),
                                                  0, nullptr, 0};
inline const qor::NestedTypeRecord address_record = {2, 0, tollen::field_flags::embedded, 2, sizeof(cIpV6Address),
                                                     0, nullptr, 0};
inline const qor::FieldDescriptor test_settings_fields[] = {
    {cPolicyBitsStruct::ser_id, nullptr, qor::field_flags::base_entry, 0, 0, 0, 0, &base_record, 0},
    {qor::type_codes::uint32, "first", 0, offsetof(cTestSettings, m_first), 4, 0, 0, nullptr, 0},
    {qor::type_codes::uint32, "hidden", tollen::field_flags::unnumbered, offsetof(cTestSettings, m_hidden), 4, 0, 0,
     nullptr, 0},
    {qor::type_codes::uint8, "byte", 0, offsetof(cTestSettings, m_byte), 1, 0, 0, nullptr, 0},
    {cIpV6Address::ser_id, "address", tollen::field_flags::embedded, offsetof(cTestSettings, m_address), 0, 0, 0,
     &address_record, 0},
    {qor::type_codes::uint32, "list", qor::field_flags::vector, offsetof(cTestSettings, m_list),
     sizeof(cVector<uint32_t>), 0, 0, nullptr, 0},
    {qor::type_codes::uint64, "wide", 0, offsetof(cTestSettings, m_wide), 8, 0, 0, nullptr, 0},
    {tollen::type_codes::string, "name", 0, offsetof(cTestSettings, m_name), sizeof(cStringObj), 0, 0, nullptr, 0},
    {qor::type_codes::uint32, "signed", qor::field_flags::signed_integer, offsetof(cTestSettings, m_signed), 4, 0, 0,
     nullptr, 0},
    {qor::type_codes::uint64, "signedWide", qor::field_flags::signed_integer, offsetof(cTestSettings, m_signedWide), 8,
     0, 0, nullptr, 0},
    {qor::type_codes::string16, "text16", 0, offsetof(cTestSettings, m_text16), sizeof(qor::string16_t), 0, 0, nullptr,
     0},
    {qor::type_codes::string8, "text8", 0, offsetof(cTestSettings, m_text8), sizeof(qor::string8_t), 0, 0, nullptr, 0},
    {qor::type_codes::uint8, "bytes", qor::field_flags::vector, offsetof(cTestSettings, m_bytes), sizeof(qor::blob_t), 0,
     0, nullptr, 0},
    qor::terminator_field,
};
#pragma GCC diagnostic pop

inline const qor::StructDescriptor test_settings_descriptor = {cTestSettings::ser_id, "cTestSettings",
                                                               sizeof(cTestSettings), test_settings_fields, nullptr};

}  // namespace product_test_structures

// A root of the older framework whose locator serves the metainfo provider; every block the
// test took from the process heap must be back when it ends.
class ProductStructuresTest : public testing::Test {
 protected:
  ProductStructuresTest() {
    provider_->provide(&product_test_structures::test_settings_descriptor);
    locator_->provide(qor::IMetaInfoProvider::iid, provider_.get());
  }
  // After the members of derived fixtures are gone.
  ~ProductStructuresTest() override {
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before_);
  }

  int64_t heap_blocks_before_ = hostenv::win32::heap_live_blocks();
  qorhost::Ref<qorhost::MetaInfoProvider> provider_ = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  qorhost::Ref<qorhost::ServiceLocator> locator_ = qorhost::Ref<qorhost::ServiceLocator>::make();
  tollenhost::RootObject root_{locator_.get()};
};
