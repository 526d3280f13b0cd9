#pragma once

// The client PKS password of the syslog reporting held as bytes that the host's crypto
// service encrypts: the text's UTF-16LE units and a terminating zero unit.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/interfaces/service_locator.h"
#include "qor/result.h"
#include "qor/types/vector.h"

qor::result_t EncryptSensitiveString(const cStringObj& plain, qor::IServiceLocator* locator, qor::blob_t& encrypted);
qor::result_t DecryptSensitiveString(const qor::blob_t& encrypted, qor::IServiceLocator* locator, cStringObj& plain);
