#pragma once

// Everything the generated compatibility structures are built from.
#include <cstdint>

#include "qor/any_struct.h"
#include "qor/types/scalars.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/policy_value.h"
#include "schema/schema_default.h"
#include "schema/secret_wipe.h"
#include "schema/struct_traits.h"
