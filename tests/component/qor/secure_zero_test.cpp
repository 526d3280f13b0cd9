/*
 * Checks the two zeroing guards. secure_zero_guard clears a given number of bytes of a buffer when
 * its scope ends, by any path, including an exception. secure_zero_container_guard clears the
 * whole storage a container holds when the guard ends, up to its capacity.
 */
#include "qor/types/secure_zero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace {

using namespace qor::types;

// Answers true when n is 0, since std::all_of holds over an empty range.
bool AllZero(const char* first, size_t n) { return std::all_of(first, first + n, [](char c) { return c == 0; }); }

TEST(SecureZeroGuard, ZeroesTheBufferOnEveryExitPath) {
  char buffer[16] = "secret";
  { secure_zero_guard guard(buffer, sizeof buffer); }
  EXPECT_TRUE(AllZero(buffer, sizeof buffer));

  // Only 4 of the 8 bytes are guarded, so "secr" is cleared while the 'e' at index 4 must survive.
  char thrown[8] = "secret";
  try {
    secure_zero_guard guard(thrown, 4);
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(AllZero(thrown, 4));
  EXPECT_EQ(thrown[4], 'e') << "bytes beyond the guarded size stay";
}

TEST(SecureZeroContainerGuard, ZeroesTheWholeCurrentBuffer) {
  qor::string8_t text;
  const char* buffer = nullptr;
  {
    // The guard is made before the assign that moves the text to a heap buffer, so it must zero
    // the buffer held when it ends, not the one seen when it was made.
    secure_zero_container_guard guard(text);
    text.assign("a secret longer than the inline buffer of a string", 51);
    buffer = text.data();
    // capacity() + 1 bytes are checked so the terminator's slot is covered as well.
    EXPECT_FALSE(AllZero(buffer, text.capacity() + 1));
    // Leaves the string its buffer: the guard runs before the string goes.
  }
  EXPECT_TRUE(AllZero(buffer, text.capacity() + 1));

  qor::blob_t bytes;
  bytes.resize(24);
  std::fill(bytes.begin(), bytes.end(), uint8_t{0x5A});
  { secure_zero_container_guard guard(bytes); }
  // For a blob, every byte up to capacity() must be cleared, not just the 24 in use.
  EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(bytes.data()), bytes.capacity()));
}

}  // namespace
