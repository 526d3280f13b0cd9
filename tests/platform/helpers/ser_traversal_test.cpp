/*
 * Tests the cursor and field iterator that walk a structure through its descriptor. A cursor lists
 * its own fields and exposes a derived structure's base as a separate cursor over the same object.
 * The iterator classifies each field and reaches into lists and holders. Misuse fails with a qor
 * exception tagged with the traversal helper's file and line: stepping past the end, reading at
 * the end, an out-of-range element, or resolving a nested descriptor without a usable provider.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/qor_ser_traversal.h"
#include "qor/exception/exception.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

using qor::ser_traversal::field_iterator_t;
using qor::ser_traversal::struct_cursor_t;

// Collects the field names in iterator order until at_end.
std::vector<std::string> FieldNames(const struct_cursor_t& cursor) {
  std::vector<std::string> names;
  for (field_iterator_t field = cursor.begin(); !field.at_end(); ++field) names.push_back(field.field().name);
  return names;
}

// Runs call and expects a qor exception from the traversal helper at the given line; a call that
// returns normally fails the test.
template <typename F>
void ExpectCheckFailure(F&& call, int32_t line) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected line " << line;
  } catch (const qor::exception& e) {
    EXPECT_STREQ(e.file(), "qor_ser_traversal");
    EXPECT_EQ(e.line(), line);
  }
}

// Finds nothing, and says so with success.
class EmptyProvider final : public qorhost::RefCounted<EmptyProvider, qor::IMetaInfoProvider> {
 public:
  // Returns success without writing the out pointer, so every lookup succeeds yet yields no
  // descriptor.
  qor::result_t QOR_CALL FindDescriptor(uint32_t, const qor::StructDescriptor**) override { return 0; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
};

TEST(SerTraversal, ListsOwnFieldsAndReachesTheBasePartApart) {
  test_schema::Host host;
  dremo_settings_compatibility::orvo::IpAddressWithMask address;
  const struct_cursor_t cursor(host.provider.get(), &address, test_schema::DescriptorOf<decltype(address)>());
  // Only the derived structure's own field is listed; the base fields are reached through base().
  EXPECT_EQ(FieldNames(cursor), std::vector<std::string>{"mask"});
  ASSERT_TRUE(cursor.has_base());
  const struct_cursor_t base = cursor.base();
  // The base cursor uses the same object address as the derived structure.
  EXPECT_EQ(base.object, &address);
  EXPECT_EQ(FieldNames(base), (std::vector<std::string>{"octets", "zoneIPv6"}));
  EXPECT_FALSE(base.has_base());
}

TEST(SerTraversal, TellsTheKindsOfFieldsApart) {
  test_schema::Host host;
  dremo_settings_compatibility::orvo::DumpTest::EveryType record;
  record.addresses.resize(3);
  record.ids = {7, 8};
  const struct_cursor_t cursor(host.provider.get(), &record, test_schema::DescriptorOf<decltype(record)>());
  std::string kinds;
  for (field_iterator_t field = cursor.begin(); !field.at_end(); ++field) {
    kinds += field.field().name;
    kinds += field.is_struct() ? " struct" : "";
    kinds += field.is_struct_list() ? " list" : "";
    kinds += field.is_holder() ? " holder" : "";
    // A byte container reports as bytes rather than container, so the checks are chained here.
    kinds += field.is_byte_container() ? " bytes" : field.is_container() ? " container" : "";
    kinds += ";";
  }
  // Plain vectors read as containers, lists of structures as list and container, and a single
  // holder as holder only.
  EXPECT_EQ(kinds,
            "flag;tiny;port;count;delta;big;offset;stamp;mode;narrow;wide;bytes bytes;ids container;"
            "names container;addresses list container;address struct;enabled struct;held holder;"
            "helds list container;");

  field_iterator_t field = cursor.begin();
  while (std::string(field.field().name) != "ids") ++field;
  EXPECT_EQ(field.container_size(), 2u);
  while (std::string(field.field().name) != "addresses") ++field;
  EXPECT_EQ(field.struct_element_count(), 3u);
  // Gives a cursor on the second element, paired with the element type's descriptor.
  const struct_cursor_t second = field.struct_element(1);
  EXPECT_EQ(second.object, &record.addresses[1]);
  EXPECT_EQ(second.descriptor->serId, 0x32189f19u);
  // Index 3 equals the element count of 3, so it is out of range.
  ExpectCheckFailure([&] { field.struct_element(3); }, 254);
}

TEST(SerTraversal, StepsPastTheLastFieldAndFailedLookUpsFailWithTheirLines) {
  test_schema::Host host;
  dremo_settings_compatibility::orvo::IpAddress address;
  const struct_cursor_t cursor(host.provider.get(), &address, test_schema::DescriptorOf<decltype(address)>());
  // IpAddress has two own fields, so two steps reach the end.
  field_iterator_t field = cursor.begin();
  ++field;
  ++field;
  ASSERT_TRUE(field.at_end());
  // Stepping, reading the field and taking its address at the end each fail at their own check.
  ExpectCheckFailure([&] { ++field; }, 238);
  ExpectCheckFailure([&] { field.field(); }, 643);
  ExpectCheckFailure([&] { field.address(); }, 657);

  dremo_settings_compatibility::Task::Header header;
  const qor::StructDescriptor* const descriptor = test_schema::DescriptorOf<decltype(header)>();
  // With no provider, the nested descriptor of a structure field cannot be resolved.
  const struct_cursor_t unfound(nullptr, &header, descriptor);
  field_iterator_t schedule = unfound.begin();
  while (!schedule.is_struct()) ++schedule;
  ExpectCheckFailure([&] { schedule.nested(); }, 29);

  const auto empty = qorhost::Ref<EmptyProvider>::make();
  // A provider that succeeds without a descriptor fails at the next check instead.
  const struct_cursor_t nameless(empty.get(), &header, descriptor);
  schedule = nameless.begin();
  while (!schedule.is_struct()) ++schedule;
  ExpectCheckFailure([&] { schedule.nested(); }, 30);
}

TEST(SerTraversal, AnEmptyHolderIsACursorOverNothing) {
  test_schema::Host host;
  dremo_settings_compatibility::Task::Settings envelope;
  const struct_cursor_t cursor(host.provider.get(), &envelope, test_schema::DescriptorOf<decltype(envelope)>());
  field_iterator_t field = cursor.begin();
  // One step from begin reaches the envelope's holder field, which holds nothing by default.
  ++field;
  ASSERT_TRUE(field.is_holder());
  const struct_cursor_t held = field.held();
  // A cursor over an empty holder has no fields and no base.
  EXPECT_TRUE(held.begin().at_end());
  EXPECT_FALSE(held.has_base());
}

}  // namespace
