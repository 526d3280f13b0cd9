#pragma once

// Expects a call to fail a check of the given source and line, with the given message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qor/exception/exception.h"

template <typename Call>
void ExpectCheckFailure(Call&& call, const char* file, int32_t line, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), file);
    EXPECT_EQ(e.line(), line);
    EXPECT_EQ(std::string(e.message().begin(), e.message().end()), message);
  }
}
