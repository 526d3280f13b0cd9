#include "components/compatibility_layer/tollen/profile_search.h"

#include <new>

#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/tollen_result.h"

namespace {

bool NameMatches(const cTmProfileTree& node, const char* name) {
  if (name == nullptr || *name == '\0') return true;
  tollen::text_functions::Compare compare = nullptr;
  if (qor::failed(tq::GetCompareFunction(&compare))) return false;
  // Anything but an answer of equality, the comparison's failure included, is no match; but a
  // comparison that ran out of memory tells nothing, and taking it as "no such profile" would
  // pass over a profile that is there.
  int32_t order = 2;
  const tollen::error_t compared =
      compare(&node.m_profileName, 0, cStringObj::whole_text, name, 0, tollen::code_pages::narrow_text,
              tollen::text_functions::ignore_case, &order);
  if (tq_qor::TollenErrorToQorResult(compared) == qor::results::out_of_memory) throw std::bad_alloc();
  return order == 0;
}

cTmProfileTree* AsTree(const cSerObjPtr<cTmProfileTree>& entry) {
  return entry && entry.raw()->IsBasedOn(cTmProfileTree::ser_id) ? entry.get() : nullptr;
}

}  // namespace

cTmProfileTree* FindProfileByName(cTmProfileTree* node, const char* name, bool checkSelf) {
  if (node == nullptr) return nullptr;
  if (checkSelf && NameMatches(*node, name)) return node;
  const cVector<cSerObjPtr<cTmProfileTree>>& children = node->m_children.m_profiles;
  for (const auto& entry : children)
    if (cTmProfileTree* child = AsTree(entry); child != nullptr && NameMatches(*child, name)) return child;
  for (const auto& entry : children)
    if (cTmProfileTree* child = AsTree(entry); child != nullptr)
      if (cTmProfileTree* found = FindProfileByName(child, name, false); found != nullptr) return found;
  return nullptr;
}
