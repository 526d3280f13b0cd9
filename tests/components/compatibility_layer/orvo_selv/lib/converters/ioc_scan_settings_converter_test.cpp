/*
 * Tests for the converter between the IOC scan task's compatibility settings and the product's
 * cStruct336FEC77 structure. The fixture sets up a profile that holds that structure and registers
 * a fake IOC data storage with the host. Each test then drives Apply (compatibility settings to
 * product) or Read (product to compatibility settings) and inspects the product's fields or the
 * storage's records. Tests cover item switch bits, history bits, scan areas, event log times,
 * remediation actions and the IOC file store. They also cover failures of the store, the host
 * look-up, memory and the task context.
 */
#include "converters/ioc_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "qorhost/ioc_data_storage.h"
#include "settings_round_trip.h"
#include "task_profile_access.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace ioc = dsc::orvo::IocScanTask;
using Converter = dsc::orvo::IocScanSettingsConverter;

// Type id of the settings, used only when wrapping them for the dispatch and task routes in the
// last test.
constexpr uint32_t settings_id = 0xfb5602ca;
// Key of the profile in the store; the same string is the task's name on the task route.
constexpr char profile_name[] = "IocScanTask";
// Windows FILETIME ticks (100 ns units) at the Unix epoch; event log times are written as this
// plus seconds times 10,000,000.
constexpr int64_t unix_epoch_ticks = INT64_C(116444736000000000);

// Builds a blob from a byte list so IOC data can be written inline.
qor::blob_t Bytes(std::initializer_list<uint8_t> bytes) {
  qor::blob_t blob;
  for (const uint8_t byte : bytes) blob.push_back(byte);
  return blob;
}
// Copies each string through c_str, so a string with an embedded null would be cut at that null
// when compared.
std::vector<std::u16string> Texts(const qor::types::vector_t<qor::string16_t>& list) {
  std::vector<std::u16string> texts;
  for (const qor::string16_t& text : list) texts.emplace_back(text.c_str());
  return texts;
}
// Builds the library's list of UTF-16 strings from literals, the form the settings and the product
// both hold.
qor::types::vector_t<qor::string16_t> Strings(std::initializer_list<const char16_t*> texts) {
  qor::types::vector_t<qor::string16_t> strings;
  for (const char16_t* text : texts) strings.push_back(qor::string16_t(text));
  return strings;
}

// Each test gets a fresh profile and a fresh fake store, so nothing stored by one test reaches
// another.
class IocScanConverter : public SettingsRoundTripTest {
 protected:
  IocScanConverter() {
    // Indexing the map creates the profile if it is absent; the creation of the product structure
    // must return 0 for the converter to find it.
    cTmProfileInfo& profile = store_.profiles[profile_name];
    EXPECT_EQ(profile.m_settings.m_settingsObject.create(cStruct336FEC77::ser_id), 0);
    // The IOC store keys its data by this profile name, which is why the tests look it up as
    // IocScanTask-7.
    profile.m_profileName.assign("IocScanTask-7", tollen::code_pages::narrow_text);
    // The converter finds the store through this registration; tests remove it or make it fail to
    // reach the look-up failure paths.
    host_.locator->provide(IIocDataStorage::iid, storage_.get());
  }

  // The cast assumes the profile still holds a cStruct336FEC77; the test that swaps in another
  // structure calls no Product afterwards.
  cStruct336FEC77& Product() {
    return *static_cast<cStruct336FEC77*>(store_.profiles[profile_name].m_settings.m_settingsObject.get());
  }
  ioc::Settings Read() { return Converter::GetSettings(converter_, access_); }
  void Apply(const ioc::Settings& settings) { Converter::ApplySettings(converter_, settings, access_); }

  // Returns the result of the interface look-up failure that Apply throws. If Apply returns
  // normally, the test fails and 0 comes back.
  qor::result_t LookUpFailure(const ioc::Settings& settings) {
    try {
      Apply(settings);
    } catch (const qor::GetInterfaceException& e) {
      return e.result();
    }
    ADD_FAILURE() << "no look-up failure";
    return 0;
  }

  // Declared before access_ and converter_, so it exists when the constructor body registers it.
  qorhost::Ref<qorhost::IocDataStorage> storage_ = qorhost::Ref<qorhost::IocDataStorage>::make();
  TaskProfileAccess access_{store_, profile_name};
  // Built from the host's services, so it sees the locator registration made in the constructor.
  Converter converter_{host_.services()};
};

// A switch of the compatibility structure and the bits of a product mask it stands for.
struct SwitchBits {
  const char* name;
  // Gives the switch's policy value in a settings object, so one row can set it on the applied
  // settings and test it on the read ones.
  std::function<dsc::PolicyValue<qor::bool_t>&(ioc::Settings&)> of;
  // Which of the product's four bit words the switch lives in; every other word must stay 0 for
  // that row.
  uint32_t cStruct336FEC77::*mask;
  // With the historical scan: the switch is written and read over the history bits.
  bool historical;
  // Bits the apply must produce. For history rows this can include the item bit too, e.g.
  // historical UseFileItem writes 0x2 | 0x2000.
  uint32_t written;
  // Bits placed in the product before the read. For history rows only the history bit is given,
  // e.g. 0x2000, and the read must still turn on only that switch.
  uint32_t read;
};

TEST_F(IocScanConverter, EachSwitchAloneWritesAndReadsItsOwnBitsOnly) {
  using S = ioc::Settings;
  using P = cStruct336FEC77;
  // Plain item rows write and read one bit of the item mask with the historical scan off.
  const auto item = [](const char* name, dsc::PolicyValue<qor::bool_t> S::*member, uint32_t bit) {
    return SwitchBits{name, [member](S& s) -> auto& { return s.*member; }, &P::m_itemMask, false, bit, bit};
  };
  // History rows switch the historical scan on and may write more bits than they read back.
  const auto history = [](const char* name, dsc::PolicyValue<qor::bool_t> S::*member, uint32_t written,
                          uint32_t read) {
    return SwitchBits{name, [member](S& s) -> auto& { return s.*member; }, &P::m_itemMask, true, written, read};
  };
  const SwitchBits rows[] = {
      item("UseProcessItem", &S::UseProcessItem, 0x1),
      item("UseFileItem", &S::UseFileItem, 0x2),
      item("UseRegistryItem", &S::UseRegistryItem, 0x4),
      item("UseVolumeItem", &S::UseVolumeItem, 0x8),
      item("UseServiceItem", &S::UseServiceItem, 0x10),
      item("UseEventLogItem", &S::UseEventLogItem, 0x20),
      item("UseUserItem", &S::UseUserItem, 0x40),
      item("UsePortItem", &S::UsePortItem, 0x80),
      item("UseArpEntryItem", &S::UseArpEntryItem, 0x100),
      item("UseSystemInfoItem", &S::UseSystemInfoItem, 0x200),
      item("UseDnsEntryItem", &S::UseDnsEntryItem, 0x400),
      item("UseUrlHistoryItem", &S::UseUrlHistoryItem, 0x1000),
      item("UseRouteItem", &S::UseRouteItem, 0x20000),
      item("UseEmailItem", &S::UseEmailItem, 0x80000),
      history("historical UseHistoryNetworkItem", &S::UseHistoryNetworkItem, 0x800, 0x800),
      history("historical UseFileItem", &S::UseFileItem, 0x2 | 0x2000, 0x2000),
      history("historical UseProcessItem", &S::UseProcessItem, 0x1 | 0x4000, 0x4000),
      history("historical UseRegistryItem", &S::UseRegistryItem, 0x4 | 0x8000, 0x8000),
      // The port and URL history items give up their item bits to their history bits.
      history("historical UsePortItem", &S::UsePortItem, 0x10000, 0x10000),
      history("historical UseUrlHistoryItem", &S::UseUrlHistoryItem, 0x40000, 0x40000),
      history("historical UseEmailItem", &S::UseEmailItem, 0x80000 | 0x100000, 0x100000),
      {"ProcessItem.Sections", [](S& s) -> auto& { return s.ProcessItem.Sections; }, &P::m_processFlags, false, 0x1, 0x1},
      {"ProcessItem.PEInfos", [](S& s) -> auto& { return s.ProcessItem.PEInfos; }, &P::m_processFlags, false, 0x2, 0x2},
      {"ProcessItem.Imports", [](S& s) -> auto& { return s.ProcessItem.Imports; }, &P::m_processFlags, false, 0x4, 0x4},
      {"ProcessItem.Exports", [](S& s) -> auto& { return s.ProcessItem.Exports; }, &P::m_processFlags, false, 0x8, 0x8},
      {"FileItem.Hashes", [](S& s) -> auto& { return s.FileItem.Hashes; }, &P::m_fileFlags, false, 0x1, 0x1},
      {"FileItem.Sections", [](S& s) -> auto& { return s.FileItem.Sections; }, &P::m_fileFlags, false, 0x2, 0x2},
      {"FileItem.PEInfos", [](S& s) -> auto& { return s.FileItem.PEInfos; }, &P::m_fileFlags, false, 0x4, 0x4},
      {"FileItem.Imports", [](S& s) -> auto& { return s.FileItem.Imports; }, &P::m_fileFlags, false, 0x8, 0x8},
      {"FileItem.Exports", [](S& s) -> auto& { return s.FileItem.Exports; }, &P::m_fileFlags, false, 0x10, 0x10},
      {"FileItem.Resources", [](S& s) -> auto& { return s.FileItem.Resources; }, &P::m_fileFlags, false, 0x20, 0x20},
      {"FileItem.Versions", [](S& s) -> auto& { return s.FileItem.Versions; }, &P::m_fileFlags, false, 0x40, 0x40},
      {"EventLogItem.UseDateTime", [](S& s) -> auto& { return s.EventLogItem.UseDateTime; }, &P::m_eventLogFlags,
       false, 0x1, 0x1},
  };
  // The four bit words of the product that the switches can touch, in the order they are checked.
  uint32_t P::*const masks[] = {&P::m_itemMask, &P::m_processFlags, &P::m_fileFlags, &P::m_eventLogFlags};
  // The table's switches, in its order.
  const auto switchesOf = [&](S& settings) {
    std::vector<bool> on;
    for (const SwitchBits& row : rows) on.push_back(row.of(settings).QXPOLV_Val);
    return on;
  };
  for (const SwitchBits& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh default settings object per row, so exactly one switch is on in each apply.
    S settings;
    row.of(settings).QXPOLV_Val = true;
    settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val = row.historical;
    Apply(settings);
    // The row's word must hold exactly its written bits and the other three words must be 0, which
    // shows no switch spills into another word.
    for (uint32_t P::*mask : masks) EXPECT_EQ(Product().*mask, mask == row.mask ? row.written : 0u);

    // Overwrites all four words so bits left by the apply do not take part in the read.
    for (uint32_t P::*mask : masks) Product().*mask = mask == row.mask ? row.read : 0u;
    S read = Read();
    EXPECT_EQ(read.HistoricalScan.UseHistoricalScan.QXPOLV_Val, row.historical);
    // A default object with only the row's switch on; the historical flag is checked on its own
    // above.
    S expected;
    row.of(expected).QXPOLV_Val = true;
    EXPECT_EQ(switchesOf(read), switchesOf(expected));
  }
}

TEST_F(IocScanConverter, EveryValueTravelsAsItsOwnWhilePolicyFlagsStayBehind) {
  using S = ioc::Settings;
  // Taken once, since the table's checks all work on the same product structure across applies and
  // reads.
  cStruct336FEC77& product = Product();
  // The fake store answers each save with this name list, which the apply copies into the
  // product's stored names.
  storage_->answer_names({u"ioc-written.xml"});
  // The product keeps no flags for this task: those given are dropped, and a read has none.
  const FlagPair none{false, false};
  // Each row gives a setter that also receives policy flags, a check of the product after the
  // apply, a value to put in the product, and a check of the read settings.
  DistinctFieldTable<S> table;
  table
      .AddRaw({"ProcessItem.Hint",
               [](S& s, FlagPair flags) {
                 s.ProcessItem.UseHint.QXPOLV_Val = true;
                 s.ProcessItem.Hint.QXPOLV_Val = u"process hint";
                 SetFlags(s.ProcessItem.Hint, flags);
               },
               [&](FlagPair) { EXPECT_EQ(std::u16string(product.m_processHint.c_str()), u"process hint"); },
               [&](FlagPair) { product.m_processHint = u"process read"; },
               [&](const S& s, FlagPair) {
                 EXPECT_TRUE(s.ProcessItem.UseHint.QXPOLV_Val);
                 EXPECT_EQ(std::u16string(s.ProcessItem.Hint.QXPOLV_Val.c_str()), u"process read");
                 // The read carries no policy flags whatever flags the setter was given.
                 ExpectFlags(s.ProcessItem.Hint, none);
               }})
      .AddRaw({"FileItem.Excludes",
               [](S& s, FlagPair flags) {
                 s.FileItem.UseExcludes.QXPOLV_Val = true;
                 s.FileItem.Excludes.QXPOLV_Val = Strings({u"*.tmp", u"*.log"});
                 SetFlags(s.FileItem.Excludes, flags);
               },
               [&](FlagPair) {
                 EXPECT_EQ(Texts(product.m_fileExcludes), (std::vector<std::u16string>{u"*.tmp", u"*.log"}));
               },
               [&](FlagPair) { product.m_fileExcludes = Strings({u"*.bak"}); },
               [&](const S& s, FlagPair) {
                 EXPECT_TRUE(s.FileItem.UseExcludes.QXPOLV_Val);
                 EXPECT_EQ(Texts(s.FileItem.Excludes.QXPOLV_Val), std::vector<std::u16string>{u"*.bak"});
                 ExpectFlags(s.FileItem.Excludes, none);
               }})
      .AddRaw({"FileItem.Hint",
               [](S& s, FlagPair flags) {
                 s.FileItem.UseHint.QXPOLV_Val = true;
                 s.FileItem.Hint.QXPOLV_Val = u"file hint";
                 SetFlags(s.FileItem.Hint, flags);
               },
               [&](FlagPair) { EXPECT_EQ(std::u16string(product.m_fileHint.c_str()), u"file hint"); },
               [&](FlagPair) { product.m_fileHint = u"file read"; },
               [&](const S& s, FlagPair) {
                 EXPECT_TRUE(s.FileItem.UseHint.QXPOLV_Val);
                 EXPECT_EQ(std::u16string(s.FileItem.Hint.QXPOLV_Val.c_str()), u"file read");
                 ExpectFlags(s.FileItem.Hint, none);
               }})
      .AddRaw({"FileItem scan area and CustomAreas",
               [](S& s, FlagPair flags) {
                 s.FileItem.ScanCriticalAreas.QXPOLV_Val = true;
                 s.FileItem.ScanCustomAreas.QXPOLV_Val = true;
                 s.FileItem.CustomAreas.QXPOLV_Val = Strings({u"C:\\Data"});
                 SetFlags(s.FileItem.CustomAreas, flags);
               },
               [&](FlagPair) {
                 EXPECT_EQ(product.m_fileScanArea, 1u | 8u);
                 EXPECT_EQ(Texts(product.m_customAreas), std::vector<std::u16string>{u"C:\\Data"});
               },
               [&](FlagPair) {
                 // Area 3 reads as system drive only, and bit 8 turns custom areas on; critical
                 // areas and all drives stay off.
                 product.m_fileScanArea = 3 | 8;
                 product.m_customAreas = Strings({u"D:\\Read", u"E:\\Read"});
               },
               [&](const S& s, FlagPair) {
                 EXPECT_TRUE(s.FileItem.OnlySystemDrive.QXPOLV_Val);
                 EXPECT_FALSE(s.FileItem.ScanCriticalAreas.QXPOLV_Val);
                 EXPECT_FALSE(s.FileItem.ScanAllDrives.QXPOLV_Val);
                 EXPECT_TRUE(s.FileItem.ScanCustomAreas.QXPOLV_Val);
                 EXPECT_EQ(Texts(s.FileItem.CustomAreas.QXPOLV_Val),
                           (std::vector<std::u16string>{u"D:\\Read", u"E:\\Read"}));
                 ExpectFlags(s.FileItem.CustomAreas, none);
               }})
      .AddRaw({"RegistryItem.PredefinedKeyPaths",
               [](S& s, FlagPair flags) {
                 s.RegistryItem.PredefinedKeyPaths.QXPOLV_Val = Strings({u"HKLM\\Run"});
                 SetFlags(s.RegistryItem.PredefinedKeyPaths, flags);
               },
               [&](FlagPair) {
                 EXPECT_EQ(Texts(product.m_registryKeyPaths), std::vector<std::u16string>{u"HKLM\\Run"});
                 // A non-empty key path list makes the apply clear the all-keys switch; the last
                 // part of ListsHints shows that empty settings set it to 1.
                 EXPECT_EQ(product.m_allRegistryKeys, 0);
               },
               [&](FlagPair) {
                 product.m_registryKeyPaths = Strings({u"HKCU\\Read", u"HKU\\Read"});
               },
               [&](const S& s, FlagPair) {
                 EXPECT_EQ(Texts(s.RegistryItem.PredefinedKeyPaths.QXPOLV_Val),
                           (std::vector<std::u16string>{u"HKCU\\Read", u"HKU\\Read"}));
                 ExpectFlags(s.RegistryItem.PredefinedKeyPaths, none);
               }})
      .AddRaw({"EventLogItem.Channels",
               [](S& s, FlagPair flags) {
                 s.EventLogItem.Channels.QXPOLV_Val = Strings({u"Security", u"System"});
                 SetFlags(s.EventLogItem.Channels, flags);
               },
               [&](FlagPair) {
                 EXPECT_EQ(Texts(product.m_eventLogChannels), (std::vector<std::u16string>{u"Security", u"System"}));
               },
               [&](FlagPair) { product.m_eventLogChannels = Strings({u"Application"}); },
               [&](const S& s, FlagPair) {
                 EXPECT_EQ(Texts(s.EventLogItem.Channels.QXPOLV_Val), std::vector<std::u16string>{u"Application"});
                 ExpectFlags(s.EventLogItem.Channels, none);
               }})
      .AddRaw({"EventLogItem.DateTime",
               [](S& s, FlagPair flags) {
                 // Seconds since the Unix epoch; the apply writes 1700000000 × 10,000,000 =
                 // 17000000000000000 ticks past the epoch.
                 s.EventLogItem.DateTime.QXPOLV_Val = 1700000000;
                 SetFlags(s.EventLogItem.DateTime, flags);
               },
               [&](FlagPair) {
                 EXPECT_EQ(product.m_eventLogTime,
                           static_cast<uint64_t>(unix_epoch_ticks + INT64_C(17000000000000000)));
               },
               [&](FlagPair) {
                 // 16000000000000000 ticks past the epoch read back as 16000000000000000 /
                 // 10,000,000 = 1600000000 seconds.
                 product.m_eventLogTime = static_cast<uint64_t>(unix_epoch_ticks + INT64_C(16000000000000000));
               },
               [&](const S& s, FlagPair) {
                 EXPECT_EQ(s.EventLogItem.DateTime.QXPOLV_Val, 1600000000u);
                 ExpectFlags(s.EventLogItem.DateTime, none);
               }})
      .AddRaw({"Remediation.Actions",
               [](S& s, FlagPair flags) {
                 s.Remediation.UseActions.QXPOLV_Val = true;
                 // Actions 3 and 4 map to bits 0x2 and 0x8, so the product mask becomes 0xA.
                 for (const uint32_t action : {3u, 4u}) s.Remediation.Actions.QXPOLV_Val.push_back(action);
                 SetFlags(s.Remediation.Actions, flags);
               },
               [&](FlagPair) { EXPECT_EQ(product.m_remediationMask, 0x2u | 0x8u); },
               [&](FlagPair) { product.m_remediationMask = 0x1 | 0x4; },
               [&](const S& s, FlagPair) {
                 std::vector<uint32_t> actions;
                 for (const uint32_t action : s.Remediation.Actions.QXPOLV_Val) actions.push_back(action);
                 EXPECT_EQ(actions, (std::vector<uint32_t>{1, 2}));
                 EXPECT_TRUE(s.Remediation.UseActions.QXPOLV_Val);
                 ExpectFlags(s.Remediation.Actions, none);
               }})
      .AddRaw({"HistoricalScan.ScanningDepth",
               [](S& s, FlagPair flags) {
                 s.HistoricalScan.ScanningDepth.QXPOLV_Val = -3600;
                 SetFlags(s.HistoricalScan.ScanningDepth, flags);
               },
               [&](FlagPair) { EXPECT_EQ(product.m_historyScanningDepth, -3600); },
               [&](FlagPair) { product.m_historyScanningDepth = -86400; },
               [&](const S& s, FlagPair) {
                 EXPECT_EQ(s.HistoricalScan.ScanningDepth.QXPOLV_Val, -86400);
                 ExpectFlags(s.HistoricalScan.ScanningDepth, none);
               }})
      .AddRaw({"AutoGenerated",
               [](S& s, FlagPair flags) {
                 s.AutoGenerated.QXPOLV_Val = true;
                 SetFlags(s.AutoGenerated, flags);
               },
               [&](FlagPair) { EXPECT_EQ(product.m_autoGenerated, 1); }, [&](FlagPair) { product.m_autoGenerated = 1; },
               [&](const S& s, FlagPair) {
                 EXPECT_TRUE(s.AutoGenerated.QXPOLV_Val);
                 ExpectFlags(s.AutoGenerated, none);
               }})
      .AddRaw({"IocData",
               [](S& s, FlagPair flags) {
                 s.IocData.QXPOLV_Val = Bytes({0x50, 0x4B, 0x05, 0x06});
                 SetFlags(s.IocData, flags);
               },
               [&](FlagPair) {
                 // The data is stored under the profile's name, not kept in the product; the
                 // product keeps only the names the store returns.
                 const std::vector<uint8_t>* stored = storage_->stored(u"IocScanTask-7");
                 ASSERT_NE(stored, nullptr);
                 EXPECT_EQ(*stored, (std::vector<uint8_t>{0x50, 0x4B, 0x05, 0x06}));
                 EXPECT_EQ(Texts(product.m_storedIocNames), std::vector<std::u16string>{u"ioc-written.xml"});
               },
               // The data is the store's, not the product's: a read loads what the apply stored.
               [](FlagPair) {},
               [&](const S& s, FlagPair) {
                 EXPECT_EQ(std::vector<uint8_t>(s.IocData.QXPOLV_Val.begin(), s.IocData.QXPOLV_Val.end()),
                           (std::vector<uint8_t>{0x50, 0x4B, 0x05, 0x06}));
                 ExpectFlags(s.IocData, none);
               }});
  // The apply step also requires all four words of the mandatory and locked masks to be 0, so
  // policy flags given in the settings never reach the product.
  table.Check(
      [&](const S& s) {
        Apply(s);
        for (int word = 0; word < 4; ++word) {
          EXPECT_EQ(product.m_mandatoryMask.words[word], 0u);
          EXPECT_EQ(product.m_lockedMask.words[word], 0u);
        }
      },
      [&] { return Read(); });
}

// When the historical scan is on, switches that have history bits are read from those bits and
// their item bits are ignored.
TEST_F(IocScanConverter, HistoryBitsOverrideTheItemSwitchesTheyName) {
  struct Case {
    uint32_t mask;
    bool historical;
    bool process;
    bool file;
    bool historyNetwork;
    bool port;
  };
  // Cases in order: 0x2000 gives file and not process, though 0x1 is set. With no history bit, 0x1
  // | 0x2 reads as plain items with the historical scan off. With 0x800, 0x80 is ignored, so port
  // stays off. 0x10000 alone gives port. 0x4000 gives process while 0x2 is ignored.
  const Case cases[] = {{0x1 | 0x2000, true, false, true, false, false},
                        {0x1 | 0x2, false, true, true, false, false},
                        {0x80 | 0x800, true, false, false, true, false},
                        {0x10000, true, false, false, false, true},
                        {0x800 | 0x4000 | 0x2, true, true, false, true, false}};
  for (const Case& c : cases) {
    Product().m_itemMask = c.mask;
    const ioc::Settings read = Read();
    EXPECT_EQ(read.HistoricalScan.UseHistoricalScan.QXPOLV_Val, c.historical) << std::hex << c.mask;
    EXPECT_EQ(read.UseProcessItem.QXPOLV_Val, c.process) << std::hex << c.mask;
    EXPECT_EQ(read.UseFileItem.QXPOLV_Val, c.file) << std::hex << c.mask;
    EXPECT_EQ(read.UseHistoryNetworkItem.QXPOLV_Val, c.historyNetwork) << std::hex << c.mask;
    EXPECT_EQ(read.UsePortItem.QXPOLV_Val, c.port) << std::hex << c.mask;
  }
}

// Route has no history bit, so 0x20000 is written whether or not the historical scan is on.
TEST_F(IocScanConverter, PortAndUrlHistoryWriteHistoryBitsOnlyWithHistoricalScan) {
  ioc::Settings settings;
  settings.UsePortItem.QXPOLV_Val = true;
  settings.UseUrlHistoryItem.QXPOLV_Val = true;
  settings.UseRouteItem.QXPOLV_Val = true;
  settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val = true;
  settings.HistoricalScan.ScanningDepth.QXPOLV_Val = -3600;
  Apply(settings);
  // With the historical scan, port and URL history write only their history bits 0x10000 and
  // 0x40000, not 0x80 and 0x1000.
  EXPECT_EQ(Product().m_itemMask, 0x10000u | 0x40000u | 0x20000u);
  EXPECT_EQ(Product().m_historyScanningDepth, -3600);

  // The same settings with the historical scan off fall back to the item bits. The read then shows
  // the switches on with the historical scan off, since no history bit is present.
  settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val = false;
  Apply(settings);
  EXPECT_EQ(Product().m_itemMask, 0x80u | 0x1000u | 0x20000u);
  const ioc::Settings read = Read();
  EXPECT_TRUE(read.UsePortItem.QXPOLV_Val);
  EXPECT_TRUE(read.UseUrlHistoryItem.QXPOLV_Val);
  EXPECT_FALSE(read.HistoricalScan.UseHistoricalScan.QXPOLV_Val);
}

TEST_F(IocScanConverter, RemediationActionsReadInTheMapsOrderAndWriteTheirBits) {
  // Bits 0x10 and 0x20 map to no action, so only the four low bits come back as actions.
  Product().m_remediationMask = 0xF | 0x30;
  ioc::Settings read = Read();
  std::vector<uint32_t> actions;
  for (const uint32_t action : read.Remediation.Actions.QXPOLV_Val) actions.push_back(action);
  // Actions come out in bit order: 0x1 is 1, 0x2 is 3, 0x4 is 2 and 0x8 is 4.
  EXPECT_EQ(actions, (std::vector<uint32_t>{1, 3, 2, 4}));
  EXPECT_TRUE(read.Remediation.UseActions.QXPOLV_Val);

  // An empty mask reads as UseActions off with no actions.
  Product().m_remediationMask = 0;
  read = Read();
  EXPECT_FALSE(read.Remediation.UseActions.QXPOLV_Val);
  EXPECT_TRUE(read.Remediation.Actions.QXPOLV_Val.empty());

  ioc::Settings settings;
  settings.Remediation.UseActions.QXPOLV_Val = true;
  // The duplicate 4 sets its bit 0x8 once and the unknown 9 sets nothing.
  for (const uint32_t action : {4u, 4u, 9u}) settings.Remediation.Actions.QXPOLV_Val.push_back(action);
  Apply(settings);
  EXPECT_EQ(Product().m_remediationMask, 0x8u);
  // With UseActions off the listed actions are ignored and the mask is cleared.
  settings.Remediation.UseActions.QXPOLV_Val = false;
  Apply(settings);
  EXPECT_EQ(Product().m_remediationMask, 0u);
}

TEST_F(IocScanConverter, TheFirstChosenScanAreaWinsAndCustomAreasAddBitThree) {
  struct Case {
    bool systemDrive;
    bool critical;
    bool allDrives;
    bool custom;
    uint32_t area;
  };
  // System drive (3) beats all drives (2), critical (1) beats all drives, and custom adds 8. So
  // system drive with custom gives 11, and nothing chosen gives 0.
  const Case cases[] = {{true, false, true, false, 3}, {true, false, true, true, 11}, {false, true, true, false, 1},
                        {false, false, true, false, 2}, {false, false, false, true, 8}, {false, false, false, false, 0}};
  for (const Case& c : cases) {
    ioc::Settings settings;
    settings.FileItem.OnlySystemDrive.QXPOLV_Val = c.systemDrive;
    settings.FileItem.ScanCriticalAreas.QXPOLV_Val = c.critical;
    settings.FileItem.ScanAllDrives.QXPOLV_Val = c.allDrives;
    settings.FileItem.ScanCustomAreas.QXPOLV_Val = c.custom;
    settings.FileItem.CustomAreas.QXPOLV_Val = Strings({u"C:\\Data"});
    // Set to 1 before each apply so the check below shows the apply overwrites it; each case
    // expects the same value afterwards.
    Product().m_value192 = 1;
    Apply(settings);
    EXPECT_EQ(Product().m_fileScanArea, c.area);
    // The custom area list is written only when ScanCustomAreas is on.
    EXPECT_EQ(Product().m_customAreas.size(), c.custom ? 1u : 0u);
    EXPECT_EQ(Product().m_value192, 209715200u);

    const ioc::Settings read = Read();
    // The read picks one area switch from the low three bits; bit 8 is read only as the custom
    // switch.
    EXPECT_EQ(read.FileItem.OnlySystemDrive.QXPOLV_Val, (c.area & 7) == 3);
    EXPECT_EQ(read.FileItem.ScanCriticalAreas.QXPOLV_Val, (c.area & 7) == 1);
    EXPECT_EQ(read.FileItem.ScanAllDrives.QXPOLV_Val, (c.area & 7) == 2);
    EXPECT_EQ(read.FileItem.ScanCustomAreas.QXPOLV_Val, c.custom);
  }
}

TEST_F(IocScanConverter, EventLogTimesOutsideTheRangeWriteTheEpochWithoutFlags) {
  struct Case {
    uint64_t dateTime;
    bool useDateTime;
    uint64_t ticks;
    uint32_t flags;
  };
  // 0 is the epoch itself and stays flagged. 1700000000 gives epoch plus 17000000000000000 ticks.
  // 2^40 seconds is out of range, so the apply writes the epoch and clears the UseDateTime flag
  // even though it was asked for.
  const Case cases[] = {{0, true, unix_epoch_ticks, 1},
                        {1700000000, true, unix_epoch_ticks + INT64_C(17000000000000000), 1},
                        {uint64_t{1} << 40, true, unix_epoch_ticks, 0}};
  for (const Case& c : cases) {
    ioc::Settings settings;
    settings.EventLogItem.UseDateTime.QXPOLV_Val = c.useDateTime;
    settings.EventLogItem.DateTime.QXPOLV_Val = c.dateTime;
    settings.EventLogItem.Channels.QXPOLV_Val = Strings({u"Security", u"System"});
    Apply(settings);
    EXPECT_EQ(Product().m_eventLogTime, c.ticks);
    EXPECT_EQ(Product().m_eventLogFlags, c.flags);
    const ioc::Settings read = Read();
    // With the flag cleared the read gives 0, not the epoch's seconds; with it set the given
    // seconds come back.
    EXPECT_EQ(read.EventLogItem.DateTime.QXPOLV_Val, c.flags != 0 ? c.dateTime : 0);
    // The channels survive even when the time was out of range.
    EXPECT_EQ(Texts(read.EventLogItem.Channels.QXPOLV_Val), (std::vector<std::u16string>{u"Security", u"System"}));
  }
}

TEST_F(IocScanConverter, ListsHintsAndSwitchesRoundTripWithoutPolicyFlags) {
  // Non-zero policy masks in all four words; the apply must keep them as they are.
  for (int word = 0; word < 4; ++word) {
    Product().m_mandatoryMask.words[word] = 0x12345678;
    Product().m_lockedMask.words[word] = 0x9ABCDEF0;
  }
  ioc::Settings settings;
  // The value plus two policy flags; the flags are dropped on the way in and read back as false.
  settings.UseRegistryItem = {true, true, true};
  settings.ProcessItem.Sections = {true, true, true};
  settings.ProcessItem.Exports.QXPOLV_Val = true;
  settings.ProcessItem.UseHint.QXPOLV_Val = true;
  settings.ProcessItem.Hint.QXPOLV_Val = u"svchost";
  settings.FileItem.Versions.QXPOLV_Val = true;
  settings.FileItem.UseExcludes.QXPOLV_Val = true;
  settings.FileItem.Excludes.QXPOLV_Val = Strings({u"*.tmp"});
  settings.FileItem.UseHint.QXPOLV_Val = false;
  settings.FileItem.Hint.QXPOLV_Val = u"dropped";
  settings.RegistryItem.PredefinedKeyPaths.QXPOLV_Val = Strings({u"HKLM\\Run"});
  settings.AutoGenerated = {true, true, false};
  Apply(settings);
  // Sections 0x1 and Exports 0x8 give 0x9.
  EXPECT_EQ(Product().m_processFlags, 0x9u);
  EXPECT_EQ(Product().m_fileFlags, 0x40u);
  // The hint is dropped because UseHint is off, and the read then reports UseHint off.
  EXPECT_TRUE(Product().m_fileHint.empty());
  EXPECT_EQ(Product().m_allRegistryKeys, 0);
  EXPECT_EQ(Product().m_mandatoryMask.words[0], 0x12345678u);
  EXPECT_EQ(Product().m_lockedMask.words[3], 0x9ABCDEF0u);

  const ioc::Settings read = Read();
  EXPECT_TRUE(read.UseRegistryItem.QXPOLV_Val);
  ExpectFlags(read.UseRegistryItem, {false, false});
  ExpectFlags(read.ProcessItem.Sections, {false, false});
  ExpectFlags(read.AutoGenerated, {false, false});
  EXPECT_TRUE(read.ProcessItem.UseHint.QXPOLV_Val);
  EXPECT_EQ(std::u16string(read.ProcessItem.Hint.QXPOLV_Val.c_str()), u"svchost");
  EXPECT_TRUE(read.FileItem.UseExcludes.QXPOLV_Val);
  EXPECT_FALSE(read.FileItem.UseHint.QXPOLV_Val);
  EXPECT_EQ(Texts(read.RegistryItem.PredefinedKeyPaths.QXPOLV_Val), std::vector<std::u16string>{u"HKLM\\Run"});
  EXPECT_TRUE(read.AutoGenerated.QXPOLV_Val);

  // Default settings carry no key paths, hints or excludes. The apply clears those lists and sets
  // the all-keys switch to 1.
  Apply(ioc::Settings());
  EXPECT_EQ(Product().m_allRegistryKeys, 1);
  EXPECT_TRUE(Product().m_fileExcludes.empty());
  EXPECT_TRUE(Product().m_processHint.empty());
}

TEST_F(IocScanConverter, TheIocFilesGoToTheStoreUnderTheTasksNameAndComeBack) {
  storage_->answer_names({u"ioc-1.xml", u"ioc-2.xml"});
  ioc::Settings settings;
  settings.IocData.QXPOLV_Val = Bytes({0x50, 0x4B, 0x03, 0x04});
  Apply(settings);
  // The files are stored under the profile name, and the names the store answers are kept in the
  // product in its order.
  const std::vector<uint8_t>* stored = storage_->stored(u"IocScanTask-7");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, (std::vector<uint8_t>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_EQ(Texts(Product().m_storedIocNames), (std::vector<std::u16string>{u"ioc-1.xml", u"ioc-2.xml"}));

  const ioc::Settings read = Read();
  // The read loads the files back from the store rather than from the product.
  EXPECT_EQ(std::vector<uint8_t>(read.IocData.QXPOLV_Val.begin(), read.IocData.QXPOLV_Val.end()), *stored);

  // Storage that is not the product's own reaches no store.
  store_.legacy = false;
  // Snapshot of the store's calls, so the comparison below shows the apply and the read made none
  // while the storage is not the product's own.
  const std::vector<std::string> calls = storage_->calls();
  Apply(settings);
  EXPECT_TRUE(Product().m_storedIocNames.empty());
  EXPECT_TRUE(Read().IocData.QXPOLV_Val.empty());
  EXPECT_EQ(storage_->calls(), calls);
}

TEST_F(IocScanConverter, AStoreThatFailsFailsTheApplyAndKeepsTheOldNames) {
  storage_->answer_names({u"old.xml"});
  ioc::Settings settings;
  settings.IocData.QXPOLV_Val = Bytes({1, 2, 3});
  // A first apply that succeeds leaves old.xml as the stored names for the failures below to keep.
  Apply(settings);

  settings.UseFileItem.QXPOLV_Val = true;
  // From here the store answers every call with this failure result.
  storage_->answer(qor::make_result(0x80000041));
  // The failure carries the converter's source and place, and the store's own result.
  const Outcome failed = RunOperation([&] { Apply(settings); });
  EXPECT_EQ(failed.file, ConvertersFile("ioc_scan_settings_converter"));
  EXPECT_EQ(failed.line, 262);
  EXPECT_EQ(failed.result, qor::make_result(0x80000041));
  EXPECT_EQ(Texts(Product().m_storedIocNames), std::vector<std::u16string>{u"old.xml"});
  // The item mask stays 0 though UseFileItem is set: nothing from the failed apply reaches the
  // product.
  EXPECT_EQ(Product().m_itemMask, 0u);

  // A store the host does not give fails with the look-up's result.
  host_.locator->fail(IIocDataStorage::iid, qor::make_result(0x80000042));
  EXPECT_EQ(LookUpFailure(settings), qor::make_result(0x80000042));
  // With no registration at all, the look-up fails with its own result.
  host_.locator->remove(IIocDataStorage::iid);
  EXPECT_EQ(LookUpFailure(settings), qor::make_result(0x8000004C));
  // Neither look-up failure changes the names kept from the first apply.
  EXPECT_EQ(Texts(Product().m_storedIocNames), std::vector<std::u16string>{u"old.xml"});
}

TEST_F(IocScanConverter, AHostWithoutTheStoreReadsNoIocDataAndKeepsNoNamesForNone) {
  storage_->answer_names({u"old.xml"});
  Apply(ioc::Settings());
  // With no store registered and no IOC data in the settings, the apply succeeds and clears the
  // stored names.
  host_.locator->remove(IIocDataStorage::iid);
  Apply(ioc::Settings());
  EXPECT_TRUE(Product().m_storedIocNames.empty());
  EXPECT_TRUE(Read().IocData.QXPOLV_Val.empty());
}

TEST_F(IocScanConverter, ALoadThatFailsIsTracedAndReadsAsNoIocData) {
  ioc::Settings settings;
  settings.IocData.QXPOLV_Val = Bytes({7});
  Apply(settings);
  // Only the load fails; the rest of the read must still come from the product.
  storage_->answer(qor::make_result(0x8000004C));
  Product().m_itemMask = 0x2;
  const ioc::Settings read = Read();
  EXPECT_TRUE(read.IocData.QXPOLV_Val.empty());
  EXPECT_TRUE(read.UseFileItem.QXPOLV_Val);
  // The failed load is traced, and the newest trace at that level names the loading method.
  const std::vector<std::string> traces = host_.tracer->texts(300);
  ASSERT_FALSE(traces.empty());
  EXPECT_NE(traces.back().find("dremo_settings_compatibility::orvo::IocScanSettingsConverter::LoadIocData"),
            std::string::npos);
}

// Memory that runs out while the IOC files load, or a store that answers so, fails the read:
// an empty blob read with success would be applied over the stored files.
TEST_F(IocScanConverter, LackOfMemoryFailsTheReadInsteadOfReadingNoIocData) {
  // Kept apart from the settings' blob so the check compares against a plain vector.
  const std::vector<uint8_t> files = {0x50, 0x4B, 0x05, 0x06, 0x00, 0x01};
  ioc::Settings settings;
  settings.IocData.QXPOLV_Val = Bytes({0x50, 0x4B, 0x05, 0x06, 0x00, 0x01});
  Apply(settings);
  std::vector<uint8_t> read;
  // Each allocation during the read is made to fail in turn. The first lambda resets the result
  // before each run, and the last requires any result to be the full stored files, never a shorter
  // blob.
  ForEachAllocationFailure(
      host_.allocator.get(), [&] { read.clear(); },
      [&] {
        const ioc::Settings answered = Read();
        read.assign(answered.IocData.QXPOLV_Val.begin(), answered.IocData.QXPOLV_Val.end());
      },
      [] {}, [&] { EXPECT_EQ(read, files); });

  // A store that itself answers out of memory also fails the read, as std::bad_alloc, instead of
  // giving empty IOC data.
  storage_->answer(qor::results::out_of_memory);
  EXPECT_THROW(Read(), std::bad_alloc);
}

TEST_F(IocScanConverter, TheHeadersUniqueIdIsUtf8AndWithoutAHeaderTheIdStays) {
  access_.header.emplace();
  // A UTF-8 id with two- and three-byte characters; the product holds it as UTF-16.
  access_.header->uniqueId = "id-\xC3\xA9-\xE2\x82\xAC";
  Apply(ioc::Settings());
  EXPECT_EQ(std::u16string(Product().m_taskUniqueId.c_str()), u"id-\u00e9-\u20ac");

  // With no header the apply leaves the earlier id in place.
  access_.header.reset();
  Apply(ioc::Settings());
  EXPECT_EQ(std::u16string(Product().m_taskUniqueId.c_str()), u"id-\u00e9-\u20ac");

  access_.header.emplace();
  // A byte that is not valid UTF-8 makes the conversion throw std::bad_cast out of the apply.
  access_.header->uniqueId = "id-\xFF";
  EXPECT_THROW(Apply(ioc::Settings()), std::bad_cast);
}

TEST_F(IocScanConverter, MissingStructuresAndAMissingTaskContextFailAtTheirLines) {
  // Without a task context the apply fails its check while the right structure is still in place.
  access_.withContext = false;
  ExpectCheckFailure([&] { Apply(ioc::Settings()); }, ConvertersFile("ioc_scan_settings_converter").c_str(), 395);
  // Swapping in another structure type makes the read and the apply each fail their own structure
  // check.
  store_.profiles[profile_name].m_settings.m_settingsObject.reset();
  ASSERT_EQ(store_.profiles[profile_name].m_settings.m_settingsObject.create(cStruct358C78C4::ser_id), 0);
  ExpectCheckFailure([&] { Read(); }, ConvertersFile("ioc_scan_settings_converter").c_str(), 347);
  ExpectCheckFailure([&] { Apply(ioc::Settings()); }, ConvertersFile("ioc_scan_settings_converter").c_str(), 392);
}

TEST_F(IocScanConverter, TheDispatchAndTheTaskRoutesGiveTheStructureBackWithTheIocData) {
  ioc::Settings settings;
  settings.UseProcessItem.QXPOLV_Val = true;
  settings.UseFileItem.QXPOLV_Val = true;
  settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val = true;
  settings.HistoricalScan.ScanningDepth.QXPOLV_Val = -86400;
  settings.FileItem.Hashes.QXPOLV_Val = true;
  settings.FileItem.ScanCriticalAreas.QXPOLV_Val = true;
  settings.EventLogItem.DateTime.QXPOLV_Val = 1600000000;
  settings.IocData.QXPOLV_Val = Bytes({9, 8, 7});
  settings.Remediation.UseActions.QXPOLV_Val = true;
  settings.Remediation.Actions.QXPOLV_Val.push_back(3);
  // The settings wrapped under their type id. The dispatch route must give the same structure back
  // with its IOC data.
  const qor::any_struct_t applied = Holding(settings_id, settings);
  ExpectDispatchRoundTrip(applied, {2, 3}, access_);

  // After NameProfile the data is stored under the plain profile name, which the last check looks
  // up.
  NameProfile(profile_name, "iocscan");
  // The task route goes through a real settings manager, which applies the task envelope and then
  // reads the task back.
  dsc::SettingsManager manager = RealManager(3);
  qor::any_struct_t envelope = Hold(schema::ser_id_v<dsc::Task::Settings>);
  dsc::Task::Settings& task = *static_cast<dsc::Task::Settings*>(envelope.object());
  task.header.name = profile_name;
  task.header.type = "iocscan";
  task.settings = applied;
  manager.ApplyTaskSettings(envelope, access_);
  const dsc::ProfileInfo profile(qor::string8_t(profile_name), qor::string8_t("iocscan"), true, false);
  const qor::any_struct_t read = manager.GetTaskSettings(settings_id, access_, profile,
                                                         [](const cTmProfileInfo&) { return qor::string16_t(u"Task"); });
  // Comparing as JSON checks every field of the read-back settings against what was applied, IOC
  // data included.
  EXPECT_EQ(Json(static_cast<const dsc::Task::Settings*>(read.object())->settings), Json(applied));
  ASSERT_NE(storage_->stored(u"IocScanTask"), nullptr);
}

}  // namespace
