#pragma once

#include "qor/interfaces/groot_provider.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's provider of the older framework's root: hands out a root, or fails with a
// chosen code.
class RootProvider final : public RefCounted<RootProvider, IGRootProvider> {
 public:
  explicit RootProvider(tollen::Root* root) : root_(root) {}

  qor::result_t QOR_CALL GetRoot(tollen::Root** root) override;

  void fail(qor::result_t code) { failure_ = code; }
  unsigned calls() const { return calls_; }

 private:
  ~RootProvider() override = default;
  friend class RefCounted<RootProvider, IGRootProvider>;

  tollen::Root* root_;
  qor::result_t failure_ = qor::results::ok;
  unsigned calls_ = 0;
};

}  // namespace qorhost
