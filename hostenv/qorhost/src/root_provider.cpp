/*
 * Returns a set root or a set failure, counting every call, failed ones included.
 */
#include "qorhost/root_provider.h"

namespace qorhost {

qor::result_t RootProvider::GetRoot(tollen::Root** root) {
  ++calls_;
  if (qor::failed(failure_)) return failure_;
  *root = root_;
  return qor::results::ok;
}

}  // namespace qorhost
