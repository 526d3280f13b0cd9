/*
 * Checks the compatible format converter that the facade host creates by class id. A firewall
 * policy settings object is converted to a compatible-format holder and back, and its mode and
 * mandatory policy bit must survive the round trip. Mismatched ids, structures and holders are
 * refused with one code and leave both sides untouched. A derived component's refused assignment
 * passes its own code through. Tracing at level 700 is checked both switched on and switched off.
 * The fixture creates the converter once per test, and TearDown expects the test's reference to be
 * the last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/compatibility_layer/compatible_format_converter.h"
#include "components/compatibility_layer/tollen/results.h"
#include "facade_host.h"

namespace {

using compatibility_layer::ICompatibleFormatConverter;
namespace fsm = dremo_settings_compatibility::orvo::FirewallSettingsManager;

// Class id the host creates the converter from; the module test in the adapter suite lists the
// same value.
constexpr uint32_t format_converter_class = 0x61a46b6c;
constexpr uint32_t firewall_id = 0x08348de2;
constexpr uint32_t yelt_id = 0x40b61f3b;
// The code the converter answers for every refused id, structure or holder in the second test.
constexpr qor::result_t unexpected = qor::make_result(0x80000151);

// A derived component, whose strict assignment refuses the plain firewall structure.
class cDerivedFirewallSettings : public cFirewallSettingsManagerPolicySettings {
 public:
  // A serialization id of its own, so that a plain firewall structure is not based on it.
  static constexpr uint32_t ser_id = 0x7E570F00u;
  uint32_t GetSerId() const override { return ser_id; }
  bool IsBasedOn(uint32_t id) const override {
    return id == ser_id || cFirewallSettingsManagerPolicySettings::IsBasedOn(id);
  }
  qor::result_t AssignChecked(const cSerStruct* source, bool strict, bool checkOnly) override {
    // Under strict assignment, a source not based on ser_id fails with type_mismatch before
    // anything is written; otherwise the base assigns with strict off.
    if (!source->IsBasedOn(ser_id) && strict) return tq::results::type_mismatch;
    return cFirewallSettingsManagerPolicySettings::AssignChecked(source, false, checkOnly);
  }
};

class CompatibleFormatConverterModule : public testing::Test {
 protected:
  void TearDown() override {
    if (converter_ != nullptr) {
      // A count of zero means the test held the only reference, so a reference the converter kept
      // would fail here.
      EXPECT_EQ(converter_->Release(), 0u);
    }
  }

  const fsm::Settings& Firewall(const qor::any_struct_t& holder) {
    // Only valid while the holder carries the firewall structure, as after a successful conversion
    // or DefaultSettings(firewall_id).
    return *static_cast<const fsm::Settings*>(holder.object());
  }

  facade_host::Host host_;
  // Made while the fixture is constructed, so it may be null; each test asserts it before use.
  ICompatibleFormatConverter* converter_ = static_cast<ICompatibleFormatConverter*>(
      host_.CreateObject(format_converter_class, ICompatibleFormatConverter::iid));
};

TEST_F(CompatibleFormatConverterModule, FirewallSettingsConvertBothWaysWithTheirPolicyBits) {
  ASSERT_NE(converter_, nullptr);
  cFirewallSettingsManagerPolicySettings product;
  product.m_mode = 2;
  qor::any_struct_t settings;
  // Clears the tracer so the prefix search below sees only this conversion's records.
  host_.tracer->clear();
  ASSERT_EQ(converter_->ConvertToCompatibleFormat(firewall_id, &product, &settings), 0);
  EXPECT_EQ(static_cast<uint32_t>(Firewall(settings).mode.QXPOLV_Val), 2u);
  const std::string to_trace =
      "[compatibility_layer::CompatibleFormatConverterImpl::ConvertToCompatibleFormat] struct = ";
  bool traced = false;
  // rfind(prefix, 0) == 0 is a prefix test: some level-700 record must start with the function's
  // trace text.
  for (const std::string& text : host_.tracer->texts(700)) traced |= text.rfind(to_trace, 0) == 0;
  EXPECT_TRUE(traced);

  // Sets the mandatory flag in the holder to check that it comes back as the mode's policy bit;
  // the cast is needed because Firewall returns a const view.
  const_cast<fsm::Settings&>(Firewall(settings)).mode.QXPOLV_Mnd = true;
  cFirewallSettingsManagerPolicySettings written;
  ASSERT_EQ(converter_->ConvertFromCompatibleFormat(firewall_id, settings, &written), 0);
  EXPECT_EQ(written.m_mode, 2u);
  EXPECT_TRUE(written.TestPolicyBit(written.m_mandatoryMask, &written.m_mode));
}

TEST_F(CompatibleFormatConverterModule, AnotherIdStructureOrHolderIsRefusedAndNothingChanges) {
  ASSERT_NE(converter_, nullptr);
  cFirewallSettingsManagerPolicySettings product;
  product.m_mode = 1;
  cAmsiSettings other;
  qor::any_struct_t yelt = host_.DefaultSettings(yelt_id);
  qor::any_struct_t firewall = host_.DefaultSettings(firewall_id);

  // The output starts as the other id's default, so an unchanged descriptor after two refusals
  // shows that nothing was written into it.
  qor::any_struct_t output = host_.DefaultSettings(yelt_id);
  EXPECT_EQ(converter_->ConvertToCompatibleFormat(yelt_id, &product, &output), unexpected);
  EXPECT_EQ(converter_->ConvertToCompatibleFormat(firewall_id, &other, &output), unexpected);
  EXPECT_EQ(output.descriptor(), yelt.descriptor());

  // Four refusals: a wrong id, a wrong product type, a holder of another structure and an empty
  // holder.
  EXPECT_EQ(converter_->ConvertFromCompatibleFormat(yelt_id, firewall, &product), unexpected);
  EXPECT_EQ(converter_->ConvertFromCompatibleFormat(firewall_id, firewall, &other), unexpected);
  EXPECT_EQ(converter_->ConvertFromCompatibleFormat(firewall_id, yelt, &product), unexpected);
  EXPECT_EQ(converter_->ConvertFromCompatibleFormat(firewall_id, qor::any_struct_t(), &product), unexpected);
  EXPECT_EQ(product.m_mode, 1u);
  // The refusals leave records at level 300.
  EXPECT_FALSE(host_.tracer->texts(300).empty());
}

TEST_F(CompatibleFormatConverterModule, ARefusedAssignmentAnswersItsCodeAndLeavesTheProductAsItWas) {
  ASSERT_NE(converter_, nullptr);
  cDerivedFirewallSettings product;
  product.m_mode = 1;
  qor::any_struct_t settings = host_.DefaultSettings(firewall_id);
  // The holder's mode differs from the product's 1, so any partial assignment would show in
  // m_mode.
  const_cast<fsm::Settings&>(Firewall(settings)).mode.QXPOLV_Val = 2;
  const qor::result_t answer = converter_->ConvertFromCompatibleFormat(firewall_id, settings, &product);
  EXPECT_TRUE(qor::failed(answer));
  // Not the converter's own refusal code: the failure comes from the derived AssignChecked.
  EXPECT_NE(answer, unexpected);
  EXPECT_EQ(product.m_mode, 1u);
}

TEST_F(CompatibleFormatConverterModule, NothingIsTracedOnSuccessWithLevel700Off) {
  ASSERT_NE(converter_, nullptr);
  // With level 700 off, a zero submit count means no record was submitted at all, not just
  // filtered later.
  host_.tracer->enable_level(700, false);
  host_.tracer->clear();
  cFirewallSettingsManagerPolicySettings product;
  qor::any_struct_t settings;
  ASSERT_EQ(converter_->ConvertToCompatibleFormat(firewall_id, &product, &settings), 0);
  ASSERT_EQ(converter_->ConvertFromCompatibleFormat(firewall_id, settings, &product), 0);
  EXPECT_EQ(host_.tracer->submit_calls(), 0u);
}

}  // namespace
