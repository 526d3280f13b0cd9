#pragma once

// Secrets of product settings held by the task manager in encrypted form: one string
// transformation applied to every secret found below a profile tree, profile record, policy
// record or settings structure.
#include <cstdint>
#include <functional>

#include "components/compatibility_layer/sensitive_data_crypto.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/service_locator.h"
#include "qor/result.h"

namespace product::cryptoutils {

enum class TransformType : uint32_t { Encrypt = 0, Decrypt = 1, Clear = 2 };

const char* TransformTypeText(TransformType type) noexcept;

// Negative: failed; 0: done; 1: nothing to do.
using StringTransformation = std::function<qor::result_t(cStringObj&)>;

inline constexpr qor::result_t nothing_to_do = 1;

// The crypto reference is lent: the caller keeps it alive while the transformation is used.
StringTransformation MakeEncryptTransformation(ISensitiveDataCrypto* crypto);
StringTransformation MakeDecryptTransformation(ISensitiveDataCrypto* crypto);
StringTransformation MakeClearTransformation();

qor::result_t Transform(qor::IServiceLocator* locator, cSerStruct* object, TransformType type,
                        const StringTransformation& transformation);

namespace detail {

// Announces a Decrypt failure to the task manager and counts the failure with its date;
// traces whatever fails on the way.
void ProcessDataTransformationFail(qor::IServiceLocator* locator, TransformType type) noexcept;
void WriteTransformFailStatistic(qor::IServiceLocator* locator, TransformType type);

}  // namespace detail

}  // namespace product::cryptoutils
