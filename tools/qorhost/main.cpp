// The host program: loads the three modules as the framework host does and reports what
// each answers, and for hallmark its product version record and a few environment values.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/hallmark/hallmark.h"
#include "qorhost/module_loader.h"

namespace {

const char* const module_names[] = {"setmorph_schema", "setmorph", "hallmark"};

// Environment values that the product's components ask for.
const char* const environment_names[] = {"ProductType", "DataFolder", "%DataFolder%\\log"};

std::string utf8(const qor::string16_t& text) {
  std::string out;
  for (uint32_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

int report_product(const qorhost::Module& module) {
  const auto version_info = module.function<GetProductVersionInfo2_fn>("GetProductVersionInfo2");
  const auto environment_value = module.function<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  if (version_info == nullptr || environment_value == nullptr) {
    std::fprintf(stderr, "hallmark: product information exports missing\n");
    return 1;
  }
  ProductVersionInfo info;
  const qor::result_t result = version_info(&info);
  std::printf("hallmark: GetProductVersionInfo2 answers 0x%08x\n", static_cast<unsigned>(result));
  if (qor::failed(result)) return 1;
  for (uint32_t n = 0; n < ProductVersionInfo::string_count; ++n)
    std::printf("hallmark:   field %2u \"%s\"\n", static_cast<unsigned>(n), utf8(info.strings[n]).c_str());
  std::printf("hallmark:   rpc interface %s, version %u.%u, registry root 0x%08x\n",
              utf8(qor::text::guid_to_text(info.rpcInterfaceId)).c_str(), static_cast<unsigned>(info.majorVersion),
              static_cast<unsigned>(info.minorVersion), static_cast<unsigned>(info.registryRoot));
  int failures = 0;
  for (const char* name : environment_names) {
    qor::string16_t value;
    const qor::result_t read = environment_value(name, value);
    std::printf("hallmark: environment value %s = \"%s\" (0x%08x)\n", name, utf8(value).c_str(),
                static_cast<unsigned>(read));
    failures += qor::failed(read) ? 1 : 0;
  }
  return failures;
}

int report(const std::filesystem::path& dir, const char* name) {
  const auto path = dir / (std::string(name) + ".so");
  try {
    qorhost::Module module(path);
    std::printf("%s: loaded %s\n", name, path.c_str());
    std::printf("%s: qorGetObjectFactory and qorCanUnloadModule resolved\n", name);
    std::printf("%s: qorCanUnloadModule answers 0x%08x\n", name, static_cast<unsigned>(module.can_unload()));
    return std::string(name) == "hallmark" ? report_product(module) : 0;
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
