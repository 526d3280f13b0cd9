// The host program: loads the three modules as the framework host does and reports what
// each answers for the class ids it serves.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/interfaces/object_factory.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

struct ModuleClasses {
  const char* name;
  std::vector<uint32_t> classes;
};

const ModuleClasses modules[] = {
    {"setmorph_schema", {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d, 0x03d885ad}},
    {"setmorph", {0xa3061b82, 0x1688ad63, 0x74c10b45, 0x91d90686, 0x61a46b6c, 0xb2559cea, 0xc4039a24}},
    {"hallmark", {0xe52e8685}},
};

void report_class(const char* name, const qorhost::Module& module, qor::IServiceLocator* locator, uint32_t clsid) {
  qor::IObjectFactory* factory = nullptr;
  const qor::result_t got = module.get_object_factory(locator, clsid, &factory);
  std::printf("%s: class 0x%08x: factory 0x%08x", name, clsid, static_cast<unsigned>(got));
  if (qor::succeeded(got) && factory) {
    void* object = nullptr;
    const qor::result_t created = factory->CreateInstance(locator, 0, &object);
    std::printf(", object 0x%08x", static_cast<unsigned>(created));
    if (qor::succeeded(created) && object) static_cast<qor::IObject*>(object)->Release();
    factory->Release();
  }
  std::printf("\n");
}

int report(const std::filesystem::path& dir, const ModuleClasses& entry, qor::IServiceLocator* locator) {
  const auto path = dir / (std::string(entry.name) + ".so");
  try {
    qorhost::Module module(path);
    std::printf("%s: loaded %s, exports resolved\n", entry.name, path.c_str());
    for (uint32_t clsid : entry.classes) report_class(entry.name, module, locator, clsid);
    std::printf("%s: qorCanUnloadModule answers 0x%08x\n", entry.name, static_cast<unsigned>(module.can_unload()));
    return 0;
  } catch (const qorhost::ModuleLoadError& e) {
    std::fprintf(stderr, "%s: %s\n", entry.name, e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : QOR_MODULE_DIR;

  // The older framework is not part of this host yet: its root is an opaque token.
  static char root_token;
  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  auto tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  auto roots = qorhost::Ref<qorhost::RootProvider>::make(reinterpret_cast<tollen::Root*>(&root_token));
  locator->provide(qor::ITracer::iid, tracer.get());
  locator->provide(IGRootProvider::iid, roots.get());

  int failures = 0;
  for (const auto& entry : modules) failures += report(dir, entry, locator.get());
  for (const auto& record : tracer->records()) std::printf("trace %d: %s\n", record.level, record.text.c_str());
  return failures == 0 ? 0 : 1;
}
