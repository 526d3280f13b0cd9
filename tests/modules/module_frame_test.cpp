/*
 * Checks each shared library listed in `modules`: it loads in this process and alone in a forked
 * child, links against none of the listed modules, and defines exactly its listed dynamic symbols.
 * Each test runs once per `modules` entry and is named after it. The linkage and symbol checks
 * parse the text that readelf and nm print, gathered by `run`.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "qorhost/module_loader.h"
#include "qorhost/service_locator.h"

namespace {

const std::filesystem::path module_dir = QOR_MODULE_DIR;

struct ModuleExports {
  const char* name;
  std::set<std::string> exports;
};

// Each set is the complete list of defined dynamic symbols, so both an extra and a missing symbol
// fail ExportsNothingButItsEntryPoints.
const ModuleExports modules[] = {
    {"setmorph", {"qorGetObjectFactory", "qorCanUnloadModule"}},
    {"setmorph_schema", {"qorGetObjectFactory", "qorCanUnloadModule"}},
    {"hallmark",
     {"qorGetObjectFactory", "qorCanUnloadModule", "CreateSetupProductInfo", "CreateSetupProductInfo2",
      "CreateSetupProductInfo3", "GetProductEnvironmentValue", "GetProductVersionInfo2",
      "IsProductInfoConfigAvailable"}},
};

// Lets googletest print a parameter as its module name.
void PrintTo(const ModuleExports& m, std::ostream* os) { *os << m.name; }

std::filesystem::path module_path(const char* name) { return module_dir / (std::string(name) + ".so"); }

std::string run(const std::string& command) {
  // A failed popen leaves the pointer null, so the loop never runs and the result is empty; the
  // command's exit status is discarded.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> chunk;
  while (pipe && fgets(chunk.data(), chunk.size(), pipe.get())) out += chunk.data();
  return out;
}

class ModuleFrame : public ::testing::TestWithParam<ModuleExports> {};

TEST_P(ModuleFrame, LoadsAndResolvesBothExports) {
  qorhost::Module module(module_path(GetParam().name));
  EXPECT_EQ(module.can_unload(), 0);
}

// A module loaded by an earlier case of the same process would hide a missing dependency.
using ModuleFrameDeathTest = ModuleFrame;

TEST_P(ModuleFrameDeathTest, LoadsAloneInAFreshProcess) {
  const auto path = module_path(GetParam().name);
  // The statement runs in a child process, which exits with 0 only if the load succeeds and
  // can_unload answers 0.
  EXPECT_EXIT(
      {
        qorhost::Module module(path);
        std::exit(module.can_unload() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(ModuleFrame, NeedsNoOtherModule) {
  std::istringstream lines(run("readelf -d '" + module_path(GetParam().name).string() + "'"));
  std::set<std::string> needed;
  for (std::string line; std::getline(lines, line);) {
    // A line such as "0x1 (NEEDED) Shared library: [libc.so.6]" yields "libc.so.6"; other lines
    // get npos and are skipped.
    const auto open = line.find("(NEEDED)") != std::string::npos ? line.find('[') : std::string::npos;
    if (open != std::string::npos) needed.insert(line.substr(open + 1, line.find(']') - open - 1));
  }
  // Checks every listed module, including the one under test, by its "<name>.so" file name.
  for (const auto& other : modules) EXPECT_EQ(needed.count(std::string(other.name) + ".so"), 0u) << other.name;
}

TEST_P(ModuleFrame, ExportsNothingButItsEntryPoints) {
  std::istringstream lines(run("nm -D --defined-only '" + module_path(GetParam().name).string() + "'"));
  std::set<std::string> defined;
  // Each nm line is read as three tokens: address, symbol kind and name.
  for (std::string address, kind, symbol; lines >> address >> kind >> symbol;) defined.insert(symbol);
  EXPECT_EQ(defined, GetParam().exports);
}

INSTANTIATE_TEST_SUITE_P(AllModules, ModuleFrame, ::testing::ValuesIn(modules),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleFrameDeathTest, ::testing::ValuesIn(modules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
