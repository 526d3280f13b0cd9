/*
 * Resolves optional ntdll and kernel32 exports once, during the module's static initialisation,
 * into one constant record that optional_entry_points hands out by reference. Each name is looked
 * up with GetProcAddress on a module handle that is already loaded. A missing export or module
 * leaves that field null rather than failing the load, so a caller must test a field for null
 * before casting and calling it.
 */
#include "qor/system/optional_entry_points.h"

namespace qor::system {

namespace {

optional_entry_points_t bind() noexcept {
  // GetModuleHandleW neither loads a module nor adds a reference, so no FreeLibrary is owed for
  // these handles.
  const HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
  const HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
  // Checks for a null module handle, so a missing module leaves every one of its entries null.
  const auto from = [](HMODULE module, const char* name) { return module ? GetProcAddress(module, name) : nullptr; };

  // Value-initialised, so any field not assigned below stays null.
  optional_entry_points_t bound{};
  // Only this entry has a typed pointer in the record; the others stay FARPROC and are cast by the
  // caller.
  bound.RtlCaptureStackBackTrace =
      reinterpret_cast<optional_entry_points_t::capture_stack_back_trace_t>(from(ntdll, "RtlCaptureStackBackTrace"));
  bound.NtSuspendProcess = from(ntdll, "NtSuspendProcess");
  bound.NtResumeProcess = from(ntdll, "NtResumeProcess");
  bound.NtQueryInformationProcess = from(ntdll, "NtQueryInformationProcess");
  bound.NtSetInformationProcess = from(ntdll, "NtSetInformationProcess");
  bound.NtQueryInformationThread = from(ntdll, "NtQueryInformationThread");
  bound.NtSetInformationThread = from(ntdll, "NtSetInformationThread");
  bound.NtCompareTokens = from(ntdll, "NtCompareTokens");
  bound.NtQueryObject = from(ntdll, "NtQueryObject");
  bound.NtQueryInformationFile = from(ntdll, "NtQueryInformationFile");
  bound.NtQueryDirectoryFile = from(ntdll, "NtQueryDirectoryFile");
  bound.NtSetInformationFile = from(ntdll, "NtSetInformationFile");
  bound.NtQuerySystemInformation = from(ntdll, "NtQuerySystemInformation");
  bound.RtlNtStatusToDosError = from(ntdll, "RtlNtStatusToDosError");
  bound.RtlAdjustPrivilege = from(ntdll, "RtlAdjustPrivilege");
  bound.CancelIoEx = from(kernel32, "CancelIoEx");
  bound.GetTickCount64 = from(kernel32, "GetTickCount64");
  bound.GetThreadDescription = from(kernel32, "GetThreadDescription");
  bound.SetThreadDescription = from(kernel32, "SetThreadDescription");
  bound.SetThreadStackGuarantee = from(kernel32, "SetThreadStackGuarantee");
  bound.InitializeProcThreadAttributeList = from(kernel32, "InitializeProcThreadAttributeList");
  bound.UpdateProcThreadAttribute = from(kernel32, "UpdateProcThreadAttribute");
  bound.DeleteProcThreadAttributeList = from(kernel32, "DeleteProcThreadAttributeList");
  bound.GetFinalPathNameByHandleW = from(kernel32, "GetFinalPathNameByHandleW");
  bound.GetLogicalProcessorInformation = from(kernel32, "GetLogicalProcessorInformation");
  bound.ReOpenFile = from(kernel32, "ReOpenFile");
  return bound;
}

// Bound by the module's static initialisation, before anything can call in.
const optional_entry_points_t bound_at_load = bind();

}  // namespace

// The record is const after load, so concurrent callers share it without locking.
const optional_entry_points_t& optional_entry_points() noexcept { return bound_at_load; }

}  // namespace qor::system
