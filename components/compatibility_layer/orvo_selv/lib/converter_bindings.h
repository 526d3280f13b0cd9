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
#include "converters/disk_encryption_settings_converter.h"
#include "converters/encryption_task_settings_converter.h"
#include "converters/bitlocker_protection_settings_converter.h"
#include "converters/wipe_settings_converter.h"
#include "converters/keyboard_authorization_settings_converter.h"
#include "converters/ambrik_connector_settings_converter.h"
#include "converters/siem_telemetry_settings_converter.h"
#include "converters/orvo_connector_settings_converter.h"
#include "converters/ambrik_settings_converter.h"
#include "converters/mdr_settings_converter.h"
#include "converters/edr_settings_converter.h"
#include "converters/behaviour_detection_settings_converter.h"
#include "converters/exploit_prevention_settings_converter.h"
#include "converters/prevention_settings_converter.h"
#include "converters/trafmon_settings_converter.h"
#include "converters/yelt_settings_converter.h"
