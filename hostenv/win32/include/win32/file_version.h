#pragma once

#include "win32/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

// The fixed part of a version resource, answered by VerQueryValueW for the path "\".
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

extern "C" {
// Version resources of module files, in the Windows binary layout (VS_VERSIONINFO with a
// StringFileInfo and a VarFileInfo block). Files carry the resources a test gave them.
WINBASEAPI DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle);
WINBASEAPI BOOL WINAPI GetFileVersionInfoW(LPCWSTR file_name, DWORD handle, DWORD length, LPVOID data);
// Sub-blocks: "\" (the fixed part), "\StringFileInfo\<language and code page>\<name>"
// (the length counts UTF-16 units with the terminator) and "\VarFileInfo\Translation".
// Keys compare case-insensitively.
WINBASEAPI BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, PUINT length);
}
