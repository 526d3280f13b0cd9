/*
 * Checks how fixed descriptive texts are found for result codes. Tables of expected code and text
 * pairs cover the framework, platform and service-manager blocks. Each code is looked up through
 * its block's own chooser, and framework and platform codes also through GetResultText, which must
 * give the same text. Further loops probe gaps inside blocks, codes just past their ends, success
 * codes sharing a failure's low bits, and codes of other facilities. All of these read the shared
 * unknown text, except in the service-manager chooser, which answers an empty entry instead.
 */
#include "qor/result_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

using qor::result_t;

// One expected pair. The text is a string_view, so comparisons and lengths are by bytes.
struct CodeText {
  uint32_t code;
  std::string_view text;
};

// The text that every chooser except the service-manager one answers for a code it has no text
// for.
constexpr std::string_view unknown = "Unknown result code";

result_t R(uint32_t code) { return static_cast<result_t>(code); }

// Every entry must hold exactly the text, its byte length, and nothing past the length but
// the terminator, so callers may use the pointer as a C string too.
void ExpectText(qor::result_text_t entry, std::string_view expected, uint32_t code) {
  // Tags any failure with the code in hex, since the loops would not otherwise show which row
  // failed.
  SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
  // Asserted first so that strlen below never runs on a null pointer.
  ASSERT_NE(entry.text, nullptr);
  EXPECT_EQ(entry.view(), expected);
  EXPECT_EQ(entry.length, expected.size());
  // strlen matching the stored length shows the terminator follows the text directly and that no
  // NUL byte sits inside it.
  EXPECT_EQ(std::strlen(entry.text), entry.length);
}

// Framework block: 0 and 1 are the only success codes listed with a text. The failures lie in the
// 0x8000 range with gaps between them, and those gaps must read unknown.
const std::vector<CodeText> framework_texts = {
    {0x00000000, "No error"},
    {0x00000001, "False"},
    {0x80000001, "Interface not supported"},
    {0x80000040, "Unexpected"},
    {0x80000041, "Out of memory"},
    {0x80000042, "Not supported"},
    {0x80000043, "Not implemented"},
    {0x80000044, "Buffer too small"},
    {0x80000045, "Access denied"},
    {0x80000046, "Invalid argument"},
    {0x80000047, "Bad cast"},
    {0x8000004A, "Not matched"},
    {0x8000004B, "Unspecified error"},
    {0x8000004C, "Not found"},
    {0x8000004D, "Found"},
    {0x8000004F, "Locked"},
    {0x80000050, "Not locked"},
    {0x80000051, "Operation cancelled"},
    {0x80000057, "Method not found"},
    {0x80000058, "Stack is empty"},
    {0x80000059, "Media error"},
    {0x8000005A, "Invalid signature"},
    {0x8000005B, "Invalid version"},
    {0x8000005C, "Invalid size"},
    {0x8000005D, "Invalid type"},
    {0x8000005E, "Out of range"},
    {0x80000062, "Out of space"},
    {0x80000063, "Not ready"},
    {0x80000064, "Less than"},
    {0x80000065, "More than"},
    {0x80000066, "Prohibited"},
    {0x80000067, "Already done"},
    {0x80000068, "Need reboot"},
    {0x80000069, "Bases corrupted"},
    {0x8000006A, "Invalid state"},
    {0x8000006B, "Not initialized"},
    {0x8000006C, "Insufficient resources"},
    {0x80000071, "Invalid result"},
    {0x80000072, "Unknown exception"},
    {0x80000076, "Meta information not found"},
    {0x80000077, "Numerical type overflow"},
    {0x80000078, "File is too big"},
    {0x80000079, "Trace level ok"},
    {0x8000007A, "Trace level prohibited"},
    {0x80000100, "Class not found"},
    {0x80000101, "Settings are required"},
    {0x80000102, "Unexpected settings"},
    {0x80000103, "Wrong settings type"},
    {0x80000104, "Wrong settings revision"},
    {0x80000105, "Settings not found"},
    {0x80000106, "Object is untrusted"},
    {0x80000150, "No current exception"},
    {0x80000151, "Exception has no result code"},
    {0x80000152, "Exception with successful result code"},
    {0x80000180, "Property not found"},
    {0x80000221, "Operation timeout"},
    {0x80000300, "Invalid symbol"},
    {0x80000301, "Non dec symbol"},
    {0x80000302, "Non hex symbol"},
    {0x80000303, "Non base64 symbol"},
    {0x80000310, "Syntax error"},
    {0x80000311, "GUID syntax error"},
    {0x80000312, "OID syntax error"},
    {0x80000313, "DateTime syntax error"},
};

// Platform block. The numbers run 0x80010100 to 0x80010109, then jump to 0x80010110, so 0x8001010A
// to 0x8001010F have no text.
const std::vector<CodeText> platform_texts = {
    {0x80010100, "Unspecified platform error"},
    {0x80010101, "Invalid handle"},
    {0x80010102, "File not found"},
    {0x80010103, "Path not found"},
    {0x80010104, "Sharing violation"},
    {0x80010105, "Already exists"},
    {0x80010106, "Wait abandoned"},
    {0x80010107, "Symbol not found"},
    {0x80010108, "Sxs is incorrect"},
    {0x80010109, "Invalid path name"},
    {0x80010110, "Cannot open an anonymous level security token"},
    {0x80010111, "Password is invalid"},
    {0x80010112, "Module not found"},
    {0x80010113, "System image bad signature"},
    {0x80010114, "Cloud file request aborted"},
    {0x80010115, "Memory mapping failed"},
    {0x80010116, "Network error"},
    {0x80010117, "System image bad format"},
    {0x80010118, "System shutdown in progress"},
};

// One text shared by a success code and a failure code.
constexpr std::string_view service_not_alive =
    "Service is not alive (but may be under construction or destruction)";

// Service-manager block: failures in the 0xA644 range plus a single success code, 0x26440001.
const std::vector<CodeText> service_manager_texts = {
    {0x26440001, service_not_alive},
    {0xA6440017, service_not_alive},
    {0xA6440001, "There are more then one service that provide the interface requested"},
    {0xA6440002, "Service is trying to request its own interface"},
    {0xA6440003, "Can't find service specified"},
    {0xA6440004, "Can't find component specified"},
    {0xA6440005, "Settings management is disabled, QSM does not provide services, that requires the settings"},
    {0xA6440006,
     "Settings in storage have different type then type specified in component's configuration "
     "(attribute settings_type_id)"},
    {0xA6440007, "Service has no settings"},
    {0xA6440008, "Service does not support interface requested"},
    {0xA6440009, "Service does not support IXxxConstruct interface"},
    {0xA644000A, "Service does not support IXxxSettings interface"},
    {0xA644000B, "Service does not support IObjectState interface"},
    {0xA644000C, "Service does not support IStorageObjectState interface"},
    {0xA644000D, "Service does not support IUpdateDelegate interface"},
    {0xA644000E, "Service does not support IStorageUpdateDelegate interface"},
    {0xA6440010, "Service object factory returned an error (IObjectFactory::CreateInstance)"},
    {0xA6440011, "Can't obtain updater::IUpdateableCategoriesProvider interface"},
    {0xA6440012, "Can't obtain storage::IDataStorageFactory interface"},
    {0xA6440013, "Update is already in progress"},
    {0xA6440014, "Service Manager is not available in service-locator provided"},
    {0xA6440015, "Service Manager's configuration contains an error(s), or it is not an xml-file"},
    {0xA6440016, "Configuration contains a service or a component, which is already registered"},
    {0xA6440018, "Service returned an error in IStorageObjectState::SetStorage"},
    {0xA6440019, "Service returned an error in IXxxConstruct::Construct or in IXxxSettings::SetSettings"},
    {0xA644001A,
     "Service returned an error in IUpdateDelegate::VerifyUpdate or in "
     "IStorageUpdateDelegate::VerifyUpdate"},
    {0xA644001B, "Module does not export object factory v2"},
    {0xA644001C, "External service creator returned an error (IServiceHandler::CreateService)"},
    {0xA644001D, "External service configurator returned an error (IServiceHandler::ConfigureService)"},
    {0xA644001E, "The service is not locked. See IServiceManager::UnlockService for details"},
    {0xA644001F, "Can't find category specified"},
    {0xA6440020, "Storage for service's bases is not found"},
    {0xA6440021, "Service returned an error in IObjectState::Verify"},
    {0xA6440022, "Can't put updatable file to cache"},
    {0xA6440023, "Module does not export 'qorGetObjectFactory' symbol"},
    {0xA6440024, "Can't get effective service settings"},
    {0xA6440025, "Can't create host for service"},
    {0xA6440026, "Category is of inappopriate type"},
    {0xA6440027, "Category of old service does not match category of updated service"},
    {0xA6440028, "Remoting subsystem is not initialized"},
    {0xA6440029, "Can't find host specified"},
    {0xA644002A, "Can't find access point specified"},
    {0xA644002B, "Access to access point is denied"},
    {0xA644002C, "Host control access point is not available"},
    {0xA644002D, "Service is disabled"},
    {0xA644002E, "There is no one or more than one access point that provide the service"},
    {0xA6440030, "An operation can not be completed because QSM cache is disabled by configuration"},
    {0xA6440031, "An operation is supported only in main host"},
    {0xA6440032, "A host process can not be opened"},
    {0xA6440033, "Attempt to modify settings declared as constant"},
    {0xA6440034, "Can't create update validator"},
    {0xA6440035,
     "Update validator returned an error in IUpdateDelegate::VerifyUpdate or in "
     "IStorageUpdateDelegate::VerifyUpdate"},
    {0xA6440036, "Service request denied by IGetServiceHook::OnGetService"},
    {0xA6440037, "Attempt to delete locked service"},
};

TEST(FrameworkResultText, EveryFrameworkCodeHasItsText) {
  for (const auto& [code, text] : framework_texts) {
    // The general chooser must give the framework chooser's text for every framework code.
    ExpectText(qor::GetFrameworkResultText(R(code)), text, code);
    ExpectText(qor::GetResultText(R(code)), text, code);
  }
}

TEST(FrameworkResultText, CodesWithoutTextReadUnknown) {
  // Gaps inside the block, past its end, and success codes whose low bits match a failure's.
  for (uint32_t code : {0x80000048u, 0x80000049u, 0x8000004Eu, 0x80000002u, 0x80000314u, 0x8000FFFFu,
                        0x00000002u, 0x00000041u, 0x80000000u}) {
    ExpectText(qor::GetFrameworkResultText(R(code)), unknown, code);
    ExpectText(qor::GetResultText(R(code)), unknown, code);
  }
  // Codes of other facilities are not the framework's, whatever their low bits.
  ExpectText(qor::GetFrameworkResultText(R(0x80010041)), unknown, 0x80010041);
  ExpectText(qor::GetFrameworkResultText(R(0x80070005)), unknown, 0x80070005);
}

TEST(PlatformResultText, EveryPlatformCodeHasItsText) {
  for (const auto& [code, text] : platform_texts) {
    ExpectText(qor::GetPlatformResultText(R(code)), text, code);
    ExpectText(qor::GetResultText(R(code)), text, code);
  }
}

TEST(PlatformResultText, CodesOutsideTheBlockOrInItsGapReadUnknown) {
  // The six gap codes, one below the first code, one past the last, the facility's zero code, and
  // the success form of the first code, 0x00010100.
  for (uint32_t code : {0x8001010Au, 0x8001010Bu, 0x8001010Cu, 0x8001010Du, 0x8001010Eu, 0x8001010Fu,
                        0x800100FFu, 0x80010119u, 0x80010000u, 0x00010100u}) {
    ExpectText(qor::GetPlatformResultText(R(code)), unknown, code);
    ExpectText(qor::GetResultText(R(code)), unknown, code);
  }
  // A framework code handed to the platform chooser is unknown there.
  ExpectText(qor::GetPlatformResultText(R(0x80000041)), unknown, 0x80000041);
}

TEST(ResultText, OtherFacilitiesReadUnknown) {
  // Compatibility, Win32, remoting, the subsystem blocks (their texts come with their own
  // choosers) and the highest facility.
  for (uint32_t code : {0xA07F0001u, 0x80070005u, 0x80020001u, 0xA6410001u, 0xA6420001u, 0xA6430001u,
                        0xA6440001u, 0x26440001u, 0xA644000Fu, 0xFFFF0000u, 0x7FFF0000u}) {
    // The general chooser covers only the framework and platform blocks. Service-manager codes,
    // including its success code, read unknown through it.
    ExpectText(qor::GetResultText(R(code)), unknown, code);
  }
}

TEST(ServiceManagerResultText, EveryServiceManagerCodeHasItsText) {
  for (const auto& [code, text] : service_manager_texts) {
    // Only the service-manager chooser has texts for these codes.
    ExpectText(qor::GetServiceManagerResultText(R(code)), text, code);
  }
}

TEST(ServiceManagerResultText, SuccessAndFailureOfServiceNotAliveShareOneText) {
  const auto success = qor::GetServiceManagerResultText(R(0x26440001));
  const auto failure = qor::GetServiceManagerResultText(R(0xA6440017));
  EXPECT_EQ(success.view(), service_not_alive);
  // The pointers themselves are equal, so both codes share one stored string, not merely equal
  // text.
  EXPECT_EQ(success.text, failure.text);
  EXPECT_EQ(success.length, failure.length);
}

TEST(ServiceManagerResultText, CodesWithoutTextHaveNone) {
  for (uint32_t code : {0xA644000Fu, 0xA644002Fu, 0xA6440000u, 0xA6440038u, 0x26440002u, 0x26440017u,
                        0x80000041u, 0x00000000u}) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    // For codes it has no text for, this chooser answers null text and zero length, not the
    // unknown text. The list covers gaps, codes just outside the block, success forms other than
    // 0x26440001, and codes of other facilities.
    const auto entry = qor::GetServiceManagerResultText(R(code));
    EXPECT_EQ(entry.text, nullptr);
    EXPECT_EQ(entry.length, 0u);
  }
}

}  // namespace
