/*
 * Checks how a structure numbers its fields through the provider's descriptor and how those
 * numbers select bits in a `PolicyBits` mask. `GetFieldIndex` maps a member's address to its
 * number and `FindFieldIndexByName` maps an exact name to it. `TestPolicyBit` combines the first
 * of these with `PolicyBits::Test`. When no provider describes the structure, all three answer
 * "none" or false.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "product_test_structures.h"

namespace {

// This is the number returned for a member or name that has no field.
constexpr uint32_t none = tq::PolicyBits::no_field;

using FieldIndex = ProductStructuresTest;

// Several members can share a number, such as `m_hidden` and `m_byte`. Nested members count on
// from the outer ones, so the address parts take 2, 3 and 4.
TEST_F(FieldIndex, CountsRowsOfTheProvidersDescriptorDepthFirst) {
  cTestSettings s;
  const struct {
    const void* member;
    uint32_t number;
  } rows[] = {
      {&s.m_lockedMask, 0},       {&s.m_mandatoryMask, 0},     {&s.m_first, 0},
      {&s.m_hidden, 1},           {&s.m_byte, 1},              {&s.m_address.m_address, 2},
      {&s.m_address.m_scope, 3},  {&s.m_address.m_zone, 4},    {&s.m_list, 5},
      {&s.m_wide, 6},             {&s.m_name, 7},              {&s.m_header, none},
      {&s.m_address, none},       {reinterpret_cast<const char*>(&s.m_first) + 1, none},
  };
  for (const auto& row : rows) {
    // The trace prints the member's byte offset in the structure, which identifies the failing
    // row.
    SCOPED_TRACE(reinterpret_cast<const char*>(row.member) - reinterpret_cast<const char*>(&s));
    EXPECT_EQ(s.GetFieldIndex(row.member), row.number);
  }
}

// The match is exact and case-sensitive: "Zone" and the prefix "zon" both miss. Empty and null
// names give none instead of failing.
TEST_F(FieldIndex, FindsFieldsByTheirExactName) {
  cTestSettings s;
  EXPECT_EQ(s.FindFieldIndexByName("first"), 0u);
  EXPECT_EQ(s.FindFieldIndexByName("hidden"), 1u);
  EXPECT_EQ(s.FindFieldIndexByName("byte"), 1u);
  EXPECT_EQ(s.FindFieldIndexByName("zone"), 4u);
  EXPECT_EQ(s.FindFieldIndexByName("name"), 7u);
  EXPECT_EQ(s.FindFieldIndexByName("Zone"), none);
  EXPECT_EQ(s.FindFieldIndexByName("zon"), none);
  EXPECT_EQ(s.FindFieldIndexByName(""), none);
  EXPECT_EQ(s.FindFieldIndexByName(nullptr), none);
}

// In the root's numbering, a base part and a nested record are numbered in place, so numbering
// runs on through `m_settings` into its sub-records and up to `m_statistics` at 56.
TEST_F(FieldIndex, TheRootsDescriptorsNumberBasePartsAndRecordsInPlace) {
  cTmProfileInfo info;
  const cTmProfileSettings& settings = info.m_settings;
  const struct {
    const void* member;
    uint32_t number;
  } rows[] = {
      {&info.m_word8, 0},
      {&info.m_word88, 14},
      {&info.m_infoMask, 15},
      {&settings.m_lockedMask, 16},
      {&settings.m_requestMask, 16},
      {&settings.m_enabled, 17},
      {&settings.m_level, 18},
      {&settings.m_settingsObject, 21},
      {&settings.m_schedule.m_mode, 22},
      {&settings.m_schedule.m_weekDays, 29},
      {&settings.m_schedule.m_useTime, 30},
      {&settings.m_schedule.m_userData, 43},
      {&settings.m_runAs.m_bytes8, 44},
      {&settings.m_struct161700.m_entries, 53},
      {&settings.m_frameworkSchedule.m_schedule, 55},
      {&info.m_statistics, 56},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(reinterpret_cast<const char*>(row.member) - reinterpret_cast<const char*>(&info));
    EXPECT_EQ(info.GetFieldIndex(row.member), row.number);
  }
  // The same member has a different number when asked through the settings structure itself.
  // `m_enabled` is 1 there, and 17 = 16 + 1 from the root.
  EXPECT_EQ(settings.GetFieldIndex(&settings.m_enabled), 1u) << "numbers follow the structure's own id";
  // The root resolves every nested id without calling the provider's lookup even once.
  EXPECT_EQ(provider_->finds(), 0u) << "the root knows every catalogue id";
}

// With the provider failing, every lookup gives none. `TestPolicyBit` then answers false even
// though all 32 bits of word 0 are set.
TEST_F(FieldIndex, AStructureNobodyDescribesHasNoNumbers) {
  provider_->fail(qor::results::not_found);
  cTestSettings s;
  EXPECT_EQ(s.GetFieldIndex(&s.m_first), none);
  EXPECT_EQ(s.FindFieldIndexByName("first"), none);
  s.m_mandatoryMask.words[0] = 0xFFFFFFFF;
  EXPECT_FALSE(s.TestPolicyBit(s.m_mandatoryMask, &s.m_first));

  // Removing the provider interface from the locator gives the same result as a provider that
  // fails.
  locator_->remove(qor::IMetaInfoProvider::iid);
  EXPECT_EQ(s.GetFieldIndex(&s.m_first), none);
}

// The four 32-bit words hold 128 bits. Field f uses word (f % 128) / 32 and bit f % 32. For
// example, 130 maps to 2, which is word 0 bit 2, and 0xFFFFFFFE maps to 126, which is word 3 bit
// 30.
TEST(PolicyBits, FieldNumbersSelectWordAndBitModuloOneHundredTwentyEight) {
  const struct {
    uint32_t field;
    unsigned word;
    uint32_t bit;
  } rows[] = {{0, 0, 1u << 0}, {31, 0, 1u << 31}, {32, 1, 1u << 0}, {37, 1, 1u << 5},
              {127, 3, 1u << 31}, {128, 0, 1u << 0}, {130, 0, 1u << 2}, {0xFFFFFFFE, 3, 1u << 30}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.field);
    tq::PolicyBits bits;
    bits.Set(row.field, true);
    tq::PolicyBits expected;
    expected.words[row.word] = row.bit;
    EXPECT_EQ(bits, expected);
    EXPECT_TRUE(bits.Test(row.field));
    // The whole word is filled first, so clearing must leave every bit set except the field's own.
    bits.words[row.word] = 0xFFFFFFFF;
    bits.Set(row.field, false);
    EXPECT_EQ(bits.words[row.word], ~row.bit);
    EXPECT_FALSE(bits.Test(row.field));
  }
  tq::PolicyBits bits;
  // `no_field` is ignored by `Set`. `Test` also reports it as false even when word 3 is all ones.
  bits.Set(tq::PolicyBits::no_field, true);
  EXPECT_EQ(bits, tq::PolicyBits{});
  bits.words[3] = 0xFFFFFFFF;
  EXPECT_FALSE(bits.Test(tq::PolicyBits::no_field));
}

TEST_F(FieldIndex, TestPolicyBitReadsTheMembersBit) {
  cTestSettings s;
  s.m_lockedMask.Set(6, true);
  // `m_wide` is field 6, so setting bit 6 of the locked mask makes it read true. `m_name` (7) and
  // the empty mandatory mask read false.
  EXPECT_TRUE(s.TestPolicyBit(s.m_lockedMask, &s.m_wide));
  EXPECT_FALSE(s.TestPolicyBit(s.m_lockedMask, &s.m_name));
  EXPECT_FALSE(s.TestPolicyBit(s.m_mandatoryMask, &s.m_wide));
}

}  // namespace
