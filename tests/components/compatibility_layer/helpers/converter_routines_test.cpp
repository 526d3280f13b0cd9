/*
 * Checks three small compatibility helpers on the fixtures from ProductStructuresTest. The first
 * is table-driven enum conversion with optional tracing. The second is the round trip of security
 * identifiers between product strings and blobs, including how failures are reported. The third
 * reads the mandatory and locked bits of a member after StructContext has set them. The enum cases
 * share one RecordingTracer, and its records and reference count are checked after the calls. The
 * identifier cases compare the thrown result and the file and position recorded by the failing
 * check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/tracer.h"

namespace {

using namespace dremo_settings_compatibility;

// Product values 2 and 3 both map to compatibility value 20. So compatibility 20 must resolve to
// the first such row, product 2, while product 3 still maps to 20.
constexpr EnumRow mode_rows[] = {{1, 10}, {2, 20}, {3, 20}};
constexpr EnumTable mode_table = {mode_rows, "enum enScanMode", "enum dremo_settings_compatibility::orvo::Test::Mode"};

class ConverterRoutines : public ProductStructuresTest {
 protected:
  // The tracer belongs to the fixture. Passing it to TryConvertEnum wrapped in an objptr_t must
  // leave its reference count at one once the call returns.
  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
};

TEST_F(ConverterRoutines, TryConvertEnumFindsTheFirstRowOrTracesAndAnswersNothing) {
  EXPECT_EQ(TryConvertEnum(mode_table, ConversionDirection::CompatibilityToProduct, 20,
                           qor::objptr_t<qor::ITracer>(tracer_.get())),
            std::optional<uint32_t>(2u));
  // An empty tracer pointer is accepted here, and a successful lookup writes no record either way.
  EXPECT_EQ(TryConvertEnum(mode_table, ConversionDirection::ProductToCompatibility, 3, {}), std::optional<uint32_t>(20u));
  EXPECT_TRUE(tracer_->records().empty());

  // 0xFFFFFFFF matches no row, so the call answers nullopt. It writes one level-300 record: the
  // function name, the value in decimal and the table's two type names in direction order.
  EXPECT_EQ(TryConvertEnum(mode_table, ConversionDirection::ProductToCompatibility, 0xFFFFFFFF,
                           qor::objptr_t<qor::ITracer>(tracer_.get())),
            std::nullopt);
  EXPECT_EQ(tracer_->texts(300),
            std::vector<std::string>{"dremo_settings_compatibility::TryConvertEnumUnsupported value \"4294967295\" for "
                                     "conversion[enum enScanMode -> enum dremo_settings_compatibility::orvo::Test::Mode]"});
  EXPECT_EQ(tracer_->references(), 1u) << "the reference handed in is released";

  tracer_->clear();
  // With level 300 switched off, a failed lookup records nothing. With an empty tracer pointer it
  // neither traces nor throws; it only answers nullopt.
  tracer_->enable_level(300, false);
  EXPECT_EQ(TryConvertEnum(mode_table, ConversionDirection::CompatibilityToProduct, 30,
                           qor::objptr_t<qor::ITracer>(tracer_.get())),
            std::nullopt);
  EXPECT_EQ(TryConvertEnum(mode_table, ConversionDirection::CompatibilityToProduct, 30, {}), std::nullopt);
  EXPECT_TRUE(tracer_->records().empty());
}

// Builds the comparison string from the product string's pointer and length, so the comparison
// does not depend on a terminator.
std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

TEST_F(ConverterRoutines, SidsTravelBetweenProductStringsAndBlobs) {
  // The last has the most sub-authorities an identifier may have: 15.
  for (const char16_t* text : {u"S-1-5-18", u"S-1-5-21-1004336348-1177238915-682003330-512", u"S-1-1-0",
                               u"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-4294967295"}) {
    const qor::blob_t sid = SidFromString(cStringObj(text));
    // The size asserted is an 8-byte header plus 4 bytes per sub-authority, with the count taken
    // from the second byte. For example, S-1-5-18 has one sub-authority and gives 12 bytes.
    EXPECT_EQ(sid.size(), 8u + 4u * sid[1]);
    EXPECT_EQ(Text(SidToString(sid)), text);
  }
}

TEST_F(ConverterRoutines, SidFailuresNameTheirLineAndTheMappedError) {
  // The result expected from failures in both directions; it is compared exactly as given.
  const qor::result_t invalid_sid = qor::make_result(0x80070539);
  try {
    // A name rather than S- notation cannot be parsed. It must raise CheckResultFailedException
    // carrying the sid_conversion file name.
    SidFromString(cStringObj(u"Administrators"));
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_STREQ(e.file(), "sid_conversion");
    EXPECT_EQ(e.line(), 15);
    EXPECT_EQ(e.result(), invalid_sid);
  }
  // Only a blob of exactly one identifier converts: a shorter one is refused before it is
  // read, a longer one would lose its trailing bytes, and 16 sub-authorities are one too many.
  const qor::blob_t whole = SidFromString(cStringObj(u"S-1-5-21-1-2"));
  qor::blob_t shorter = whole;
  shorter.resize(whole.size() - 1);
  qor::blob_t longer = whole;
  longer.push_back(0);
  qor::blob_t too_many;
  // The buffer is zero-filled and sized for its count; only the revision and count bytes are set.
  // So the header's count is all that sets it apart from a well-formed blob of that length.
  too_many.resize(8u + 4u * 16u);
  too_many[0] = 1;
  too_many[1] = 16;
  for (const qor::blob_t* sid : {&shorter, &longer, &too_many}) {
    try {
      SidToString(*sid);
      ADD_FAILURE() << "no exception for " << sid->size() << " bytes";
    } catch (const qor::CheckResultFailedException& e) {
      // All three malformed blobs are reported from the same check position in SidToString, with
      // the same result.
      EXPECT_EQ(e.line(), 22);
      EXPECT_EQ(e.result(), invalid_sid);
    }
  }
}

TEST_F(ConverterRoutines, MandatoryAndLockedBitsOfAMember) {
  cTestSettings s;
  // StructContext is bound to s, so Field() can locate a member's field number and set its bits in
  // s's own masks.
  tq_qor::StructContext context(s);
  context.Field(s.m_first).SetPolicyFlags(true, false);
  context.Field(s.m_byte).SetPolicyFlags(false, true);
  EXPECT_TRUE(s.TestMandatoryBit(&s.m_first));
  EXPECT_FALSE(s.TestLockedBit(&s.m_first));
  EXPECT_FALSE(s.TestMandatoryBit(&s.m_byte));
  EXPECT_TRUE(s.TestLockedBit(&s.m_byte));
  // An address one byte into m_first is not the start of any field. The lookup answers false
  // rather than reporting the bit of the field that contains it.
  EXPECT_FALSE(s.TestMandatoryBit(reinterpret_cast<const char*>(&s.m_first) + 1)) << "no field starts there";
}

}  // namespace
