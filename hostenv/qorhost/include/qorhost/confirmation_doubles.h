#pragma once

// Doubles of the host's confirmations: the secure desktop and the cloud reputation network's
// agreement and services.
#include <cstdint>
#include <vector>

#include "components/compatibility_layer/secure_desktop_confirmation.h"
#include "components/compatibility_layer/yelt_services.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// Allows everything unless told otherwise; keeps the serialization id of each structure
// asked about.
class SecureDesktopConfirmation final : public RefCounted<SecureDesktopConfirmation, ISecureDesktopConfirmation>,
                                        public RecordingDouble {
 public:
  qor::result_t QOR_CALL Confirm(const TypedStructPtr& settings, bool* allowed) override;

  void allow(bool answer) { allowed_ = answer; }
  const std::vector<uint32_t>& asked() const { return asked_; }

 private:
  ~SecureDesktopConfirmation() override = default;
  friend class RefCounted<SecureDesktopConfirmation, ISecureDesktopConfirmation>;

  bool allowed_ = true;
  std::vector<uint32_t> asked_;
};

// Answers the agreement a test sets.
class YeltAgreementProvider final : public RefCounted<YeltAgreementProvider, IYeltAgreementProvider>,
                                    public RecordingDouble {
 public:
  qor::result_t QOR_CALL GetCurrentAgreement(YeltAgreement* agreement) override;

  YeltAgreement& agreement() { return agreement_; }

 private:
  ~YeltAgreementProvider() override = default;
  friend class RefCounted<YeltAgreementProvider, IYeltAgreementProvider>;

  YeltAgreement agreement_;
};

// Keeps the confirmations of every call.
class YeltServicesConfirmation final : public RefCounted<YeltServicesConfirmation, IYeltServicesConfirmation>,
                                       public RecordingDouble {
 public:
  qor::result_t QOR_CALL ConfirmServices(const qor::types::vector_t<YeltServiceConfirmation>& confirmations) override;

  const std::vector<std::vector<YeltServiceConfirmation>>& confirmed() const { return confirmed_; }

 private:
  ~YeltServicesConfirmation() override = default;
  friend class RefCounted<YeltServicesConfirmation, IYeltServicesConfirmation>;

  std::vector<std::vector<YeltServiceConfirmation>> confirmed_;
};

}  // namespace qorhost
