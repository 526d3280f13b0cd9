#pragma once

// The exclusion records of the trusted zone: scan exclusions, trusted applications and
// exclusion groups, one record at a time in both directions, host addresses between text and
// octets, the identity under which lists drop duplicate records, and the merge and filter of
// group lists.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/policy_value.h"
#include "schema/structures.h"

namespace tq_qor {

namespace exclusions = dremo_settings_compatibility::orvo::ExclusionsSettings;

// A force-disabled record is reported, or stored, as not enabled whatever its own switch.
exclusions::ScanExclusionSettings ToQorScanExclusion(const cExclusion& exclusion, bool forceDisabled);
// qor::CheckFailedException when the hash type is outside its table, also without a hash.
void ToTollenScanExclusion(const exclusions::ScanExclusionSettings& exclusion, bool forceDisabled, cExclusion& out);
exclusions::TrustedApplicationSettings ToQorTrustedApplication(const cTrustedApplication& application,
                                                               bool forceDisabled);
// qor::CheckFailedException for a host of other than 0, 4 or 16 octets.
void ToTollenTrustedApplication(const exclusions::TrustedApplicationSettings& application, bool forceDisabled,
                                cTrustedApplication& out);
exclusions::ExclusionGroup ToQorExclusionGroup(const cExclusionGroup& group, bool forceDisabled = false);
void ToTollenExclusionGroup(const exclusions::ExclusionGroup& group, bool forceDisabled, cExclusionGroup& out);

// An IPv4 or IPv6 text as its octets; text that the system does not take as an address, a
// zone and a port are dropped.
dremo_settings_compatibility::orvo::IpAddress ParseHostAddress(const qor::string16_t& text);
// The address as the system writes it, empty without octets or when the system refuses it;
// qor::CheckFailedException for other than 0, 4 or 16 octets.
qor::string16_t FormatHostAddress(const dremo_settings_compatibility::orvo::IpAddress& address);

}  // namespace tq_qor

namespace dremo_settings_compatibility::orvo::ExclusionsSettings {

// The fields that tell records apart, one value at a time. Text enters unit by unit, bytes
// one by one.
class IdentityVisitor {
 public:
  virtual void Value(uint32_t value) = 0;
  virtual void Text(const qor::string16_t& text) = 0;
  virtual void Bytes(const qor::blob_t& bytes) = 0;

 protected:
  ~IdentityVisitor() = default;
};
void VisitIdentity(const ScanExclusionSettings& record, IdentityVisitor& visitor);
void VisitIdentity(const TrustedApplicationSettings& record, IdentityVisitor& visitor);
void VisitIdentity(const ExclusionGroup& record, IdentityVisitor& visitor);

// The 32-bit identity: each value combined into a seed from 0 as hash_combine of Boost 1.81
// does it for 32-bit values.
template <typename Record>
uint32_t hash_value(const Record& record);

}  // namespace dremo_settings_compatibility::orvo::ExclusionsSettings

namespace dremo_settings_compatibility {

namespace detail {
// The identity fields of a record in a form that compares exactly; equal identities give
// equal keys and unequal ones unequal keys.
using IdentityKey = std::vector<uint32_t>;
template <typename Record>
IdentityKey MakeIdentityKey(const Record& record);

// The records of one list seen so far: a hash finds the candidates, equal keys decide.
class IdentitySet {
 public:
  // Whether an earlier record had the same identity; otherwise the record is remembered.
  template <typename Record>
  bool Seen(const Record& record) {
    return Seen(orvo::ExclusionsSettings::hash_value(record), MakeIdentityKey(record));
  }
  bool Seen(uint32_t hash, IdentityKey key);

 private:
  std::unordered_multimap<uint32_t, IdentityKey> keys_;
};
}  // namespace detail

// A product list as a policy list with the member's flags; records whose identity an earlier
// converted record had are dropped.
template <typename Compat, typename S, typename Product, typename Convert>
void ReadExclusionPolicyList(PolicyValue<qor::types::vector_t<Compat>>& out,
                             const tq_qor::FieldRef<S, cVector<Product>>& field, bool forceDisabled,
                             Convert&& convert) {
  qor::types::vector_t<Compat> records(out.QXPOLV_Val.get_allocator(), field.value().count());
  detail::IdentitySet seen;
  for (const Product& product : field.value()) {
    Compat record = convert(product, forceDisabled);
    if (!seen.Seen(record)) records.push_back(std::move(record));
  }
  out.QXPOLV_Val.swap(records);
  out.QXPOLV_Mnd = field.mandatory();
  out.QXPOLV_ValLck = field.locked();
}

// A policy list into the product member, without the records whose identity an earlier one
// had, and the member's flags from the list's.
template <typename Compat, typename S, typename Product, typename Convert>
void WriteExclusionPolicyList(const tq_qor::FieldRef<S, cVector<Product>>& field,
                              const PolicyValue<qor::types::vector_t<Compat>>& list, bool forceDisabled,
                              Convert&& convert, const qor::source_location_t& check) {
  qor::types::vector_t<const Compat*> kept({}, list.QXPOLV_Val.size());
  detail::IdentitySet seen;
  for (const Compat& record : list.QXPOLV_Val)
    if (!seen.Seen(record)) kept.push_back(&record);
  BuildProductList(
      field.value(), kept, [&](const Compat* record, Product& product) { convert(*record, forceDisabled, product); },
      check);
  field.SetPolicyFlags(list.QXPOLV_Mnd, list.QXPOLV_ValLck);
}

// Appends to `target` every group of `source` that it does not hold with the same name and id.
void MergeExclusionGroups(cVector<cExclusionGroup>& target, const cVector<cExclusionGroup>& source,
                          const qor::source_location_t& check);

// Keeps of `groups` those whose id a record's user tag names, compared without case; without
// records no group stays.
void FilterReferencedGroups(const cVector<cExclusion>& records, cVector<cExclusionGroup>& groups,
                            const qor::source_location_t& check);
void FilterReferencedGroups(const cVector<cTrustedApplication>& records, cVector<cExclusionGroup>& groups,
                            const qor::source_location_t& check);

}  // namespace dremo_settings_compatibility
