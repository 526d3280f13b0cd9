/*
 * Converts the trusted zone's exclusion records between the product structures (cExclusion,
 * cTrustedApplication, cExclusionGroup) and the compatibility settings, one record per call, in
 * both directions. Scan exclusions keep a criteria word that marks which optional fields count:
 * reading copies a field only when its bit is set, and writing sets each bit from whether the
 * field is non-empty. For trusted applications, switches map to bits of one flags word through a
 * member-pointer table, and hosts pass through the Winsock text and address calls. VisitIdentity
 * feeds each record's identity fields to a visitor. One visitor folds them into a 32-bit hash and
 * another builds an exact key, and IdentitySet uses the pair to spot duplicate records. Group
 * lists are merged on name and id, and filtered to the groups that some record's user tag names.
 */
#include "converters/exclusion_conversion.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <iterator>

#include "components/compatibility_layer/converter_helpers.h"
#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "win32/winsock.h"
#include "windows.h"

namespace tq_qor {

namespace {

using dremo_settings_compatibility::ConversionDirection;
using dremo_settings_compatibility::ConvertEnum;
using dremo_settings_compatibility::EnumTable;
using dremo_settings_compatibility::values_below;
using dremo_settings_compatibility::orvo::IpAddress;

// Location reported by BuildProductList when a check fails while it fills the product ports list.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/exclusion_conversion";
constexpr int32_t ports_line = 150;

// Bits of cExclusion::m_criteria, one per optional field; while a bit is clear, ToQorScanExclusion
// ignores that field's stored value.
constexpr uint32_t criteria_object_path = 0x01;
constexpr uint32_t criteria_object_name = 0x02;
constexpr uint32_t criteria_components = 0x04;
constexpr uint32_t criteria_file_hash = 0x10;
constexpr uint32_t criteria_scope_mask = 0x20;

// ConvertEnum checks a hash type against this table, so an out-of-table value fails even when the
// exclusion has no hash.
constexpr EnumTable hash_type_table{values_below<3>,
                                    "enum product::trusted_zone::Exclusion::HashType",
                                    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::FileHashType"};

// The components a trusted application is excluded from, one row per compatibility switch.
struct ExclusionFlag {
  // Switch of TrustedApplicationSettings set from, and written into, the bits of mask.
  qor::bool_t exclusions::TrustedApplicationSettings::*direct;
  // Bits of m_exclusionFlags; some masks hold two bits. Reading sets the switch if any of them is
  // set, and writing sets all of them: a word of 0x10 reads as excludeBehavior and is written back
  // as 0x30.
  uint32_t mask;
};
// The masks overlap neither each other nor the net, hosts and ports bits below, so the row order
// changes no result.
constexpr ExclusionFlag exclusion_flags[] = {
    {&exclusions::TrustedApplicationSettings::excludeOpenFiles, 0x1},
    {&exclusions::TrustedApplicationSettings::excludeBehavior, 0x30},
    {&exclusions::TrustedApplicationSettings::excludeXDRTelemetry, 0x8000},
    {&exclusions::TrustedApplicationSettings::excludeHipsNoInherit, 0x100},
    {&exclusions::TrustedApplicationSettings::excludeChildsBehavior, 0x40},
    {&exclusions::TrustedApplicationSettings::excludeChildsBehaviorRecursive, 0x200},
    {&exclusions::TrustedApplicationSettings::excludeSelfProt, 0x80},
    {&exclusions::TrustedApplicationSettings::excludeAmsiScan, 0xC00},
    {&exclusions::TrustedApplicationSettings::excludeConsoleInputMonitoring, 0x1000},
    {&exclusions::TrustedApplicationSettings::excludeFileIntegrityMonitoring, 0x2000},
    {&exclusions::TrustedApplicationSettings::excludeRegistryIntegrityMonitoring, 0x4000},
    {&exclusions::TrustedApplicationSettings::excludeProcessMemory, 0x20000},
    {&exclusions::TrustedApplicationSettings::excludeApplicationLaunchControl, 0x10000},
};
// Bits of m_exclusionFlags outside the table; hosts_flag and ports_flag decide whether the lists
// are read at all.
constexpr uint32_t exclude_net_flag = 0x2;
constexpr uint32_t hosts_flag = 0x4;
constexpr uint32_t ports_flag = 0x8;
// Bits of cTrustedApplication::m_processMatch.
constexpr uint32_t match_by_path = 0x1;
constexpr uint32_t match_by_hash = 0x2;

// Long enough for any IPv6 text the system writes, with zone and port.
constexpr DWORD address_text_units = 65;

bool HasColonInPrefix(const qor::string16_t& text) {
  constexpr size_t prefix_units = 6;
  const auto end = text.begin() + std::min<size_t>(text.size(), prefix_units);
  return std::find(text.begin(), end, u':') != end;
}

// Copies the N address bytes in order, so IPv4 gives 4 octets and IPv6 gives 16.
template <size_t N>
qor::blob_t OctetsOf(const BYTE (&address)[N]) {
  qor::blob_t octets({}, N);
  for (const BYTE octet : address) octets.push_back(octet);
  return octets;
}

}  // namespace

// recursive, comment and userTag are always copied. The other fields are copied only when their
// criteria bit is set and otherwise keep their defaults.
exclusions::ScanExclusionSettings ToQorScanExclusion(const cExclusion& exclusion, bool forceDisabled) {
  exclusions::ScanExclusionSettings out;
  const uint32_t criteria = exclusion.m_criteria;
  out.enabled = !forceDisabled && exclusion.m_enabled != 0;
  if (criteria & criteria_object_path) out.objectMask.objectPath = exclusion.m_objectMask.m_path;
  out.objectMask.recursive = exclusion.m_objectMask.m_recursive != 0;
  if (criteria & criteria_object_name) out.objectName = exclusion.m_objectName;
  if (criteria & criteria_file_hash) {
    out.fileHash = exclusion.m_fileHash;
    out.fileHashType = exclusion.m_hashType;
  }
  if (criteria & criteria_scope_mask) out.scopeMask = exclusion.m_scopeMask;
  out.comment = exclusion.m_comment;
  // Components are loaded only under their bit, so a cleared bit yields an empty list even if
  // texts are stored.
  if (criteria & criteria_components)
    dremo_settings_compatibility::detail::LoadTexts(exclusion.m_components, out.components);
  out.userTag = exclusion.m_userTag;
  return out;
}

// Every field is written whether or not it is set. The criteria word records which fields count,
// so an empty field clears its bit and reads back as its default.
void ToTollenScanExclusion(const exclusions::ScanExclusionSettings& exclusion, bool forceDisabled, cExclusion& out) {
  // Assembled bit by bit and stored only once every field has been written.
  uint32_t criteria = 0;
  out.m_enabled = !forceDisabled && exclusion.enabled ? 1 : 0;
  out.m_comment = exclusion.comment;
  if (!exclusion.components.empty()) criteria |= criteria_components;
  dremo_settings_compatibility::detail::StoreTexts(exclusion.components, out.m_components);
  if (!exclusion.fileHash.empty()) criteria |= criteria_file_hash;
  out.m_fileHash = exclusion.fileHash;
  out.m_hashType = ConvertEnum(hash_type_table, ConversionDirection::CompatibilityToProduct, exclusion.fileHashType);
  if (!exclusion.objectMask.objectPath.empty()) criteria |= criteria_object_path;
  out.m_objectMask.m_path = exclusion.objectMask.objectPath;
  out.m_objectMask.m_recursive = exclusion.objectMask.recursive ? 1 : 0;
  if (!exclusion.objectName.empty()) criteria |= criteria_object_name;
  out.m_objectName = exclusion.objectName;
  // A scope mask of 0 is taken as absent, just as an empty text is.
  if (exclusion.scopeMask != 0) criteria |= criteria_scope_mask;
  out.m_scopeMask = exclusion.scopeMask;
  out.m_userTag = exclusion.userTag;
  out.m_criteria = criteria;
}

// The switches come from the flags word; hosts and ports are read only when their bits are set.
exclusions::TrustedApplicationSettings ToQorTrustedApplication(const cTrustedApplication& application,
                                                               bool forceDisabled) {
  exclusions::TrustedApplicationSettings out;
  out.enabled = !forceDisabled && application.m_enabled != 0;
  out.comment = application.m_comment;
  out.filePath = application.m_filePath;
  out.userTag = application.m_userTag;
  out.excludeNet.encryptedTrafficOnly = application.m_encryptedTrafficOnly != 0;
  out.imageHashType = application.m_imageHashType;
  out.imageHash = application.m_imageHash;
  out.useProcessFilePath = (application.m_processMatch & match_by_path) != 0;
  out.useProcessFileHash = (application.m_processMatch & match_by_hash) != 0;
  const uint32_t flags = application.m_exclusionFlags;
  // With flags 0xC01, excludeOpenFiles and excludeAmsiScan come out true and every other table
  // switch false.
  for (const ExclusionFlag& flag : exclusion_flags) out.*flag.direct = (flags & flag.mask) != 0;
  out.excludeNet.enabled = (flags & exclude_net_flag) != 0;
  // Each host text is parsed separately. A text the system rejects still adds an entry, left as
  // IpAddress default-constructs it.
  if (flags & hosts_flag) {
    out.excludeNet.hosts.reserve(application.m_hosts.count());
    for (const cStringObj& host : application.m_hosts)
      out.excludeNet.hosts.push_back(ParseHostAddress(ToQorString(host)));
  }
  if (flags & ports_flag)
    for (const uint32_t port : application.m_ports) out.excludeNet.ports.push_back(port);
  return out;
}

// The flags word is rebuilt from zero, so any bit of out.m_exclusionFlags that no switch or list
// accounts for is dropped.
void ToTollenTrustedApplication(const exclusions::TrustedApplicationSettings& application, bool forceDisabled,
                                cTrustedApplication& out) {
  out.m_enabled = !forceDisabled && application.enabled ? 1 : 0;
  out.m_comment = application.comment;
  out.m_encryptedTrafficOnly = application.excludeNet.encryptedTrafficOnly ? 1 : 0;
  out.m_filePath = application.filePath;
  out.m_userTag = application.userTag;
  out.m_imageHashType = application.imageHashType;
  out.m_imageHash = application.imageHash;
  out.m_processMatch = (application.useProcessFilePath ? match_by_path : 0) |
                       (application.useProcessFileHash ? match_by_hash : 0);
  uint32_t flags = 0;
  for (const ExclusionFlag& flag : exclusion_flags)
    if (application.*flag.direct) flags |= flag.mask;
  if (application.excludeNet.enabled) flags |= exclude_net_flag;
  // The hosts and ports bits follow from non-empty lists; both lists are written even when empty.
  if (!application.excludeNet.hosts.empty()) flags |= hosts_flag;
  if (!application.excludeNet.ports.empty()) flags |= ports_flag;
  out.m_exclusionFlags = flags;
  // A host that fails to format still adds an empty text, so the stored list keeps one entry per
  // host.
  qor::types::vector_t<qor::string16_t> hosts({}, application.excludeNet.hosts.size());
  for (const IpAddress& host : application.excludeNet.hosts) hosts.push_back(FormatHostAddress(host));
  dremo_settings_compatibility::detail::StoreTexts(hosts, out.m_hosts);
  // Each port is copied as it stands; a failed check is reported at the ports location above.
  dremo_settings_compatibility::BuildProductList(
      out.m_ports, application.excludeNet.ports, [](uint32_t port, uint32_t& target) { target = port; },
      {source_file, ports_line});
}

// Groups have no enabled switch, so the force-disabled flag is ignored in both directions.
exclusions::ExclusionGroup ToQorExclusionGroup(const cExclusionGroup& group, bool) {
  exclusions::ExclusionGroup out;
  out.name = group.m_name;
  out.id = group.m_id;
  return out;
}

void ToTollenExclusionGroup(const exclusions::ExclusionGroup& group, bool, cExclusionGroup& out) {
  out.m_name = group.name;
  out.m_id = group.id;
}

// Copies into a std::u16string so the call gets a modifiable, null-terminated buffer. Only the
// address bytes are kept, so a port or zone in the text is lost and a failed parse leaves out
// unchanged.
IpAddress ParseHostAddress(const qor::string16_t& text) {
  IpAddress out;
  std::u16string writable(text.begin(), text.end());
  SOCKADDR_STORAGE storage{};
  // In/out length for WSAStringToAddressW: the buffer size on entry.
  INT length = sizeof(storage);
  auto* address = reinterpret_cast<LPSOCKADDR>(&storage);
  if (HasColonInPrefix(text)) {
    if (WSAStringToAddressW(writable.data(), AF_INET6, nullptr, address, &length) == 0) {
      const auto& in6 = reinterpret_cast<const SOCKADDR_IN6&>(storage);
      out.octets = OctetsOf(in6.sin6_addr.u_Byte);
    }
  } else if (WSAStringToAddressW(writable.data(), AF_INET, nullptr, address, &length) == 0) {
    const auto& in = reinterpret_cast<const SOCKADDR_IN&>(storage);
    out.octets = OctetsOf(in.sin_addr.s_b);
  }
  return out;
}

// OctetsToIsolationAddress supplies the version that selects the socket address form. The port and
// scope fields stay zero and zoneIPv6 is never read, so the text carries only the address.
qor::string16_t FormatHostAddress(const IpAddress& address) {
  const cIsolationIpAddress isolation = dremo_settings_compatibility::OctetsToIsolationAddress(address.octets);
  SOCKADDR_STORAGE storage{};
  DWORD length = 0;
  if (isolation.m_version == 4) {
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    std::copy(address.octets.begin(), address.octets.end(), in.sin_addr.s_b);
    std::memcpy(&storage, &in, sizeof(in));
    length = sizeof(in);
  } else if (isolation.m_version == 6) {
    SOCKADDR_IN6 in6{};
    in6.sin6_family = AF_INET6;
    std::copy(address.octets.begin(), address.octets.end(), in6.sin6_addr.u_Byte);
    std::memcpy(&storage, &in6, sizeof(in6));
    length = sizeof(in6);
  } else {
    return {};
  }
  // textLength gives the buffer size in units and is updated by the call; on failure the result is
  // empty.
  char16_t text[address_text_units] = {};
  DWORD textLength = address_text_units;
  if (WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(&storage), length, nullptr, text, &textLength) != 0) return {};
  return qor::string16_t(text);
}

}  // namespace tq_qor

namespace dremo_settings_compatibility::orvo::ExclusionsSettings {

// Both visitors see the fields in this order, so reordering, adding or removing a field changes
// every hash and key. Records that differ only in unvisited fields count as duplicates.
void VisitIdentity(const ScanExclusionSettings& record, IdentityVisitor& visitor) {
  visitor.Value(record.enabled);
  visitor.Value(record.objectMask.recursive);
  visitor.Text(record.objectMask.objectPath);
  visitor.Text(record.objectName);
  visitor.Text(record.fileHash);
  visitor.Value(record.fileHashType);
  visitor.Value(record.scopeMask);
  visitor.Text(record.comment);
  // Components are sent without a count. Their hash may match that of texts split differently, and
  // the exact key then tells them apart by each text's length.
  for (const qor::string16_t& component : record.components) visitor.Text(component);
  visitor.Text(record.userTag);
}

// appId, the two process-match switches, excludeProcessMemory and
// excludeApplicationLaunchControl do not tell trusted applications apart.
void VisitIdentity(const TrustedApplicationSettings& record, IdentityVisitor& visitor) {
  visitor.Value(record.enabled);
  visitor.Text(record.filePath);
  // Ten switches sent as values in this fixed order.
  for (const qor::bool_t value :
       {record.excludeOpenFiles, record.excludeBehavior, record.excludeXDRTelemetry, record.excludeHipsNoInherit,
        record.excludeChildsBehavior, record.excludeChildsBehaviorRecursive, record.excludeSelfProt,
        record.excludeAmsiScan, record.excludeNet.enabled, record.excludeNet.encryptedTrafficOnly})
    visitor.Value(value);
  // Each host contributes its octets and then its zone text.
  for (const IpAddress& host : record.excludeNet.hosts) {
    visitor.Bytes(host.octets);
    visitor.Text(host.zoneIPv6);
  }
  for (const uint32_t port : record.excludeNet.ports) visitor.Value(port);
  visitor.Value(record.excludeConsoleInputMonitoring);
  visitor.Text(record.comment);
  visitor.Value(record.excludeFileIntegrityMonitoring);
  visitor.Value(record.excludeRegistryIntegrityMonitoring);
  visitor.Text(record.userTag);
  visitor.Value(record.imageHashType);
  visitor.Bytes(record.imageHash);
}

void VisitIdentity(const ExclusionGroup& record, IdentityVisitor& visitor) {
  visitor.Text(record.name);
  visitor.Text(record.id);
}

namespace {

// hash_combine of Boost 1.81 and later for a 32-bit seed, and hash_range of the same
// versions for a range of bytes.
class IdentityHash final : public IdentityVisitor {
 public:
  // Each call replaces the seed with a mix of the old seed and the value, so the result depends on
  // the order of the calls.
  void Value(uint32_t value) override {
    uint32_t x = seed_ + 0x9E3779B9u + value;
    x ^= x >> 16;
    x *= 0x21F0AAADu;
    x ^= x >> 15;
    x *= 0x735A2D97u;
    x ^= x >> 15;
    seed_ = x;
  }
  // One Value per unit and no length, so "ab" followed by "" hashes the same as "a" followed by
  // "b". IdentitySet relies on the key for such cases.
  void Text(const qor::string16_t& text) override {
    for (const char16_t unit : text) Value(unit);
  }
  // Four bytes at a time as a little-endian word, then the zero to three bytes left over
  // followed by a byte 1, so that trailing zero bytes still count.
  void Bytes(const qor::blob_t& bytes) override {
    // Bytes {1,2,3,4,5} give Value(0x04030201) and then Value(0x105). An empty blob gives just
    // Value(1).
    const uint8_t* byte = bytes.data();
    uint32_t left = bytes.size();
    for (; left >= 4; byte += 4, left -= 4)
      Value(uint32_t{byte[0]} | uint32_t{byte[1]} << 8 | uint32_t{byte[2]} << 16 | uint32_t{byte[3]} << 24);
    uint32_t last = 1u << (8 * left);
    for (uint32_t i = 0; i < left; ++i) last |= uint32_t{byte[i]} << (8 * i);
    Value(last);
  }
  uint32_t seed() const noexcept { return seed_; }

 private:
  uint32_t seed_ = 0;
};

// Every value with a tag of its kind, texts and bytes with their length, so that different
// field contents never give the same key.
class IdentityKeyBuilder final : public IdentityVisitor {
 public:
  // Appends to the caller's vector, which must outlive the builder.
  explicit IdentityKeyBuilder(std::vector<uint32_t>& key) : key_(key) {}
  // Tag 0 marks a plain value.
  void Value(uint32_t value) override {
    key_.push_back(0);
    key_.push_back(value);
  }
  // Tag 1 and the unit count come first, then each unit widened to 32 bits.
  void Text(const qor::string16_t& text) override {
    key_.push_back(1);
    key_.push_back(static_cast<uint32_t>(text.size()));
    key_.insert(key_.end(), text.begin(), text.end());
  }
  // Tag 2 and the byte count come first, then one element per byte.
  void Bytes(const qor::blob_t& bytes) override {
    key_.push_back(2);
    key_.push_back(static_cast<uint32_t>(bytes.size()));
    key_.insert(key_.end(), bytes.begin(), bytes.end());
  }

 private:
  std::vector<uint32_t>& key_;
};

}  // namespace

// A fresh seed of 0 per record, so equal identities always give equal hashes.
template <typename Record>
uint32_t hash_value(const Record& record) {
  IdentityHash hash;
  VisitIdentity(record, hash);
  return hash.seed();
}
// Explicit instantiations for the three record types, since the template is defined only here.
template uint32_t hash_value(const ScanExclusionSettings&);
template uint32_t hash_value(const TrustedApplicationSettings&);
template uint32_t hash_value(const ExclusionGroup&);

}  // namespace dremo_settings_compatibility::orvo::ExclusionsSettings

namespace dremo_settings_compatibility {

// Builds the exact key from the same VisitIdentity pass that the hash uses.
template <typename Record>
detail::IdentityKey detail::MakeIdentityKey(const Record& record) {
  IdentityKey key;
  orvo::ExclusionsSettings::IdentityKeyBuilder builder(key);
  orvo::ExclusionsSettings::VisitIdentity(record, builder);
  return key;
}
template detail::IdentityKey detail::MakeIdentityKey(const orvo::ExclusionsSettings::ScanExclusionSettings&);
template detail::IdentityKey detail::MakeIdentityKey(const orvo::ExclusionsSettings::TrustedApplicationSettings&);
template detail::IdentityKey detail::MakeIdentityKey(const orvo::ExclusionsSettings::ExclusionGroup&);

// Looks only among keys stored under the same hash. A match returns true and stores nothing;
// otherwise the key is moved in, so two records with equal hashes and different keys are both
// kept.
bool detail::IdentitySet::Seen(uint32_t hash, IdentityKey key) {
  const auto [first, last] = keys_.equal_range(hash);
  for (auto candidate = first; candidate != last; ++candidate)
    if (candidate->second == key) return true;
  keys_.emplace(hash, std::move(key));
  return false;
}

namespace {

// Exact, case-sensitive match of both id and name.
bool SameGroup(const cExclusionGroup& a, const cExclusionGroup& b) { return a.m_id == b.m_id && a.m_name == b.m_name; }

// Units folded with the upper-case mapping of the process's global locale.
bool EqualIgnoringCase(const qor::string16_t& a, const qor::string16_t& b) {
  // Compares UTF-16 units one by one, so surrogate pairs are compared unit by unit and not as
  // characters.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto upperA = std::towupper(static_cast<wint_t>(a[i]));
    const auto upperB = std::towupper(static_cast<wint_t>(b[i]));
    if (upperA != upperB) return false;
  }
  return true;
}

// Keeps the order of groups, and keeps a repeated group if it is referenced. Each group scans all
// records, and the filtered list replaces groups only after every group has been checked.
template <typename Record>
void FilterGroups(const cVector<Record>& records, cVector<cExclusionGroup>& groups,
                  const qor::source_location_t& check) {
  cVector<cExclusionGroup> kept;
  for (const cExclusionGroup& group : groups) {
    const bool referred = std::any_of(records.begin(), records.end(),
                                      [&](const Record& record) { return EqualIgnoringCase(record.m_userTag, group.m_id); });
    if (referred) AppendProductElement(kept, group, check);
  }
  groups = std::move(kept);
}

}  // namespace

// target grows during the loop, so a group that appears twice in source is appended only once.
// Groups already in target stay where they are.
void MergeExclusionGroups(cVector<cExclusionGroup>& target, const cVector<cExclusionGroup>& source,
                          const qor::source_location_t& check) {
  for (const cExclusionGroup& group : source) {
    const bool held = std::any_of(target.begin(), target.end(),
                                  [&](const cExclusionGroup& present) { return SameGroup(present, group); });
    if (!held) AppendProductElement(target, group, check);
  }
}

// Overload for scan exclusions, checked against their user tags.
void FilterReferencedGroups(const cVector<cExclusion>& records, cVector<cExclusionGroup>& groups,
                            const qor::source_location_t& check) {
  FilterGroups(records, groups, check);
}

// Overload for trusted applications, checked against their user tags.
void FilterReferencedGroups(const cVector<cTrustedApplication>& records, cVector<cExclusionGroup>& groups,
                            const qor::source_location_t& check) {
  FilterGroups(records, groups, check);
}

}  // namespace dremo_settings_compatibility
