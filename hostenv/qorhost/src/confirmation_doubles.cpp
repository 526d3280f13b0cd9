/*
 * Stands in for confirmation and agreement services. Each call takes its result from enter,
 * records what it was asked and hands back preset answers, with the steps that allocate run inside
 * AnswerMemoryFailure.
 */
#include "qorhost/confirmation_doubles.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t SecureDesktopConfirmation::Confirm(const TypedStructPtr& settings, bool* allowed) {
  const qor::result_t answered = enter("Confirm");
  return AnswerMemoryFailure([&] {
    // The settings are recorded even when the call fails, but the answer is written only on
    // success.
    asked_.push_back(settings.serId);
    if (qor::succeeded(answered) && allowed != nullptr) *allowed = allowed_;
    return answered;
  });
}

qor::result_t YeltAgreementProvider::GetCurrentAgreement(YeltAgreement* agreement) {
  const qor::result_t answered = enter("GetCurrentAgreement");
  if (qor::failed(answered) || agreement == nullptr) return answered;
  return AnswerMemoryFailure([&] {
    for (size_t i = 0; i < std::size(agreement_.texts); ++i) agreement->texts[i] = agreement_.texts[i];
    return answered;
  });
}

qor::result_t YeltServicesConfirmation::ConfirmServices(
    const qor::types::vector_t<YeltServiceConfirmation>& confirmations) {
  const qor::result_t answered = enter("ConfirmServices");
  return AnswerMemoryFailure([&] {
    confirmed_.emplace_back(confirmations.begin(), confirmations.end());
    return answered;
  });
}

}  // namespace qorhost
