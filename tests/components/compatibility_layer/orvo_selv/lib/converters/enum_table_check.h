#pragma once

// An enum table of a converter checked through the routines that use it: every row in both
// directions, and the ConvertEnum message of a value missing from it in each direction.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qor/exception/exception.h"

struct EnumTableCase {
  const char* name;
  // Product value, compatibility value.
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  // Product value to compatibility value; null for a table that is only written.
  std::function<uint32_t(uint32_t)> read;
  std::function<uint32_t(uint32_t)> write;
  uint32_t unknownProduct;
  // "<from type> -> <to type>" of the read's failure.
  const char* readTypes;
  uint32_t unknownCompatibility;
  // Null when a write outside the table fails at another table first.
  const char* writeTypes;
};

// What `read` answers while the product member holds `value`; the member gets its own value
// back afterwards, so that a value outside the table leaves nothing unreadable behind.
template <typename Member, typename Read>
uint32_t ReadHolding(Member& member, uint32_t value, Read&& read) {
  struct Restore {
    Member& member;
    const Member kept;
    ~Restore() { member = kept; }
  } restore{member, member};
  member = static_cast<Member>(value);
  return read();
}

inline void ExpectEnumTable(const EnumTableCase& table) {
  const auto failure = [](const std::function<uint32_t(uint32_t)>& convert, uint32_t value) {
    try {
      convert(value);
    } catch (const qor::CheckFailedException& e) {
      std::string message;
      for (const char16_t c : e.message()) message.push_back(static_cast<char>(c));
      return message;
    }
    return std::string("no failure");
  };
  const auto unsupported = [](uint32_t value, const char* types) {
    return "Unsupported value \"" + std::to_string(value) + "\" for conversion[" + types + "]";
  };
  SCOPED_TRACE(table.name);
  for (const auto& [product, compatibility] : table.rows) {
    SCOPED_TRACE(testing::Message() << product << ":" << compatibility);
    if (table.read) {
      EXPECT_EQ(table.read(product), compatibility);
    }
    EXPECT_EQ(table.write(compatibility), product);
  }
  if (table.read) {
    EXPECT_EQ(failure(table.read, table.unknownProduct), unsupported(table.unknownProduct, table.readTypes));
  }
  if (table.writeTypes) {
    EXPECT_EQ(failure(table.write, table.unknownCompatibility),
              unsupported(table.unknownCompatibility, table.writeTypes));
  }
}
