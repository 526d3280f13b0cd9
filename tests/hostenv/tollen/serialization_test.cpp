/*
 * Checks the framework's serializer through the root object's primary table. Records are written
 * to bytes, read back, compared field by field and written again to the same bytes. Truncated,
 * lengthened or altered input must be refused without producing an object. A task manager's
 * profile storage keeps structures under value names and hands them back by type. The fixture
 * clears any armed allocation failure and checks the live heap block count at teardown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "hostenv/win32_controls.h"
#include "tollenhost/root_object.h"
#include "tollenhost/storage.h"
#include "tollenhost/task_manager.h"

namespace {

// The answer for input with bytes left over, and for a stored structure whose type does not match
// the one asked for.
constexpr tollen::error_t corrupt = static_cast<tollen::error_t>(0x80000046u);

class SerializationTest : public testing::Test {
 protected:
  void TearDown() override {
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before_);
  }

  // Serializes in two calls. The first passes no buffer and a size of 0, and gets back the size
  // needed. The second writes into a buffer of exactly that size.
  std::vector<uint8_t> Bytes(const cSerStruct& object) {
    uint32_t size = 0;
    EXPECT_EQ(table().Serialize(root(), &object, tollen::any_ser_id, nullptr, 0, &size, tollen::serialize_flags), 0);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(table().Serialize(root(), &object, tollen::any_ser_id, bytes.data(), size, &size,
                                tollen::serialize_flags),
              0);
    return bytes;
  }

  tollen::Root* root() { return root_.root(); }
  const tollen::PrimaryTable& table() { return *root_.root()->primary; }

  int64_t heap_blocks_before_ = hostenv::win32::heap_live_blocks();
  tollenhost::RootObject root_;
};

// Converts a framework text through the qor narrow conversion, so tests can compare it with string
// literals.
std::string Narrow(const cStringObj& text) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(text, narrow);
  return std::string(narrow.data(), narrow.size());
}

// A profile record holding its settings object, with texts, vectors and masks set.
void Fill(cTmProfileInfo& info) {
  // An ASSERT in a void helper returns from Fill only, so the calling test goes on with a partly
  // filled record while the failure is still recorded.
  ASSERT_EQ(info.m_profileName.assign("Scan_My_Computer", tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(info.m_typeName.assign("ods", tollen::code_pages::narrow_text), 0);
  info.m_adminFlags = 0x10;
  info.m_settings.m_enabled = 1;
  info.m_settings.m_level = -2;
  info.m_settings.m_mandatoryMask.words[3] = 0x80000001u;
  ASSERT_EQ(info.m_settings.m_runAs.m_account.assign(u"user", tollen::code_pages::utf16), 0);
  // append adds one element and answers it, or null when it cannot. The element is then set
  // through operator[].
  ASSERT_NE(info.m_settings.m_schedule.m_userData.append(), nullptr);
  info.m_settings.m_schedule.m_userData[0] = 0xAB;
  info.m_settings.m_runAs.m_bytes8.push_back(7);
  cStruct161900 entries;
  cStruct161800* entry = entries.m_entries.append();
  ASSERT_NE(entry, nullptr);
  entry->m_word8 = 99;
  ASSERT_EQ(entry->m_text.assign("entry", tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(info.m_settings.m_settingsObject.assign(&entries), 0);
}

TEST_F(SerializationTest, ProfileRecordWithItsSettingsObjectComesBackWhole) {
  cTmProfileInfo info(0x100);
  Fill(info);
  const std::vector<uint8_t> bytes = Bytes(info);

  uint32_t size = 0;
  // A buffer one byte short of the size the first call reported makes Serialize fail with the code
  // given here as a literal.
  std::vector<uint8_t> small(bytes.size() - 1);
  EXPECT_EQ(table().Serialize(root(), &info, tollen::any_ser_id, small.data(), static_cast<uint32_t>(small.size()),
                              &size, tollen::serialize_flags),
            static_cast<tollen::error_t>(0x80000044u));

  cSerStruct* read = nullptr;
  // With a null target, Deserialize makes a new object of the type the bytes name. It is freed
  // through FreeSerializable at the end of the test.
  ASSERT_EQ(table().Deserialize(root(), &read, bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetSerId(), cTmProfileInfo::ser_id);
  const auto& copy = *static_cast<cTmProfileInfo*>(read);
  EXPECT_EQ(Narrow(copy.m_profileName), "Scan_My_Computer");
  EXPECT_EQ(copy.m_adminFlags, 0x10u);
  EXPECT_EQ(copy.m_infoMask, 0x100u);
  EXPECT_EQ(copy.m_settings.m_level, -2);
  EXPECT_EQ(copy.m_settings.m_mandatoryMask.words[3], 0x80000001u);
  EXPECT_EQ(Narrow(copy.m_settings.m_runAs.m_account), "user");
  ASSERT_EQ(copy.m_settings.m_schedule.m_userData.count(), 1u);
  EXPECT_EQ(copy.m_settings.m_schedule.m_userData[0], 0xAB);
  ASSERT_EQ(copy.m_settings.m_runAs.m_bytes8.size(), 1u);
  ASSERT_TRUE(copy.m_settings.m_settingsObject);
  ASSERT_EQ(copy.m_settings.m_settingsObject.raw()->GetSerId(), cStruct161900::ser_id);
  const auto& entries = *static_cast<const cStruct161900*>(copy.m_settings.m_settingsObject.raw());
  ASSERT_EQ(entries.m_entries.count(), 1u);
  EXPECT_EQ(entries.m_entries[0].m_word8, 99u);
  EXPECT_EQ(Narrow(entries.m_entries[0].m_text), "entry");
  // Serializing the copy again gives the same bytes, one for one, as the original did.
  EXPECT_EQ(Bytes(copy), bytes);

  // Into a record the caller holds: assigned in place.
  cTmProfileInfo in_place(0);
  // With a non-null target, Deserialize fills that object and leaves the pointer as it was.
  cSerStruct* target = &in_place;
  ASSERT_EQ(table().Deserialize(root(), &target, bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0);
  EXPECT_EQ(target, &in_place);
  EXPECT_EQ(Narrow(in_place.m_typeName), "ods");
  table().FreeSerializable(root(), read);
}

// A framework vector of texts (the agreement checksums of the cloud reputation settings)
// comes back text by text; cut short, it is refused.
TEST_F(SerializationTest, FrameworkVectorOfTextsComesBackWhole) {
  cYeltInfoProviderSettings settings;
  settings.m_agreedMd5s.push_back(qor::string16_t(u"0123abcd"));
  // An empty text between two others checks that a zero-length entry keeps its place and does not
  // shift the rest.
  settings.m_agreedMd5s.push_back(qor::string16_t(u""));
  settings.m_agreedMd5s.push_back(qor::string16_t(u"ffee"));
  settings.m_requestsAgreement.m_state = 1;
  const std::vector<uint8_t> bytes = Bytes(settings);

  cYeltInfoProviderSettings copy;
  cSerStruct* target = &copy;
  ASSERT_EQ(table().Deserialize(root(), &target, bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0);
  ASSERT_EQ(copy.m_agreedMd5s.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::u16string(copy.m_agreedMd5s[i].data(), copy.m_agreedMd5s[i].size()),
              std::u16string(settings.m_agreedMd5s[i].data(), settings.m_agreedMd5s[i].size()));
  EXPECT_EQ(copy.m_requestsAgreement.m_state, 1u);
  EXPECT_EQ(Bytes(copy), bytes);

  // Every prefix shorter than the whole, the empty one included, must answer a negative code and
  // leave no object behind.
  for (size_t length = 0; length < bytes.size(); ++length) {
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    cSerStruct* read = nullptr;
    EXPECT_LT(table().Deserialize(root(), &read, truncated.data(), static_cast<uint32_t>(length), 0), 0) << length;
    EXPECT_EQ(read, nullptr);
  }
}

TEST_F(SerializationTest, TruncatedOrCorruptBytesAreRefused) {
  cTmProfileInfo info(0);
  Fill(info);
  const std::vector<uint8_t> bytes = Bytes(info);
  // The same sweep over every prefix, this time for the profile record with its nested settings
  // object, vectors and masks.
  for (size_t length = 0; length < bytes.size(); ++length) {
    // Only the bytes the reader is given exist: a read past them fails under ASan.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    cSerStruct* read = nullptr;
    EXPECT_LT(table().Deserialize(root(), &read, truncated.data(), static_cast<uint32_t>(length), 0), 0) << length;
    EXPECT_EQ(read, nullptr);
  }
  // A single extra trailing byte is refused as corrupt rather than ignored.
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  cSerStruct* read = nullptr;
  EXPECT_EQ(table().Deserialize(root(), &read, longer.data(), static_cast<uint32_t>(longer.size()), 0), corrupt);

  std::vector<uint8_t> unknown = bytes;
  // With its first byte changed, the input is refused with a negative code and no object.
  unknown[0] = 0x77;
  EXPECT_LT(table().Deserialize(root(), &read, unknown.data(), static_cast<uint32_t>(unknown.size()), 0), 0);
  EXPECT_EQ(read, nullptr);
}

TEST_F(SerializationTest, StorageKeepsStructuresByValueName) {
  tollenhost::TaskManager tm;
  tm.add(tollenhost::ProfileBuilder("Updater", "updater"));
  tollen::Storage* storage = nullptr;
  // Storage is handed out only for a profile the task manager knows. An unknown name answers the
  // same code as a missing value name does below.
  ASSERT_EQ(tm.GetProfileStorage("Updater", 0, &storage, 0), 0);
  EXPECT_EQ(tm.GetProfileStorage("Missing", 0, &storage, 0), static_cast<tollen::error_t>(0x8000004Cu));

  cStruct161800 stored;
  stored.m_word8 = 17;
  ASSERT_EQ(stored.m_text.assign("kept", tollen::code_pages::narrow_text), 0);
  cSerStruct* handle = nullptr;
  // The value is stored from a copy made by CopySerializable, and that copy is freed once it is
  // stored.
  ASSERT_EQ(table().CopySerializable(root(), &handle, &stored), 0);
  ASSERT_EQ(table().StoreToStorage(root(), handle, tollen::any_ser_id, storage, "Value"), 0);
  ASSERT_EQ(table().FreeSerializable(root(), handle), 0);

  cSerStruct* loaded = nullptr;
  // A value name never written answers the not-found code.
  EXPECT_EQ(table().LoadFromStorage(root(), &loaded, storage, "Other", cStruct161800::ser_id),
            static_cast<tollen::error_t>(0x8000004Cu));
  ASSERT_EQ(table().LoadFromStorage(root(), &loaded, storage, "Value", cStruct161800::ser_id), 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<cStruct161800*>(loaded)->m_word8, 17u);
  EXPECT_EQ(Narrow(static_cast<cStruct161800*>(loaded)->m_text), "kept");

  cStruct161A00 other_type;
  cSerStruct* other = &other_type;
  // A stored cStruct161800 read into an existing object of another type is refused as corrupt. So
  // is a read with a null target that asks for cStruct161A00.
  EXPECT_EQ(table().LoadFromStorage(root(), &other, storage, "Value", cStruct161800::ser_id), corrupt);
  EXPECT_EQ(table().LoadFromStorage(root(), &loaded, storage, "Value", cStruct161A00::ser_id), corrupt);
  // Frees the object the successful load made, so the heap check at teardown balances.
  table().FreeSerializable(root(), loaded);
}

}  // namespace
