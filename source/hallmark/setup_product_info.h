#pragma once

#include "platform/hallmark/hallmark.h"

namespace hallmark {

// The setup information object: holds nothing, every call reads the library instance; one
// object may serve several threads. Allocated with the non-throwing operator new and freed
// by its Delete slot.
class SetupProductInfo final : public ISetupProductInfo {
 public:
  void Reserved() override;
  void Delete() override;
  uint32_t GetValue(uint32_t id, char16_t* buffer, uint32_t count) override;
  uint32_t GetEnvironmentValue(const char16_t* name, char16_t* buffer, uint32_t count) override;
};

}  // namespace hallmark
