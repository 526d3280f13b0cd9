#pragma once

// The C runtime's wide-string functions on UTF-16 text (wchar_t is 32-bit here, so they
// take char16_t). `unsigned long` is 32-bit on Windows: wcstoul answers a ULONG and
// range-checks at 32 bits. It is named wcstoul16: libstdc++ takes the address of the
// wchar_t wcstoul, which an overload would make ambiguous.
#include <cstddef>

#include "win32/types.h"

using errno_t = int;

WINBASEAPI size_t wcslen(const char16_t* text);
// 0, or EINVAL for a null or empty target or a null source, ERANGE when the source does not
// fit; the target is then emptied (when it has room for that).
WINBASEAPI errno_t wcscpy_s(char16_t* target, size_t count, const char16_t* source);
// Leading white space and an optional sign, then digits of the base (0: by prefix); a
// value beyond 32 bits gives 0xFFFFFFFF with errno ERANGE; no digit gives 0 with *end at
// the start of the text.
WINBASEAPI ULONG wcstoul16(const char16_t* text, char16_t** end, int base);
// Compares with the ASCII letters folded to lower case.
WINBASEAPI int _wcsicmp(const char16_t* a, const char16_t* b);
