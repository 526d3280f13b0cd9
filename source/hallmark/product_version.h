#pragma once

// Building the product version record: the derived fields, then the overrides of
// "hallmark.ini" next to the library.
#include <atomic>

#include "platform/hallmark/hallmark.h"
#include "qor/result.h"
#include "qor/types/string.h"

namespace hallmark {

// Set by a build that finds a non-empty productRegistryPath in the INI file; never cleared.
extern std::atomic<bool> IsConfigAvailable;

// The values of section "verProduct", one per key, empty when the key gives none.
struct ProductInfoIniValues {
  qor::string16_t companyRegistryPath;
  qor::string16_t productRegistryRoot;
  qor::string16_t productRegistryRootKey;
  qor::string16_t productRegistryPath;
  qor::string16_t productAppDataPath;
  qor::string16_t instanceId;
  qor::string16_t productRpcInterfaceUUID;
};

// Derives the published fields from the record's defaults, then applies the INI file, which
// is read anew. Throws std::bad_alloc when memory runs out.
ProductVersionInfo BuildProductVersionInfo(ProductVersionInfo record);
ProductInfoIniValues ReadProductIni();
// One key of section "verProduct" with a growing buffer; `out` is set only when the key
// gives a value.
qor::result_t ReadIniString(qor::string16_t& out, const char16_t* key, const qor::string16_t& path);
// The full path of "hallmark.dll" where it exists (beside this library, else in the DLL
// directory), otherwise the bare name.
qor::string16_t LocateLibrary();
// Everything before the last separator; a root keeps its separator.
qor::string16_t FolderPart(const qor::string16_t& path);

}  // namespace hallmark
