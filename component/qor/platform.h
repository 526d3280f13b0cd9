#pragma once

// Calling convention of interface slots and exports. The framework's x86 build uses the
// platform's standard convention; on other targets there is only one.
#define QOR_CALL

// Marks the entry points a module exports; the module's version script keeps every other
// symbol local.
#if defined(_WIN32)
#define QOR_MODULE_EXPORT __declspec(dllexport)
#else
#define QOR_MODULE_EXPORT __attribute__((visibility("default")))
#endif
