// The host program: loads the three modules as the framework host does and reports what
// each answers.
#include <cstdio>
#include <filesystem>
#include <string>

#include "qorhost/module_loader.h"

namespace {

const char* const module_names[] = {"setmorph_schema", "setmorph", "hallmark"};

int report(const std::filesystem::path& dir, const char* name) {
  const auto path = dir / (std::string(name) + ".so");
  try {
    qorhost::Module module(path);
    std::printf("%s: loaded %s\n", name, path.c_str());
    std::printf("%s: qorGetObjectFactory and qorCanUnloadModule resolved\n", name);
    std::printf("%s: qorCanUnloadModule answers 0x%08x\n", name, static_cast<unsigned>(module.can_unload()));
    return 0;
  } catch (const qorhost::ModuleLoadError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : QOR_MODULE_DIR;
  int failures = 0;
  for (const char* name : module_names) failures += report(dir, name);
  return failures == 0 ? 0 : 1;
}
