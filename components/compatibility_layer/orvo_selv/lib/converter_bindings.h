#pragma once

// Every converter binding of the module, so that the dispatch sees each before it asks
// whether an id is bound. A converter adds its header here with its ConverterFor
// specialisation.
#include "converter_binding.h"
#include "converters/enterprise_application_control_settings_converter.h"
