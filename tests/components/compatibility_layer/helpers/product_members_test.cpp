/*
 * Checks two product-side helpers. The policy-value conversion must carry a member's value
 * together with its mandatory and locked flags into the structure's bit masks and back.
 * BuildProductList must replace a list's contents with the converted elements, or leave the list
 * as it was when memory runs out. The settings lookup must report a failed structure check at the
 * source location the caller passes in. Each round trip writes and reads through the same
 * StructContext field, so the masks it checks are those of the structure that context wraps.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using namespace dremo_settings_compatibility;
using tq_qor::StructContext;

// One combination of the two flags a policy value carries; all_flags lists all four, so every
// member is tried with each.
struct Flags {
  bool mandatory;
  bool locked;
};
constexpr Flags all_flags[] = {{false, false}, {true, false}, {false, true}, {true, true}};

template <typename T>
PolicyValue<T> Value(T v, Flags flags) {
  PolicyValue<T> value;
  value.QXPOLV_Val = std::move(v);
  value.QXPOLV_Mnd = flags.mandatory;
  value.QXPOLV_ValLck = flags.locked;
  return value;
}

// Writes the value into the member, checks the member's bits, and reads it back with its flags.
template <typename T, typename M>
void ExpectRoundTrip(cTestSettings& s, M& member, uint32_t number, const T& value, Flags flags) {
  StructContext context(s);
  WritePolicyValue(context.Field(member), Value<T>(value, flags));
  // number is the member's bit. Each mask must hold exactly that bit when its flag is set and no
  // bit otherwise, so a write that also touched another member's bit fails.
  tq::PolicyBits bit;
  bit.Set(number, true);
  EXPECT_EQ(s.m_mandatoryMask, flags.mandatory ? bit : tq::PolicyBits{});
  EXPECT_EQ(s.m_lockedMask, flags.locked ? bit : tq::PolicyBits{});
  PolicyValue<T> read;
  ReadPolicyValue(read, context.Field(member));
  EXPECT_TRUE(read.QXPOLV_Val == value);
  EXPECT_EQ(read.QXPOLV_Mnd, flags.mandatory);
  EXPECT_EQ(read.QXPOLV_ValLck, flags.locked);
}

// Copies the string's bytes unchanged, embedded zero bytes included, into a blob.
qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

using ProductMembers = ProductStructuresTest;

TEST_F(ProductMembers, SignedAndFrameworkMembersTravelWithTheirFlags) {
  for (const Flags flags : all_flags) {
    SCOPED_TRACE(testing::Message() << "mandatory " << flags.mandatory << ", locked " << flags.locked);
    {
      // Each case takes a fresh structure, so the masks hold only the bit of the member just
      // written.
      cTestSettings s;
      ExpectRoundTrip<int32_t>(s, s.m_signed, 8, -123456, flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<int64_t>(s, s.m_signedWide, 9, -0x123456789ALL, flags);
    }
    {
      cTestSettings s;
      // The text holds a character outside the basic plane, which takes a surrogate pair in
      // UTF-16.
      ExpectRoundTrip<qor::string16_t>(s, s.m_text16, 10, qor::string16_t(u"Zoë 😀"), flags);
    }
    {
      cTestSettings s;
      ExpectRoundTrip<qor::string8_t>(s, s.m_text8, 11, qor::string8_t("caf\xC3\xA9"), flags);
    }
    {
      cTestSettings s;
      // The length argument keeps the zero byte; the plain const char* constructor would stop at
      // it and leave an empty string.
      ExpectRoundTrip<qor::blob_t>(s, s.m_bytes, 12, Bytes(std::string("\x00\x01\xFF", 3)), flags);
    }
  }
}

TEST_F(ProductMembers, TheStructureCheckNamesTheConvertersOwnSourceAndLine) {
  ProfileStore store;
  // operator[] creates the profile without a settings object, so the lookup finds the profile and
  // the structure check is what fails.
  store.profiles["Profile"];
  for (const bool writing : {false, true}) {
    try {
      // The exception must name this passed-in location rather than the helper's own file and
      // line.
      const qor::source_location_t check{"components/compatibility_layer/orvo_selv/lib/converters/test", 41};
      if (writing) {
        compatibility_layer::GetSettingsForWrite<cTestSettings>(store, qor::string8_t("Profile"), check);
      } else {
        compatibility_layer::GetSettings<cTestSettings>(store, qor::string8_t("Profile"), check);
      }
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/test");
      EXPECT_EQ(e.line(), 41);
    }
  }
}

constexpr qor::source_location_t list_check{"components/compatibility_layer/orvo_selv/lib/converters/test", 7};

void Twice(const uint32_t& source, uint32_t& target) { target = source * 2; }

TEST_F(ProductMembers, ListsHoldExactlyTheConvertedElementsInOrder) {
  const qor::types::vector_t<uint32_t> source = {1, 2, 3};
  cVector<uint32_t> product;
  // The five preset elements must be discarded: the build leaves exactly the three converted ones,
  // 1, 2, 3 doubled to 2, 4, 6.
  ASSERT_EQ(product.resize(5), 0);
  BuildProductList(product, source, &Twice, list_check);
  EXPECT_EQ(std::vector<uint32_t>(product.begin(), product.end()), (std::vector<uint32_t>{2, 4, 6}));

  qor::types::vector_t<uint32_t> framework = {9, 9, 9, 9};
  // The framework vector takes the overload without a check location, and its four elements shrink
  // to three.
  BuildProductList(framework, source, &Twice);
  EXPECT_EQ(std::vector<uint32_t>(framework.begin(), framework.end()), (std::vector<uint32_t>{2, 4, 6}));

  // An empty source leaves the list empty.
  BuildProductList(product, qor::types::vector_t<uint32_t>{}, &Twice, list_check);
  EXPECT_TRUE(product.empty());
}

TEST_F(ProductMembers, AListThatCannotGrowThrowsBadAllocAndKeepsTheMember) {
  const qor::types::vector_t<uint32_t> source = {1, 2, 3, 4};
  // Each pass fails a later allocation. The first must make the build throw. A later one may fall
  // beyond the allocations the build makes, and then the build must succeed with all four
  // elements.
  for (uint64_t failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    cVector<uint32_t> product;
    ASSERT_EQ(product.resize(1), 0);
    // The live block count taken before the build shows whether a thrown build leaked blocks.
    const int64_t blocks = hostenv::win32::heap_live_blocks();
    hostenv::win32::heap_fail_nth_allocation(failing);
    bool thrown = false;
    try {
      BuildProductList(product, source, &Twice, list_check);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    // Disarmed before the expectations, so they and the later passes allocate normally.
    hostenv::win32::heap_fail_nth_allocation(0);
    if (failing == 1) {
      EXPECT_TRUE(thrown) << "the reserve fails";
    }
    if (thrown) {
      EXPECT_EQ(product.count(), 1u) << "the member keeps its elements";
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), blocks);
    } else {
      EXPECT_EQ(product.count(), 4u) << "never a shorter list";
    }
  }
}

}  // namespace
