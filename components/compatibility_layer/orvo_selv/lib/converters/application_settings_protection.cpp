// Password protection with its access areas, the product service rights and the support
// information of the general application settings.
#include <cstdint>
#include <cstring>

#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tollen/results.h"
#include "converters/application_settings_groups.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo::application_settings {

namespace {

using namespace ApplicationSettings;

// This location is reported with source_file when an access-list entry would grant changeQXAdmin.
// lists_line is the location BuildProductList is given for every list below.
constexpr int32_t administrator_right_line = 926;
constexpr int32_t lists_line = 930;
constexpr char administrator_right_message[] = " changeQXAdmin field only for QXAdmin";

// The rights the product always grants, whatever areas the settings protect.
constexpr uint32_t granted_rights = 0x283A;
// first_word is always stored in m_word8 on write. m_passwordKind receives either hashed_password
// or no_password, and only hashed_password makes ReadPasswordProtection load the hash and salt.
constexpr uint32_t first_word = 1;
constexpr uint32_t hashed_password = 2;
constexpr uint32_t no_password = 0;

// Each area stands for a set of bits of a rights mask.
struct Area {
  // Member pointers let one loop visit each area both in the policy-valued ProtectionAreas and in
  // the plain-flag AllowedAreas.
  PolicyValue<qor::bool_t> ProtectionAreas::*protection;
  qor::bool_t AllowedAreas::*allowed;
  // A mask can hold more than one bit. For example, saveSettings covers 0x19, which is 0x10 | 0x8
  // | 0x1.
  uint32_t mask;
};
// Seventeen areas. No two masks share a bit, so the table order changes no mask built from it.
constexpr Area areas[] = {
    {&ProtectionAreas::saveSettings, &AllowedAreas::saveSettings, 0x19},
    {&ProtectionAreas::uninstall, &AllowedAreas::uninstall, 0x4},
    {&ProtectionAreas::openReports, &AllowedAreas::openReports, 0x1000},
    {&ProtectionAreas::changeQXAdmin, &AllowedAreas::changeQXAdmin, 0x80000000},
    {&ProtectionAreas::remoteConnection, &AllowedAreas::remoteConnection, 0x40000000},
    {&ProtectionAreas::manageReports, &AllowedAreas::manageReports, 0x40},
    {&ProtectionAreas::readStatistics, &AllowedAreas::readStatistics, 0x200},
    {&ProtectionAreas::manageTaskState, &AllowedAreas::manageTaskState, 0x10000},
    {&ProtectionAreas::readPermissions, &AllowedAreas::readPermissions, 0x20000},
    {&ProtectionAreas::writePermissions, &AllowedAreas::writePermissions, 0x40000},
    {&ProtectionAreas::readSettings, &AllowedAreas::readSettings, 0x100000},
    {&ProtectionAreas::manageTasks, &AllowedAreas::manageTasks, 0x200000},
    {&ProtectionAreas::manageQBStorage, &AllowedAreas::manageQBStorage, 0x400000},
    {&ProtectionAreas::exitApplication, &AllowedAreas::exitApplication, 0x2},
    {&ProtectionAreas::exitPolicy, &AllowedAreas::exitPolicy, 0x20},
    {&ProtectionAreas::exportSettings, &AllowedAreas::exportSettings, 0x800000},
    {&ProtectionAreas::manageDiagnostics, &AllowedAreas::manageDiagnostics, 0x1000000},
};

// An area is granted when the mask holds any of its bits.
void AreasFromMask(AllowedAreas& out, uint32_t mask) {
  // Example: a mask of 0x8 sets saveSettings, since 0x8 & 0x19 is nonzero. MaskFromAreas then
  // writes 0x19, so a partial mask widens to the whole area on a round trip.
  for (const Area& area : areas) out.*area.allowed = (mask & area.mask) != 0;
}
// ORs the masks of the granted areas. saveSettings plus uninstall gives 0x19 | 0x4 = 0x1D, and no
// areas gives 0.
uint32_t MaskFromAreas(const AllowedAreas& in) {
  uint32_t mask = 0;
  for (const Area& area : areas)
    if (in.*area.allowed) mask |= area.mask;
  return mask;
}

// The allowed and denied masks both go through the same area table, and SidFromString turns the
// account text into a SID.
void ReadPrincipal(const cPrincipalRights& rights, PrincipalAllowedAreas& out) {
  out.principal.sid = SidFromString(rights.m_account);
  AreasFromMask(out.allowedAreas, rights.m_allowedMask);
  AreasFromMask(out.denyAreas, rights.m_deniedMask);
}

// The masks are rebuilt only from table bits, so any other bits the product held are dropped on
// write.
void WritePrincipal(const PrincipalAllowedAreas& in, cPrincipalRights& out) {
  cStringObj account = SidToString(in.principal.sid);
  out.m_account = std::move(account);
  out.m_allowedMask = MaskFromAreas(in.allowedAreas);
  out.m_deniedMask = MaskFromAreas(in.denyAreas);
}

// A protected account carries only an allowed mask, with no denied mask as principals have.
void ReadProtectedAccount(const cCustomProtectionUser& user, CustomProtectionSettings& out) {
  detail::LoadText(user.m_login, out.login);
  detail::LoadText(user.m_passwordHash, out.passwordHash);
  detail::LoadText(user.m_passwordSalt, out.passwordSalt);
  AreasFromMask(out.allowedAreas, user.m_allowedMask);
}

void WriteProtectedAccount(const CustomProtectionSettings& in, cCustomProtectionUser& out) {
  detail::StoreText(in.login, out.m_login);
  detail::StoreText(in.passwordHash, out.m_passwordHash);
  detail::StoreText(in.passwordSalt, out.m_passwordSalt);
  out.m_allowedMask = MaskFromAreas(in.allowedAreas);
}

// The three link texts are copied one to one, and WriteLink stores them back to the same members.
void ReadLink(const cSupportLink& link, CustomLink& out) {
  detail::LoadText(link.m_url, out.url);
  detail::LoadText(link.m_description, out.description);
  detail::LoadText(link.m_tipText, out.tipText);
}

void WriteLink(const CustomLink& in, cSupportLink& out) {
  detail::StoreText(in.url, out.m_url);
  detail::StoreText(in.description, out.m_description);
  detail::StoreText(in.tipText, out.m_tipText);
}

}  // namespace

// Every field takes the flags of the password protection member, whose first field holds them.
void ReadPasswordProtection(PasswordProtection& out, ProductContext& structure) {
  const cPasswordProtectionSettings& protection = structure.structure().m_passwordProtection;
  detail::ReadPolicyFlags(out.login, structure.Field(protection.m_word8));
  detail::LoadText(protection.m_login, out.login.QXPOLV_Val);
  // The hash and salt are loaded only when m_passwordKind is 2. For any other kind they keep what
  // out already held.
  if (protection.m_passwordKind == hashed_password) {
    detail::LoadText(protection.m_passwordHash, out.passwordHash.QXPOLV_Val);
    detail::LoadText(protection.m_passwordSalt, out.passwordSalt.QXPOLV_Val);
  }
  // An area reads as protected when the rights mask shares any bit with it. Every write ORs in
  // 0x283A, which shares bits with the masks of saveSettings, exitApplication and exitPolicy, so
  // those three read back as protected after any write here.
  for (const Area& area : areas) {
    PolicyValue<qor::bool_t>& value = out.areas.*area.protection;
    value.QXPOLV_Val = (protection.m_rightsMask & area.mask) != 0;
    ShareFlags(out.login, value);
  }
  ReadProductList(out.acl.QXPOLV_Val, protection.m_accessList, ReadPrincipal);
  ReadProductList(out.customProtection.QXPOLV_Val, protection.m_protectedAccounts, ReadProtectedAccount);
  // Any nonzero ask word reads as true.
  out.askPasswordToConfirmCriticalActions.QXPOLV_Val = protection.m_askPasswordForCriticalActions != 0;
  ShareFlags(out.login, out.passwordHash, out.passwordSalt, out.acl, out.customProtection,
             out.askPasswordToConfirmCriticalActions);
}

void WritePasswordProtection(ProductContext& structure, const PasswordProtection& in) {
  // The whole list is checked before anything is built, so a refused list leaves the product
  // untouched. Only allowedAreas is checked, so an entry that denies changeQXAdmin passes.
  for (const PrincipalAllowedAreas& entry : in.acl.QXPOLV_Val) {
    if (entry.allowedAreas.changeQXAdmin)
      throw qor::CheckFailedException(source_file, administrator_right_line) << administrator_right_message;
  }
  // Everything is built in this local copy. The product member changes only at AssignMembers, so a
  // throw while building the lists leaves it as it was.
  cPasswordProtectionSettings protection;
  detail::StoreText(in.login.QXPOLV_Val, protection.m_login);
  detail::StoreText(in.passwordHash.QXPOLV_Val, protection.m_passwordHash);
  detail::StoreText(in.passwordSalt.QXPOLV_Val, protection.m_passwordSalt);
  protection.m_word8 = first_word;
  // The password counts as hashed only when both the hash and the login are non-empty. A hash with
  // an empty login stores kind 0, and reading it back then skips the hash and salt.
  const bool hashed = !in.passwordHash.QXPOLV_Val.empty() && !in.login.QXPOLV_Val.empty();
  protection.m_passwordKind = hashed ? hashed_password : no_password;
  // Starting from granted_rights sets those bits whatever the settings protect. With no areas
  // protected, 0x283A is stored.
  uint32_t rights = granted_rights;
  for (const Area& area : areas)
    if ((in.areas.*area.protection).QXPOLV_Val) rights |= area.mask;
  protection.m_rightsMask = rights;
  BuildProductList(protection.m_accessList, in.acl.QXPOLV_Val, WritePrincipal, {source_file, lists_line});
  BuildProductList(protection.m_protectedAccounts, in.customProtection.QXPOLV_Val, WriteProtectedAccount,
                   {source_file, lists_line});
  // The ask word takes the flag's byte as the host stored it, whatever its value.
  uint8_t ask = 0;
  // The copy needs the flag to be exactly one byte. A stored byte of 2 is written as 2 rather than
  // folded to 1, and it reads back as true.
  static_assert(sizeof in.askPasswordToConfirmCriticalActions.QXPOLV_Val == sizeof ask);
  std::memcpy(&ask, &in.askPasswordToConfirmCriticalActions.QXPOLV_Val, sizeof ask);
  protection.m_askPasswordForCriticalActions = ask;

  cProductSettings& product = structure.structure();
  tq::ThrowIfFailed(product.m_passwordProtection.AssignMembers(protection));
  // The flags go on the whole member and are taken from login, the value all other fields share
  // their flags with on read.
  structure.Field(product.m_passwordProtection).SetPolicyFlags(in.login.QXPOLV_Mnd, in.login.QXPOLV_ValLck);
}

void ReadServiceRights(ProductServiceRights& out, ProductContext& structure) {
  // The rights text and its flags are read from m_rights directly.
  ReadPolicyValue(out.rights, structure.Field(structure.structure().m_serviceRights.m_rights));
}

// The text is staged in a local structure and assigned with a checked call. A failed assign
// therefore throws before the flags are set.
void WriteServiceRights(ProductContext& structure, const ProductServiceRights& in) {
  cServiceRightsSettings rights;
  detail::StoreText(in.rights.QXPOLV_Val, rights.m_rights);
  cProductSettings& product = structure.structure();
  tq::ThrowIfFailed(product.m_serviceRights.m_rights.assign(rights.m_rights));
  structure.Field(product.m_serviceRights).SetPolicyFlags(in.rights.QXPOLV_Mnd, in.rights.QXPOLV_ValLck);
}

// The links list takes its flags from the m_links field, while the description reads as an
// ordinary policy value.
void ReadSupport(Support& out, cSupportInfo& support) {
  tq_qor::StructContext<cSupportInfo> structure(support);
  ReadPolicyValue(out.description, structure.Field(support.m_description));
  ReadProductList(out.links.QXPOLV_Val, support.m_links, ReadLink);
  detail::ReadPolicyFlags(out.links, structure.Field(support.m_links));
}

void WriteSupport(cSupportInfo& support, const Support& in) {
  tq_qor::StructContext<cSupportInfo> structure(support);
  WritePolicyValue(structure.Field(support.m_description), in.description);
  // The flags of the links are set only after BuildProductList has filled the list.
  BuildProductList(support.m_links, in.links.QXPOLV_Val, WriteLink, {source_file, lists_line});
  structure.Field(support.m_links).SetPolicyFlags(in.links.QXPOLV_Mnd, in.links.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo::application_settings
