#pragma once

// What a converter sees of the product's profiles: the settings context of one request.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/object.h"
#include "qor/objptr.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

struct ITaskProfileContext;

// Implemented by the stores over the product's task manager and by the contexts that wrap
// them for one converter call; never handed to the host. A profile record is the same object
// for the same name until the store saves or goes. Failures are the stores' exceptions.
class IProfileSettingsAccess {
 public:
  // Whether the access works on the product's own profile storage.
  virtual bool IsLegacyStorage() = 0;
  virtual bool IsProfileExist(const qor::string8_t& profileName) = 0;
  // The profile record for changing; the store records it so that SaveChanges writes it.
  virtual cTmProfileInfo& GetProfileForWrite(const qor::string8_t& profileName) = 0;
  // The profile record for reading.
  virtual cTmProfileInfo& operator[](const qor::string8_t& profileName) = 0;
  // Keeps a host object under a key until the store saves; the reference moves in.
  virtual void StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) = 0;
  virtual void SaveChanges() = 0;
  virtual ITaskProfileContext* GetTaskContext() = 0;
  virtual ~IProfileSettingsAccess() = default;

 protected:
  IProfileSettingsAccess() = default;
  IProfileSettingsAccess(const IProfileSettingsAccess&) = default;
  IProfileSettingsAccess& operator=(const IProfileSettingsAccess&) = default;
};

}  // namespace dremo_settings_compatibility
