#pragma once

// Double of the host's IOC data store: keeps each stored blob by task name, answers the
// names a test chooses for a store, and loads what was stored. Every operation answers the
// code a test chooses; a failing one changes nothing.
#include <map>
#include <string>
#include <vector>

#include "components/compatibility_layer/ioc_data_storage.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

class IocDataStorage final : public RefCounted<IocDataStorage, IIocDataStorage>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL Slot3() override;
  qor::result_t QOR_CALL Slot4() override;
  qor::result_t QOR_CALL StoreIocData(const char16_t* taskName, const qor::blob_t& data,
                                      qor::types::vector_t<qor::string16_t>& storedNames) override;
  qor::result_t QOR_CALL Slot6() override;
  // A name without a stored blob loads an empty one.
  qor::result_t QOR_CALL LoadIocData(const char16_t* taskName, qor::blob_t& data) override;

  // The names every successful store answers.
  void answer_names(std::vector<std::u16string> names) { names_ = std::move(names); }
  // The blob stored under the name, or null.
  const std::vector<uint8_t>* stored(const std::u16string& taskName) const;

 private:
  ~IocDataStorage() override = default;
  friend class RefCounted<IocDataStorage, IIocDataStorage>;

  std::vector<std::u16string> names_;
  std::map<std::u16string, std::vector<uint8_t>> blobs_;
};

}  // namespace qorhost
