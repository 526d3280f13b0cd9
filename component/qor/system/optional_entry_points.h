#pragma once

#include <windows.h>

namespace qor::system {

// Operating-system entry points that not every system has, bound by name from ntdll and
// kernel32 when the module loads. Each is null when the system lacks it; callers cast the
// untyped ones to the entry point's documented signature.
struct optional_entry_points_t {
  using capture_stack_back_trace_t = WORD(WINAPI*)(DWORD frames_to_skip, DWORD frames_to_capture, PVOID* frames,
                                                   DWORD* hash);

  // ntdll
  capture_stack_back_trace_t RtlCaptureStackBackTrace;
  FARPROC NtSuspendProcess;
  FARPROC NtResumeProcess;
  FARPROC NtQueryInformationProcess;
  FARPROC NtSetInformationProcess;
  FARPROC NtQueryInformationThread;
  FARPROC NtSetInformationThread;
  FARPROC NtCompareTokens;
  FARPROC NtQueryObject;
  FARPROC NtQueryInformationFile;
  FARPROC NtQueryDirectoryFile;
  FARPROC NtSetInformationFile;
  FARPROC NtQuerySystemInformation;
  FARPROC RtlNtStatusToDosError;
  FARPROC RtlAdjustPrivilege;
  // kernel32
  FARPROC CancelIoEx;
  FARPROC GetTickCount64;
  FARPROC GetThreadDescription;
  FARPROC SetThreadDescription;
  FARPROC SetThreadStackGuarantee;
  FARPROC InitializeProcThreadAttributeList;
  FARPROC UpdateProcThreadAttribute;
  FARPROC DeleteProcThreadAttributeList;
  FARPROC GetFinalPathNameByHandleW;
  FARPROC GetLogicalProcessorInformation;
  FARPROC ReOpenFile;
};

// The entry points as bound at load.
const optional_entry_points_t& optional_entry_points() noexcept;

}  // namespace qor::system
