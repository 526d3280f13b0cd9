#pragma once

// The factory of class 0xe52e8685, the product information provider.
#include "qor/class_factory.h"

namespace hallmark {

class ObjectFactory final : public qor::ClassFactory<qor::QueryMiss::write_null> {
 public:
  // A new provider queried for `iid`: the query's answer (an unknown id destroys the provider
  // again); the locator's failure when it has no allocator; a construction failure traced
  // and answered as its result, `out` untouched (a locator that hands out no allocator
  // included: 0x80000041). A null locator or `out` answers 0x80000046.
  qor::result_t QOR_CALL CreateInstance(qor::IServiceLocator* locator, uint32_t iid, void** out) override;
};

}  // namespace hallmark
