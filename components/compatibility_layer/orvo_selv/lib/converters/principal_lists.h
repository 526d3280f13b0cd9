#pragma once

// Rule principals that the product keeps as two lists of texts, identifiers in their text form
// and logins, while the compatibility side lists each principal as a binary identifier with a
// login. A principal with a login is kept by its login alone and reads back with the null
// identifier that the caller hands in.
#include <new>
#include <utility>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tollen/vector.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

// What the write does with a principal that has neither a login nor an identifier.
enum class EmptyPrincipal {
  Dropped,
  // Converted like any identifier, so that the identifier conversion refuses it.
  Refused,
};

// The identifiers first, then the logins, in the product's order. qor::CheckResultFailedException
// for a text that is no identifier; `out` keeps its principals on every failure.
template <typename Principal>
void ReadPrincipalLists(const cVector<cStringObj>& sids, const cVector<cStringObj>& logins, const qor::blob_t& loginSid,
                        qor::types::vector_t<Principal>& out) {
  qor::types::vector_t<Principal> principals(out.get_allocator());
  principals.reserve(sids.count() + logins.count());
  for (const cStringObj& sid : sids) principals.emplace_back().sid = SidFromString(sid);
  for (const cStringObj& login : logins) {
    Principal& principal = principals.emplace_back();
    principal.sid = loginSid;
    detail::LoadText(login, principal.login);
  }
  out.swap(principals);
}

// Both lists are built aside and then take the members' places, so a principal that does not
// convert leaves both lists as they were.
template <typename Principal>
void WritePrincipalLists(const qor::types::vector_t<Principal>& principals, cVector<cStringObj>& sids,
                         cVector<cStringObj>& logins, EmptyPrincipal empty) {
  cVector<cStringObj> newSids;
  cVector<cStringObj> newLogins;
  for (const Principal& principal : principals) {
    if (!principal.login.empty()) {
      cStringObj* const login = newLogins.append();
      if (login == nullptr) throw std::bad_alloc();
      detail::StoreText(principal.login, *login);
    } else if (!principal.sid.empty() || empty == EmptyPrincipal::Refused) {
      cStringObj text = SidToString(principal.sid);
      cStringObj* const sid = newSids.append();
      if (sid == nullptr) throw std::bad_alloc();
      *sid = std::move(text);
    }
  }
  sids = std::move(newSids);
  logins = std::move(newLogins);
}

}  // namespace dremo_settings_compatibility
