/*
 * Looks up structure descriptors by serId through the host's services, and checks that a
 * type-tagged view holds the structure a caller expects. Each failure becomes a qor::exception,
 * and the ones tied to a type carry the serId as their type-id property. FindStructDescriptor asks
 * the metainfo provider first and falls back to the enumerator. Contained and the detail
 * constructor build the same mismatch exception through one helper.
 */
#include "qor/meta/anyptr_helpers.h"

#include "qor/exception/exception.h"
#include "qor/interfaces/meta_info.h"
#include "qor/objclient.h"

namespace qor::anyptr_helpers {

namespace {
constexpr const char source_file[] = "anyptr_helpers";
constexpr int32_t no_provider_line = 61;
constexpr int32_t not_registered_line = 63;
constexpr int32_t mismatch_line = 86;

// Takes the exception by value and hands it back, so a freshly built exception can be wrapped
// inside a throw expression.
exception with_type_id(exception e, uint32_t serId) {
  e.set_property(properties::type_id, types::typed_value_t(serId), properties::type_id_key);
  return e;
}
}  // namespace

const StructDescriptor* FindStructDescriptor(IServiceLocator* locator, uint32_t serId) {
  const StructDescriptor* descriptor = nullptr;
  objptr_t<IMetaInfoProvider> provider;
  // If the provider is missing, fails or answers null, the code moves on to the enumerator. The &&
  // skips FindDescriptor when there is no provider.
  if (succeeded(NullAsNotFound(TryGetInterface(locator, provider), provider)) &&
      succeeded(NullAsNotFound(provider->FindDescriptor(serId, &descriptor), descriptor))) {
    return descriptor;
  }
  objptr_t<IMetaInfoEnumerator> enumerator;
  result_t answer = NullAsNotFound(TryGetInterface(locator, enumerator), enumerator);
  if (failed(answer)) {
    throw exception("No meta info provider", result_holder_t{answer}, source_file, no_provider_line);
  }
  // After a failed provider look-up, descriptor may hold whatever the provider wrote. Resetting it
  // means NullAsNotFound judges only the enumerator's answer.
  descriptor = nullptr;
  answer = NullAsNotFound(enumerator->FindDescriptor(serId, &descriptor), descriptor);
  if (failed(answer)) {
    throw with_type_id(exception("This structure is not registered at meta info provider", result_holder_t{answer},
                                 source_file, not_registered_line),
                       serId);
  }
  return descriptor;
}

void* Contained(const anyptr_t& view, uint32_t serId) {
  // Only the serId is compared. A matching view's object is handed back without being examined.
  if (view.serId != serId) {
    throw detail::construct_contained_type_mismatch(view.serId, mismatch_line);
  }
  return view.object;
}

}  // namespace qor::anyptr_helpers

namespace qor::detail {

// Reuses this file's name and helper but takes the line from the caller. Code elsewhere can then
// report its own line.
exception construct_contained_type_mismatch(uint32_t serId, int32_t line) {
  return anyptr_helpers::with_type_id(
      exception("Containted serializable doesn`t match the requested one", anyptr_helpers::source_file, line), serId);
}

}  // namespace qor::detail
