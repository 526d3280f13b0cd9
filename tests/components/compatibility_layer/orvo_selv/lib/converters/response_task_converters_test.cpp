/*
 * Tests the response task converters for get file, quarantine file, delete file, kill process and
 * run program. Each converter moves settings between an orvo Settings structure and the product
 * structure held in a profile. Every task is described by a traits struct giving its converter,
 * its structure types, profile and type names, settings id, source name and expected failure
 * places, plus accessors for where its file identity sits on each side. TaskConverterTest creates
 * the product object in the profile; its Read and Apply call the converter's static GetSettings
 * and ApplySettings. Typed tests run the identity checks for the four tasks that carry one, while
 * per-task tests use DistinctFieldTable to show that each field and its flags travel
 * independently.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter_test_support.h"
#include "converters/delete_file_settings_converter.h"
#include "converters/get_file_settings_converter.h"
#include "converters/kill_process_settings_converter.h"
#include "converters/quarantine_file_settings_converter.h"
#include "converters/run_program_settings_converter.h"
#include "distinct_field_table.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace orvo = dsc::orvo;

// Together with the two overloads below, this lets one test body reach a member's value whether
// the member is plain or a PolicyValue.
template <typename T>
T& ValueOf(T& member) {
  return member;
}
// More specialised than the plain overload, so wrapped members resolve here and yield QXPOLV_Val.
template <typename T>
auto& ValueOf(dsc::PolicyValue<T>& member) {
  return member.QXPOLV_Val;
}
template <typename T>
const auto& ValueOf(const dsc::PolicyValue<T>& member) {
  return member.QXPOLV_Val;
}

// Gives count bytes counting up from first, wrapping past 255. For example, Bytes(3, 0x10) gives
// 0x10, 0x11, 0x12, and Bytes(0) gives an empty blob.
qor::blob_t Bytes(size_t count, uint8_t first = 1) {
  qor::blob_t bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}
// Copies a blob into a std::vector so that gtest can compare and print it.
std::vector<uint8_t> Vector(const qor::blob_t& blob) { return std::vector<uint8_t>(blob.begin(), blob.end()); }

// The identity of the first file of a task's file list, listing one when the list is empty.
template <typename Settings>
auto& FirstListedFileId(Settings& settings) {
  // Adding a default entry keeps the returned reference valid. This also means that calling it on
  // a read result with no files adds one.
  if (settings.files.QXPOLV_Val.empty()) settings.files.QXPOLV_Val.emplace_back();
  return settings.files.QXPOLV_Val[0].fileId;
}

// Each converter that carries a file identity, with the identity's place on both sides.
struct GetFileTask {
  using Converter = orvo::GetFileSettingsConverter;
  using Settings = orvo::GetFile::Settings;
  using Product = cStruct820CC896;
  static constexpr char profile[] = "GetFile";
  static constexpr char type[] = "xdr_response_task_type_get_file";
  // Id under which Holding wraps the settings for the dispatch and task round trips.
  static constexpr uint32_t settings_id = 0x98648e1f;
  static constexpr char source[] = "get_file_settings_converter";
  // Places in the converter source where the settings-type check of a read fails, where that of a
  // write fails, and where a read's path conversion fails. The tests compare them with the place
  // the failure reports.
  static constexpr int32_t read_settings_line = 96;
  static constexpr int32_t write_settings_line = 124;
  static constexpr int32_t read_path_line = 34;
  // Returns the first listed file's identity, adding an entry to an empty list so the test can
  // fill it before reading.
  static cFileIdentity& Identity(Product& product) {
    if (product.m_files.empty()) product.m_files.emplace_back();
    return product.m_files[0].m_file;
  }
  static auto& FileId(Settings& settings) { return FirstListedFileId(settings); }
};
struct QuarantineFileTask {
  using Converter = orvo::QuarantineFileSettingsConverter;
  using Settings = orvo::QuarantineFile::Settings;
  using Product = cStruct820CC896;
  static constexpr char profile[] = "QuarantineFile";
  static constexpr char type[] = "xdr_response_task_type_quarantine_file";
  static constexpr uint32_t settings_id = 0x212f4182;
  static constexpr char source[] = "quarantine_file_settings_converter";
  static constexpr int32_t read_settings_line = 95;
  static constexpr int32_t write_settings_line = 123;
  static constexpr int32_t read_path_line = 34;
  // Quarantine file shares get file's product structure, so its identity sits in the same place.
  static cFileIdentity& Identity(Product& product) { return GetFileTask::Identity(product); }
  static auto& FileId(Settings& settings) { return FirstListedFileId(settings); }
};
struct DeleteFileTask {
  using Converter = orvo::DeleteFileSettingsConverter;
  using Settings = orvo::DeleteFile::Settings;
  using Product = cStruct9684DF76;
  static constexpr char profile[] = "DeleteFile";
  static constexpr char type[] = "xdr_response_task_type_delete_file";
  static constexpr uint32_t settings_id = 0x44dcec50;
  static constexpr char source[] = "delete_file_settings_converter";
  static constexpr int32_t read_settings_line = 67;
  static constexpr int32_t write_settings_line = 95;
  static constexpr int32_t read_path_line = 20;
  // Delete file holds a single identity directly rather than a list.
  static cFileIdentity& Identity(Product& product) { return product.m_file; }
  static auto& FileId(Settings& settings) { return settings.fileId; }
};
struct KillProcessTask {
  using Converter = orvo::KillProcessSettingsConverter;
  using Settings = orvo::KillProcess::Settings;
  using Product = cStructFB392AAD;
  static constexpr char profile[] = "KillProcess";
  static constexpr char type[] = "xdr_response_task_type_kill_process";
  static constexpr uint32_t settings_id = 0xf8feb72a;
  static constexpr char source[] = "kill_process_settings_converter";
  static constexpr int32_t read_settings_line = 66;
  static constexpr int32_t write_settings_line = 103;
  static constexpr int32_t read_path_line = 19;
  // For kill process the identity is the process image, on both sides.
  static cFileIdentity& Identity(Product& product) { return product.m_image; }
  static auto& FileId(Settings& settings) { return settings.image; }
};

template <typename Task>
class TaskConverterTest : public SettingsRoundTripTest {
 protected:
  // Creates a product object of the task's type in the profile, which the converters expect to
  // find. A missing object, or one of another type, is tested separately as a check failure.
  TaskConverterTest() {
    EXPECT_EQ(store_.profiles[Task::profile].m_settings.m_settingsObject.create(Task::Product::ser_id), 0);
  }
  // The cast is valid only while the profile holds the object the constructor created; tests that
  // reset or replace it do not call this.
  typename Task::Product& Product() {
    return *static_cast<typename Task::Product*>(store_.profiles[Task::profile].m_settings.m_settingsObject.get());
  }
  typename Task::Settings Read() { return Task::Converter::GetSettings(converter_, store_); }
  void Apply(const typename Task::Settings& settings) { Task::Converter::ApplySettings(converter_, settings, store_); }

  // Declared in the derived class, so host_ in the base is already built when the converter takes
  // its services.
  typename Task::Converter converter_{host_.services()};
};

template <typename Task>
using FileIdentityConversion = TaskConverterTest<Task>;
using FileIdentityTasks = testing::Types<GetFileTask, QuarantineFileTask, DeleteFileTask, KillProcessTask>;
TYPED_TEST_SUITE(FileIdentityConversion, FileIdentityTasks);

// From identity to settings: each hash appears only when its present flag is set, whatever the
// arrays hold. hashType follows m_hashFlags: 0 gives 0, 1 and 3 give 1, and 2 gives 2.
TYPED_TEST(FileIdentityConversion, HashesAndTheHashTypeReadFromThePresentFlagsAndTheHashFlags) {
  struct Case {
    bool md5;
    bool sha256;
    uint32_t flags;
    uint32_t hashType;
  };
  const Case cases[] = {{false, false, 0, 0}, {true, true, 3, 1}, {false, true, 2, 2}, {true, false, 1, 1}};
  for (const Case& c : cases) {
    cFileIdentity& identity = TypeParam::Identity(this->Product());
    // The path contains the UTF-8 bytes of U+0444, which must read back as that single UTF-16
    // unit.
    identity.m_path = "C:\\Temp\\\xD1\x84.exe";
    for (uint8_t i = 0; i < 16; ++i) identity.m_md5[i] = static_cast<uint8_t>(0x10 + i);
    for (uint8_t i = 0; i < 32; ++i) identity.m_sha256[i] = static_cast<uint8_t>(0x40 + i);
    identity.m_hasMd5 = c.md5;
    identity.m_hasSha256 = c.sha256;
    identity.m_hashFlags = c.flags;
    typename TypeParam::Settings read = this->Read();
    const auto& id = TypeParam::FileId(read);
    EXPECT_EQ(std::u16string(ValueOf(id.filePath).c_str()), u"C:\\Temp\\\u0444.exe");
    EXPECT_EQ(Vector(ValueOf(id.md5FileHash)), c.md5 ? Vector(Bytes(16, 0x10)) : std::vector<uint8_t>());
    EXPECT_EQ(Vector(ValueOf(id.sha256FileHash)), c.sha256 ? Vector(Bytes(32, 0x40)) : std::vector<uint8_t>());
    EXPECT_EQ(static_cast<uint32_t>(ValueOf(id.hashType)), c.hashType) << "flags " << c.flags;
  }
}

// From settings to identity: a non-empty blob sets its present flag. Hash types 1 and 2 write
// flags 1 and 2, and even with no blobs type 2 still writes 2; type 3 writes 0, even when both
// blobs are given.
TYPED_TEST(FileIdentityConversion, WritingSetsThePresentFlagsOfNonEmptyBlobsAndOnlyKnownHashTypes) {
  struct Case {
    size_t md5;
    size_t sha256;
    uint32_t hashType;
    uint32_t flags;
  };
  const Case cases[] = {{16, 0, 1, 1}, {0, 32, 2, 2}, {16, 32, 3, 0}, {0, 0, 2, 2}};
  for (const Case& c : cases) {
    typename TypeParam::Settings settings;
    auto& id = TypeParam::FileId(settings);
    ValueOf(id.filePath) = u"D:\\\u0444";
    ValueOf(id.md5FileHash) = Bytes(c.md5, 0x10);
    ValueOf(id.sha256FileHash) = Bytes(c.sha256, 0x40);
    auto& hashType = ValueOf(id.hashType);
    // The hash type's enum differs per task, so the cast goes through the member's own type.
    hashType = static_cast<std::remove_reference_t<decltype(hashType)>>(c.hashType);
    this->Apply(settings);
    const cFileIdentity& identity = TypeParam::Identity(this->Product());
    EXPECT_EQ(std::string(identity.m_path.data(), identity.m_path.size()), "D:\\\xD1\x84");
    EXPECT_EQ(identity.m_hasMd5, c.md5 != 0);
    EXPECT_EQ(identity.m_hasSha256, c.sha256 != 0);
    // The arrays are compared only when a blob was given; otherwise their content is not checked.
    if (c.md5 != 0) {
      EXPECT_EQ(std::vector<uint8_t>(identity.m_md5, identity.m_md5 + 16), Vector(Bytes(16, 0x10)));
    }
    if (c.sha256 != 0) {
      EXPECT_EQ(std::vector<uint8_t>(identity.m_sha256, identity.m_sha256 + 32), Vector(Bytes(32, 0x40)));
    }
    EXPECT_EQ(identity.m_hashFlags, c.flags) << "hash type " << c.hashType;
  }
}

// An md5 must be exactly 16 bytes and a sha256 exactly 32. Sizes 15, 17 and 10 fail with the same
// message, while an empty blob of the other kind is accepted.
TYPED_TEST(FileIdentityConversion, HashBlobsOfAnotherSizeFailTheWrite) {
  struct Case {
    size_t md5;
    size_t sha256;
  };
  for (const Case& c : {Case{15, 0}, Case{17, 0}, Case{0, 10}}) {
    typename TypeParam::Settings settings;
    auto& id = TypeParam::FileId(settings);
    ValueOf(id.md5FileHash) = Bytes(c.md5);
    ValueOf(id.sha256FileHash) = Bytes(c.sha256);
    const Outcome outcome = RunOperation([&] { this->Apply(settings); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, u"blob and hash sizes are not equal") << c.md5 << " " << c.sha256;
  }
}

// A lone 0xFF byte and a three-byte sequence cut short are not valid UTF-8, so each fails the read
// at the task's path conversion place with the result shown.
TYPED_TEST(FileIdentityConversion, APathThatIsNotUtf8FailsTheReadAtTheSourcesLine) {
  for (const char* path : {"C:\\\xFF.exe", "C:\\\xE2\x82"}) {
    TypeParam::Identity(this->Product()).m_path = path;
    const Outcome outcome = RunOperation([&] { this->Read(); });
    EXPECT_EQ(outcome.file, ConvertersFile(TypeParam::source));
    EXPECT_EQ(outcome.line, TypeParam::read_path_line);
    EXPECT_EQ(outcome.result, qor::make_result(0x80000046));
  }
}

TYPED_TEST(FileIdentityConversion, SettingsMissingOrOfAnotherTypeFailAtTheConvertersLines) {
  cSerObjPtr<>& settings = this->store_.profiles[TypeParam::profile].m_settings.m_settingsObject;
  const std::string file = ConvertersFile(TypeParam::source);
  // 0 means no object at all, so only the reset is done; the other id puts run program's product
  // type in the profile.
  for (const uint32_t other : {0u, cStruct358C78C4::ser_id}) {
    settings.reset();
    if (other != 0) {
      ASSERT_EQ(settings.create(other), 0);
    }
    ExpectCheckFailure([&] { this->Read(); }, file.c_str(), TypeParam::read_settings_line);
    // Default settings are enough here, because the type check fails before any field is used.
    ExpectCheckFailure([&] { this->Apply({}); }, file.c_str(), TypeParam::write_settings_line);
  }
}

// Settings wrapped under the task's id must come back through the dispatch, and also through the
// task routes with identical JSON.
TYPED_TEST(FileIdentityConversion, TheDispatchAndTheTaskRoutesGiveTheStructureBack) {
  typename TypeParam::Settings settings;
  // PolicyValue fields are given as value, mandatory and locked, in that order.
  settings.responseId = {0x1234567890ABCDEFull, true, false};
  auto& id = TypeParam::FileId(settings);
  ValueOf(id.filePath) = u"C:\\Windows\\evil.dll";
  ValueOf(id.sha256FileHash) = Bytes(32);
  auto& hashType = ValueOf(id.hashType);
  hashType = static_cast<std::remove_reference_t<decltype(hashType)>>(2);
  const qor::any_struct_t applied = this->Holding(TypeParam::settings_id, settings);
  this->ExpectDispatchRoundTrip(applied, {2, 3}, this->store_);
  EXPECT_EQ(this->Json(this->TaskRoundTrip(applied, TypeParam::profile, TypeParam::type)), this->Json(applied));
}

// Get file and quarantine file.
using GetFileConverter = TaskConverterTest<GetFileTask>;
using QuarantineFileConverter = TaskConverterTest<QuarantineFileTask>;

// Builds one quarantine entry with just a path and the deletion choice set.
orvo::QuarantineFile::QuarantineFileInfo QuarantineInfo(const char16_t* path, bool deleteOriginal) {
  orvo::QuarantineFile::QuarantineFileInfo info;
  info.fileId.filePath = path;
  info.deleteOriginalFile = deleteOriginal;
  return info;
}

// Check applies and reads each row with its own distinct value and flags. The files row supplies
// its own fill and check functions because the list's entries have different shapes on the two
// sides.
TEST_F(QuarantineFileConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStruct820CC896& product = Product();
  DistinctFieldTable<orvo::QuarantineFile::Settings> table;
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{0x1122334455667788},
          uint64_t{0x1122334455667788})
      .Add(
          "initiator", [](auto& s) -> auto& { return s.initiator; },
          [&] { return FieldOf(product, product.m_initiator); }, 1u, 1u)
      // The file identities carry no flags of their own; the list's flags cover them.
      .AddWith(
          "files", [](auto& s) -> auto& { return s.files; }, [&] { return FieldOf(product, product.m_files); },
          [](auto& files) {
            files.clear();
            files.push_back(QuarantineInfo(u"C:\\kept.exe", false));
            files.push_back(QuarantineInfo(u"C:\\gone.exe", true));
          },
          [](const auto& files) {
            ASSERT_EQ(files.size(), 2u);
            EXPECT_STREQ(files[0].m_file.m_path.c_str(), "C:\\kept.exe");
            // true and false are stored as 1 and 0.
            EXPECT_EQ(files[0].m_deleteOriginalFile, 0u);
            EXPECT_STREQ(files[1].m_file.m_path.c_str(), "C:\\gone.exe");
            EXPECT_EQ(files[1].m_deleteOriginalFile, 1u);
          },
          [](auto& files) {
            files.clear();
            files.emplace_back().m_file.m_path = "D:\\read.exe";
            files[0].m_deleteOriginalFile = 0;
          },
          [](const auto& files) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(std::u16string(files[0].fileId.filePath.c_str()), u"D:\\read.exe");
            EXPECT_FALSE(files[0].deleteOriginalFile);
          })
      .Add(
          "objectAddedBy", [](auto& s) -> auto& { return s.objectAddedBy; },
          [&] { return FieldOf(product, product.m_objectAddedBy); }, 4u, 4u);
  table.Check([&](const orvo::QuarantineFile::Settings& s) { Apply(s); }, [&] { return Read(); });
}

// A new product has no files. Two files keep their deletion flags in both directions, and applying
// default settings empties the list.
TEST_F(QuarantineFileConverter, EmptyListsAndTheDeletionFlagPassBothWays) {
  EXPECT_TRUE(Read().files.QXPOLV_Val.empty());

  orvo::QuarantineFile::Settings settings;
  settings.files.QXPOLV_Val.push_back(QuarantineInfo(u"a", true));
  settings.files.QXPOLV_Val.push_back(QuarantineInfo(u"b", false));
  Apply(settings);
  ASSERT_EQ(Product().m_files.size(), 2u);
  EXPECT_EQ(Product().m_files[0].m_deleteOriginalFile, 1);
  EXPECT_EQ(Product().m_files[1].m_deleteOriginalFile, 0);
  const orvo::QuarantineFile::Settings read = Read();
  ASSERT_EQ(read.files.QXPOLV_Val.size(), 2u);
  EXPECT_TRUE(read.files.QXPOLV_Val[0].deleteOriginalFile);
  EXPECT_FALSE(read.files.QXPOLV_Val[1].deleteOriginalFile);

  Apply(orvo::QuarantineFile::Settings());
  EXPECT_TRUE(Product().m_files.empty());
}

TEST_F(GetFileConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStruct820CC896& product = Product();
  DistinctFieldTable<orvo::GetFile::Settings> table;
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{0x8877665544332211},
          uint64_t{0x8877665544332211})
      .Add(
          "initiator", [](auto& s) -> auto& { return s.initiator; },
          [&] { return FieldOf(product, product.m_initiator); }, 1u, 1u)
      .AddWith(
          "files", [](auto& s) -> auto& { return s.files; }, [&] { return FieldOf(product, product.m_files); },
          [](auto& files) {
            files.clear();
            files.emplace_back().fileId.filePath = u"C:\\first.log";
            files.emplace_back().fileId.filePath = u"C:\\second.log";
          },
          [](const auto& files) {
            ASSERT_EQ(files.size(), 2u);
            EXPECT_STREQ(files[0].m_file.m_path.c_str(), "C:\\first.log");
            EXPECT_STREQ(files[1].m_file.m_path.c_str(), "C:\\second.log");
            // Get file never asks for deletion, so every written entry carries 0.
            for (const auto& file : files) EXPECT_EQ(file.m_deleteOriginalFile, 0u);
          },
          [](auto& files) {
            files.clear();
            files.emplace_back().m_file.m_path = "D:\\read.log";
            files.emplace_back().m_file.m_path = "D:\\other.log";
          },
          [](const auto& files) {
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(std::u16string(files[0].fileId.filePath.c_str()), u"D:\\read.log");
            EXPECT_EQ(std::u16string(files[1].fileId.filePath.c_str()), u"D:\\other.log");
          })
      .Add(
          "objectAddedBy", [](auto& s) -> auto& { return s.objectAddedBy; },
          [&] { return FieldOf(product, product.m_objectAddedBy); }, 3u, 3u);
  table.Check([&](const orvo::GetFile::Settings& s) { Apply(s); }, [&] { return Read(); });
}

// A 1 already in the product is overwritten with 0 when the list is applied.
TEST_F(GetFileConverter, WritesNoDeletionOfTheOriginalFile) {
  Product().m_files.emplace_back().m_deleteOriginalFile = 1;
  orvo::GetFile::Settings settings;
  settings.files.QXPOLV_Val.emplace_back().fileId.filePath = u"C:\\a.txt";
  Apply(settings);
  ASSERT_EQ(Product().m_files.size(), 1u);
  EXPECT_EQ(Product().m_files[0].m_deleteOriginalFile, 0);
}

// The third file's 20-byte md5 fails the write. responseId and initiator are already written by
// then, but the file list keeps its single old entry, so the list only changes once all of its
// entries have converted.
TEST_F(QuarantineFileConverter, AFileThatFailsKeepsTheOldListWhileTheMembersBeforeItAreWritten) {
  orvo::QuarantineFile::Settings old;
  old.files.QXPOLV_Val.push_back(QuarantineInfo(u"old", true));
  Apply(old);

  orvo::QuarantineFile::Settings settings;
  settings.responseId.QXPOLV_Val = 77;
  settings.initiator.QXPOLV_Val = 1;
  for (const char16_t* path : {u"1", u"2", u"3"}) settings.files.QXPOLV_Val.push_back(QuarantineInfo(path, false));
  settings.files.QXPOLV_Val[2].fileId.md5FileHash = Bytes(20);
  EXPECT_EQ(RunOperation([&] { Apply(settings); }).message, u"blob and hash sizes are not equal");
  EXPECT_EQ(Product().m_responseId, 77u);
  EXPECT_EQ(Product().m_initiator, 1u);
  ASSERT_EQ(Product().m_files.size(), 1u);
  EXPECT_EQ(std::string(Product().m_files[0].m_file.m_path.c_str()), "old");
}

// Initiator 2 and objectAddedBy 5 have no mapping. The messages name both enum types and the
// direction of the conversion.
TEST_F(QuarantineFileConverter, InitiatorTwoAndObjectAddedByFiveFailBothWays) {
  orvo::QuarantineFile::Settings settings;
  settings.initiator.QXPOLV_Val = 2;
  EXPECT_EQ(RunOperation([&] { Apply(settings); }).message,
            u"Unsupported value \"2\" for conversion[enum dremo_settings_compatibility::orvo::QuarantineFile::InitiatorType "
            u"-> unsigned int]");
  Product().m_initiator = 2;
  EXPECT_EQ(RunOperation([&] { Read(); }).message,
            u"Unsupported value \"2\" for conversion[unsigned int -> "
            u"enum dremo_settings_compatibility::orvo::QuarantineFile::InitiatorType]");
  // Initiator is reset to 0 so that only objectAddedBy can fail the read.
  Product().m_initiator = 0;
  Product().m_objectAddedBy = 5;
  EXPECT_EQ(RunOperation([&] { Read(); }).message,
            u"Unsupported value \"5\" for conversion[enum xdr::agent::response::ObjectAddedBy -> "
            u"enum dremo_settings_compatibility::orvo::QuarantineFile::ObjectAddedBy]");
}

// The files flags cover the whole m_files vector. objectAddedBy gets the inverse flags to show
// that flags do not leak between members.
TEST_F(GetFileConverter, TheFlagsOfTheFilesCoverTheWholeVectorAndReadBack) {
  for (const FlagPair flags : flag_pairs) {
    orvo::GetFile::Settings settings;
    settings.files.QXPOLV_Mnd = flags.mandatory;
    settings.files.QXPOLV_ValLck = flags.locked;
    settings.objectAddedBy = {4, !flags.mandatory, !flags.locked};
    Apply(settings);
    ExpectMemberFlags(Product(), Product().m_files, flags);
    ExpectMemberFlags(Product(), Product().m_objectAddedBy, {!flags.mandatory, !flags.locked});
    const orvo::GetFile::Settings read = Read();
    ExpectFlags(read.files, flags);
    EXPECT_EQ(static_cast<uint32_t>(read.objectAddedBy.QXPOLV_Val), 4u);
  }
}

// Delete file, kill process, run program.
using DeleteFileConverter = TaskConverterTest<DeleteFileTask>;
using KillProcessConverter = TaskConverterTest<KillProcessTask>;

// Carries only what TaskConverterTest needs. Run program has no file identity, so it is left out
// of the typed suite.
struct RunProgramTask {
  using Converter = orvo::RunProgramSettingsConverter;
  using Settings = orvo::RunProgram::Settings;
  using Product = cStruct358C78C4;
  static constexpr char profile[] = "RunProgram";
};
using RunProgramConverter = TaskConverterTest<RunProgramTask>;

// Fills all four words of both masks, so every member reads as both mandatory and locked.
void SetAllBits(cPolicyBitsStruct& structure) {
  for (int word = 0; word < 4; ++word) {
    structure.m_mandatoryMask.words[word] = 0xFFFFFFFF;
    structure.m_lockedMask.words[word] = 0xFFFFFFFF;
  }
}

// With every bit set, the plain members read both flags while the identity's fields read none. On
// write, forceDelete's flags are cleared and the other bits stay set, including those of the file
// and its path.
TEST_F(DeleteFileConverter, TheFileIdentityCarriesNoFlagsWhileTheOtherMembersDo) {
  SetAllBits(Product());
  Product().m_file.m_path = "x";
  const orvo::DeleteFile::Settings read = Read();
  ExpectFlags(read.responseId, {true, true});
  ExpectFlags(read.forceDelete, {true, true});
  ExpectFlags(read.searchInSubfolders, {true, true});
  ExpectFlags(read.fileId.filePath, {false, false});
  ExpectFlags(read.fileId.md5FileHash, {false, false});
  ExpectFlags(read.fileId.sha256FileHash, {false, false});
  ExpectFlags(read.fileId.hashType, {false, false});

  orvo::DeleteFile::Settings settings = read;
  settings.forceDelete = {true, false, false};
  settings.fileId.filePath = {u"y", false, false};
  Apply(settings);
  EXPECT_EQ(Product().m_forceDelete, 1);
  ExpectMemberFlags(Product(), Product().m_forceDelete, {false, false});
  ExpectMemberFlags(Product(), Product().m_searchInSubfolders, {true, true});
  ExpectMemberFlags(Product(), Product().m_file.m_path, {true, true});
  ExpectMemberFlags(Product(), Product().m_file, {true, true});
}

// The row of a file identity, which carries no flags: a write leaves the identity's bits as
// they were (`bits` keeps what the product was given) and a read gives them clear. Its path
// (plain ASCII) is written as `written` and read back from a product holding `read`.
template <typename Settings, typename IdentityOf, typename ProductFile>
typename DistinctFieldTable<Settings>::RawRow FileIdentityRow(const char* name, IdentityOf identityOf,
                                                              cPolicyBitsStruct& product, ProductFile& file,
                                                              const char* written, const char* read,
                                                              FlagPair& bits) {
  const auto wide = [](std::string_view text) { return std::u16string(text.begin(), text.end()); };
  // In order, the four functions: set the path with the row's flags; after a write, check the path
  // and that its bits are unchanged; before a read, set the path and bits and remember them; after
  // a read, check the path with clear flags.
  return {name,
          [=](Settings& s, FlagPair flags) {
            identityOf(s).filePath = {qor::string16_t(wide(written).c_str()), flags.mandatory, flags.locked};
          },
          [=, &product, &file, &bits](FlagPair) {
            EXPECT_STREQ(file.m_path.c_str(), written);
            ExpectMemberFlags(product, file, bits);
          },
          [=, &product, &file, &bits](FlagPair flags) {
            file.m_path = read;
            SetMemberBits(product, file, flags);
            // Remembered so that the write check can compare against what the product was given.
            bits = flags;
          },
          [=](const Settings& s, FlagPair) {
            const auto& path = identityOf(s).filePath;
            EXPECT_EQ(std::u16string(path.QXPOLV_Val.c_str()), wide(read));
            ExpectFlags(path, {false, false});
          }};
}

// The identity row is raw because its flags do not travel; forceDelete and searchInSubfolders
// write true as 1.
TEST_F(DeleteFileConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStruct9684DF76& product = Product();
  FlagPair fileBits{false, false};
  DistinctFieldTable<orvo::DeleteFile::Settings> table;
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{79}, uint64_t{79})
      .AddRaw(FileIdentityRow<orvo::DeleteFile::Settings>(
          "fileId", [](auto& s) -> auto& { return s.fileId; }, product, product.m_file, "C:\\delete.me",
          "D:\\deleted", fileBits))
      .Add(
          "forceDelete", [](auto& s) -> auto& { return s.forceDelete; },
          [&] { return FieldOf(product, product.m_forceDelete); }, true, uint8_t{1})
      .Add(
          "searchInSubfolders", [](auto& s) -> auto& { return s.searchInSubfolders; },
          [&] { return FieldOf(product, product.m_searchInSubfolders); }, true, uint8_t{1});
  table.Check([&](const orvo::DeleteFile::Settings& s) { Apply(s); }, [&] { return Read(); });
}

// The 10-byte sha256 fails the write at fileId. responseId, which comes before it, is written,
// while the path, forceDelete and searchInSubfolders keep their old values even though the
// settings asked for true.
TEST_F(DeleteFileConverter, AFileIdThatFailsKeepsTheFileAndTheMembersAfterIt) {
  Product().m_file.m_path = "kept";
  Product().m_forceDelete = 1;
  orvo::DeleteFile::Settings settings;
  settings.responseId.QXPOLV_Val = 9;
  settings.fileId.sha256FileHash.QXPOLV_Val = Bytes(10);
  settings.searchInSubfolders.QXPOLV_Val = true;
  EXPECT_EQ(RunOperation([&] { Apply(settings); }).message, u"blob and hash sizes are not equal");
  EXPECT_EQ(Product().m_responseId, 9u);
  EXPECT_STREQ(Product().m_file.m_path.c_str(), "kept");
  EXPECT_EQ(Product().m_forceDelete, 1);
  EXPECT_EQ(Product().m_searchInSubfolders, 0);
}

// A process id of -1 passes through unchanged, and pid and caseSensitive each keep their own
// flags.
TEST_F(KillProcessConverter, AProcessIdOfMinusOneAndCaseSensitivityPassBothWays) {
  orvo::KillProcess::Settings settings;
  settings.pid = {-1, true, false};
  settings.caseSensitive = {true, false, true};
  Apply(settings);
  EXPECT_EQ(Product().m_processId, -1);
  EXPECT_EQ(Product().m_caseSensitive, 1);
  const orvo::KillProcess::Settings read = Read();
  EXPECT_EQ(read.pid.QXPOLV_Val, -1);
  ExpectFlags(read.pid, {true, false});
  ExpectFlags(read.caseSensitive, {false, true});
}

// Run program texts are 8-bit strings copied byte for byte, even where they are not valid UTF-8;
// the identity paths of the other tasks are converted instead.
TEST_F(RunProgramConverter, TextsPassByteForByteWithTheirFlags) {
  orvo::RunProgram::Settings settings;
  settings.image = {qor::string8_t("C:\\\xFF\xFEtool.exe"), true, true};
  settings.commandLine = {qor::string8_t("--name \xC3\x28 \x80"), false, true};
  settings.workingDirectory = {qor::string8_t("C:\\Work"), true, false};
  Apply(settings);
  EXPECT_STREQ(Product().m_commandLine.c_str(), "--name \xC3\x28 \x80");
  ExpectMemberFlags(Product(), Product().m_commandLine, {false, true});
  const orvo::RunProgram::Settings read = Read();
  EXPECT_STREQ(read.image.QXPOLV_Val.c_str(), "C:\\\xFF\xFEtool.exe");
  EXPECT_STREQ(read.commandLine.QXPOLV_Val.c_str(), "--name \xC3\x28 \x80");
  ExpectFlags(read.commandLine, {false, true});
  ExpectFlags(read.workingDirectory, {true, false});

  // Wrapped under the run program settings id, and its JSON must survive the task round trip
  // unchanged.
  const qor::any_struct_t applied = Holding(0x8070507b, settings);
  EXPECT_EQ(Json(TaskRoundTrip(applied, "RunProgram", "xdr_response_task_type_run_program")), Json(applied));
}

TEST_F(KillProcessConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStructFB392AAD& product = Product();
  FlagPair imageBits{false, false};
  DistinctFieldTable<orvo::KillProcess::Settings> table;
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{77}, uint64_t{77})
      .AddRaw(FileIdentityRow<orvo::KillProcess::Settings>(
          "image", [](auto& s) -> auto& { return s.image; }, product, product.m_image, "C:\\written.exe",
          "C:\\read.exe", imageBits))
      .Add(
          "caseSensitive", [](auto& s) -> auto& { return s.caseSensitive; },
          [&] { return FieldOf(product, product.m_caseSensitive); }, true, uint8_t{1})
      .Add(
          "pid", [](auto& s) -> auto& { return s.pid; }, [&] { return FieldOf(product, product.m_processId); },
          int32_t{4242}, int32_t{4242});
  table.Check([&](const orvo::KillProcess::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(RunProgramConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStruct358C78C4& product = Product();
  DistinctFieldTable<orvo::RunProgram::Settings> table;
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{78}, uint64_t{78})
      .Add(
          "image", [](auto& s) -> auto& { return s.image; }, [&] { return FieldOf(product, product.m_image); },
          qor::string8_t("tool.exe"), qor::string8_t("tool.exe"))
      .Add(
          "commandLine", [](auto& s) -> auto& { return s.commandLine; },
          [&] { return FieldOf(product, product.m_commandLine); }, qor::string8_t("--run"), qor::string8_t("--run"))
      .Add(
          "workingDirectory", [](auto& s) -> auto& { return s.workingDirectory; },
          [&] { return FieldOf(product, product.m_workingDirectory); }, qor::string8_t("C:\\Work"),
          qor::string8_t("C:\\Work"));
  table.Check([&](const orvo::RunProgram::Settings& s) { Apply(s); }, [&] { return Read(); });
}

// A delete file product in the run program profile fails both read and write at the converter's
// type checks.
TEST_F(RunProgramConverter, SettingsOfAnotherTypeFailAtTheConvertersLines) {
  store_.profiles[RunProgramTask::profile].m_settings.m_settingsObject.reset();
  ASSERT_EQ(store_.profiles[RunProgramTask::profile].m_settings.m_settingsObject.create(cStruct9684DF76::ser_id), 0);
  ExpectCheckFailure([&] { Read(); }, ConvertersFile("run_program_settings_converter").c_str(), 16);
  ExpectCheckFailure([&] { Apply({}); }, ConvertersFile("run_program_settings_converter").c_str(), 43);
}

}  // namespace
