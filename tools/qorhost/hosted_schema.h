#pragma once

// The schema module as the host serves it: loaded before the other modules, its structure
// descriptors served through the host's metainfo provider for as long as this lives. The
// other modules trace their structures through it, so it is withdrawn only after they are
// unloaded, and the module goes last.
#include <filesystem>

#include "qorhost/meta_info_provider.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"

class HostedSchema {
 public:
  // Throws qorhost::ModuleLoadError when the module cannot be loaded; serves what its
  // tables give.
  HostedSchema(const std::filesystem::path& moduleDir, qorhost::ServiceLocator& locator);
  HostedSchema(const HostedSchema&) = delete;
  HostedSchema& operator=(const HostedSchema&) = delete;
  ~HostedSchema();

  // Success when every table of the module was had, else the answer of the first step that
  // failed.
  qor::result_t served() const { return served_; }

 private:
  qor::result_t Serve();

  const qorhost::Module module_;
  qorhost::ServiceLocator& locator_;
  const qorhost::Ref<qorhost::MetaInfoProvider> provider_ = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  qor::result_t served_ = qor::results::unexpected;
};
