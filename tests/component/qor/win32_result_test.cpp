#include "qor/win32_result.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

using qor::result_t;

struct ErrorResult {
  uint32_t error;
  uint32_t result;
};

const ErrorResult mapped_errors[] = {
    {1, 0x80000042},     {50, 0x80000042},    {2, 0x80010102},     {3, 0x80010103},
    {53, 0x80010103},    {267, 0x80010103},   {5, 0x80000045},     {6, 0x80010101},
    {8, 0x80000041},     {21, 0x80000063},    {24, 0x8000005C},    {31, 0x8000004B},
    {32, 0x80010104},    {33, 0x80010104},    {80, 0x80010105},    {183, 0x80010105},
    {87, 0x80000046},    {160, 0x80000046},   {111, 0x80000044},   {122, 0x80000044},
    {234, 0x80000044},   {112, 0x80000062},   {123, 0x80010109},   {126, 0x80010112},
    {127, 0x80010107},   {193, 0x80010117},   {393, 0x80010114},   {637, 0x80010113},
    {995, 0x80000051},   {1168, 0x8000004C},  {1247, 0x80000067},  {1347, 0x80010110},
    {1413, 0x8000005E},  {1450, 0x8000006C},  {1460, 0x80000221},  {1630, 0x8000005D},
    {14001, 0x80010108},
};

result_t R(uint32_t code) { return static_cast<result_t>(code); }

TEST(Win32ErrorToResult, MapsTheKnownErrorsPlainAndWrapped) {
  for (const auto& [error, result] : mapped_errors) {
    SCOPED_TRACE(testing::Message() << "error " << error);
    EXPECT_EQ(qor::Win32ErrorToResult(error), R(result));
    EXPECT_EQ(qor::Win32ErrorToResult(0x80070000u | error), R(result));
  }
}

TEST(Win32ErrorToResult, EdgeCases) {
  const ErrorResult cases[] = {
      {0, 0},                             // success stays success
      {4, 0x80070004},                    // unmapped errors are carried in the Win32 facility
      {14, 0x8007000E},                   // ERROR_OUTOFMEMORY is not ERROR_NOT_ENOUGH_MEMORY
      {1167, 0x8007048F},                 // neighbours of mapped errors stay unmapped
      {1169, 0x80070491},
      {14002, 0x800736B2},
      {0xFFFF, 0x8007FFFF},               // the highest Win32 error number
      {0x10000, 0},                       // non-negative values past the Win32 range
      {0x00050000, 0},
      {0x7FFFFFFF, 0},
      {0x80070005, 0x80000045},           // a wrapped error is mapped again
      {0x80070004, 0x80070004},
      {0xF0070005, 0x80000045},           // bits 28-30 do not matter for the facility
      {0x90070002, 0x80010102},
      {0x80004005, 0x80010100},           // other failures are unspecified platform errors
      {0x80010102, 0x80010100},
      {0x80170005, 0x80010100},           // bits 16-27 must name the Win32 facility exactly
      {0x80000045, 0x80010100},
      {0xFFFFFFFF, 0x80010100},
      {0x80070000, 0x80010100},           // a wrapped error 0 is still a failure
  };
  for (const auto& [error, result] : cases) {
    SCOPED_TRACE(testing::Message() << "error 0x" << std::hex << error);
    EXPECT_EQ(qor::Win32ErrorToResult(error), R(result));
  }
}

TEST(LastErrorToResult, MapsTheCallingThreadsLastError) {
  SetLastError(5);
  EXPECT_EQ(qor::LastErrorToResult(), R(0x80000045));
  SetLastError(0x80070002u);
  EXPECT_EQ(qor::LastErrorToResult(), R(0x80010102));
  SetLastError(4);
  result_t other_thread = -1;
  std::thread([&] { other_thread = qor::LastErrorToResult(); }).join();
  EXPECT_EQ(other_thread, 0);
  EXPECT_EQ(qor::LastErrorToResult(), R(0x80070004));
  SetLastError(0);
  EXPECT_EQ(qor::LastErrorToResult(), 0);
}

}  // namespace
