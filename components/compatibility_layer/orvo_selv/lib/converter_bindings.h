#pragma once

// Every converter binding of the module, so that the dispatch sees each before it asks
// whether an id is bound. A converter adds its header here with its ConverterFor
// specialisation.
#include "converter_binding.h"
#include "converters/remediation_engine_settings_converter.h"
#include "converters/file_antivirus_settings_converter.h"
#include "converters/context_scan_settings_converter.h"
#include "converters/amsi_settings_converter.h"
#include "converters/objects_scan_settings_converter.h"
#include "converters/enterprise_application_control_settings_converter.h"
#include "converters/device_control_settings_converter.h"
#include "converters/device_control_inventory_settings_converter.h"
