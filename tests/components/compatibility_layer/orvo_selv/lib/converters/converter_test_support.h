#pragma once

// What the converter tests share: a host over the whole schema, a profile store, profiles
// holding component settings of a chosen class, and checks of policy values and of failed
// checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "qor/exception/exception.h"
#include "schema/policy_value.h"
#include "task_conversion_fixture.h"

// Every pair of QXPOLV_Mnd and QXPOLV_ValLck.
struct FlagPair {
  bool mandatory;
  bool locked;
};
inline constexpr FlagPair flag_pairs[] = {{false, false}, {true, false}, {false, true}, {true, true}};

template <typename T>
void SetFlags(dremo_settings_compatibility::PolicyValue<T>& value, FlagPair flags) {
  value.QXPOLV_Mnd = flags.mandatory;
  value.QXPOLV_ValLck = flags.locked;
}

template <typename T>
void ExpectFlags(const dremo_settings_compatibility::PolicyValue<T>& value, FlagPair flags) {
  EXPECT_EQ(value.QXPOLV_Mnd, flags.mandatory);
  EXPECT_EQ(value.QXPOLV_ValLck, flags.locked);
}

// The member's bits in the structure's own masks.
template <typename S, typename M>
void ExpectMemberFlags(const S& structure, const M& member, FlagPair flags) {
  EXPECT_EQ(structure.TestPolicyBit(structure.m_mandatoryMask, &member), flags.mandatory);
  EXPECT_EQ(structure.TestPolicyBit(structure.m_lockedMask, &member), flags.locked);
}

// `call` fails a check of `file` at `line`; `message`, when given, is the exception's text.
template <typename Call>
void ExpectCheckFailure(Call&& call, const char* file, int32_t line, const char* message = nullptr) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), file);
    EXPECT_EQ(e.line(), line);
    if (message != nullptr) {
      EXPECT_EQ(Narrow(e.message()), message);
    }
  }
}

// Sweeps `call` over every allocation of the process heap and, when given, of the host's
// allocator, each run starting from the state `fresh` builds: a failed run must end in
// std::bad_alloc, leave `unchanged` true and no block behind; a run that absorbs its failure
// must leave `applied` true.
template <typename Fresh, typename Call, typename Unchanged, typename Applied>
void ForEachAllocationFailure(qorhost::CountingAllocator* allocator, Fresh&& fresh, Call&& call,
                              Unchanged&& unchanged, Applied&& applied) {
  const auto run = [&] {
    try {
      call();
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  const auto good = allocation_sweep::FailEachAllocation(
      allocator, fresh, run, [&](const allocation_sweep::Point& point, bool succeeded) {
        if (succeeded) {
          applied();
          return;
        }
        EXPECT_TRUE(point.leaves_no_block()) << point.heap_blocks_left << " heap, "
                                             << point.allocator_blocks_left << " host allocator blocks";
        unchanged();
      });
  EXPECT_TRUE(good.outcome);
  EXPECT_GT(good.heap_allocations + good.allocator_allocations, 0u);
}

inline std::string ConvertersFile(const char* name) {
  return std::string("components/compatibility_layer/orvo_selv/lib/converters/") + name;
}

// A profile of the store whose component settings are a new structure of class T.
template <typename T>
T& AddComponentSettings(ProfileStore& store, const char* profile) {
  cTmProfileSettings& record = store.profiles[profile].m_settings;
  EXPECT_EQ(record.m_settingsObject.create(T::ser_id), 0);
  return *static_cast<T*>(record.m_settingsObject.get());
}

class ConverterTest : public ProductStructuresTest {
 protected:
  template <typename T>
  T& AddSettings(const char* profile) {
    return AddComponentSettings<T>(store_, profile);
  }
  cTmProfileSettings& Record(const char* profile) { return store_.profiles[profile].m_settings; }

  CatalogueHost host_{locator_, provider_};
  ProfileStore store_;
};
