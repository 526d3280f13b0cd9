/*
 * Checks the structure catalogue reached through the current RootObject. It covers the set of
 * descriptor ids and creating, copying and destroying each class through the root's primary
 * interface. It also covers descriptor lookup, field layouts matched against real member offsets,
 * the well-formedness of every descriptor, failure on unknown ids and on out-of-memory, and the
 * descriptor's type operations. A few class defaults and event handlers are checked too.
 */
#include <cstring>
#include <set>

#include "qor/tollen/product_fields.h"
#include "tollen_fixture.h"

namespace {

using Catalogue = TollenTest;

// Looks up the current root on each call.
tollen::Root* Root() { return tollenhost::RootObject::current()->root(); }

TEST_F(Catalogue, HoldsTheClassesOfTheProfileApplicationControlAndScanRecords) {
  std::set<uint32_t> ids;
  // Comparing sets ignores the descriptors' order, so only an added or missing id fails the check.
  for (const qor::StructDescriptor* d : tollen::CatalogueDescriptors()) ids.insert(d->serId);
  const std::set<uint32_t> expected = {0x600,      0x200,      0xA000,     0xA100,     0xA200,
                                       0x160C00,   0x160D00,   0x160E00,   0x161000,   0x160600,
                                       0x160A00,   0x160B00,   0xE2B80200, 0x161400,   0x161700,
                                       0x161900,   0x161800,   0x161A00,   0x6444D279, 0xA64702DD,
                                       0x2AE907F1, 0x1692BB12, 0xA94977BF, 0xB1BB0740, 0x534989C0,
                                       0x4A029374, 0x9E734893, 0x13B0A12A, 0x147F4AB2,
                                       // The group update task's structures.
                                       0x3044E9DE, 0x517F70A1, 0x6A9DB19A, 0x368CE444, 0xDD2121C6,
                                       0x35112EFB,
                                       // The scan settings.
                                       0xF5100,    0xF5300,    0xF1A00,    0xF1100,    0xF2700,
                                       0xF1E00,    0xBF7E5000, 0xBF7F5000, 0x9A8F8E1D, 0xDC07C226,
                                       // The application control's settings.
                                       0x0863C2A0,
                                       // The proxy settings with their secrets.
                                       0x22BC00,
                                       // Disk encryption, BitLocker protection, wipe and keyboard authorization.
                                       0x9FFF5000, 0xBC3C1F8A, 0x7F3AD634, 0x638D06AE, 0x98BE4905,
                                       0x53BD58D1, 0x87FC0B4D, 0x1FABA629, 0xC1368A56, 0xD113473D,
                                       0x970E41CB, 0xA2E921F8, 0x65186738,
                                       // The detection-and-response connectors, telemetry, MDR and EDR.
                                       0xBA7434D6, 0x622CD07D, 0xAB3DBA20, 0x4DE6AB0E, 0x50B38B4B,
                                       0xC45C3503, 0x9B9950AB, 0xF8E2B0AD, 0xDBDA8353, 0x3FCB7DDB,
                                       0xF0A858A9, 0x7709CCAB, 0xAFFFF8D6, 0x4804B63F, 0xD81F3C38,
                                       0xC4E07281, 0xB0A59483, 0x817065F4, 0x62738495, 0x0C071A84,
                                       0xFEB1E86A, 0xDC96E000, 0xB97CF5BA, 0xC1CB5DD2,
                                       // The product settings, their nested records and the
                                       // cloud reputation network's info provider.
                                       0x220100, 0x22C900, 0x228D00, 0x228E00, 0x6F06D399, 0xB6243EEE,
                                       0xBBAB61B9, 0x0D1D3ABE, 0x6AB5CAAA, 0x22B900, 0x22B500, 0x229200,
                                       0x8A8CF06F, 0x680B6B8, 0x22C800, 0x22CA00, 0x22CB00, 0x0B044EB1,
                                       0x76DA4358,
                                       // The anti-virus and trusted-applications lists.
                                       0xF0F00, 0xF1D00, 0x97B664A9, 0xF5000, 0x2226EC51, 0x8000,
                                       0xBF8B5000, 0x63DF62D8,
                                       // The integrity monitor's rules, scopes and settings.
                                       0x4094E312, 0x40356899, 0x8E59E8B2, 0x2FD263B2, 0xD2C17777,
                                       0xD08AF81A, 0x36323056, 0x4AB2C3E6, 0x7CB91FA3, 0x2FCBF43E,
                                       0xF11493,
                                       // Behaviour detection, exploit prevention, prevention task and
                                       // traffic monitor settings.
                                       0x165E7685, 0x20B403A2, 0x7CFF3122, 0xF85F4BD5, 0xE81A0780,
                                       0x9C4C0000, 0x9C4C0200, 0x9C4C5000,
                                       // The firewall, network isolation and network threat protection.
                                       0xF7C76FBF, 0x6580EE32, 0x08ECC837, 0xBF8D1E00, 0xBF8D2400,
                                       0xBF8D2300, 0xBF8D1F00, 0x561173ED, 0x9DB96E58, 0xC4C693E7,
                                       0xEE4F5000, 0xCC892D3C, 0x8B37BC0F, 0xBCB40D3E, 0x6AAAEA4E,
                                       // Device control and its inventory task.
                                       0x3FD97F54, 0x809E94BD, 0xF1F128E0, 0xFC83D9C4, 0xCCC72648,
                                       0x9662F7AA, 0x2108A0DF, 0xB0B54652, 0xACEC4912, 0x3C00B7DF,
                                       0x2ABC0281, 0x5A262F1C, 0xBC34683C, 0xE0E445D0, 0x9A5F2C41,
                                       0x86575760,
                                       // The update sources, the rollback and the server binding tasks.
                                       0x3C8A8EAD, 0x173B4BA1, 0x581DEA24,
                                       // Notification settings, log inspector, Sigma event monitoring.
                                       0x22D200, 0x22D300, 0x22D400, 0x22D000, 0x22CF00, 0x22CE00,
                                       0x22CD00, 0x22CC00, 0x22D500, 0x22D600, 0x22D100,
                                       0x9FBAA7F5, 0x3D3C0D43, 0x2701644F, 0x26E40CA1, 0x4FD44137,
                                       0x09197089, 0xF8810D77, 0x17B85906, 0x241FE6AC, 0x4C0FDDC1,
                                       // Task statistics with their records.
                                       0x7A5C0000, 0xBF7E6000, 0xBF7F6000, 0x145A59A6, 0xCF2623A5,
                                       0xB8541968, 0x9FFF6000, 0x7A5C0001, 0x06627AD8, 0xA1BD6000,
                                       0x7A5C0002, 0x321922B3, 0x71F51969, 0xAC587BCA, 0xC7752E57,
                                       0xE9D2F812, 0xDD9E9776, 0x7CBF4770, 0xAFAA85A7, 0x0BB46000,
                                       0xB47900FF, 0xA52837BC, 0xB4DEB355, 0xC3B5077F, 0xBF8D1600,
                                       0xBF8D1500, 0xBF8D2200, 0x6A18B9C0, 0x8D64DCBA, 0xEC68653B,
                                       0xBA7B3E4E, 0x07CB32A8,
                                       // The trusted zone's records and the detection-and-response
                                       // exclusions.
                                       0x772C8F34, 0x7B43F7E3, 0x37C220AA, 0x0C9E0E73, 0x20F75F74,
                                       0x15154C0B, 0x253EF993, 0x4746F7DF, 0xEF8A8645, 0x1559BCB2,
                                       0x1FE0D3B3, 0xC7C0C93A, 0x085E7BC4, 0x5E4143E7, 0x9B718061,
                                       0x922E7FB9, 0x182500EC, 0x827D9236, 0xDE53BEC0, 0x6F8DEC0D,
                                       0xAECC7908, 0x66FC59D0, 0x83B9EEDF, 0x4F19EAE2,
                                       // PLC investigation and check, performance analysis.
                                       0x9A00614C, 0x77E2E7D8, 0xA81AD9BD, 0x124C1DD1, 0x15EF82DA,
                                       0x03A4D032, 0x9A781CA9, 0x56031F35, 0x12153459,
                                       // The response tasks and the IOC scan task.
                                       0x820CC896, 0x9684DF76, 0xFB392AAD, 0x358C78C4, 0x336FEC77,
                                       // The installation-change task.
                                       0x9EB094B6, 0xB4F949A7,
                                       // The inventory scan task.
                                       0xA4659C2A, 0xFFA120F6, 0x526E23EB, 0xF0700,
                                       // The OVAL scan task.
                                       0xF2951EBF};
  EXPECT_EQ(ids, expected);
}

TEST_F(Catalogue, EveryClassIsCreatedCopiedAndDestroyedThroughTheRoot) {
  tollen::Root* root = Root();
  for (const qor::StructDescriptor* descriptor : tollen::CatalogueDescriptors()) {
    SCOPED_TRACE(descriptor->name);
    cSerStruct* created = nullptr;
    // Each created structure must report the descriptor's id and size and a header of 1, and must
    // answer IsBasedOn for its own id and for 0xFFFFFFFF.
    ASSERT_EQ(root->primary->CreateStructure(root, descriptor->serId, &created), 0);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetSerId(), descriptor->serId);
    EXPECT_EQ(created->GetSize(), descriptor->size);
    EXPECT_EQ(created->m_header, 1u);
    EXPECT_TRUE(created->IsBasedOn(descriptor->serId));
    EXPECT_TRUE(created->IsBasedOn(0xFFFFFFFF));

    cSerStruct* copy = nullptr;
    // The first copy into a null pointer makes a new structure distinct from the source.
    ASSERT_EQ(root->primary->CopyStructure(root, &copy, created), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, created);
    EXPECT_EQ(copy->GetSerId(), descriptor->serId);
    // Copying onto a structure of the same id assigns in place.
    cSerStruct* const kept = copy;
    ASSERT_EQ(root->primary->CopyStructure(root, &copy, created), 0);
    EXPECT_EQ(copy, kept);

    // Both structures are released through the root, each returning 0.
    EXPECT_EQ(root->primary->DestroyStructure(root, copy), 0);
    EXPECT_EQ(root->primary->DestroyStructure(root, created), 0);
  }
}

TEST_F(Catalogue, RootHandsOutTheDescriptorOfEachClass) {
  tollen::Root* root = Root();
  for (const qor::StructDescriptor* descriptor : tollen::CatalogueDescriptors()) {
    const qor::StructDescriptor* found = nullptr;
    EXPECT_EQ(root->primary->GetDescriptor(root, &found, descriptor->serId), 0);
    EXPECT_EQ(found, descriptor);
  }
  // found starts non-null, so the check below proves that a failed lookup resets it to null.
  const qor::StructDescriptor placeholder{};
  const qor::StructDescriptor* found = &placeholder;
  EXPECT_LT(root->primary->GetDescriptor(root, &found, 0x7E570001), 0);
  EXPECT_EQ(found, nullptr);
}

// Offsets, sizes and kinds of the descriptors agree with the classes they describe.
TEST_F(Catalogue, DescriptorsDescribeTheirClasses) {
  const qor::StructDescriptor* d = nullptr;
  tollen::Root* root = Root();

  // The first field of cTmProfileSettings is an unnamed base entry whose nested descriptor has the
  // size of cPolicyBitsStruct and points at the type registered under the same code.
  ASSERT_EQ(root->primary->GetDescriptor(root, &d, cTmProfileSettings::ser_id), 0);
  EXPECT_STREQ(d->name, "cTmProfileSettings");
  EXPECT_EQ(d->size, sizeof(cTmProfileSettings));
  const qor::FieldDescriptor* f = d->fields;
  EXPECT_EQ(f[0].code, 0x600u);
  EXPECT_EQ(f[0].name, nullptr);
  EXPECT_EQ(f[0].flags, 0x20040080u);
  EXPECT_EQ(f[0].nested()->size, sizeof(cPolicyBitsStruct));
  EXPECT_EQ(*f[0].nested()->slot, tollenhost::RootObject::current()->types().find(0x600));

  const cTmProfileSettings sample;
  // Offsets come from a real instance, so the descriptor must agree with the compiler's actual
  // layout.
  const auto offset_of = [&](const void* member) {
    return static_cast<uint32_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&sample));
  };
  struct Row {
    const char* name;
    uint32_t code;
    uint32_t flags;
    uint32_t offset;
  };
  const Row rows[] = {
      {"requestMask", 0x12, 0, offset_of(&sample.m_requestMask)},
      {"enabled", 0x12, 0, offset_of(&sample.m_enabled)},
      {"level", 0x12, 0x1000, offset_of(&sample.m_level)},
      {"word52", 0x12, 0, offset_of(&sample.m_word52)},
      {"word56", 0x12, 0, offset_of(&sample.m_word56)},
      {"settingsObject", 0xFFFFFFFF, 0x14000, offset_of(&sample.m_settingsObject)},
      {"schedule", 0xE2B80200, 0x20010080, offset_of(&sample.m_schedule)},
      {"runAs", 0x161400, 0x20010080, offset_of(&sample.m_runAs)},
      {"struct161700", 0x161700, 0x20010080, offset_of(&sample.m_struct161700)},
      {"struct161900", 0x161900, 0x20010080, offset_of(&sample.m_struct161900)},
      {"frameworkSchedule", 0x6444D279, 0x20010080, offset_of(&sample.m_frameworkSchedule)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    // Named fields follow the base entry, so row i is field i + 1.
    const qor::FieldDescriptor& row = f[i + 1];
    EXPECT_STREQ(row.name, rows[i].name);
    EXPECT_EQ(row.code, rows[i].code);
    EXPECT_EQ(row.flags, rows[i].flags);
    EXPECT_EQ(row.offset, rows[i].offset);
  }
  // The field list ends with an entry of code 0 and all-ones flags.
  EXPECT_EQ(f[std::size(rows) + 1].code, 0u);
  EXPECT_EQ(f[std::size(rows) + 1].flags, 0xFFFFFFFFu);
  // f[7] is the schedule row (base plus six). Its own size is 0, and its nested descriptor gives
  // the size of cStruct E2B80200.
  EXPECT_EQ(f[7].size, 0u);
  EXPECT_EQ(f[7].nested()->size, sizeof(cStructE2B80200));

  ASSERT_EQ(root->primary->GetDescriptor(root, &d, cPolicyBitsStruct::ser_id), 0);
  // Every field of the policy bits structure, up to the code-0 terminator, must be an unnumbered
  // policy-bits field of the size of tq::PolicyBits.
  for (f = d->fields; f->code != 0; ++f) {
    EXPECT_EQ(f->code, tollen::type_codes::policy_bits);
    EXPECT_EQ(f->flags, tollen::field_flags::unnumbered);
    EXPECT_EQ(f->size, sizeof(tq::PolicyBits));
  }
}

TEST_F(Catalogue, EveryDescriptorIsWellFormed) {
  for (const qor::StructDescriptor* descriptor : tollen::CatalogueDescriptors()) {
    SCOPED_TRACE(descriptor->name);
    uint32_t previous_end = 0;
    // The base entry must come first and sets the starting end to its nested size. Each later
    // field must start at or after the previous end, using the nested size when flags are
    // 0x20010080. For example, a base of 8 and a 4-byte field at 8 give an end of 12, and that end
    // must not pass the descriptor's size.
    for (const qor::FieldDescriptor* f = descriptor->fields; f->code != 0; ++f) {
      if (f->flags == 0x20040080u) {
        EXPECT_EQ(f, descriptor->fields) << "the base entry comes first";
        previous_end = f->nested()->size;
        EXPECT_EQ((*f->nested()->slot)->size, f->nested()->size);
        continue;
      }
      EXPECT_NE(f->name, nullptr);
      EXPECT_GE(f->offset, previous_end);
      const uint32_t size = f->flags == 0x20010080u ? f->nested()->size : f->size;
      if (f->flags == 0x20010080u) {
        EXPECT_EQ((*f->nested()->slot)->size, size);
      }
      previous_end = f->offset + size;
    }
    EXPECT_LE(previous_end, descriptor->size);
  }
}

TEST_F(Catalogue, CreatingAnUnknownIdOrWithoutMemoryFails) {
  tollen::Root* root = Root();
  cSerStruct* held = nullptr;
  // A valid structure is held first, so the two failing creates can be shown to leave the pointer
  // untouched.
  ASSERT_EQ(root->primary->CreateStructure(root, cStruct161800::ser_id, &held), 0);
  cSerStruct* const before = held;
  EXPECT_LT(root->primary->CreateStructure(root, 0x12345678, &held), 0);
  // Makes the next allocation fail, so the create returns out_of_memory and held still equals
  // before.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(root->primary->CreateStructure(root, cStruct161A00::ser_id, &held), qor::results::out_of_memory);
  EXPECT_EQ(held, before);
  // A new structure replaces the one held.
  ASSERT_EQ(root->primary->CreateStructure(root, cStruct161A00::ser_id, &held), 0);
  EXPECT_EQ(held->GetSerId(), cStruct161A00::ser_id);
  EXPECT_EQ(root->primary->DestroyStructure(root, held), 0);
  // Destroying a null structure also returns 0.
  EXPECT_EQ(root->primary->DestroyStructure(root, nullptr), 0);
}

TEST_F(Catalogue, TypeOperationsOfTheDescriptorBuildCopyAndMove) {
  const qor::StructDescriptor* d = tollenhost::RootObject::current()->types().find(cStruct161800::ser_id);
  ASSERT_NE(d, nullptr);
  alignas(cStruct161800) unsigned char a[sizeof(cStruct161800)];
  alignas(cStruct161800) unsigned char b[sizeof(cStruct161800)];
  // Construct with a null source builds a default value; given first as the source, it builds
  // second as a copy.
  d->typeOps->Construct(a, nullptr);
  auto* first = reinterpret_cast<cStruct161800*>(a);
  ASSERT_EQ(first->m_text.assign(u"text", tollen::code_pages::utf16), 0);
  d->typeOps->Construct(b, first);
  auto* second = reinterpret_cast<cStruct161800*>(b);
  EXPECT_EQ(Text(second->m_text), u"text");
  ASSERT_EQ(first->m_text.assign(u"other", tollen::code_pages::utf16), 0);
  // CopyAssign takes the source first and the target second, so second receives "other".
  d->typeOps->CopyAssign(first, second);
  EXPECT_EQ(Text(second->m_text), u"other");
  // MoveAssign also takes the source first: first receives "other" and second's text is left
  // empty.
  EXPECT_TRUE(d->typeOps->MoveAssign(second, first));
  EXPECT_EQ(Text(first->m_text), u"other");
  EXPECT_TRUE(second->m_text.empty());
  // Destroy runs the destructors on the raw buffers, which are not freed here.
  d->typeOps->Destroy(first);
  d->typeOps->Destroy(second);
}

}  // namespace

namespace {

TEST_F(Catalogue, ProductSettingsKeepTheOrderOfTheMembersThatConvertersShare) {
  const cProductSettings product;
  // limitTraffic must sit at index 0. Each later name must be found, and its index must be above
  // the index of the name before it.
  EXPECT_EQ(product.FindFieldIndexByName("limitTraffic"), 0u);
  const char* const order[] = {"limitTraffic",
                               "runAtStartup",
                               "emailNotificationPassword",
                               "useClientPinnedCertificate",
                               "allowGroupTasksControl",
                               "yeltFlags",
                               "useManagementServerAsActivationProxy",
                               "cloudAvMode",
                               "yeltInaccessibleSeverity",
                               "yeltInaccessibleCloudAvModeSeverity",
                               "dumpWritingOn",
                               "tlsPskOn"};
  for (size_t i = 1; i < std::size(order); ++i) {
    const uint32_t before = product.FindFieldIndexByName(order[i - 1]);
    const uint32_t after = product.FindFieldIndexByName(order[i]);
    EXPECT_NE(after, tq::PolicyBits::no_field) << order[i];
    EXPECT_LT(before, after) << order[i];
  }
  // Members held by value are numbered in place, so the proxy's secret lies inside the range
  // of the product settings' own numbers.
  EXPECT_LT(product.GetFieldIndex(&product.m_runAtStartup), product.GetFieldIndex(&product.m_proxy.m_strProxyPassword));
}

TEST_F(Catalogue, IntegrityMonitorRulesStartWithTheirDefaults) {
  // A fresh rule is enabled and carries fixed file and registry modification masks; the next three
  // lines check IsBasedOn for three settings classes.
  const cStructD2C17777 rule;
  EXPECT_EQ(rule.m_enabled, 1u);
  EXPECT_EQ(rule.m_filePart.m_modificationMask, 0x3EFFE1Fu);
  EXPECT_EQ(rule.m_registryPart.m_modificationMask, 0x2001EFu);
  EXPECT_TRUE(cSimOnDemandTaskSettings().IsBasedOn(0x200));
  EXPECT_TRUE(cAvsSettings().IsBasedOn(0xF5000));
  EXPECT_TRUE(cBlTrustedAppsSettings().IsBasedOn(0xBF8B5000));
}

TEST_F(Catalogue, TrustedApplicationRecordsMoveTheirLegacyAddressIntoTheListsOnEvent7) {
  cStruct8000 record;
  record.m_legacyAddress = 0x0A000001;
  record.m_legacyPort = 443;
  // Event 3 leaves both lists empty. Event 7 appends the legacy address as a version-4 entry and
  // the legacy port.
  record.Notify(nullptr, 3);
  EXPECT_TRUE(record.m_addresses.empty());
  record.Notify(nullptr, 7);
  ASSERT_EQ(record.m_addresses.count(), 1u);
  EXPECT_EQ(record.m_addresses[0].m_version, 4u);
  EXPECT_EQ(record.m_addresses[0].m_ipv4, 0x0A000001u);
  ASSERT_EQ(record.m_ports.count(), 1u);
  EXPECT_EQ(record.m_ports[0], 443);

  cStruct8000 empty;
  // With no legacy values set, event 7 through NotifyCompleted adds nothing.
  empty.NotifyCompleted(nullptr, 7);
  EXPECT_TRUE(empty.m_addresses.empty());
  EXPECT_TRUE(empty.m_ports.empty());
}

}  // namespace
