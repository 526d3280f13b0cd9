/*
 * Declares what a host exchanges for the cloud reputation network: the agreement as five texts,
 * read through IYeltAgreementProvider, and one confirmation per service (a kind, its text, whether
 * accepted), handed as a vector to IYeltServicesConfirmation.
 */
#pragma once

// The cloud reputation network's agreement and the confirmation of its services.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

struct YeltAgreement {
  qor::string16_t texts[5];
};

struct YeltServiceConfirmation {
  uint32_t kind;
  qor::string16_t text;
  bool accepted;
};

struct IYeltAgreementProvider : qor::IObject {
  static constexpr uint32_t iid = 0xaf06100cu;

  virtual qor::result_t QOR_CALL GetCurrentAgreement(YeltAgreement* agreement) = 0;
};

struct IYeltServicesConfirmation : qor::IObject {
  static constexpr uint32_t iid = 0x77381d49u;

  virtual qor::result_t QOR_CALL ConfirmServices(const qor::types::vector_t<YeltServiceConfirmation>& confirmations) = 0;
};
